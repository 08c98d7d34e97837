#include "platform/route/waypoint_circuit.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velkaro {

namespace {

// Distance-table spacing: fine enough that the chord sum matches the arc length to well under a
// millimetre per metre on the tightest curve a road may have.
constexpr float kTableSpacing = 0.5f;
constexpr int kMinSamplesPerSegment = 4;
constexpr int kMaxSamplesPerSegment = 4096;
// Waypoints closer than this are the same point: a zero-length segment has no direction.
constexpr float kDuplicateDistance = 1e-3f;
// Length of a bucket of the sample index: a few table samples each.
constexpr float kBucketLength = 2;

// The bucket of a distance in 0..length. Monotonic: a sample in an earlier bucket lies before
// any distance of a later one.
std::size_t BucketOf(float distance) { return static_cast<std::size_t>(distance * (1 / kBucketLength)); }

}  // namespace

void WaypointCircuit::SetWaypoints(std::vector<Vec3> waypoints) {
  std::vector<Vec3> kept;
  kept.reserve(waypoints.size());
  for (const Vec3& p : waypoints)
    if (kept.empty() || Distance(kept.back(), p) > kDuplicateDistance) kept.push_back(p);
  while (kept.size() > 1 && Distance(kept.back(), kept.front()) <= kDuplicateDistance) kept.pop_back();
  waypoints_ = std::move(kept);
  Build();
}

void WaypointCircuit::Build() {
  knots_.clear();
  table_.clear();
  bucketStart_.clear();
  waypointDistance_.clear();
  length_ = 0;
  const std::size_t n = waypoints_.size();
  if (n < 3) return;

  // Centripetal parameterisation: knot spacing is the square root of the chord length.
  knots_.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3& p0 = waypoints_[(i + n - 1) % n];
    const Vec3& p1 = waypoints_[i];
    const Vec3& p2 = waypoints_[(i + 1) % n];
    const Vec3& p3 = waypoints_[(i + 2) % n];
    float* k = &knots_[i * 4];
    k[0] = 0;
    k[1] = k[0] + std::sqrt(Distance(p0, p1));
    k[2] = k[1] + std::sqrt(Distance(p1, p2));
    k[3] = k[2] + std::sqrt(Distance(p2, p3));
  }

  float distance = 0;
  Vec3 previous{0};
  for (std::size_t i = 0; i < n; ++i) {
    const float chord = Distance(waypoints_[i], waypoints_[(i + 1) % n]);
    const int count = std::clamp(static_cast<int>(std::ceil(chord / kTableSpacing)), kMinSamplesPerSegment,
                                 kMaxSamplesPerSegment);
    for (int j = 0; j < count; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(count);
      Vec3 p;
      Evaluate(i, t, &p, nullptr);
      if (!table_.empty()) distance += Distance(previous, p);
      if (j == 0) waypointDistance_.push_back(distance);
      table_.push_back({distance, t, i, p});
      previous = p;
    }
  }
  length_ = distance + Distance(previous, table_.front().position);

  // Bucket k starts at the last sample of the buckets before k (or at the first sample).
  bucketStart_.resize(BucketOf(length_) + 2);
  std::size_t sample = 0;
  for (std::size_t k = 0; k < bucketStart_.size(); ++k) {
    while (sample + 1 < table_.size() && BucketOf(table_[sample + 1].distance) < k) ++sample;
    bucketStart_[k] = sample;
  }
}

WaypointCircuit::Place WaypointCircuit::Locate(float d) const {
  // The last sample whose distance is not beyond d.
  std::size_t a;
  if (d >= 0 && d <= length_) {
    a = bucketStart_[std::min(BucketOf(d), bucketStart_.size() - 1)];
    while (a + 1 < table_.size() && table_[a + 1].distance <= d) ++a;
  } else {  // not a wrapped distance (NaN): as the search over the whole table finds
    const auto it = std::upper_bound(table_.begin(), table_.end(), d,
                                     [](float value, const Sample& s) { return value < s.distance; });
    assert(it != table_.begin());
    a = static_cast<std::size_t>(it - table_.begin()) - 1;
  }
  const Sample& s = table_[a];
  const bool last = a + 1 == table_.size();
  const float nextDistance = last ? length_ : table_[a + 1].distance;
  // The next sample's parameter, seen from a's segment: 1 where the next one starts a segment.
  const float nextT = (last || table_[a + 1].segment != s.segment) ? 1.0f : table_[a + 1].t;
  const float span = nextDistance - s.distance;
  const float f = span > 0 ? Clamp01((d - s.distance) / span) : 0.0f;
  return {a, s.t + (nextT - s.t) * f};
}

namespace {

// Three coordinates in the lanes of one register (the fourth is zero): the pyramid below does the
// same operations on each coordinate, in the same order, as it would on a Vec3, so each lane has
// the Vec3's bits, with one division instruction where a Vec3 takes three. Bots and the race's
// own meters read the route dozens of times a step.
using Lanes = float __attribute__((vector_size(16)));

Lanes ToLanes(const Vec3& v) { return Lanes{v.x, v.y, v.z, 0.0f}; }
Vec3 FromLanes(Lanes v) { return Vec3(v[0], v[1], v[2]); }

}  // namespace

