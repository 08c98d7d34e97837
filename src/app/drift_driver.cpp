#include "app/drift_driver.h"

#include <algorithm>
#include <cmath>

#include "content/proving_ground.h"

namespace velkaro {

namespace {

constexpr int kFramesPerDecision = 5;  // ten decisions a second at the proving ground's frame time
constexpr double kMaxApproach = 30;    // s to reach the entry speed
constexpr double kMaxHold = 8;         // s of trying to hold the drift after the pull
constexpr float kGiveUpKmh = 20;       // too slow to call it a drift any more
// How far ahead the driver looks at the slip's growth, seconds: about the time the key smoothing
// and the car take to answer a key.
constexpr float kLookAhead = 0.7f;
// The slip it aims at, how far off it lets it be before steering, and past which it lifts.
constexpr float kAimSlip = 32, kDeadBand = 7, kLiftBeyond = 15;

}  // namespace

void KeyboardDriftDriver::Keys(Input& input, bool throttle, int steer, bool handbrake) {
  input.SetKey("up", throttle);
  input.SetKey("right", steer > 0);
  input.SetKey("left", steer < 0);
  input.SetKey("space", handbrake);
}

bool KeyboardDriftDriver::Drive(const ProvingRow& row, Input& input) {
  if (phase_ == Phase::done) return false;
  Measure(row);
  if (frame_++ % kFramesPerDecision == 0) Decide(row, input);
  return phase_ != Phase::done;
}

void KeyboardDriftDriver::Measure(const ProvingRow& row) {
  if (phase_ != Phase::pull && phase_ != Phase::hold) return;
  const float slip = row.beta * static_cast<float>(attempt_.direction);
  const float size = std::abs(row.beta);
  outcome_.peakSlip = std::max(outcome_.peakSlip, size);
  if (size > kSpinSlip) outcome_.spun = true;
  const bool held = slip >= kDriftSlipLow && slip <= kDriftSlipHigh && row.kmh >= kDriftMinKmh;
  if (held) {
    if (holdStart_ < 0) {
      holdStart_ = row.t;
      holdSlipSum_ = 0;
      holdFrames_ = 0;
    }
    holdSlipSum_ += size;
    holdFrames_ += 1;
    const float length = static_cast<float>(row.t - holdStart_ + kProvingFrameSeconds);
    if (length > outcome_.holdSeconds) {
      outcome_.holdSeconds = length;
      outcome_.meanSlip = holdSlipSum_ / static_cast<float>(holdFrames_);
    }
  } else {
    holdStart_ = -1;
  }
}

void KeyboardDriftDriver::Decide(const ProvingRow& row, Input& input) {
  const int d = attempt_.direction;
  const float slip = row.beta * static_cast<float>(d);  // positive: sliding the way it turned
  switch (phase_) {
    case Phase::approach:
      if (row.kmh >= attempt_.entryKmh) {
        outcome_.reachedEntry = true;
        phase_ = Phase::pull;
        phaseStart_ = row.t;
        Keys(input, true, d, true);
      } else if (row.t > kMaxApproach) {
        phase_ = Phase::done;
        Keys(input, false, 0, false);
      } else {
        Keys(input, true, 0, false);
      }
      break;
    case Phase::pull:
      if (row.t - phaseStart_ + 1e-6 >= attempt_.handbrakeSeconds) {
        phase_ = Phase::hold;
        phaseStart_ = row.t;
        Decide(row, input);
        return;
      }
      Keys(input, true, d, true);
      break;
    case Phase::hold: {
      if (outcome_.spun || row.kmh < kGiveUpKmh || row.t - phaseStart_ >= kMaxHold) {
        phase_ = Phase::done;
        Keys(input, false, 0, false);
        break;
      }
      const float rate = (slip - lastSlip_) / (kFramesPerDecision * kProvingFrameSeconds);
      const float error = slip + rate * kLookAhead - kAimSlip;
      if (error > kLiftBeyond)
        Keys(input, false, -d, false);  // lift and catch it
      else if (error > kDeadBand)
        Keys(input, true, -d, false);  // counter-steer on the throttle
      else if (error < -kDeadBand)
        Keys(input, true, d, false);  // turn in for more
      else
        Keys(input, true, 0, false);
      break;
    }
    case Phase::done:
      break;
  }
  lastSlip_ = slip;
}

DriftOutcome RunDriftAttempt(int carId, const DriftAttempt& attempt) {
  ProvingSession session(carId, kStreetTag);
  if (!session.ok()) return {};
  KeyboardDriftDriver driver(attempt);
  session.Advance(0.5);  // settle on the springs
  while (driver.Drive(session.row(), session.input())) session.Frame();
  return driver.outcome();
}

}  // namespace velkaro
