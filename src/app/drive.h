// `velkaro drive`: one car on the proving ground with scripted inputs, traced every 0.1 s of game
// time. For a player tuning a car and for tests.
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
  double seconds = 10;
  bool json = false;
  std::uint64_t seed = 1;
};

// Returns the exit code: 0 done, 2 bad arguments or input (a one-line error on stderr).
int RunDrive(const DriveOptions& options);

}  // namespace velkaro
