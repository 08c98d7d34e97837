// Two (or more) games on one machine, each in its own window, for the tests in which players meet:
// each game's folders (its settings naming the shared room port, its profile with its own name and
// avatar, its script) and the command that starts it; the room code the hosting game's log names.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "window_fixture.h"

namespace velkaro::testing {

inline int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TwoGamesPlayer {
  TwoGamesPlayer(const std::filesystem::path& root, const std::string& name, int avatar, std::uint16_t port)
      : dir(root / name) {
    std::filesystem::create_directories(dir / "config" / "velkaro");
    std::ofstream(dir / "config" / "velkaro" / "velkaro.toml") << "[rooms]\nport = " << port << "\n";
    Set("PlayerName string " + name);
    Set("PlayerAvatar int " + std::to_string(avatar));
    Set("PlayerType string Guest");
  }
  // `velkaro prefs set` on this game's profile: "KEY TYPE VALUE".
  void Set(const std::string& keyTypeValue) const {
    EXPECT_EQ(
        RunShell(GameBinary() + " prefs set " + keyTypeValue + " --profile " + (dir / "profile").string()), 0)
        << keyTypeValue;
  }
  // The game in the start scene with `script` as its input; standard error joins standard output.
  std::string Command(const std::string& script, const std::string& extra) const {
    std::ofstream(dir / "script.json") << script;
    return "XDG_CONFIG_HOME=" + (dir / "config").string() + " " + GameBinary() +
           " --keep-running-unfocused --scene 1 --size 1280x720 --profile " + (dir / "profile").string() +
           " --input " + (dir / "script.json").string() + " " + extra + " 2>&1";
  }
  std::filesystem::path dir;
};

// Reads the hosting game's output up to the line in which the room server it runs names the room
// it created; the code, or empty if the game ended first. What was read is added to `out`.
inline std::string ReadRoomCode(FILE* game, std::string& out) {
  std::array<char, 1024> line;
  while (fgets(line.data(), line.size(), game)) {
    out += line.data();
    const std::string l = line.data();
    const auto at = l.find("rooms: room ");
    if (at != std::string::npos && l.find(": created by", at) != std::string::npos)
      return l.substr(at + 12, 6);
  }
  return {};
}

inline std::string ReadAll(FILE* game) {
  std::string out;
  std::array<char, 1024> line;
  while (fgets(line.data(), line.size(), game)) out += line.data();
  return out;
}

}  // namespace velkaro::testing