void WaypointCircuit::Evaluate(std::size_t segment, float u, Vec3* position, Vec3* derivative) const {
  const std::size_t n = waypoints_.size();
  const Lanes p0 = ToLanes(waypoints_[(segment + n - 1) % n]);
  const Lanes p1 = ToLanes(waypoints_[segment]);
  const Lanes p2 = ToLanes(waypoints_[(segment + 1) % n]);
  const Lanes p3 = ToLanes(waypoints_[(segment + 2) % n]);
  const float* k = &knots_[segment * 4];
  const float t0 = k[0], t1 = k[1], t2 = k[2], t3 = k[3];
  const float t = t1 + (t2 - t1) * u;

  // Barry and Goldman's pyramid, with its derivative carried along.
  const Lanes a1 = (p0 * (t1 - t) + p1 * (t - t0)) / (t1 - t0);
  const Lanes a2 = (p1 * (t2 - t) + p2 * (t - t1)) / (t2 - t1);
  const Lanes a3 = (p2 * (t3 - t) + p3 * (t - t2)) / (t3 - t2);
  const Lanes b1 = (a1 * (t2 - t) + a2 * (t - t0)) / (t2 - t0);
  const Lanes b2 = (a2 * (t3 - t) + a3 * (t - t1)) / (t3 - t1);
  if (position) *position = FromLanes((b1 * (t2 - t) + b2 * (t - t1)) / (t2 - t1));
  if (derivative) {
    const Lanes da1 = (p1 - p0) / (t1 - t0);
    const Lanes da2 = (p2 - p1) / (t2 - t1);
    const Lanes da3 = (p3 - p2) / (t3 - t2);
    const Lanes db1 = (a2 - a1) / (t2 - t0) + (da1 * (t2 - t) + da2 * (t - t0)) / (t2 - t0);
    const Lanes db2 = (a3 - a2) / (t3 - t1) + (da2 * (t3 - t) + da3 * (t - t1)) / (t3 - t1);
    *derivative = FromLanes((b2 - b1) / (t2 - t1) + (db1 * (t2 - t) + db2 * (t - t1)) / (t2 - t1));
  }
}

RoutePoint WaypointCircuit::GetRoutePoint(float distance) const {
  if (table_.empty()) return {waypoints_.empty() ? Vec3(0) : waypoints_[0], kForward};
  const Place at = Locate(Repeat(distance, length_));
  const Sample& a = table_[at.sample];
  RoutePoint point;
  Vec3 derivative;
  Evaluate(a.segment, at.t, &point.position, &derivative);
  point.direction = Normalized(derivative);
  if (SqrLength(point.direction) == 0) {
    const bool last = at.sample + 1 == table_.size();
    const Vec3 next = last ? table_.front().position : table_[at.sample + 1].position;
    point.direction = Normalized(next - a.position);
  }
  return point;
}

Vec3 WaypointCircuit::GetRoutePosition(float distance) const {
  if (table_.empty()) return waypoints_.empty() ? Vec3(0) : waypoints_[0];
  const Place at = Locate(Repeat(distance, length_));
  Vec3 position;
  Evaluate(table_[at.sample].segment, at.t, &position, nullptr);
  return position;
}

float WaypointCircuit::WaypointDistance(std::size_t index) const {
  assert(index < waypointDistance_.size() || waypointDistance_.empty());
  return waypointDistance_.empty() ? 0.0f : waypointDistance_[index];
}

float WaypointCircuit::NearestDistance(Vec3 position) const {
  if (table_.empty()) return 0;
  std::size_t best = 0;
  float bestSq = SqrLength(table_[0].position - position);
  for (std::size_t i = 1; i < table_.size(); ++i) {
    const float sq = SqrLength(table_[i].position - position);
    if (sq < bestSq) {
      bestSq = sq;
      best = i;
    }
  }
  // Refine on the two table chords beside the nearest sample.
  const std::size_t n = table_.size();
  float result = table_[best].distance;
  for (const std::size_t from : {(best + n - 1) % n, best}) {
    const std::size_t to = (from + 1) % n;
    const Vec3 a = table_[from].position;
    const Vec3 ab = table_[to].position - a;
    const float lenSq = SqrLength(ab);
    if (lenSq <= 0) continue;
    const float f = Clamp01(Dot(position - a, ab) / lenSq);
    const float sq = SqrLength(a + ab * f - position);
    if (sq < bestSq) {
      bestSq = sq;
      const float toDistance = to == 0 ? length_ : table_[to].distance;
      result = table_[from].distance + (toDistance - table_[from].distance) * f;
    }
  }
  return Repeat(result, length_);
}

float WaypointCircuit::NearestDistanceWithin(Vec3 position, float from, float span) const {
  if (table_.empty() || span <= 0) return Repeat(from, length_);
  // Coarse steps along the window, then a finer pass around the best one: the route bends
  // little over a step, so the nearest point lies within a step of the best sample.
  constexpr float kCoarseStep = 2;
  constexpr float kFineStep = 0.1f;
  const int coarse = static_cast<int>(std::ceil(span / kCoarseStep));
  float best = from;
  float bestSq = SqrLength(GetRoutePosition(from) - position);
  for (int i = 1; i <= coarse; ++i) {
    const float d = from + std::min(span, static_cast<float>(i) * kCoarseStep);
    const float sq = SqrLength(GetRoutePosition(d) - position);
    if (sq < bestSq) {
      bestSq = sq;
      best = d;
    }
  }
  const float lo = std::max(from, best - kCoarseStep);
  const float hi = std::min(from + span, best + kCoarseStep);
  for (float d = lo; d <= hi; d += kFineStep) {
    const float sq = SqrLength(GetRoutePosition(d) - position);
    if (sq < bestSq) {
      bestSq = sq;
      best = d;
    }
  }
  return Repeat(best, length_);
}

}  // namespace velkaro
