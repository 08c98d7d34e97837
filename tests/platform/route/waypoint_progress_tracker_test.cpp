#include "platform/route/waypoint_progress_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/world.h"

namespace velkaro {
namespace {

// A car driven by hand along a circle of radius 100 m: each frame (one fixed step) the test puts
// it where it should be, and the tracker sees only the transform.
class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameObject& route = world.CreateObject("Route");
    circuit = &route.AddComponent<WaypointCircuit>();
    std::vector<Vec3> points;
    for (int i = 0; i < 24; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / 24;
      points.push_back({100 * std::sin(a), 0, 100 * std::cos(a)});
    }
    circuit->SetWaypoints(points);
    car = &world.CreateObject("Car");
  }

  WaypointProgressTracker& AddTracker(float startDistance) {
    PlaceCar(startDistance);
    WaypointProgressTracker& t = car->AddComponent<WaypointProgressTracker>();
    t.SetCircuit(*circuit);
    world.CompleteCreation();
    return t;
  }

  // Puts the car `offset` metres to the right of the route point at `distance`.
  void PlaceCar(float distance, float offset = 0) {
    const RoutePoint p = circuit->GetRoutePoint(distance);
    car->transform().SetPositionAndRotation(p.position + Normalized(Cross(kUp, p.direction)) * offset,
                                            LookRotation(p.direction));
  }

  // Drives at `speed` m/s from `from` for `seconds`, one fixed step per frame; returns where it is.
  float Drive(float from, float speed, float seconds, float offset = 0) {
    const int steps = static_cast<int>(std::lround(seconds / Time::kFixedDeltaTime));
    float d = from;
    for (int i = 0; i < steps; ++i) {
      d += speed * Time::kFixedDeltaTime;
      PlaceCar(d, offset);
      world.Frame(Time::kFixedDeltaTime);
    }
    return d;
  }

  // How far along the route the point is ahead of `distance`, in (-L/2, L/2].
  float AheadOf(Vec3 point, float distance) const {
    const float l = circuit->length();
    float lead = circuit->NearestDistance(point) - Repeat(distance, l);
    if (lead > l / 2) lead -= l;
    if (lead <= -l / 2) lead += l;
    return lead;
  }

  World world;
  WaypointCircuit* circuit = nullptr;
  GameObject* car = nullptr;
};

struct SpeedCase {
  float speed;  // m/s
};

