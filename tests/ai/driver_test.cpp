// The bot driver: its step maths as tables, then each rule of the per-step drive and of the
// contact reaction through a bot in a world.
#include <cmath>
#include <vector>

#include "ai/autopilot.h"
#include "base/log.h"
#include "bot_fixture.h"
#include "platform/route/waypoint_circuit.h"
#include "platform/route/waypoint_progress_tracker.h"

namespace velkaro::testing {
namespace {

// Far from the world origin, so the stuck test (which starts from the origin) stays out of it.
const Vec3 kAway(50, 0, 50);
// Bots of a table each get a lane of their own, so their bodies never touch.
Vec3 Lane(int i) { return kAway + Vec3(25.0f * static_cast<float>(i), 0, 0); }

// --- step maths ------------------------------------------------------------------------------

TEST(DriverMaths, DesiredSpeedFollowsTheBrakeCondition) {
  struct Case {
    BrakeCondition condition;
    float distance;   // m to the target
    float cornerDeg;  // target forward against the heading
    float spinDeg;    // spin rate × 30 (the default factor), in degrees
    float expected;   // speed units, top speed 220
    const char* why;
  };
  const float top = 220, slow = 220 * 0.05f, half = (220 + 220 * 0.05f) / 2;
  const Case cases[] = {
      {BrakeCondition::TargetDistance, 150, 0, 0, top, "beyond 100 m: full speed"},
      {BrakeCondition::TargetDistance, 100, 0, 0, top, "at 100 m caution just starts"},
      {BrakeCondition::TargetDistance, 50, 0, 0, half, "half way: half the caution"},
      {BrakeCondition::TargetDistance, 0, 0, 0, slow, "at the car: 5 % of top speed"},
      {BrakeCondition::TargetDistance, 150, 80, 0, top, "the corner does not count here"},
      {BrakeCondition::TargetDistance, 150, 0, 25, half, "spinning at 25 degrees' worth"},
      {BrakeCondition::TargetDistance, 75, 0, 25, half, "the larger caution wins, not the sum"},
      {BrakeCondition::TargetDistance, 150, 0, 90, slow, "spin caution saturates at 50"},
      {BrakeCondition::TargetDirectionDifference, 0, 0, 0, top, "aligned: full speed, distance ignored"},
      {BrakeCondition::TargetDirectionDifference, 150, 25, 0, half, "25 degrees: half the caution"},
      {BrakeCondition::TargetDirectionDifference, 150, 50, 0, slow, "50 degrees: fully cautious"},
      {BrakeCondition::TargetDirectionDifference, 150, 120, 0, slow, "beyond 50 degrees stays cautious"},
      {BrakeCondition::TargetDirectionDifference, 150, 10, 25, half, "spin larger than the corner"},
      {BrakeCondition::NeverBrake, 0, 120, 90, top, "never brakes"},
  };
  VahicleControllerAI ai;
  for (const Case& c : cases) {
    ai.m_BrakeCondition = c.condition;
    DriveSituation s;
    s.heading = kForward;
    s.targetForward = AngleAxis(c.cornerDeg, kUp) * kForward;
    s.targetDistance = c.distance;
    s.spinRate = c.spinDeg / 30;
    EXPECT_NEAR(ai.DesiredSpeed(top, s), c.expected, 1e-3f) << c.why;
  }
}

TEST(DriverMaths, ThrottleIsGentleBelowTheDesiredSpeedAndHardAbove) {
  struct Case {
    float desired, speed, wanderAmount, wander, expected;
    const char* why;
  };
  const Case cases[] = {
      {220, 195, 0, 0, 1, "a gap of 25 speed units: full throttle"},
      {220, 207.5f, 0, 0, 0.5f, "a gap of 12.5: half throttle"},
      {220, 0, 0, 0, 1, "from rest: clamped to 1"},
      {100, 101, 0, 0, -1, "a surplus of 1: full braking"},
      {100, 100.5f, 0, 0, -0.5f, "a surplus of 0.5: half braking"},
      {100, 100, 0, 0, 0, "on the desired speed: nothing"},
      {220, 0, 0.1f, 0, 0.9f, "wander at its low end takes 10 % off"},
      {220, 0, 0.1f, 1, 1, "wander at its high end takes nothing"},
      {100, 150, 0.1f, 0.5f, -0.95f, "the wander scales braking too"},
  };
  VahicleControllerAI ai;
  for (const Case& c : cases) {
    ai.m_AccelWanderAmount = c.wanderAmount;
    EXPECT_NEAR(ai.Throttle(c.desired, c.speed, c.wander), c.expected, 1e-5f) << c.why;
  }
}

TEST(DriverMaths, SteeringReachesFullLockAtTwentyDegrees) {
  struct Case {
    float degrees;  // bearing of the aim point, right positive
    float expected;
  };
  const Case cases[] = {{0, 0}, {10, 0.5f}, {-10, -0.5f}, {20, 1}, {-20, -1}, {45, 1}, {-135, -1}, {170, 1}};
  VahicleControllerAI ai;
  for (const Case& c : cases) {
    const Vec3 local = AngleAxis(c.degrees, kUp) * kForward * 30.0f;
    EXPECT_NEAR(ai.Steer(local), c.expected, 1e-4f) << c.degrees << " degrees";
  }
}

TEST(DriverMaths, ASlidingCarSteersFromWhereItTravelsAndLifts) {
  // At speed 100 a car with a 45 degree lock turns its wheels at most 45 / 2.22 = 20.25 degrees.
  const float lock = 45 / (100 / 45.0f);
  auto towards = [](float degrees) { return AngleAxis(degrees, kUp) * kForward; };
  struct Case {
    float aim;     // bearing of the aim from the nose, degrees
    float travel;  // bearing of the travel from the nose (the body slip), degrees
    float speed;
    float expected;
    const char* why;
  };
  const Case cases[] = {
      {10, 0, 100, 0.5f, "travelling along the nose: the plain steering"},
      {10, 10, 100, 10 / lock, "aim dead ahead of the travel: the wheels just follow the travel"},
      {0, -10, 100, 0.5f - 10 / lock,
       "the nose 10 degrees right of the travel: the aim's pull less the nose's turn"},
      {0, 30, 100, -1 + 30 / lock, "30 degrees the other way: counter-lock, less the aim's full pull"},
      {0, 60, 100, 1, "a slide past the lock: full counter-lock"},
      {10, 10, 10, 0.5f, "slow: the plain steering"},
  };
  VahicleControllerAI ai;
  for (const Case& c : cases) {
    EXPECT_NEAR(ai.SlideSteer(towards(c.aim) * 30.0f, towards(c.travel), c.speed, 45), c.expected, 1e-4f)
        << c.why;
  }
  EXPECT_NEAR(ai.SlideSteer(towards(10) * 30.0f, -towards(20), 100, 45), 0.5f, 1e-4f) << "rolling back";
  EXPECT_EQ(VahicleControllerAI::SlideThrottle(1, 5), 1) << "gripping: as asked";
  EXPECT_EQ(VahicleControllerAI::SlideThrottle(1, -20), 0.05f) << "sliding: lifted, not braking";
  EXPECT_EQ(VahicleControllerAI::SlideThrottle(-1, 20), -1) << "braking stays braking";
}

TEST(DriverMaths, AvoidingStepsAwayFromTheOtherCar) {
  struct Case {
    Vec3 otherLocal;
    float expected;
    const char* why;
  };
  const Case cases[] = {
      {{2, 0, 1}, -3, "other ahead right: step left"},
      {{-2, 0, -1}, 3, "other behind left: step right"},
      {{2, 0, -3}, -3, "other behind right: step left"},
      {{0, 0, 5}, -3, "dead ahead: the sign of 0 counts as positive"},
  };
  VahicleControllerAI ai;
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ai.AvoidOffset(c.otherLocal), c.expected) << c.why;
}

// --- the per-step drive ----------------------------------------------------------------------

using Driver = BotTest;

TEST_F(Driver, HoldsStillWithTheHandbrakeWithoutTargetOrWhenNotDriving) {
  struct Case {
    bool hasTarget, driving;
  };
  int lane = 0;
  for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    Bot b = AddBot(Lane(lane++));
    if (!c.hasTarget) b.ai->m_Target = nullptr;
    b.ai->m_Driving = c.driving;
    b.control->steerAmount = 0.7f;
    b.control->accelFwd = 0.6f;
    b.control->brake = false;
    Step();
    EXPECT_EQ(b.control->steerAmount, 0) << c.hasTarget << c.driving;
    EXPECT_EQ(b.control->accelFwd, 0);
    EXPECT_TRUE(b.control->brake);
    EXPECT_EQ(b.ai->lastLocTime, 0) << "an idle bot's watchdog does not run";
  }
}

