// The autopilot: its decision maths, then a real car on the proving ground driven round a small
// circuit, backed out of a wall and stood back on its wheels.
#include "ai/autopilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "circuit_fixture.h"
#include "platform/physics/physics.h"
#include "platform/route/waypoint_circuit.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "vehicle/vehicle_control.h"

namespace velkaro::testing {
namespace {

// --- decision maths --------------------------------------------------------------------------

TEST(AutopilotMaths, PursuitCurvatureIsTheArcToTheAimWithinTheGripLimit) {
  const float wheelbase = 2.6f;
  // Aims are built in the car's own frame: +z is the nose, and a positive angle turns to the
  // right, so the expected curvature is positive for a right turn.
  auto at = [](float degrees, float distance) { return AngleAxis(degrees, kUp) * kForward * distance; };
  struct Case {
    Vec3 aim;
    float limit, expected;
    const char* why;
  };
  // The arc through an aim at angle a and distance d has curvature 2 sin a / d: 30 degrees at 20 m
  // gives 0.05, a 20 m radius. A limit of 0 means no limit; 0.02 caps the same aim at a 50 m
  // radius. An aim behind the car takes the tightest turn instead, 1 / 2.6 or about 0.385, before
  // the limit is applied.
  const Case cases[] = {
      {at(0, 20), 0, 0, "dead ahead: straight on"},
      {at(30, 20), 0, 2 * 0.5f / 20, "30 degrees right at 20 m: 2 sin 30° / 20"},
      {at(-30, 20), 0, -2 * 0.5f / 20, "left is negative"},
      {at(30, 20), 0.02f, 0.02f, "no tighter than the grip allows"},
      {at(-30, 20), 0.02f, -0.02f, "either way"},
      {at(5, 20), 0.02f, 2 * std::sin(5 * kDeg2Rad) / 20, "within the limit: the arc itself"},
      {at(120, 20), 0, 1 / wheelbase, "behind right: the tightest turn"},
      {at(-150, 20), 0.05f, -0.05f, "behind left, within the limit"},
      {at(40, 0.05f), 0, 0, "on the aim: nothing to steer for"},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(PursuitCurvature(c.aim, wheelbase, c.limit), c.expected, 1e-6f) << c.why;
}

TEST(AutopilotMaths, TractionMarginShrinksInBendsAndGoesInASlide) {
  struct Case {
    float bend, slip, expected;
    const char* why;
  };
  // The bend term runs linearly from 8 down to 3 as the bend goes from 0 to 1, then stays there.
  // The slip term scales that result: full up to 4 degrees, zero from 10, so 7 degrees halves 8 to
  // 4. The sign of the slip does not matter.
  const Case cases[] = {
      {0, 0, 8, "a straight: the whole margin"},
      {0.5f, 0, 5.5f, "half the plan's grip: half way to the bend's margin"},
      {1, 0, 3, "the whole grip: the bend's margin"},
      {3, 0, 3, "more than the plan allows: still the bend's margin"},
      {0, 4, 8, "a slip of 4 degrees: untouched"},
      {0, -7, 4, "7 degrees either way: half cut"},
      {1, 10, 0, "10 degrees: no drive at all"},
      {0, 40, 0, "a slide: none"},
  };
  for (const Case& c : cases) EXPECT_NEAR(TractionMargin(c.bend, c.slip), c.expected, 1e-5f) << c.why;
}

TEST(AutopilotMaths, SpeedPedalSetsTheWheelSpeedCeilingCoastsAndBrakes) {
  // The throttle is a wheel-speed ceiling of pedal × 5500 rpm: the pedal for a road speed (speed
  // units) on wheels of this radius.
  const float radius = 0.35f;
  // Dividing by 2.7 turns speed units into m/s, and the wheel's circumference turns that into rpm.
  // Speed 100 is 37.0 m/s, about 1011 rpm on this wheel, so a pedal of about 0.184.
  auto pedalFor = [&](float speed) { return speed / 2.7f * 60 / (2 * kPi * radius) / 5500; };
  struct Case {
    float desired, speed, expected;
    const char* why;
  };
  // While driving, the ceiling is the smaller of the desired speed and the car's speed plus 8: at
  // 95 of 100 that is 100, at 150 of 200 it is 158. From rest, pedalFor(8) is about 0.015, so the
  // 0.02 floor takes over.
  const Case cases[] = {
      {100, 100, pedalFor(100), "on the desired speed: the ceiling of that speed holds it"},
      {100, 95, pedalFor(100), "a little below: the same ceiling, the car closes the gap"},
      {100, 104, pedalFor(100), "a little above: still holding"},
      {200, 150, pedalFor(158), "far below: the ceiling runs 8 units ahead of the car, no wheel spin"},
      {200, 0, 0.02f, "from rest: no more than the minimal throttle, a launch without wheel spin"},
      {1, 0, 0.02f, "a crawl keeps a minimal throttle, so the rolling brake stays off"},
      {100, 110, 0, "somewhat too fast: coast"},
      {60, 100, -1, "clearly too fast: back pedal"},
      {0, 8, 0, "near rest the back pedal would reverse: coast instead"},
  };
  for (const Case& c : cases) EXPECT_NEAR(SpeedPedal(c.desired, c.speed, radius), c.expected, 1e-4f) << c.why;
  // The fourth argument replaces the default margin of 8: 5 + 36 = 41.
  EXPECT_NEAR(SpeedPedal(200, 5, radius, 36), pedalFor(41), 1e-4f) << "a wider margin: a bogged car's";
}

TEST(AutopilotMaths, RouteCurvatureOfACircleIsOneOverItsRadius) {
  for (float radius : {15.0f, 40.0f, 120.0f}) {
    std::vector<Vec3> ring;
    // Points every 10 degrees; the first is not repeated at the end, since the circuit closes
    // itself.
    for (int i = 0; i < 36; ++i) {
      const float a = static_cast<float>(i) * 10 * kDeg2Rad;
      ring.push_back(Vec3(std::sin(a), 0, std::cos(a)) * radius);
    }
    WaypointCircuit circle;
    circle.SetWaypoints(ring);
    // Sampled at and between waypoints, with 5 % tolerance because the ring is only an
    // approximation of a circle.
    for (float at : {0.0f, 0.3f, 0.77f})
      EXPECT_NEAR(RouteCurvature(circle, at * circle.length()), 1 / radius, 0.05f / radius) << radius;
  }
  WaypointCircuit square;
  square.SetWaypoints({{0, 0, 0}, {0, 0, 200}, {200, 0, 200}, {200, 0, 0}});
  // The four sides are equal, so an eighth of the way round is the middle of the first side, 100 m
  // from either corner.
  EXPECT_LT(RouteCurvature(square, square.length() / 8), 0.01f) << "middle of a side: nearly straight";
}

// --- a real car on the test circuit ----------------------------------------------------------

class AutopilotDrive : public CircuitTest {
 protected:
  // The garage's first car, set up as the player's car of a bot race (no bot parts), with the
  // autopilot on it.
  Autopilot& SpawnWithAutopilot(Vec3 position, float yaw, Quat extra = IdentityQuat()) {
    // SpawnCar also sets the fixture's car pointer, which the tests read after this call.
    GameObject& root = SpawnCar(position, yaw, extra);
    // As the spawner does for the player in a bot race, should the template carry them.
    if (auto* c = root.GetComponent<VahicleControllerAI>()) world.Destroy(*c);
    if (auto* c = root.GetComponent<VehicleAIRaceTracker>()) world.Destroy(*c);
    if (auto* c = root.GetComponent<WaypointProgressTracker>()) world.Destroy(*c);
    Autopilot& pilot = root.AddComponent<Autopilot>();
    pilot.route = circuit;
    world.CompleteCreation();
    return pilot;
  }
  // Measured to the route point at the pilot's own progress, not to the nearest point of the
  // route, so progress that runs ahead of or behind the car counts as being off the line too.
  float OffLine(const Autopilot& pilot) const { return CircuitTest::OffLine(pilot.progressDistance); }
};

TEST_F(AutopilotDrive, TakesOverInTouchModeAndHandsBackReleased) {
  Autopilot& pilot = SpawnWithAutopilot(RouteAt(40), YawAt(40));
  // Without this precondition, the touch mode seen below could have come from the template and not
  // from the autopilot.
  ASSERT_EQ(car->controlMode, ControlMode::simple) << "the template's own setting";
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(car->controlMode, ControlMode::touch);
  EXPECT_GT(car->accelFwd, 0);
  EXPECT_GT(car->speed, 5) << "the on-screen pedal fields drive the car";
  // No frame runs between this call and the checks, so the controls must be released within
  // SetEnabled itself.
  pilot.SetEnabled(false);
  EXPECT_EQ(car->accelFwd, 0);
  EXPECT_EQ(car->accelBack, 0);
  EXPECT_EQ(car->steerAmount, 0);
  EXPECT_FALSE(car->brake);
}

// The name becomes the suffix of the generated test name.
struct LapCase {
  bool driftStyle;
  const char* name;
};

class AutopilotLaps : public AutopilotDrive, public ::testing::WithParamInterface<LapCase> {};

TEST_P(AutopilotLaps, DrivesTheCircuitOnTheLineAndSlowsForTheTightBend) {
  const float start = 40;
  Autopilot& pilot = SpawnWithAutopilot(RouteAt(start), YawAt(start));
  pilot.driftStyle = GetParam().driftStyle;

  // The huge start value makes the tight-bend check fail if the car never comes near that bend.
  float worstOffLine = 0, fastest = 0, slowestNearTightBend = 1e9f;
  int driftSteps = 0, steps = 0;
  const int maxSteps = static_cast<int>(150 / kFrame);
  // The step cap, 150 s of game time, makes a stuck car fail the lap check instead of hanging the
  // test.
  while (pilot.laps() < 2 && steps < maxSteps) {
    Frame();
    ++steps;
    if (steps > 100) worstOffLine = std::max(worstOffLine, OffLine(pilot));  // after the pull-away
    fastest = std::max(fastest, car->speed);
    // kTightBend is the corner point before rounding; the middle waypoint of the 12 m bend lies
    // about 4.2 m from it, well inside this circle.
    if (Distance(car->transform().position(), kTightBend) < 20)
      slowestNearTightBend = std::min(slowestNearTightBend, car->speed);
    if (pilot.drifting) ++driftSteps;
  }
  // An average over both laps, so it includes the standing start.
  const float lapSeconds = static_cast<float>(steps) * kFrame / 2;
  EXPECT_EQ(pilot.laps(), 2) << "two laps in " << steps * kFrame << " s";
  EXPECT_LT(worstOffLine, 8) << "stays on a road's width of the line";
  EXPECT_GT(fastest, 100) << "it does not crawl";
  // Compared with the car's own top speed in this run, so the check does not depend on how fast
  // the car is.
  EXPECT_LT(slowestNearTightBend, fastest * 0.6f) << "it slows for the 12 m bend";
  EXPECT_EQ(pilot.rightUps, 0);
  if (GetParam().driftStyle)
    EXPECT_GT(driftSteps, 0) << "the handbrake went on into a sharp bend";
  else
    EXPECT_EQ(driftSteps, 0);
  EXPECT_EQ(car->GetComponent<VahicleControllerAI>(), nullptr) << "still no bot parts on the car";
  EXPECT_EQ(car->GetComponent<VehicleAIRaceTracker>(), nullptr);
  // These figures go into the test report for comparing runs; nothing is asserted on them.
  RecordProperty("lapSeconds", std::to_string(lapSeconds));
  RecordProperty("fastest", std::to_string(fastest));
  RecordProperty("slowestNearTightBend", std::to_string(slowestNearTightBend));
  RecordProperty("worstOffLine", std::to_string(worstOffLine));
}

INSTANTIATE_TEST_SUITE_P(Styles, AutopilotLaps,
                         ::testing::Values(LapCase{false, "grip"}, LapCase{true, "drift"}),
                         [](const ::testing::TestParamInfo<LapCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(AutopilotDrive, BacksOutOfAWallAndRejoinsTheRoute) {
  // 9 m right of the first straight, facing away from the road with its nose 2 m from a wall: it
  // cannot turn round forwards.
  const float at = 100;
  const Vec3 road = RouteAt(at);
  const float yaw = YawAt(at);
  const Vec3 right = Euler(0, yaw, 0) * kRight;
  GameObject& wall = world.CreateObject("Barrier");
  wall.transform().SetPositionAndRotation(road + right * 14.0f + Vec3(0, 1.5f, 0), Euler(0, yaw, 0));
  // The wall is 2 m thick, so its near face is 13 m from the road, 4 m from the car's origin. It
  // reaches 30 m each way along the route, which puts its end at 130 m, short of the 160 m the
  // test asks for.
  wall.AddComponent<BoxCollider>().size = Vec3(2, 3, 60);
  world.CompleteCreation();
  Autopilot& pilot = SpawnWithAutopilot(road + right * 9.0f + Vec3(0, 0.05f, 0), yaw + 90);
  bool reversed = false;
  int steps = 0;
  for (; steps < static_cast<int>(30 / kFrame); ++steps) {
    Frame();
    // Latched, because the flag drops again once the car drives forward.
    reversed = reversed || pilot.reversing;
    // Progress is needed as well as closeness, so merely crossing the road does not end the run.
    if (reversed && OffLine(pilot) < 3 && pilot.progressDistance > at + 60) break;
  }
  EXPECT_TRUE(reversed) << "it backed out";
  EXPECT_LT(OffLine(pilot), 3) << "back on the line after " << steps * kFrame << " s";
  EXPECT_GT(pilot.progressDistance, at + 60) << "and on its way";
}

TEST_F(AutopilotDrive, EscapesFromBehindARailAlongItToItsEnd) {
  // Behind a rail 12 m right of the first straight, nose to the road: aiming at the road drives
  // it into the rail, backing out gains nothing, the way out is along the rail.
  const float at = 100;
  const Vec3 road = RouteAt(at);
  const float yaw = YawAt(at);
  const Vec3 right = Euler(0, yaw, 0) * kRight;
  const Vec3 forward = Euler(0, yaw, 0) * kForward;
  GameObject& rail = world.CreateObject("Rail");
  // Centred 10 m further along than the car, the rail reaches 40 m ahead of it and 20 m behind.
  // Its far end is at 140 m of route, so the 160 m goal lies beyond it.
  rail.transform().SetPositionAndRotation(road + right * 12.0f + forward * 10.0f + Vec3(0, 0.5f, 0),
                                          Euler(0, yaw, 0));
  rail.AddComponent<BoxCollider>().size = Vec3(0.3f, 1, 60);
  world.CompleteCreation();
  // 60 degrees left of the route's direction, so the nose points at the rail and the road beyond,
  // still partly forwards.
  Autopilot& pilot = SpawnWithAutopilot(road + right * 15.0f + Vec3(0, 0.05f, 0), yaw - 60);
  int steps = 0;
  for (; steps < static_cast<int>(40 / kFrame); ++steps) {
    Frame();
    // Reversing is not required here, unlike in the wall test: any way round the rail counts.
    if (OffLine(pilot) < 3 && pilot.progressDistance > at + 60) break;
  }
  EXPECT_LT(OffLine(pilot), 3) << "back on the line after " << steps * kFrame << " s";
  EXPECT_GT(pilot.progressDistance, at + 60) << "and on its way";
}

TEST_F(AutopilotDrive, StandsARolledCarBackOnItsWheelsFacingDownTheRoad) {
  const float at = 60;
  // The half turn about the car's long axis is applied before the yaw, so it starts upside down,
  // raised to give the roof room, and 40 degrees off the road's direction.
  Autopilot& pilot = SpawnWithAutopilot(RouteAt(at) + Vec3(0, 1.6f, 0), YawAt(at) + 40, Euler(0, 0, 180));
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_EQ(pilot.rightUps, 0) << "not at once: it waits to see the car stays over";
  bool rightedOnce = false;
  // With the 0.8 s already run, righting must come between 0.8 s and 3.8 s after the spawn.
  for (int i = 0; i < 150 && !rightedOnce; ++i) {
    Frame();
    rightedOnce = pilot.rightUps > 0;
  }
  ASSERT_TRUE(rightedOnce);
  // Eight more seconds give a second, unwanted righting time to show up in the count below.
  for (int i = 0; i < 400; ++i) Frame();
  const Transform& t = car->transform();
  EXPECT_LT(Angle(t.up(), kUp), 20) << "on its wheels";
  EXPECT_EQ(pilot.rightUps, 1);
  EXPECT_GT(pilot.progressDistance, at + 20) << "and driving along the route";
}

}  // namespace
}  // namespace velkaro::testing
