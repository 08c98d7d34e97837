/*
 * Finds the settings file and reads the room server's address and port from it, starting from the
 * defaults and replacing just the values the file sets.
 */
#include "platform/rooms/room_settings.h"

#include <toml++/toml.h>

#include <cstdlib>
#include <system_error>

namespace velkaro {

std::filesystem::path DefaultGameSettingsFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A variable set to an empty string counts as unset; with neither usable, the path is relative
  // to the working directory.
  const std::filesystem::path base = xdg && *xdg     ? std::filesystem::path(xdg)
                                     : home && *home ? std::filesystem::path(home) / ".config"
                                                     : std::filesystem::path(".config");
  return base / "velkaro" / "velkaro.toml";
}

std::optional<RoomSettings> LoadRoomSettings(const std::filesystem::path& file, std::string& error) {
  RoomSettings settings;
  std::error_code ec;
  // Passing ec keeps this check from throwing; if it fails it returns false, which gives the
  // defaults as for an absent file.
  if (!std::filesystem::exists(file, ec)) return settings;
  try {
    const toml::table t = toml::parse_file(file.string());
    const toml::node* rooms = t.get("rooms");
    if (!rooms) return settings;
    const toml::table* table = rooms->as_table();
    if (!table) {
      error = file.string() + ": [rooms] is not a table";
      return std::nullopt;
    }
    if (const toml::node* server = table->get("server")) {
      const auto value = server->value<std::string>();
      if (!value) {
        error = file.string() + ": rooms.server is not a string";
        return std::nullopt;
      }
      settings.server = *value;
    }
    if (const toml::node* port = table->get("port")) {
      // Read as 64 bits so the range is checked before narrowing: 65536 is refused here, where the
      // cast alone would wrap it to 0, the value for a server of this game's own.
      const auto value = port->value<std::int64_t>();
      if (!value || *value < 0 || *value > 65535) {
        error = file.string() + ": rooms.port is not a port number (0..65535)";
        return std::nullopt;
      }
      settings.port = static_cast<std::uint16_t>(*value);
    }
  } catch (const toml::parse_error& e) {
    error = file.string() + ": " + std::string(e.description());
    return std::nullopt;
  }
  return settings;
}

}  // namespace velkaro