class TrackerLookAhead : public TrackerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(TrackerLookAhead, TargetRunsOffsetPlusFactorTimesSpeedAhead) {
  const float speed = GetParam().speed;
  WaypointProgressTracker& t = AddTracker(20);
  const float at = Drive(20, speed, 3);
  EXPECT_NEAR(t.speed(), speed, 0.05f + speed * 0.002f);
  const float expected = t.lookAheadForTargetOffset + t.lookAheadForTargetOffsetFactor * speed;
  EXPECT_NEAR(AheadOf(t.target->transform().position(), at), expected, 0.1f);
  // The progress point is the car's own place on the route, not behind it.
  EXPECT_NEAR(AheadOf(t.progressPoint().position, at), 0, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, TrackerLookAhead,
                         ::testing::Values(SpeedCase{0}, SpeedCase{8}, SpeedCase{25}, SpeedCase{60}));

TEST_F(TrackerTest, FasterCarGetsItsTargetFurtherAhead) {
  WaypointProgressTracker& t = AddTracker(0);
  float at = Drive(0, 10, 2);
  const float slowLead = AheadOf(t.target->transform().position(), at);
  at = Drive(at, 40, 2);
  const float fastLead = AheadOf(t.target->transform().position(), at);
  EXPECT_NEAR(fastLead - slowLead, t.lookAheadForTargetOffsetFactor * 30, 0.1f);
}

TEST_F(TrackerTest, ProgressCarriesOnAcrossTheEndOfTheLoop) {
  WaypointProgressTracker& t = AddTracker(circuit->length() - 30);
  float d = circuit->length() - 30;
  bool wrapped = false;
  float lastProgress = t.progressDistance;
  for (int i = 0; i < 200; ++i) {  // 4 s at 20 m/s: 80 m, across the seam
    d = Drive(d, 20, Time::kFixedDeltaTime);
    ASSERT_GE(t.progressDistance, 0);
    ASSERT_LT(t.progressDistance, circuit->length());
    if (t.progressDistance < lastProgress) wrapped = true;
    lastProgress = t.progressDistance;
    const float lead = AheadOf(t.target->transform().position(), d);
    ASSERT_GT(lead, t.lookAheadForTargetOffset - 0.1f) << "step " << i;
    ASSERT_LT(lead, t.lookAheadForTargetOffset + t.lookAheadForTargetOffsetFactor * 20 + 0.1f)
        << "step " << i;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_NEAR(AheadOf(t.progressPoint().position, d), 0, 0.05f);
}

TEST_F(TrackerTest, TargetIsTurnedAlongTheRouteFurtherAhead) {
  WaypointProgressTracker& t = AddTracker(100);
  const float at = Drive(100, 30, 2);
  const float headingAt =
      t.progressDistance + t.lookAheadForSpeedOffset + t.lookAheadForSpeedFactor * t.speed();
  const Vec3 expected = circuit->GetRoutePoint(headingAt).direction;
  const Vec3 forward = t.target->transform().forward();
  EXPECT_LT(Angle(forward, expected), 0.5f);
  // On a 100 m circle that heading differs visibly from the car's own.
  EXPECT_GT(Angle(forward, circuit->GetRoutePoint(at).direction), 5.0f);
  EXPECT_NEAR(Dot(t.target->transform().up(), kUp), 1, 1e-4f);
}

TEST_F(TrackerTest, ProgressFollowsACarDrivingBesideTheRoute) {
  WaypointProgressTracker& t = AddTracker(50);
  float at = 50;
  for (int i = 0; i < 150; ++i) {
    at = Drive(at, 15, Time::kFixedDeltaTime, -6);  // 6 m to the left: outside this right-hand loop
    ASSERT_NEAR(AheadOf(t.progressPoint().position, at), 0, 0.1f) << "step " << i;
  }
  // The measured speed is the car's own, a little more than the route's on the outside.
  EXPECT_NEAR(t.speed(), 15 * 106.0f / 100.0f, 0.2f);
}

TEST_F(TrackerTest, ProgressNeverRunsBackwards) {
  WaypointProgressTracker& t = AddTracker(200);
  Drive(200, 20, 1);
  const float reached = t.progressDistance;
  Drive(220, -5, 1);  // reversing
  EXPECT_FLOAT_EQ(t.progressDistance, reached);
}

// Where a car lost off the route ends up, with its progress at `progress` on the 100 m circle.
struct LostCase {
  const char* name;
  float progress;  // where the car left the route
  float distance;  // the route point it is beside now...
  float offset;    // ...this far to the right (inside this right-hand loop)...
  float drop;      // ...and this far below
  float expected;  // progress once re-acquired
};

class TrackerReacquire : public TrackerTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(TrackerReacquire, LostCarGetsTheRouteBackAfterAWhile) {
  const LostCase& c = GetParam();
  WaypointProgressTracker& t = AddTracker(c.progress);
  Drive(c.progress, 0, 0.1f);
  PlaceCar(c.distance, c.offset);
  car->transform().SetPosition(car->transform().position() - kUp * c.drop);
  // Not at once: a car bounced off the line for a moment keeps its progress.
  const int wait = static_cast<int>(std::lround((t.reacquireTime - 0.1f) / Time::kFixedDeltaTime));
  for (int i = 0; i < wait; ++i) world.Frame(Time::kFixedDeltaTime);
  EXPECT_NEAR(t.progressDistance, c.progress, 0.05f);
  for (int i = 0; i < 20; ++i) world.Frame(Time::kFixedDeltaTime);
  EXPECT_NEAR(t.progressDistance, c.expected, 1.0f);
  // And the target leads from there, not from where the car left.
  EXPECT_NEAR(AheadOf(t.target->transform().position(), c.expected),
              t.lookAheadForTargetOffset + t.lookAheadForTargetOffsetFactor * t.speed(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackerReacquire,
    ::testing::Values(
        // Far from the stretch it left: the nearest route point anywhere, though behind.
        LostCase{"far_behind", 300, 150, 40, 0, 150},
        // Fallen under an earlier stretch.
        LostCase{"fallen_under_an_earlier_stretch", 300, 200, 0, 30, 200},
        // Wide but close to the stretch it left: back onto that, not onto the nearer point behind.
        LostCase{"wide_just_behind", 300, 290, 30, 0, 300},
        // The same two across the seam of the loop.
        LostCase{"far_behind_across_the_seam", 20, 600, -40, 0, 600},
        LostCase{"wide_just_behind_across_the_seam", 5, 620, 30, 0, 5}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

TEST_F(TrackerTest, BriefExcursionsOffTheRouteAreForgotten) {
  WaypointProgressTracker& t = AddTracker(300);
  Drive(300, 0, 0.1f);
  // Twice away for most of the re-acquire time, back on the line in between: never lost.
  for (int round = 0; round < 2; ++round) {
    Drive(150, 0, t.reacquireTime - 0.1f, 40);
    Drive(300, 0, 0.1f);
  }
  EXPECT_NEAR(t.progressDistance, 300, 0.05f);
}

TEST_F(TrackerTest, SetCircuitStartsFromTheNearestRoutePoint) {
  WaypointProgressTracker& t = AddTracker(0);
  Drive(0, 20, 1);
  PlaceCar(400, 3);
  t.SetCircuit(*circuit);
  EXPECT_NEAR(t.progressDistance, 400, 0.05f);
  EXPECT_EQ(t.speed(), 0);
  // The teleport is not taken for speed.
  world.Frame(Time::kFixedDeltaTime);
  EXPECT_EQ(t.speed(), 0);
  EXPECT_NEAR(AheadOf(t.target->transform().position(), 400), t.lookAheadForTargetOffset, 0.1f);
}

TEST_F(TrackerTest, MakesItsOwnTargetOnlyWhenNoneIsGiven) {
  GameObject& given = world.CreateObject("Aim");
  PlaceCar(0);
  WaypointProgressTracker& withTarget = car->AddComponent<WaypointProgressTracker>();
  withTarget.target = given;
  withTarget.circuit = circuit;
  world.CompleteCreation();
  EXPECT_EQ(world.Find("Target"), nullptr);
  world.Frame(Time::kFixedDeltaTime);
  EXPECT_NEAR(AheadOf(given.transform().position(), 0), withTarget.lookAheadForTargetOffset, 0.1f);

  GameObject& other = world.CreateObject("Other");
  WaypointProgressTracker& own = other.AddComponent<WaypointProgressTracker>();
  world.CompleteCreation();
  GameObject* made = world.Find("Target");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(own.target.get(), made);
  EXPECT_EQ(made->transform().parent(), nullptr);
  world.Destroy(other);
  world.Frame(Time::kFixedDeltaTime);
  EXPECT_EQ(world.Find("Target"), nullptr);
  EXPECT_NE(world.Find("Aim"), nullptr);
}

}  // namespace
}  // namespace velkaro
