#include "app/stall_meter.h"

#include <algorithm>
#include <cmath>

#include "ai/route_progress.h"
#include "platform/route/waypoint_circuit.h"

namespace velkaro {

float RouteFollower::Follow(const WaypointCircuit& route, Vec3 position) {
  const float length = route.length();
  if (length <= 0) return 0;
  float wrapped = 0;
  if (started_) {
    wrapped = route.NearestDistanceWithin(position, Repeat(progress_ - kBehind, length), kBehind + kAhead);
    if (Distance(route.GetRoutePosition(wrapped), position) > kLost)
      wrapped = route.NearestDistance(position);
    progress_ = UnwrapRouteDistance(progress_, wrapped, length);
  } else {
    wrapped = route.NearestDistance(position);
    progress_ = wrapped;
    started_ = true;
  }
  offRoute_ = Distance(route.GetRoutePosition(wrapped), position);
  return progress_;
}

void StallMeter::Sample(double time, float progress, float offRoute, Vec3 position, bool racing) {
  if (!racing) {
    marks_.clear();
    hasDropped_ = false;
    return;
  }
  const bool onRoad = offRoute <= RouteProgress::kOnRoute;
  if (marks_.empty()) {
    driven_ = furthest_ = 0;
    marks_.push_back({0, time, position});
  } else {
    const float step = progress - last_;
    if (onRoad && lastOnRoad_ && std::abs(step) <= RouteProgress::kMaxStep) driven_ += step;
  }
  last_ = progress;
  lastOnRoad_ = onRoad;
  if (driven_ > furthest_) {
    // Every grain mark passed since the last sample, but never more than kDistance of them.
    float next = (std::floor(furthest_ / kGrain) + 1) * kGrain;
    next = std::max(next, driven_ - kDistance);
    for (; next <= driven_; next += kGrain) marks_.push_back({next, time, position});
    furthest_ = driven_;
  }
  // The oldest mark still within kDistance of the furthest progress: since then the car has got
  // less than kDistance further. The stall began between the mark dropped last and that one.
  const float from = furthest_ - kDistance;
  while (marks_.size() > 1 && marks_.front().progress <= from) {
    dropped_ = marks_.front();
    hasDropped_ = true;
    marks_.pop_front();
  }
  const Mark& kept = marks_.front();
  double began = kept.time;
  if (hasDropped_ && kept.progress > dropped_.progress) {
    const double share = (from - dropped_.progress) / (kept.progress - dropped_.progress);
    began = dropped_.time + std::clamp(share, 0.0, 1.0) * (kept.time - dropped_.time);
  }
  const double stalled = time - began;
  if (stalled > longest) {
    longest = stalled;
    longestAt = kept.position;
  }
}

}  // namespace velkaro
