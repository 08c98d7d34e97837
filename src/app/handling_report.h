// The handling battery: the standard runs on the proving ground for every car (acceleration,
// braking, steady cornering on street and sand, a straight handbrake pull, power oversteer, and
// the keyboard drift driver over a sweep of entry speeds and handbrake lengths), the targets a
// car's handling must meet, and the table `velkaro drive --report` prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/drift_driver.h"

namespace velkaro {

struct DriftSweep {
  std::vector<float> entryKmh;
  std::vector<float> handbrakeSeconds;
  std::vector<int> directions;
};
// Every entry speed from 70 to 110 km/h by 10, handbrake 0.2 to 1 s by 0.2, both ways.
DriftSweep FullDriftSweep();
// A few corners of the full sweep, for the test suite.
DriftSweep QuickDriftSweep();

struct CarHandling {
  int carId = 0;
  std::string name;
  std::string drive;                   // front | rear | all
  std::optional<float> zeroToHundred;  // s, full throttle from rest
  std::optional<float> brakingStreet;  // m from 100 km/h to rest, pedal down
  std::optional<float> brakingSand;    // m
  float corneringStreet = 0;           // g, highest steady cornering
  float corneringSand = 0;             // g
  float handbrakeYaw = 0;              // largest heading change in a straight handbrake pull, degrees
  float powerOversteer = 0;            // body slip the throttle gives in a steady corner, degrees
  bool oversteerRecovered = false;     // back under 8° within 2 s of lifting, no spin
  bool oversteerSpun = false;          // body slip past kSpinSlip, floored or after lifting
  struct Attempt {
    DriftAttempt attempt;
    DriftOutcome outcome;
  };
  std::vector<Attempt> drifts;
};

// One car through the whole battery with the given drift sweep.
CarHandling MeasureHandling(int carId, const DriftSweep& sweep);

// Individual runs, for the battery and its tests.
std::optional<float> MeasureZeroToHundred(int carId);
std::optional<float> MeasureBraking(int carId, const std::string& surface);
float MeasureCornering(int carId, const std::string& surface);
float MeasureHandbrakeStraight(int carId);
// A steady corner held on a cruise, then the throttle floored with the steering held, then lifted.
struct PowerOversteer {
  float slip = 0;          // the largest body slip into the corner while floored, degrees
  bool spun = false;       // body slip past kSpinSlip at any time after the throttle went down
  bool recovered = false;  // not spun, and back under 8° within 2 s of lifting
  float steadySlip = 0;    // body slip in the steady corner just before, degrees
};
PowerOversteer MeasurePowerOversteer(int carId);

// Summary of the drift sweep.
struct DriftSummary {
  int attempts = 0;
  int spins = 0;
  int held = 0;          // attempts that held 3 s or more
  float bestHold = 0;    // s
  float medianHold = 0;  // s
  float meanSlip = 0;    // degrees, mean of the held attempts' mean slip
  // Entry speeds at which no attempt held a drift for 3 s.
  std::vector<float> entriesNeverHeld;
};
DriftSummary SummarizeDrifts(const CarHandling& car);

// What the car misses of the handling targets, one line each; empty when it meets them all.
std::vector<std::string> HandlingFailures(const CarHandling& car);

// The table, one row per car, then each car's misses.
std::string HandlingTable(const std::vector<CarHandling>& cars);

}  // namespace velkaro
