// `velkaro headless`: the game without window or audio, with a fixed frame time, scripted input
// and a JSON-lines trace. Same binary, seed and input: the same trace, line for line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velkaro {

// Every headless command's frame time unless told otherwise, so a trace and a race report of the
// same run agree.
inline constexpr double kHeadlessFrameDt = 1.0 / 60.0;

struct HeadlessOptions {
  int scene = 0;
  double seconds = 10;
  double frameDt = kHeadlessFrameDt;
  std::optional<std::filesystem::path> input;
  std::optional<std::filesystem::path> trace;
  std::filesystem::path profile;
  std::uint64_t seed = 1;
  std::filesystem::path audioOut;  // a WAV of the mixed sound; empty: silent
  std::string cloud;               // a remote cloud service; empty: the settings file, else the game's own
};

// Returns the process exit code: 0 done, 2 bad input (message on stderr, nothing written).
int RunHeadless(const HeadlessOptions& options);

}  // namespace velkaro
