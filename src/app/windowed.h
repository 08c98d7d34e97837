// `velkaro` with no command: the game in a window. The options are also the test and measurement
// hooks of the windowed game (documented in --help).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkaro {

struct TimedScreenshot {
  double time = 0;  // game seconds (unscaled: a pause does not hold it back)
  std::filesystem::path file;
};

struct WindowedOptions {
  int scene = 0;      // the login scene, which goes on by itself for a stored guest or sign-in
  std::string cloud;  // a remote cloud service; empty: the settings file, else the game's own
  std::optional<std::filesystem::path> input;
  std::filesystem::path profile;
  std::uint64_t seed = 1;
  int width = 1280, height = 720;
  std::optional<int> quality;  // held for the whole run, over the stored setting
  std::vector<TimedScreenshot> screenshots;
  std::optional<std::filesystem::path> frameStats;
  double frameStatsAfter = 0;       // game seconds (unscaled) before frames count
  std::optional<double> quitAfter;  // game seconds
  std::optional<double> frameDt;    // a fixed game time per frame instead of the wall clock's
  bool autopilot = false;           // the autopilot drives the player's car (an attract mode)
  bool vsync = true;
  bool pauseOnFocusLoss = true;  // off for tests that share one X server between several windows
  bool fullscreen = false;
  std::filesystem::path audioOut;  // a WAV of the mixed sound instead of the audio device
};

// "12.5:shot.png" → a screenshot at 12.5 s; empty for anything else.
std::optional<TimedScreenshot> ParseTimedScreenshot(const std::string& text);
// "1280x720" → 1280, 720; empty for anything else (each side 64..8192).
std::optional<std::pair<int, int>> ParseWindowSize(const std::string& text);

// Returns the exit code: 0 closed, 2 bad input, 3 no window could be opened.
int RunWindowed(const WindowedOptions& options);

}  // namespace velkaro