TEST_F(Driver, SetTargetStartsDriving) {
  Bot b = AddBot(kAway);
  b.ai->m_Driving = false;
  GameObject& other = world.CreateObject("elsewhere");
  b.ai->SetTarget(&other);
  EXPECT_EQ(b.ai->m_Target.get(), &other);
  EXPECT_TRUE(b.ai->m_Driving);
}

TEST_F(Driver, WiresItselfToTheCarWhenCreated) {
  Bot a = AddBot(kAway);
  Bot b = AddBot(kAway + Vec3(10, 0, 0));
  EXPECT_EQ(a.ai->m_CarController.get(), a.control);
  EXPECT_EQ(a.ai->m_Rigidbody.get(), a.body);
  for (const Bot& bot : {a, b}) {
    EXPECT_GE(bot.ai->m_RandomPerlin, 0);
    EXPECT_LE(bot.ai->m_RandomPerlin, 100);
  }
  EXPECT_NE(a.ai->m_RandomPerlin, b.ai->m_RandomPerlin) << "each bot wanders on its own";
}

TEST_F(Driver, FollowsTheTargetOfTheCarsRouteTrackerUnlessGivenOne) {
  GameObject& routeNode = world.CreateObject("route");
  WaypointCircuit& circuit = routeNode.AddComponent<WaypointCircuit>();
  circuit.SetWaypoints({kAway + Vec3(-50, 0, -50), kAway + Vec3(-50, 0, 50), kAway + Vec3(50, 0, 50),
                        kAway + Vec3(50, 0, -50)});
  for (const bool ownTarget : {false, true}) {
    Bot b = AddBot(Lane(ownTarget ? 1 : 0));
    if (!ownTarget) b.ai->m_Target = nullptr;
    auto& tracker = b.car->AddComponent<WaypointProgressTracker>();
    tracker.SetCircuit(circuit);
    Step();
    ASSERT_TRUE(tracker.target);
    if (ownTarget)
      EXPECT_EQ(b.ai->m_Target.get(), b.target) << "a target set beforehand stays";
    else
      EXPECT_EQ(b.ai->m_Target.get(), tracker.target.get()) << "linked to the tracker's target";
    EXPECT_FALSE(b.control->brake) << "and driving";
  }
}

