/*
 * Opens a profile's store, carries out one action on it and returns an exit code. Values are
 * printed according to the type they hold, and text for a new value is parsed by the type named
 * with it. Exit code 1 means a missing key or a failed save, 2 an unusable value or type.
 */
#include "app/prefs_tool.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <variant>

#include "base/format.h"
#include "base/log.h"
#include "platform/prefs/prefs_store.h"

namespace velkaro {

namespace {

std::string Show(const PrefsValue& value) {
  if (auto* i = std::get_if<std::int32_t>(&value)) return FormatInt(*i);
  if (auto* f = std::get_if<float>(&value)) return FormatFloat(*f);
  return std::get<std::string>(value);
}

const char* TypeName(const PrefsValue& value) {
  if (std::holds_alternative<std::int32_t>(value)) return "int";
  if (std::holds_alternative<float>(value)) return "float";
  return "string";
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "velkaro: %s\n", message.c_str());
  return 2;
}

}  // namespace

int RunPrefsTool(const PrefsCommand& command) {
  Log log;
  // Echo goes on before Open, so messages logged while opening are echoed too.
  log.SetEcho(true);
  PrefsStore prefs = PrefsStore::Open(command.profile, log);
  switch (command.action) {
    case PrefsCommand::Action::List:
      for (const auto& [key, value] : prefs.Entries())
        std::printf("%s %s %s\n", key.c_str(), TypeName(value), Show(value).c_str());
      return 0;
    case PrefsCommand::Action::Get:
      for (const auto& [key, value] : prefs.Entries())
        if (key == command.key) {
          std::printf("%s\n", Show(value).c_str());
          return 0;
        }
      std::fprintf(stderr, "velkaro: no value stored under \"%s\"\n", command.key.c_str());
      return 1;
    case PrefsCommand::Action::Set: {
      const std::string& v = command.value;
      if (command.type == "int") {
        std::int32_t parsed = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
        // The whole text must be used: 12x stops at the x and is refused, and 2147483648 is out of
        // range.
        if (ec != std::errc() || end != v.data() + v.size())
          return Fail("\"" + v + "\" is not a 32-bit integer");
        prefs.SetInt(command.key, parsed);
      } else if (command.type == "float") {
        float parsed = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
        // from_chars also reads inf and nan, so isfinite is needed to refuse them.
        if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(parsed))
          return Fail("\"" + v + "\" is not a finite number");
        prefs.SetFloat(command.key, parsed);
      } else if (command.type == "string") {
        prefs.SetString(command.key, v);
      } else {
        return Fail("the type must be int, float or string, not \"" + command.type + "\"");
      }
      // A refused value returns before this, so the store is saved only after a successful parse.
      return prefs.Save() ? 0 : 1;
    }
    case PrefsCommand::Action::Reset:
      prefs.Clear();
      return prefs.Save() ? 0 : 1;
  }
  // Reached only if action holds a value outside the enum.
  return 2;
}

}  // namespace velkaro
