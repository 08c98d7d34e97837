/*
 * Turns an optional script path into a loaded script, or into one error line and a false return.
 */
#include "app/script_option.h"

#include <cstdio>

namespace velkaro {

bool LoadScriptOption(const std::optional<std::filesystem::path>& file,
                      std::optional<ScriptedInput>& script) {
  // No file is not a failure: `script` keeps what the caller put in it.
  if (!file) return true;
  auto loaded = ScriptedInput::Load(*file);
  if (auto* error = std::get_if<ScriptError>(&loaded)) {
    // The message names the file already.
    std::fprintf(stderr, "velkaro: %s\n", error->message.c_str());
    return false;
  }
  script = std::move(std::get<ScriptedInput>(loaded));
  return true;
}

}  // namespace velkaro