TEST_F(Driver, SteersAndAcceleratesTowardsTheTarget) {
  struct Case {
    float distance, degrees, expectedSteer;
  };
  const Case cases[] = {{150, 0, 0}, {150, 10, 0.5f}, {30, -10, -0.5f}, {30, 20, 1}, {30, -60, -1}};
  int lane = 0;
  for (const Case& c : cases) {
    Bot b = AddBot(Lane(lane++), Euler(0, 40, 0));
    b.ai->m_LateralWanderDistance = 0;
    b.ai->m_BrakeCondition = BrakeCondition::NeverBrake;
    b.ai->m_TractionMargin = 0;  // step 7 as written
    b.PlaceTarget(c.distance, c.degrees);
    Step();
    EXPECT_NEAR(b.control->steerAmount, c.expectedSteer, 1e-3f) << c.degrees;
    EXPECT_FLOAT_EQ(b.control->accelFwd, 1) << "at rest, far below the top speed";
    EXPECT_FALSE(b.control->brake);
  }
}

// A target across a wall cannot be reached by steering at it: the bot drives along the target's
// direction (the route's) instead, which takes it to the wall's end. Cars in the way and the
// ground under the sight line are no walls.
TEST_F(Driver, ATargetBehindAWallIsFollowedAlongTheWall) {
  struct Case {
    const char* what;
    bool wall;      // a wall 6 m to the car's right, between it and the target
    bool carThere;  // another car there instead
    bool hidden;
  };
  const Case cases[] = {
      {"nothing between", false, false, false},
      {"a wall between", true, false, true},
      {"a car between", false, true, false},
  };
  int lane = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec3 at = Lane(lane++);
    Bot b = AddBot(at);
    b.ai->m_LateralWanderDistance = 0;
    // The target 20 m to the right and a little ahead, facing along the car: the route runs on the
    // other side of the wall, parallel to the car.
    b.target->transform().SetPositionAndRotation(at + Vec3(20, 0, 5), IdentityQuat());
    std::vector<GameObject*> made;
    if (c.wall) {
      GameObject& wall = world.CreateObject("Wall");
      wall.transform().SetPosition(at + Vec3(6, 0.5f, 0));
      wall.AddComponent<BoxCollider>().size = Vec3(0.8f, 1.2f, 60);
      made.push_back(&wall);
    }
    if (c.carThere) made.push_back(AddBot(at + Vec3(8, 0, 1.5f)).car);
    world.CompleteCreation();
    Step();
    EXPECT_EQ(b.ai->targetBehindWall, c.hidden);
    if (c.hidden)
      EXPECT_NEAR(b.control->steerAmount, 0, 1e-3f) << "along the wall, as the target faces";
    else
      EXPECT_FLOAT_EQ(b.control->steerAmount, 1) << "at the target, far to the right";
    for (GameObject* o : made) world.Destroy(*o);
    world.Destroy(*b.car);
    Step();
  }
}

