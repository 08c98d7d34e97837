// `velkaro prefs`: list, read, write or reset a profile's stored values (a support tool).
#pragma once

#include <filesystem>
#include <string>

namespace velkaro {

struct PrefsCommand {
  enum class Action { List, Get, Set, Reset } action = Action::List;
  std::string key;
  std::string type;  // int | float | string
  std::string value;
  std::filesystem::path profile;
};

int RunPrefsTool(const PrefsCommand& command);

}  // namespace velkaro
