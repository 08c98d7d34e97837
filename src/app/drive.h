// `velkaro drive`: one car on the proving ground, for a player tuning a car, for tests and for
// outside controllers.
//   scripted (default): timed input from --input, a state line every 0.1 s of game time;
//   --control FILE|-: closed loop, one JSON line in ({"advance": S, "events": [...]}: the events,
//                     without "t", applied at once, then S seconds run), one state row out;
//   --report:         the handling battery for every car, printed as a table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velkaro {

struct DriveOptions {
  int car = 0;                     // car ID (garage position)
  std::string surface = "street";  // street | sand
  std::optional<std::filesystem::path> input;
  std::optional<std::string> control;  // a file, or "-" for standard input
  bool report = false;
  bool quick = false;  // --report with the short drift sweep of the test suite
  double seconds = 10;
  bool json = false;
  std::uint64_t seed = 1;
  std::filesystem::path audioOut;  // a WAV of the mixed sound; empty: silent
};

// Returns the exit code: 0 done, 2 bad arguments or input (a one-line error on stderr).
int RunDrive(const DriveOptions& options);

}  // namespace velkaro
