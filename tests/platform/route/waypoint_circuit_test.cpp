/*
 * Checks a closed route laid through waypoints, where places are named by distance travelled along
 * the loop. Each test hands its points to a circuit once and then only queries it, forwards from a
 * distance to a position and direction, or backwards from a position to the nearest distance.
 * Circles serve where the exact answer is known from geometry, and hand-placed points where uneven
 * spacing matters. Since the loop has a seam at distance zero, comparisons of distances found near
 * it take the shorter way round.
 */
#include "platform/route/waypoint_circuit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velkaro {
namespace {

// Starts at +z and turns towards +x: radius 100 with 4 points gives (0, 100), (100, 0), (0, -100)
// and (-100, 0) in x and z. The first point is not repeated at the end, because the circuit closes
// the loop itself.
std::vector<Vec3> CirclePoints(float radius, int count, float height = 0) {
  std::vector<Vec3> points;
  for (int i = 0; i < count; ++i) {
    // Clockwise seen from above, as a right-turning loop is driven.
    const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(count);
    points.push_back({radius * std::sin(a), height, radius * std::cos(a)});
  }
  return points;
}

WaypointCircuit MakeCircuit(std::vector<Vec3> points) {
  WaypointCircuit c;
  c.SetWaypoints(std::move(points));
  return c;
}

struct CircleCase {
  float radius;
  int count;
};

class CircleRoute : public ::testing::TestWithParam<CircleCase> {};

TEST_P(CircleRoute, LengthIsTheCircumferenceAndEveryPointLiesOnTheCircle) {
  const auto [radius, count] = GetParam();
  const WaypointCircuit c = MakeCircuit(CirclePoints(radius, count));
  // The curve only approximates a circle, so 0.2% is allowed: about 0.63 on the 314.16 of radius
  // 50.
  EXPECT_NEAR(c.length(), 2 * kPi * radius, 2 * kPi * radius * 0.002f);
  for (float d = 0; d < c.length(); d += 1.7f) {
    const RoutePoint p = c.GetRoutePoint(d);
    EXPECT_NEAR(Length(Vec3(p.position.x, 0, p.position.z)), radius, radius * 0.003f) << "at " << d;
    // Tangent to the circle, clockwise: direction = up × radial.
    const Vec3 radial = Normalized(p.position);
    EXPECT_NEAR(Dot(p.direction, radial), 0, 0.01f) << "at " << d;
    // This fixes the sense of travel, which the zero dot product above leaves open. At the +z
    // point the radial is (0, 0, 1) and the direction (1, 0, 0), whose cross product has y = 1;
    // driving the other way would give -1.
    EXPECT_GT(Cross(radial, p.direction).y, 0.99f) << "at " << d;
    EXPECT_NEAR(Length(p.direction), 1, 1e-4f);
  }
}

// Spacing between neighbouring points grows from about 12 on the smallest circle to about 42 on
// the largest.
INSTANTIATE_TEST_SUITE_P(Circles, CircleRoute,
                         ::testing::Values(CircleCase{30, 16}, CircleCase{50, 16}, CircleCase{200, 36},
                                           CircleCase{400, 60}));

// Walks the loop in equal steps of distance and measures how far the position really moves. If
// distance followed the spline parameter, a step on the leg of 185 would cover about twelve times
// the ground of one on the leg of 15.
TEST(WaypointCircuit, DistanceIsArcLengthAlongTheRoute) {
  // Unevenly spaced waypoints: the distance must not follow the spline parameter.
  const WaypointCircuit c = MakeCircuit({{0, 0, 0},
                                         {0, 0, 15},
                                         {0, 0, 200},
                                         {60, 0, 260},
                                         {120, 5, 200},
                                         {125, 5, 190},
                                         {120, 5, 20},
                                         {60, 0, -40}});
  ASSERT_GT(c.length(), 500);
  float walked = 0;
  Vec3 previous = c.GetRoutePosition(0);
  for (float d = 0.25f; d <= c.length(); d += 0.25f) {
    const Vec3 p = c.GetRoutePosition(d);
    const float step = Distance(previous, p);
    EXPECT_NEAR(step, 0.25f, 0.01f) << "at " << d;
    walked += step;
    previous = p;
  }
  // The walk stops up to one step short of the full length and adds straight chords instead of
  // arcs, hence the wider tolerance.
  EXPECT_NEAR(walked, c.length(), 0.5f);
}

// Any distance is valid input, negative or several laps on. The loop is roughly 503 long, so 499
// lies just before the seam.
TEST(WaypointCircuit, WrapsDistancesOntoTheLoop) {
  const WaypointCircuit c = MakeCircuit(CirclePoints(80, 10));
  const float l = c.length();
  for (const float d : {0.0f, 13.5f, 250.0f, 499.0f}) {
    const Vec3 p = c.GetRoutePosition(d);
    EXPECT_LT(Distance(c.GetRoutePosition(d + l), p), 0.01f) << d;
    EXPECT_LT(Distance(c.GetRoutePosition(d - l), p), 0.01f) << d;
    EXPECT_LT(Distance(c.GetRoutePosition(d + 3 * l), p), 0.02f) << d;
  }
  // Across the seam the route is continuous.
  EXPECT_NEAR(Distance(c.GetRoutePosition(l - 0.5f), c.GetRoutePosition(0.5f)), 1.0f, 0.01f);
}

// Callers mix the two freely (a bot steers at one and measures its progress with the other), so
// they must name the very same point, to the last bit, anywhere on the loop and round it.
TEST(WaypointCircuit, PositionAloneIsExactlyThePointsPosition) {
  const WaypointCircuit c = MakeCircuit({{0, 0, 0}, {0, 2, 100}, {3, 2, 104}, {50, 4, 150}, {100, 0, 0}});
  const float l = c.length();
  // Exact equality is most at risk where wrapping or the choice of segment could round
  // differently, so the list holds both ends, values just off the seam and the waypoints
  // themselves. The sweep below adds about 219 samples over three laps.
  std::vector<float> distances{0, l, -l, l - 1e-4f, 2 * l + 0.3f, -0.25f};
  for (std::size_t i = 0; i < 5; ++i) distances.push_back(c.WaypointDistance(i));
  for (float d = -l; d < 2 * l; d += 0.0137f * l) distances.push_back(d);
  for (const float d : distances) {
    const Vec3 alone = c.GetRoutePosition(d);
    const Vec3 point = c.GetRoutePoint(d).position;
    EXPECT_EQ(alone.x, point.x) << "at " << d;
    EXPECT_EQ(alone.y, point.y) << "at " << d;
    EXPECT_EQ(alone.z, point.z) << "at " << d;
  }
}

TEST(WaypointCircuit, PassesThroughEveryWaypointAtItsDistance) {
  const std::vector<Vec3> points{{0, 0, 0},     {0, 2, 100}, {50, 4, 150},
                                 {100, 2, 100}, {100, 0, 0}, {50, 0, -40}};
  const WaypointCircuit c = MakeCircuit(points);
  EXPECT_EQ(c.WaypointDistance(0), 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_LT(Distance(c.GetRoutePosition(c.WaypointDistance(i)), points[i]), 0.01f) << i;
    // Waypoint distances rise strictly, which lets a distance be matched to its segment by walking
    // forwards.
    if (i > 0) {
      EXPECT_GT(c.WaypointDistance(i), c.WaypointDistance(i - 1));
    }
  }
}

// Long legs with tightly spaced waypoints round each corner: a uniform spline loops back on
// itself there and swings far outside the corners; this one must run along every chord and keep
// inside the corners.
TEST(WaypointCircuit, NeitherLoopsNorOvershootsWhereWaypointsAreUnevenlySpaced) {
  const std::vector<Vec3> points{{0, 0, 0},     {0, 0, 300},   {4, 0, 306},   {10, 0, 310},
                                 {300, 0, 310}, {306, 0, 306}, {310, 0, 300}, {310, 0, 0},
                                 {306, 0, -6},  {300, 0, -10}, {10, 0, -10},  {4, 0, -6}};
  const WaypointCircuit c = MakeCircuit(points);
  const std::size_t n = points.size();
  // Only moves forward, as d never decreases. It stops at the last waypoint, whose leg runs back
  // to the first through the modulo below.
  std::size_t segment = 0;
  for (float d = 0; d < c.length(); d += 0.5f) {
    while (segment + 1 < n && d >= c.WaypointDistance(segment + 1)) ++segment;
    const Vec3 from = points[segment];
    const Vec3 to = points[(segment + 1) % n];
    const RoutePoint p = c.GetRoutePoint(d);
    // A dot product above 0.9 keeps the heading within about 26 degrees of the chord; a loop would
    // turn it right round.
    EXPECT_GT(Dot(p.direction, Normalized(to - from)), 0.9f) << "at " << d;
    if (Distance(from, to) < 20) {
      // Largest distance beyond the box x 0 to 310, z -10 to 310, negative while inside. A point
      // at x = 310.2, z = 305 gives 0.2 and fails.
      const float outside =
          std::max({-p.position.x, p.position.x - 310, -10 - p.position.z, p.position.z - 310});
      EXPECT_LT(outside, 0.05f) << "at " << d;
    }
  }
}

// Moving sideways or up from a route point must not change the distance found. Positive offsets go
// right, towards the centre of this clockwise circle.
TEST(WaypointCircuit, NearestDistanceFindsThePointBesideTheRoute) {
  const WaypointCircuit c = MakeCircuit(CirclePoints(100, 16));
  for (const float d : {0.5f, 40.0f, 300.0f, 620.0f}) {
    const RoutePoint p = c.GetRoutePoint(d);
    const Vec3 side = Normalized(Cross(kUp, p.direction));
    for (const float offset : {-6.0f, 0.0f, 7.0f}) {
      const float found = c.NearestDistance(p.position + side * offset + Vec3(0, 1, 0));
      // Round the circle, distance at the route and beside it differ only by the wrap.
      const float diff = std::abs(found - d);
      EXPECT_LT(std::min(diff, c.length() - diff), 0.05f) << d << " offset " << offset;
    }
  }
}

TEST(WaypointCircuit, NearestDistanceWithinKeepsToItsWindow) {
  const WaypointCircuit c = MakeCircuit(CirclePoints(100, 24));
  const float l = c.length();
  struct Case {
    float at, from, span, expected;
  };
  // A point beside the route at `at`: found when the window holds it, else the window's nearer end.
  for (const Case k : {Case{200, 150, 100, 200}, Case{200, 230, 100, 230}, Case{200, 50, 100, 150},
                       Case{10, l - 40, 100, 10}, Case{l - 10, 0, 100, 0}}) {
    const RoutePoint p = c.GetRoutePoint(k.at);
    const Vec3 beside = p.position + Normalized(Cross(kUp, p.direction)) * 20.0f;
    const float found = c.NearestDistanceWithin(beside, k.from, k.span);
    EXPECT_GE(found, 0);
    EXPECT_LT(found, l);
    // The expected value is wrapped like the result, and the miss is taken the shorter way round.
    float miss = std::abs(found - Repeat(k.expected, l));
    miss = std::min(miss, l - miss);
    EXPECT_LT(miss, 0.2f) << "at " << k.at << " from " << k.from;
  }
}

// Two distinct points remain after the repeats are dropped, too few for a loop. The length is then
// zero and a query gives the first waypoint, or the origin when there are none.
TEST(WaypointCircuit, TooFewDistinctPointsMakeAnEmptyRoute) {
  const WaypointCircuit c = MakeCircuit({{1, 0, 1}, {1, 0, 1}, {5, 0, 5}, {5, 0, 5}});
  EXPECT_EQ(c.waypoints().size(), 2u);
  EXPECT_EQ(c.length(), 0);
  EXPECT_EQ(c.GetRoutePosition(10), Vec3(1, 0, 1));
  EXPECT_EQ(WaypointCircuit().GetRoutePosition(3), Vec3(0));
}

TEST(WaypointCircuit, RepeatedPointsAreDroppedNotTurnedIntoKinks) {
  std::vector<Vec3> points = CirclePoints(60, 12);
  std::vector<Vec3> doubled;
  for (const Vec3& p : points) {
    doubled.push_back(p);
    doubled.push_back(p);
  }
  // Repeating the start also makes the last point equal the first, which would leave a closing leg
  // of no length. Of the 25 points passed in, 12 remain.
  doubled.push_back(points[0]);
  const WaypointCircuit a = MakeCircuit(points);
  const WaypointCircuit b = MakeCircuit(doubled);
  EXPECT_EQ(b.waypoints().size(), points.size());
  EXPECT_FLOAT_EQ(a.length(), b.length());
}

}  // namespace
}  // namespace velkaro
