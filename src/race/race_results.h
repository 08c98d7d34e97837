// What a race result is worth and how it reads: the statistics a ranked result pays for, the
// reward arithmetic and the statistics text of the results panels. RaceManager's results screens
// (race_results.cpp) are built on these.
#pragma once

#include <optional>
#include <string>

namespace velkaro {

// What the car reward panel shows of the driven car.
struct RaceCarInfo {
  int id = 0;  // its number in the per-car profile keys
  std::string name;
  std::string picture;
};

// The driving statistics a ranked result pays for.
struct RaceStats {
  float topSpeed = 0;  // speed units
  int collisions = 0;
  int drifts = 0;
  float finalDriftTime = 0;  // s
};

// Reward arithmetic of a ranked result: 117 for first place, the whole top speed, 20 per drift,
// 100 / (collisions + 1), 10 per whole second of drifting; never below 0.
int RacePoints(int place, const RaceStats& stats);
// The driven car earns the whole part of 1.2 times the player's points, taken in single precision.
int CarPoints(int points);
// The statistics lines: the time line first when a race time is given, then top speed, collisions,
// drifts and drift time.
std::string StatisticsBlock(const RaceStats& stats, std::optional<float> raceTime);

}  // namespace velkaro