TEST_F(Driver, DesiredSpeedComesFromTheTargetDistance) {
  // Speed 100 against the desired speed: above it the driver brakes, below it accelerates.
  struct Case {
    float distance, speed, expectedAccel;
  };
  const Case cases[] = {
      {150, 100, 1},                      // desired 220: gap 120, full throttle
      {50, 100, (115.5f - 100) * 0.04f},  // desired 115.5: gentle
      {5, 100, -1},                       // desired about 21: brake hard
  };
  int lane = 0;
  for (const Case& c : cases) {
    Bot b = AddBot(Lane(lane++));
    b.ai->m_LateralWanderDistance = 0;
    b.control->speed = c.speed;
    b.ai->m_TractionMargin = 0;  // step 7 as written
    b.PlaceTarget(c.distance);
    Step();
    EXPECT_NEAR(b.control->accelFwd, c.expectedAccel, 1e-3f) << c.distance << " m";
  }
}

// Going forward the throttle's wheel-speed ceiling runs at most the traction margin ahead of the
// road speed, so a standing start does not spin the driven wheels; braking and backing out are
// what step 7 says. Held back at a crawl (loose ground), the margin widens.
TEST_F(Driver, TheThrottleKeepsTheDrivenWheelsNearTheRoadSpeed) {
  struct Case {
    const char* what;
    float distance, speed;
    bool limited;  // false: the step 7 throttle
  };
  const Case cases[] = {
      {"at rest, far from the target", 150, 0, true},
      {"fast, far from the target", 150, 100, true},
      {"fast, close: braking", 5, 100, false},
  };
  int lane = 0;
  for (const Case& c : cases) {
    Bot b = AddBot(Lane(lane++));
    b.ai->m_LateralWanderDistance = 0;
    b.control->speed = c.speed;
    b.PlaceTarget(c.distance);
    Step();
    const float radius = b.control->carWheels.setting.Radius;
    const float free =
        b.ai->Throttle(b.ai->DesiredSpeed(220, {{0, 0, 1}, {0, 0, 1}, c.distance, 0}), c.speed, 0);
    const float expected = c.limited ? TractionThrottle(c.speed, radius, b.ai->m_TractionMargin) : free;
    EXPECT_LT(expected, 1) << c.what;
    EXPECT_NEAR(b.control->accelFwd, expected, 1e-3f) << c.what;
  }
  Bot crawling = AddBot(Lane(lane++));
  crawling.PlaceTarget(150);
  Step();
  const float first = crawling.control->accelFwd;
  Run(1);
  EXPECT_GT(crawling.control->accelFwd, 2 * first) << "a car held at rest for a second asks for more";
}

