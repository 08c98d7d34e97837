// The --input option of the headless commands: a scripted input file, loaded before anything runs.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/input/scripted_input.h"

namespace velkaro {

// Loads the file when one is given. False (and a one-line error on stderr) when it is malformed.
bool LoadScriptOption(const std::optional<std::filesystem::path>& file, std::optional<ScriptedInput>& script);

}  // namespace velkaro
