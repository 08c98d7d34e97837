// How long a car went without getting anywhere, for the race reports: the longest time in which
// it advanced less than kDistance metres along the route. A car parked, pinned against a wall,
// rocking in a box of barriers, crawling behind a rail or circling off the road shows it; a car
// driving round the course at any speed shows the few seconds its slowest 10 m took.
//
// RouteFollower gives a car's progress along the closed route, unwrapped (laps keep counting).
#pragma once

#include <cstddef>
#include <deque>

#include "base/math.h"

namespace velkaro {

class WaypointCircuit;

// Follows a car's progress along a route from one sample to the next.
class RouteFollower {
 public:
  // The search window around the last progress (m): behind, and ahead of it. A car moves less
  // than a metre per 0.02 s frame at racing speed, and frames are at most 0.2 s.
  static constexpr float kBehind = 10;
  static constexpr float kAhead = 60;
  // Further than this from the best point of the window, the car is lost (knocked far off, put
  // back on the route): the whole loop is searched.
  static constexpr float kLost = 30;

  // Unwrapped progress (m) of a car at `position`.
  float Follow(const WaypointCircuit& route, Vec3 position);
  // How far the car was from the route at its progress, at the last Follow (m).
  float offRoute() const { return offRoute_; }

 private:
  bool started_ = false;
  float progress_ = 0;
  float offRoute_ = 0;
};

struct StallMeter {
  static constexpr float kDistance = 10;  // m
  // The meter notes when the furthest progress first passed each multiple of kGrain metres, and
  // times a stall from the moment, between two such notes, at which it passed the point kDistance
  // behind its furthest.
  static constexpr float kGrain = 0.5f;  // m

  // A sample at game time `time` (s) with the car's unwrapped progress (m) and its distance from
  // the route (m). As for the cars' own rescue (RouteProgress), only progress on the road counts:
  // a car sliding across open ground beside the route, or one whose progress jumped, is not
  // getting on with the race. What counts is the sum of the steps from one sample to the next
  // made on the road, so a car that ran wide for a moment is credited again as soon as it drives
  // on along the road, wherever it came back. Samples taken while the car is not racing (before
  // its start, after its finish) end the measurement's current stretch, so the wait on the grid
  // and the coast after the finish do not count.
  void Sample(double time, float progress, float offRoute, Vec3 position, bool racing);

  double longest = 0;  // s
  Vec3 longestAt{0};   // where the car was when that stall began

 private:
  struct Mark {
    float progress;  // m, a multiple of kGrain (or the start)
    double time;     // s, when the furthest progress first reached it
    Vec3 position;
  };
  std::deque<Mark> marks_;  // the last kDistance of furthest progress, oldest first
  Mark dropped_{};          // the newest mark dropped from marks_, when `hasDropped_`
  bool hasDropped_ = false;
  float furthest_ = 0;  // of `driven_`
  float driven_ = 0;    // m: the steps between samples made on the road
  float last_ = 0;      // the progress at the last sample
  bool lastOnRoad_ = false;
};

}  // namespace velkaro