TEST_F(Driver, FastCarsHeadWhereTheyGoNotWhereTheyPoint) {
  // The car points along +z and slides along +x; the target (far ahead) faces +x. Above
  // 220 × 0.1 = 22 m/s the velocity is the heading (aligned with the target: full speed); below,
  // the nose is (90 degrees off: fully cautious).
  struct Case {
    float slideSpeed;  // m/s
    float expectedAccel;
  };
  int lane = 0;
  for (const Case c : {Case{30, 1}, Case{21, -1}}) {
    Bot b = AddBot(Lane(lane++));
    b.ai->m_BrakeCondition = BrakeCondition::TargetDirectionDifference;
    b.ai->m_LateralWanderDistance = 0;
    b.control->speed = 100;
    b.ai->m_TractionMargin = 0;  // step 7 as written
    b.body->SetVelocity(Vec3(c.slideSpeed, 0, 0));
    b.PlaceTarget(200, 0, 90);
    Step();
    EXPECT_FLOAT_EQ(b.control->accelFwd, c.expectedAccel) << c.slideSpeed << " m/s";
  }
}

TEST_F(Driver, WandersWithinTheLateralDistanceAndOnTheThrottle) {
  Bot b = AddBot(kAway);
  b.ai->m_LateralWanderSpeed = 1;  // a few noise periods within the first watchdog period
  b.ai->m_AccelWanderSpeed = 1;
  b.ai->m_AccelWanderAmount = 0.1f;
  b.ai->m_BrakeCondition = BrakeCondition::NeverBrake;
  b.ai->m_TractionMargin = 0;  // step 7 as written
  const float distance = 60;
  b.PlaceTarget(distance);
  float lowOffset = 1e9f, highOffset = -1e9f, lowAccel = 1e9f, highAccel = -1e9f;
  for (int i = 0; i < 240; ++i) {  // 4.8 s, before the first watchdog sample
    Step();
    const float offset = distance * std::tan(b.control->steerAmount / 0.05f * kDeg2Rad);
    lowOffset = std::min(lowOffset, offset);
    highOffset = std::max(highOffset, offset);
    lowAccel = std::min(lowAccel, b.control->accelFwd);
    highAccel = std::max(highAccel, b.control->accelFwd);
  }
  EXPECT_GE(lowOffset, -3.001f);
  EXPECT_LE(highOffset, 3.001f);
  EXPECT_GT(highOffset - lowOffset, 0.5f) << "the aim point wanders";
  EXPECT_GE(lowAccel, 0.9f - 1e-5f);
  EXPECT_LE(highAccel, 1.0f + 1e-5f);
  EXPECT_GT(highAccel - lowAccel, 0.01f) << "the throttle wanders";
}

TEST_F(Driver, StopsWhenTheTargetIsReachedIfAskedTo) {
  struct Case {
    bool stopWhenReached;
    float distance;
    bool stillDriving;
  };
  int lane = 0;
  for (const Case c : {Case{true, 1.5f, false}, Case{true, 2.5f, true}, Case{false, 0.5f, true}}) {
    Bot b = AddBot(Lane(lane++));
    b.ai->m_LateralWanderDistance = 0;
    b.ai->m_StopWhenTargetReached = c.stopWhenReached;
    b.PlaceTarget(c.distance);
    Step();
    EXPECT_EQ(b.ai->m_Driving, c.stillDriving) << c.distance;
    EXPECT_FALSE(b.control->brake) << "the handbrake comes on the step after";
  }
}

// --- backing out and the watchdog ------------------------------------------------------------

TEST_F(Driver, APinnedCarBacksOutAfterTheSampleUntilTwoMetresAway) {
  Bot b = AddBot(kAway);
  b.PlaceTarget(30, 10);
  b.ai->m_LateralWanderDistance = 0;
  Run(4.9f);
  EXPECT_FALSE(b.ai->lastLockActive);
  EXPECT_GT(b.control->accelFwd, 0);
  EXPECT_GT(b.control->steerAmount, 0);
  Run(0.2f);  // the sample at 5 s: the car is where it was sampled
  EXPECT_TRUE(b.ai->lastLockActive);
  EXPECT_LT(b.control->accelFwd, 0) << "inverted throttle: brake, then reverse";
  EXPECT_LT(b.control->steerAmount, 0) << "inverted steering";
  Run(2);
  EXPECT_TRUE(b.ai->lastLockActive) << "still pinned";

  b.body->SetPosition(kAway + Vec3(0, 0, -2.1f));
  b.PlaceTarget(30, 10);
  Step();
  EXPECT_FALSE(b.ai->lastLockActive);
  EXPECT_GT(b.control->accelFwd, 0);
  EXPECT_GT(b.control->steerAmount, 0);
}

