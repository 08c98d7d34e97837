// Where the game finds its room server: the [rooms] table of the game's settings file.
//
//   [rooms]
//   server = "192.168.1.20:47320"   # a room server on the LAN or the internet
//   port = 47320                    # with no server: the port probed, and hosted on, on this machine
//
// With no server set, the game looks on this machine's port; when nobody holds it, it runs a room
// server in-process there, so a second game on this machine or the LAN (with this machine's address
// as its server) joins the first one's rooms with no set-up. Port 0 is a room server for this game
// alone, on a port nobody else is told of (headless runs and tests, so other games never mix in).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velkaro {

struct RoomSettings {
  std::string server;          // HOST:PORT; empty: this machine, hosting when nobody does
  std::uint16_t port = 47320;  // the default port of velkaro-rooms; 0: a server of this game's own

  bool isPrivate() const { return server.empty() && port == 0; }
};

// $XDG_CONFIG_HOME/velkaro/velkaro.toml, else ~/.config/velkaro/velkaro.toml.
std::filesystem::path DefaultGameSettingsFile();

// The [rooms] settings of `file`; the defaults when the file or the table is absent. A file that
// cannot be parsed, or a value of the wrong kind, is an error (`error` says which) rather than a
// silent fall back to settings the player did not write.
std::optional<RoomSettings> LoadRoomSettings(const std::filesystem::path& file, std::string& error);

}  // namespace velkaro
