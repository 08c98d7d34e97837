// A closed route through an ordered list of waypoints, smoothed into a curve and measured by
// distance along it. Bots steer at points of this curve and map builders lay roads along it, so
// both see exactly the same line.
//
// The curve is a centripetal Catmull-Rom spline through every waypoint: it passes through each
// one, and unlike the uniform kind it neither overshoots nor loops where waypoints are unevenly
// spaced, so it stays close to the polygon of the waypoints and does not cut across corners.
#pragma once

#include <cstddef>
#include <vector>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

struct RoutePoint {
  Vec3 position{0};
  Vec3 direction{0, 0, 1};  // unit tangent in the driving direction
};

class WaypointCircuit : public Cloneable<WaypointCircuit> {
 public:
  // World positions, in driving order; the last joins the first. Consecutive duplicates are
  // dropped. Fewer than three distinct points make an empty route (length 0). Builds the
  // distance table at once.
  void SetWaypoints(std::vector<Vec3> waypoints);
  const std::vector<Vec3>& waypoints() const { return waypoints_; }

  // Length of one loop, metres.
  float length() const { return length_; }
  // The point `distance` metres along the route from the first waypoint; any distance is
  // wrapped onto the loop, negative ones too. An empty route gives its only point, or the origin.
  RoutePoint GetRoutePoint(float distance) const;
  // The position of GetRoutePoint(distance), without the direction's cost.
  Vec3 GetRoutePosition(float distance) const;
  // Distance along the route at which waypoint `index` lies (0 for the first).
  float WaypointDistance(std::size_t index) const;
  // Distance along the route of the route point nearest to `position` (in 3D).
  float NearestDistance(Vec3 position) const;
  // Distance along the route of the point nearest to `position` (in 3D) among those from `from`
  // to `from + span` metres along; in [0, length). The first such point wins a tie.
  float NearestDistanceWithin(Vec3 position, float from, float span) const;

 private:
  struct Sample {
    float distance;  // along the route from waypoint 0
    float t;         // segment parameter in 0..1
    std::size_t segment;
    Vec3 position;
  };
  // Where a distance already wrapped onto the loop lies: the last table sample not beyond it and
  // the segment parameter.
  struct Place {
    std::size_t sample;
    float t;
  };
  Place Locate(float d) const;
  // Position and derivative with respect to the segment parameter.
  void Evaluate(std::size_t segment, float t, Vec3* position, Vec3* derivative) const;
  void Build();

  std::vector<Vec3> waypoints_;
  std::vector<float> knots_;  // per segment: the four knot values of its spline piece
  std::vector<Sample> table_;
  // Per bucket of kBucketLength metres: a sample at or before every distance in the bucket, from
  // which Locate walks forward a few samples instead of searching the whole table.
  std::vector<std::size_t> bucketStart_;
  std::vector<float> waypointDistance_;
  float length_ = 0;
};

}  // namespace velkaro