TEST_F(Driver, BackingOutEndsForThePeriodOnceOutAndTurnsForwardWhenItWasBlocked) {
  Bot b = AddBot(kAway);
  b.ai->m_LateralWanderDistance = 0;
  struct Phase {
    float until;    // s of game time (samples fall just after 5, 10, 15, 20 s)
    Vec3 offset;    // where the car is from here on, from kAway
    bool inverted;  // what the driver does at the end of the phase
    const char* why;
  };
  const Vec3 out(0, 0, -2.1f);
  const Phase phases[] = {
      {5.2f, Vec3(0), true, "sampled where it stands: backs out"},
      {6.0f, out, false, "2 m out: drives on"},
      {7.0f, Vec3(0), false, "back in the circle, driving on through it: no second back-out"},
      {10.2f, Vec3(0), true, "the next sample starts a new period"},
      {14.9f, Vec3(0), true, "pinned: the back-out gets nowhere"},
      {15.2f, Vec3(0), false, "a whole period without getting out: forward instead"},
      {19.9f, Vec3(0), false, "forward gets nowhere either"},
      {20.2f, Vec3(0), true, "so the next period backs out again"},
  };
  for (const Phase& p : phases) {
    b.body->SetPosition(kAway + p.offset);
    b.body->SetVelocity(Vec3(0));
    while (Now() < p.until - 1e-3) {
      b.PlaceTarget(30, 10);
      Step();
    }
    EXPECT_EQ(b.ai->lastLockActive, p.inverted) << p.why;
    EXPECT_EQ(b.control->accelFwd < 0, p.inverted) << p.why;
  }
}

TEST_F(Driver, ABotNearTheOriginDrivesInvertedUntilTwoMetresFromTheSample) {
  // lastLoc starts at the origin. The car rolls forward at 1 m/s from 0.5 m behind it.
  Bot b = AddBot(Vec3(0, 0, -0.5f));
  b.ai->m_BrakeCondition = BrakeCondition::NeverBrake;
  b.target->transform().SetPosition(Vec3(0, 0, 1000));
  b.body->SetVelocity(Vec3(0, 0, 1));
  struct Sample {
    float at;       // s of game time
    bool inverted;  // what the driver does at that time
  };
  // 2 m from the origin at 2.5 s; sampled at 5 s (z = 4.5) and 2 m past that at 7 s.
  const Sample samples[] = {{0.1f, true}, {2.3f, true}, {2.7f, false}, {4.9f, false},
                            {5.2f, true}, {6.8f, true}, {7.3f, false}};
  for (const Sample& s : samples) {
    Run(s.at - static_cast<float>(Now()));
    EXPECT_EQ(b.ai->lastLockActive, s.inverted) << "at " << s.at << " s";
    EXPECT_EQ(b.control->accelFwd < 0, s.inverted) << "at " << s.at << " s";
  }
}

TEST_F(Driver, TheWatchdogRightsARolledCarOnlyAtTheFiveSecondSample) {
  struct Case {
    float roll;  // degrees
    bool righted;
  };
  const Case cases[] = {{0, false}, {80, false}, {120, true}, {180, true}};
  int lane = 0;
  for (const Case& c : cases) {
    Bot b = AddBot(Lane(lane++) + Vec3(0, 2, 0), Euler(0, 30, c.roll));
    b.PlaceTarget(100);
    LogCapture log(world.log());
    const Quat before = b.car->transform().rotation();
    const float yawBefore = b.car->transform().eulerAngles().y;
    Run(4.9f);
    EXPECT_NEAR(std::abs(glm::dot(b.car->transform().rotation(), before)), 1, 1e-5f)
        << "roll " << c.roll << ": nothing before the sample";
    const std::string line = "\"" + b.car->name + "\" watchdog";
    EXPECT_FALSE(log.Contains(line));
    Run(0.2f);
    EXPECT_TRUE(log.Contains(line)) << "the sample writes its line every time";
    const Transform& t = b.car->transform();
    if (c.righted) {
      EXPECT_NEAR(Angle(t.up(), kUp), 0, 0.01f) << "roll " << c.roll;
      EXPECT_NEAR(DeltaAngle(t.eulerAngles().y, yawBefore), 0, 0.01f) << "the yaw is kept";
      EXPECT_GT(b.body->velocity().y, 5) << "500000 N for one step lifts a 1000 kg car";
    } else {
      EXPECT_NEAR(std::abs(glm::dot(t.rotation(), before)), 1, 1e-5f) << "roll " << c.roll;
      EXPECT_NEAR(b.body->velocity().y, 0, 1e-4f);
    }
  }
}

