// A keyboard driver that throws the car into a handbrake drift and tries to hold it, as a person
// with binary keys would: it presses or releases the throttle, steering and handbrake keys (the
// game's key smoothing does the rest) and decides ten times a second, from what a driver sees
// (speed, body slip and how fast it grows). The handling battery measures with it how well each
// car drifts; it is not tuned per car.
#pragma once

#include "app/proving_session.h"

namespace velkaro {

struct DriftAttempt {
  float entryKmh = 90;            // speed at which the handbrake is pulled
  float handbrakeSeconds = 0.5f;  // how long it is held (whole decisions)
  int direction = 1;              // +1 turns right, -1 left
};

struct DriftOutcome {
  float holdSeconds = 0;  // longest unbroken time at 20–45° of body slip and at least 40 km/h
  float meanSlip = 0;     // mean |body slip| over that longest hold, degrees
  float peakSlip = 0;     // largest |body slip| after the pull, degrees
  bool spun = false;      // body slip went past 100°
  bool reachedEntry = false;
};

// Body slip that counts as a held drift, and the least speed for it.
inline constexpr float kDriftSlipLow = 20, kDriftSlipHigh = 45;
inline constexpr float kDriftMinKmh = 40;
inline constexpr float kSpinSlip = 100;

class KeyboardDriftDriver {
 public:
  explicit KeyboardDriftDriver(DriftAttempt attempt) : attempt_(attempt) {}

  // Called after every frame with the new row; presses and releases keys on `input` for the next
  // frames (on decision frames only). False once the attempt is over.
  bool Drive(const ProvingRow& row, Input& input);
  const DriftOutcome& outcome() const { return outcome_; }

 private:
  enum class Phase { approach, pull, hold, done };
  void Decide(const ProvingRow& row, Input& input);
  void Measure(const ProvingRow& row);
  void Keys(Input& input, bool throttle, int steer, bool handbrake);

  DriftAttempt attempt_;
  DriftOutcome outcome_;
  Phase phase_ = Phase::approach;
  int frame_ = 0;
  double phaseStart_ = 0;
  double holdStart_ = -1;
  float holdSlipSum_ = 0;
  int holdFrames_ = 0;
  float lastSlip_ = 0;  // signed slip at the previous decision
};

// Runs one attempt from a standing start on the street of a fresh session.
DriftOutcome RunDriftAttempt(int carId, const DriftAttempt& attempt);

}  // namespace velkaro
