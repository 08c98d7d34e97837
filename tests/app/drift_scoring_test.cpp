// What the score calls a drift, on every car driven on the proving ground: a held handbrake
// drift is one drift of about its length, while cornering hard at the limit of grip and an
// understeer plough on full lock score nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/drift_driver.h"
#include "app/proving_session.h"
#include "content/car_catalogue.h"
#include "content/proving_ground.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {
namespace {

int CarCount() { return static_cast<int>(CarCatalogue().size()); }
const CarDefinition& Car(int id) { return CarCatalogue()[static_cast<size_t>(id)]; }

// The throttle whose wheel-speed ceiling sits a little above the wheels' rolling speed at `kmh`.
float Cruise(int id, float kmh) {
  const float rpm = kmh / 3.6f / Car(id).wheel.Radius * 60 / (2 * kPi);
  return Clamp(rpm * 1.05f / 5500 + 0.002f, 0.002f, 1.0f);
}

// One unbroken stretch of the score's drift flag.
struct Flagged {
  double from = 0, to = 0;
  double length() const { return to - from; }
};

// The rows of a run, one per frame, and the stretches in which the drift flag was up.
struct FlagLog {
  std::vector<ProvingRow> rows;
  std::vector<Flagged> flags;

  void Add(const ProvingRow& row) {
    const bool was = !rows.empty() && rows.back().drifting;
    if (row.drifting && !was) flags.push_back({row.t, row.t + kProvingFrameSeconds});
    if (row.drifting) flags.back().to = row.t + kProvingFrameSeconds;
    rows.push_back(row);
  }
  // The longest unbroken time in which |body slip| stayed at or above `beta` and which contains
  // the moment `at`; 0 when |body slip| was below it then.
  double SlideAround(double at, float beta) const {
    double best = 0, from = -1;
    for (const ProvingRow& r : rows) {
      if (std::abs(r.beta) >= beta) {
        if (from < 0) from = r.t;
        if (from <= at && r.t + 1e-9 >= at) best = std::max(best, r.t + kProvingFrameSeconds - from);
      } else {
        from = -1;
      }
    }
    return best;
  }
};

TEST(DriftScoring, AHeldDriftIsOneDriftOfAboutItsLength) {
  ASSERT_FALSE(CarCatalogueError().has_value()) << *CarCatalogueError();
  struct Case {
    float entryKmh;
    float handbrakeSeconds;
    int direction;
  };
  const Case cases[] = {{80, 0.4f, 1}, {90, 0.8f, -1}, {100, 0.6f, 1}, {110, 0.4f, -1}, {110, 1.0f, 1}};
  for (int id = 0; id < CarCount(); ++id) {
    int checked = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(Car(id).name + " entered at " + std::to_string(static_cast<int>(c.entryKmh)) + " km/h, " +
                   std::to_string(c.handbrakeSeconds) + " s of handbrake, direction " +
                   std::to_string(c.direction));
      ProvingSession s(id, kStreetTag);
      ASSERT_TRUE(s.ok()) << s.error();
      KeyboardDriftDriver driver({c.entryKmh, c.handbrakeSeconds, c.direction});
      s.Advance(0.5);
      FlagLog log;
      // The longest hold at 20-45 degrees and 40 km/h, as the driver measures it.
      double holdFrom = -1, bestFrom = 0, bestTo = 0;
      while (driver.Drive(s.row(), s.input())) {
        s.Frame();
        const ProvingRow& r = s.row();
        log.Add(r);
        const float slip = r.beta * static_cast<float>(c.direction);
        if (slip >= kDriftSlipLow && slip <= kDriftSlipHigh && r.kmh >= kDriftMinKmh) {
          if (holdFrom < 0) holdFrom = r.t;
          if (r.t + kProvingFrameSeconds - holdFrom > bestTo - bestFrom) {
            bestFrom = holdFrom;
            bestTo = r.t + kProvingFrameSeconds;
          }
        } else {
          holdFrom = -1;
        }
      }
      const double hold = bestTo - bestFrom;
      ASSERT_NEAR(hold, driver.outcome().holdSeconds, 1e-3);
      if (hold < 1.5) continue;  // this entry made no drift worth scoring on this car
      ++checked;
      // Counted drifts (the flag up for more than a second) that overlap the hold.
      std::vector<Flagged> counted;
      for (const Flagged& f : log.flags)
        if (f.length() > 1 + kProvingFrameSeconds / 2 && f.to > bestFrom && f.from < bestTo)
          counted.push_back(f);
      ASSERT_EQ(counted.size(), 1u) << "a " << hold << " s drift is scored as " << counted.size()
                                    << " drifts";
      const Flagged& drift = counted.front();
      // It covers the hold but for its ragged ends, and lasts no longer than the slide it is part of.
      const double covered = std::min(drift.to, bestTo) - std::max(drift.from, bestFrom);
      EXPECT_GE(covered, 0.9 * hold) << "the drift [" << drift.from << ", " << drift.to
                                     << "] misses much of the hold [" << bestFrom << ", " << bestTo << "]";
      const double slide = log.SlideAround(0.5 * (drift.from + drift.to), 10);
      EXPECT_LE(drift.length(), slide + 0.2) << "scored past the end of a " << slide << " s slide";
    }
    EXPECT_GE(checked, 2) << Car(id).name << ": too few entries gave a drift to score";
  }
}