// --- giving way to another bot ---------------------------------------------------------------

TEST_F(Driver, TwoBotsTouchingSideBySideGiveWayForOneSecond) {
  // B is 2 m to the right of A and 1 m ahead. Both at speed 150, never braking (desired 220).
  Bot a = AddBot(kAway);
  Bot b = AddBot(kAway + Vec3(2, 0, 1));
  for (const Bot& bot : {a, b}) {
    bot.ai->m_BrakeCondition = BrakeCondition::NeverBrake;
    bot.ai->m_TractionMargin = 0;  // step 7 as written
    bot.control->speed = 150;
    bot.PlaceTarget(20);
  }
  Step();
  a.ai->OnCollisionStay(Touching(b));
  b.ai->OnCollisionStay(Touching(a));
  EXPECT_FLOAT_EQ(a.ai->m_AvoidOtherCarSlowdown, 0.5f) << "A is behind";
  EXPECT_FLOAT_EQ(b.ai->m_AvoidOtherCarSlowdown, 1);
  EXPECT_FLOAT_EQ(a.ai->m_AvoidPathOffset, -3) << "A steps left, away from B";
  EXPECT_FLOAT_EQ(b.ai->m_AvoidPathOffset, 3) << "B steps right, away from A";

  const float sideStep = std::atan2(3.0f, 20.0f) * kRad2Deg * 0.05f;  // steering to a 3 m shift
  for (float at : {0.04f, 0.9f}) {
    Run(at - static_cast<float>(Now()) + 0.02f);
    EXPECT_FLOAT_EQ(a.control->accelFwd, -1) << at << " s: 220 halved is below 150";
    EXPECT_FLOAT_EQ(b.control->accelFwd, 1) << at << " s: the one ahead keeps going";
    EXPECT_NEAR(a.control->steerAmount, -sideStep, 1e-3f);
    EXPECT_NEAR(b.control->steerAmount, sideStep, 1e-3f);
  }
  Run(0.2f);  // 1 s after the touch
  EXPECT_FLOAT_EQ(a.control->accelFwd, 1) << "back to the full desired speed";
}

TEST_F(Driver, OnlyOtherBotsAreGivenWay) {
  Bot a = AddBot(kAway);
  Bot player = AddBot(kAway + Vec3(2, 0, 1));
  world.Destroy(*player.ai);  // the player's car in a bot race carries no bot driver
  Step();
  a.ai->OnCollisionStay(Touching(player));
  Collision wall;  // static geometry: no rigid body
  a.ai->OnCollisionEnter(wall);
  EXPECT_EQ(a.ai->m_AvoidOtherCarTime, 0);
  EXPECT_EQ(a.ai->m_AvoidOtherCarSlowdown, 0);
  EXPECT_EQ(a.ai->m_AvoidPathOffset, 0);
}

TEST_F(Driver, ARealContactBetweenBotsStartsTheAvoiding) {
  // Overlapping boxes: the physics reports the touch to both on the next step.
  Bot a = AddBot(kAway);
  Bot b = AddBot(kAway + Vec3(1.5f, 0, 1));
  Step(2);
  EXPECT_GT(a.ai->m_AvoidOtherCarTime, static_cast<float>(Now()));
  EXPECT_GT(b.ai->m_AvoidOtherCarTime, static_cast<float>(Now()));
  EXPECT_FLOAT_EQ(a.ai->m_AvoidOtherCarSlowdown, 0.5f);
  EXPECT_FLOAT_EQ(b.ai->m_AvoidOtherCarSlowdown, 1);
}

}  // namespace
}  // namespace velkaro::testing
