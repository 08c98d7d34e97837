// A racing car that gets no further along the route is put back on it: the progress maths, and a
// bot's race tracker putting its car back.
#include "ai/route_progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/log.h"
#include "bot_fixture.h"
#include "platform/route/waypoint_circuit.h"
#include "platform/route/waypoint_progress_tracker.h"

namespace velkaro::testing {
namespace {

TEST(RouteProgressMaths, UnwrappingTakesTheShorterWayRoundTheLoop) {
  struct Case {
    float previous, wrapped, expected;
    const char* why;
  };
  const Case cases[] = {
      {10, 12, 12, "a step forward"},
      {10, 8, 8, "a step back"},
      {998, 3, 1003, "across the first waypoint, forward"},
      {1003, 998, 998, "across it, back"},
      {2998, 1, 3001, "on a later lap"},
      {-2, 997, -3, "behind the first waypoint before the first lap"},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(UnwrapRouteDistance(c.previous, c.wrapped, 1000), c.expected, 1e-3) << c.why;
  EXPECT_EQ(UnwrapRouteDistance(7, 3, 0), 7) << "an empty route keeps the progress";
}

TEST(RouteProgressMaths, OnlyDrivingOnTheRoadMovesTheMark) {
  struct Step {
    float distance, offRoute;
  };
  struct Case {
    std::vector<Step> steps;  // one per 0.5 s, after Begin(100)
    float mark;
    bool stalled;
    const char* why;
  };
  auto steady = [](float perStep, float offRoute, int n) {
    std::vector<Step> s;
    for (int i = 1; i <= n; ++i) s.push_back({100 + perStep * static_cast<float>(i), offRoute});
    return s;
  };
  const Case cases[] = {
      {steady(0, 0, 20), 100, true, "parked for 10 s"},
      {steady(0, 0, 19), 100, false, "parked for 9.5 s"},
      {steady(1.5f, 0, 20), 121, false, "driving at 3 m/s: the mark follows 10 m behind"},
      {steady(0.25f, 0, 20), 100, true, "crawling at 0.5 m/s: 5 m in 10 s is no progress"},
      {steady(1.5f, 25, 20), 121, false, "driving 25 m wide of the route counts"},
      {steady(1.5f, 35, 20), 100, true, "driving 35 m off the route does not"},
      {{{100, 0}, {160, 0}, {161, 0}}, 100, false, "a jump of the route distance does not count"},
      {{{104, 0}, {96, 0}, {104, 0}, {96, 0}}, 100, false, "rocking on the spot"},
      {{{109, 0}, {102, 0}, {111, 0}, {104, 0}, {112, 0}},
       103,
       false,
       "rocking a little further each time: the mark moves by what it gained"},
  };
  for (const Case& c : cases) {
    RouteProgress p;
    p.Begin(100);
    for (const Step& s : c.steps) p.Step(s.distance, s.offRoute, 0.5f);
    EXPECT_NEAR(p.mark, c.mark, 1e-3) << c.why;
    EXPECT_EQ(p.Stalled(), c.stalled) << c.why;
  }
}

// A loop whose first waypoint lies on a long straight along +z, with straight neighbours on both
// sides: route distance d from 0 to 500 m is the point (0, 0, d).
std::vector<Vec3> Track() {
  std::vector<Vec3> points;
  for (int z = 0; z <= 600; z += 100) points.emplace_back(0, 0, z);
  for (const Vec3 p : {Vec3(300, 0, 600), Vec3(300, 0, -200), Vec3(0, 0, -200), Vec3(0, 0, -100)})
    points.push_back(p);
  return points;
}

TEST(RouteProgressMaths, APutBackPointKeepsClearOfOtherCars) {
  World world;
  WaypointCircuit& route = world.CreateObject("Route").AddComponent<WaypointCircuit>();
  route.SetWaypoints(Track());
  struct Case {
    std::vector<Vec3> others;
    float expected;
    const char* why;
  };
  const Case cases[] = {
      {{}, 200, "nobody about"},
      {{{0, 0.5f, 230}, {12, 0, 200}}, 200, "others more than 10 m away"},
      {{{0, 0.5f, 201}}, 186, "a car on the spot: the first point two car lengths behind it"},
      {{{0, 0.5f, 201}, {1, 0, 193}}, 179, "two in a row"},
      {{{0, 0, 200}, {0, 0, 193}, {0, 0, 186}, {0, 0, 179}, {0, 0, 172}, {0, 0, 165}},
       165,
       "nowhere clear: the last point tried"},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ClearPutBackDistance(route, 200, c.others), c.expected, 1e-3) << c.why;
}

// --- a bot's tracker putting its car back ------------------------------------------------------

class PutBackTest : public BotTest {
 protected:
  PutBackTest() : log(world.log()) {
    route = &world.CreateObject("Route").AddComponent<WaypointCircuit>();
    route->SetWaypoints(Track());
  }
  // A raced bot `lateral` m right of the route 100 m along it, facing along it, started.
  Bot Racer(float lateral = 0) {
    Bot b = AddBot(Vec3(lateral, 0, 100), IdentityQuat(), /*withTracker=*/true);
    b.car->AddComponent<WaypointProgressTracker>().SetCircuit(*route);
    world.CompleteCreation();
    Step();
    b.tracker->StartRace();
    return b;
  }
  // Moves the car to `where(t)` (t in s since the start) before each step, until it is put back
  // or `seconds` pass; returns the time of the put-back, or a negative number.
  double Drive(const Bot& b, const std::function<Vec3(double)>& where, double seconds) {
    const double start = Now();
    while (Now() - start < seconds) {
      b.body->SetPosition(where(Now() - start));
      Step();
      if (b.tracker->putBacks > 0) return Now() - start;
    }
    return -1;
  }

  LogCapture log;
  WaypointCircuit* route = nullptr;
};

TEST_F(PutBackTest, ACarThatGetsNowhereIsPutBackAtItsLastProgressPointUprightAndAtRest) {
  struct Case {
    const char* what;
    std::function<Vec3(double)> where;
    float lastProgress;  // where it is put back, m along the route; negative: it never is
  };
  auto along = [](double speed, float lateral = 0) {
    return [=](double t) { return Vec3(lateral, 0, 100 + static_cast<float>(speed * t)); };
  };
  const Case cases[] = {
      {"parked", along(0), 100},
      {"driving on at 3 m/s", along(3), -1},
      {"crawling at 0.5 m/s", along(0.5), 100},
      {"driving on 40 m off the route", along(3, 40), 100},
      {"stuck after 42 m",
       [](double t) { return Vec3(0, 0, 100 + static_cast<float>(std::min(t, 4.2) * 10)); }, 133},
      {"circling a little beyond where it got stuck",
       [](double t) {
         const float s = static_cast<float>(std::min(t, 4.2) * 10);
         const float a = t < 4.2 ? 0.0f : static_cast<float>(t - 4.2) * 2;
         return Vec3(4 * std::sin(a), 0, 100 + s + 4 * (1 - std::cos(a)));
       },
       140},
      {"rocking", [](double t) { return Vec3(0, 0, 100 + static_cast<float>(std::sin(t * 3) * 4)); }, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bot b = Racer();
    // Spun round and tumbling, so the put-back visibly rights it and stops it.
    b.body->SetRotation(Euler(0, 120, 60));
    b.body->SetAngularVelocity(Vec3(1, 2, 3));
    const double at = Drive(b, c.where, 16);
    if (c.lastProgress < 0) {
      EXPECT_LT(at, 0) << "never put back";
    } else {
      EXPECT_NEAR(at, RouteProgress::kStallLimit + (c.lastProgress - 100) / 10, 0.5);
      const Transform& t = b.car->transform();
      EXPECT_NEAR(Distance(t.position(), Vec3(0, kPutBackLift, c.lastProgress)), 0, 0.5f);
      EXPECT_LT(Angle(t.forward(), kForward), 1) << "facing along the route";
      EXPECT_LT(Angle(t.up(), kUp), 1) << "upright";
      EXPECT_LT(Length(b.body->velocity()), 1e-3f);
      EXPECT_LT(Length(b.body->angularVelocity()), 1e-3f);
      EXPECT_TRUE(log.Contains("put back on the route"));
      EXPECT_FALSE(b.ai->lastLockActive) << "drives forward from the new place";
    }
    world.Destroy(*b.car);
    Step();
  }
}

TEST_F(PutBackTest, TwoCarsStuckTogetherAreNotPutBackOnTopOfEachOther) {
  Bot left = Racer(-1.5f);
  Bot right = Racer(1.5f);
  for (int i = 0; i < 700 && (left.tracker->putBacks == 0 || right.tracker->putBacks == 0); ++i) {
    if (left.tracker->putBacks == 0) left.body->SetPosition(Vec3(-1.5f, 0, 100));
    if (right.tracker->putBacks == 0) right.body->SetPosition(Vec3(1.5f, 0, 100));
    Step();
  }
  ASSERT_EQ(left.tracker->putBacks, 1);
  ASSERT_EQ(right.tracker->putBacks, 1);
  EXPECT_GE(Distance(left.car->transform().position(), right.car->transform().position()), kPutBackClearance);
}

TEST_F(PutBackTest, ACarIsNotPutBackOntoABlockOnTheRoad) {
  struct Case {
    float blockAt;   // m along the route of a 1 m high block across the road; negative: none
    float expected;  // where the car parked 6 m beside the route at 100 m is put back
    const char* why;
  };
  const Case cases[] = {
      {-1, 100, "a clear road: where it stopped"},
      {100, 93, "a block there: the first clear point behind it"},
      {98, 93, "a block under the car's front end"},
      {107, 100, "a block just ahead of it: clear"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GameObject* block = nullptr;
    if (c.blockAt >= 0) {
      block = &world.CreateObject("Block");
      block->transform().localPosition = Vec3(0, 0.5f, c.blockAt);
      block->AddComponent<BoxCollider>().size = Vec3(6, 1, 1);
      world.CompleteCreation();
    }
    Bot b = Racer(6);
    ASSERT_GT(Drive(
                  b, [](double) { return Vec3(6, 0, 100); }, 14),
              0)
        << "never put back";
    EXPECT_NEAR(b.car->transform().position().z, c.expected, 0.5f);
    world.Destroy(*b.car);
    if (block) world.Destroy(*block);
    Step();
  }
}

TEST_F(PutBackTest, ABotThatHasNotStartedOrHasFinishedIsLeftWhereItIs) {
  Bot waiting = AddBot(Vec3(0, 0, 100), IdentityQuat(), /*withTracker=*/true);
  waiting.car->AddComponent<WaypointProgressTracker>().SetCircuit(*route);
  Bot finished = Racer(6);
  finished.tracker->StopRace();
  Run(12);
  EXPECT_EQ(waiting.tracker->putBacks, 0);
  EXPECT_EQ(finished.tracker->putBacks, 0);
}

}  // namespace
}  // namespace velkaro::testing