// The largest |sideways slip| of a pair of wheels this frame.
float AxleSlip(VehicleControl& car, int a, int b) {
  float slip = 0;
  for (int i : {a, b}) {
    WheelHit hit;
    if (car.wheels[i].collider->GetGroundHit(hit)) slip = std::max(slip, std::abs(hit.sidewaysSlip));
  }
  return slip;
}

// A steady circle at a fixed wheel angle while a cruise throttle, `extraKmh` over a target that
// creeps up by 0.5 km/h a second, pushes the car to its limit and past it. `frame` sees every
// row once the car has first reached the target speed; it returns false to stop.
template <typename Frame>
void CircleToTheLimit(int id, float steer, float extraKmh, Frame&& frame) {
  ProvingSession s(id, kStreetTag);
  ASSERT_TRUE(s.ok()) << s.error();
  s.Advance(0.5);
  s.input().SetAnalogAxis("Horizontal", steer);
  float target = 20;
  bool reached = false;
  for (int n = 0; n < 60 * 50; ++n) {
    target += 0.5f * kProvingFrameSeconds;
    s.input().SetAnalogAxis("Vertical", Cruise(id, target + extraKmh));
    s.Frame();
    reached = reached || s.row().kmh >= target;
    if (reached && !frame(s, target)) return;
  }
}

TEST(DriftScoring, CorneringAtTheLimitOfGripIsNoDrift) {
  // Up to the limit: until the car runs wide of the target speed or its body slip passes 12
  // degrees and it starts to slide.
  for (int id = 0; id < CarCount(); ++id)
    for (float steer : {0.3f, 0.6f}) {
      SCOPED_TRACE(Car(id).name + ", steering " + std::to_string(steer));
      float highestG = 0;
      int drifts = -1;
      CircleToTheLimit(id, steer, 0, [&](ProvingSession& s, float target) {
        if (std::abs(s.row().beta) > 12 || s.row().kmh + 10 < target) return false;
        highestG = std::max(highestG, std::abs(s.row().lateralG));
        drifts = s.row().drifts;
        return drifts == 0;
      });
      EXPECT_EQ(drifts, 0);
      EXPECT_GE(highestG, 0.85f) << "never cornered hard";
    }
}

TEST(DriftScoring, AnUndersteerPloughIsNoDrift) {
  // Past the limit on the circle the cars that give up at the front first run wide with their
  // front tyres sliding far past their peak while the tail follows: that scores no drift. (The
  // others step out at the rear instead, which is a slide.)
  int ploughed = 0;
  for (int id = 0; id < CarCount(); ++id) {
    SCOPED_TRACE(Car(id).name);
    float ploughSeconds = 0;
    int drifts = 0;
    bool flagged = false;
    CircleToTheLimit(id, 0.6f, 5, [&](ProvingSession& s, float) {
      const float front = AxleSlip(s.car(), kFrontRight, kFrontLeft);
      const float rear = AxleSlip(s.car(), kRearRight, kRearLeft);
      if (std::abs(s.row().beta) > 15 || rear * 1.5f > front) return false;  // not a plough (any more)
      if (front > kDriftSlip) {
        ploughSeconds += kProvingFrameSeconds;
        flagged = flagged || s.row().drifting;
        drifts = s.row().drifts;
      }
      return true;
    });
    if (ploughSeconds < 2) continue;
    ++ploughed;
    EXPECT_FALSE(flagged) << "the drift flag went up in a " << ploughSeconds << " s plough";
    EXPECT_EQ(drifts, 0);
  }
  EXPECT_GE(ploughed, 2) << "too few cars ploughed to tell";
}

}  // namespace
}  // namespace velkaro
