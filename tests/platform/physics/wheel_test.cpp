#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics_fixture.h"
#include "platform/physics/physics.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

using physics_test::Driver;
using physics_test::Ground;
using physics_test::Probe;
using physics_test::Rig;
using physics_test::RigRestHeight;
using physics_test::StaticBox;
using physics_test::Steps;

constexpr float kG = 9.81f;
// Newtons on each wheel at rest: 1200 × 9.81 / 4 = 2943. The 1200 repeats the body mass set in
// Rig::Build, so the two must change together.
constexpr float kWheelLoad = 1200 * kG / 4;

TEST(FrictionCurve, RisesToTheExtremumThenSettlesOnTheAsymptote) {
  // Peak of 6000 at slip 2, asymptote of 5000 from slip 20, and a stiffness of 1.5 that scales the
  // result. Slip 1 is half way to the peak, where the parabola gives 1 − (1 − 0.5)² = 0.75, so
  // 6750 is expected; slip 11 is midway between peak and asymptote, so 5500 × 1.5 = 8250.
  const WheelFrictionCurve curve{2, 6000, 20, 5000, 1.5f};
  struct Case {
    const char* what;
    float slip;
    float expected;
  };
  const Case cases[] = {
      {"no slip", 0, 0},
      {"half way up: a parabola to the peak", 1, 6000 * 0.75f * 1.5f},
      {"extremum", 2, 6000 * 1.5f},
      {"half way down", 11, 5500 * 1.5f},
      {"asymptote", 20, 5000 * 1.5f},
      {"beyond", 300, 5000 * 1.5f},
      {"negative slip mirrors", -2, -6000 * 1.5f},
      {"negative beyond", -25, -5000 * 1.5f},
  };
  for (const Case& c : cases) EXPECT_NEAR(EvaluateFriction(curve, c.slip), c.expected, 0.5f) << c.what;

  // Rising, then falling, never below the asymptote past the peak.
  float last = 0;
  for (float s = 0.05f; s <= 2; s += 0.05f) {
    EXPECT_GT(EvaluateFriction(curve, s), last) << s;
    last = EvaluateFriction(curve, s);
  }
  // `last` still holds the value near the peak from the loop above, so the first falling sample is
  // compared with the top of the curve. Equal neighbours are allowed here, while the rising part
  // must grow strictly.
  for (float s = 2.1f; s <= 20; s += 0.1f) {
    EXPECT_LE(EvaluateFriction(curve, s), last) << s;
    last = EvaluateFriction(curve, s);
  }
}

TEST(FrictionCurve, StiffnessOutsideItsRangeStaysFinite) {
  WheelFrictionCurve curve{2, 6000, 20, 5000, 1};
  struct Case {
    float stiffness;
    float expected;  // at the extremum
  };
  // Too large a stiffness is capped at the maximum; a negative one and NaN both count as zero. NaN
  // needs its own case because it compares false with every bound, and a NaN result would fail the
  // comparison below.
  const Case cases[] = {
      {std::numeric_limits<float>::infinity(), 6000 * kMaxFrictionStiffness},
      {1e30f, 6000 * kMaxFrictionStiffness},
      {-3, 0},
      {std::nanf(""), 0},
  };
  for (const Case& c : cases) {
    curve.stiffness = c.stiffness;
    EXPECT_FLOAT_EQ(EvaluateFriction(curve, 2), c.expected) << c.stiffness;
    // Infinity times a zero force would be NaN, so this holds only if the stiffness is limited
    // before it is multiplied in.
    EXPECT_EQ(EvaluateFriction(curve, 0), 0) << "no slip, no force, whatever the stiffness";
  }
}

// A rig on flat ground (or a slope), settled for a second.
struct RigScene {
  WorldWith<PhysicsWorld> world;
  GameObject* ground = nullptr;
  Rig rig;

  // Builds the scene but takes no simulation step, so a test that needs a settled rig must step
  // the world first. `drop` is extra height above the rest position, measured along the ground's
  // normal.
  explicit RigScene(float slopeDegrees = 0, float drop = 0) {
    const Quat tilt = AngleAxis(slopeDegrees, kRight);
    if (slopeDegrees == 0) {
      ground = &Ground(world);
    } else {
      // The box is 2 m thick and its centre lies 1 m below the origin along the tilted normal, so
      // the top face passes through the origin at every angle. The rig's start position, turned by
      // the same tilt, is then right for a slope as well.
      ground = &StaticBox(world, "ground", tilt * Vec3(0, -1, 0), Vec3(400, 2, 400), tilt);
    }
    rig = Rig::Build(world, tilt * Vec3(0, RigRestHeight() + drop, 0), tilt);
  }
  void SetAll(float motor, float brake) {
    rig.ForEach([&](WheelCollider& w) {
      w.motorTorque = motor;
      w.brakeTorque = brake;
    });
  }
};

TEST(WheelRig, SettlesOnItsWheelsWhenDroppedFromAMetre) {
  // At rest the body's origin is about 0.83 m up and its box reaches 0.5 m below that, which
  // leaves roughly 0.33 m of clearance for the suspension to catch the fall in.
  RigScene s(0, 1.0f);
  Probe& probe = s.rig.object->AddComponent<Probe>();
  s.world.CompleteCreation();
  Steps(s.world, 250);
  EXPECT_NEAR(s.rig.position().y, RigRestHeight(), 0.01f);
  EXPECT_LT(Length(s.rig.body->velocity()), 0.01f);
  EXPECT_LT(Length(s.rig.body->angularVelocity()), 0.01f);
  EXPECT_GT(Dot(s.rig.object->transform().up(), kUp), 0.9999f);
  EXPECT_EQ(probe.Count("Enter"), 0) << "the body never touched the ground: the suspension caught it";
  for (WheelCollider* w : s.rig.wheels) {
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit)) << w->gameObject().name;
    EXPECT_NEAR(hit.force, kWheelLoad, kWheelLoad * 0.02f);
    EXPECT_EQ(hit.collider, s.ground->GetComponent<Collider>()) << "not the car's own box around the mount";
    EXPECT_GT(Dot(hit.normal, kUp), 0.9999f);
    EXPECT_NEAR(hit.point.y, 0, 1e-3f);
    Vec3 centre;
    Quat rotation;
    w->GetWorldPose(centre, rotation);
    EXPECT_NEAR(centre.y, w->radius, 0.005f) << "the wheel's centre is a radius above the ground";
  }
}

TEST(WheelRig, BrakedRigStandsStill) {
  struct Case {
    const char* what;
    float slope;
    float brake;
    bool holds;
  };
  // On 5 degrees gravity pulls the body downhill with 1200 × 9.81 × sin 5° ≈ 1026 N, about 103 N·m
  // at each 0.4 m wheel. A brake of 1000 is far above that and must hold; with no brake the rig
  // has to roll, which shows that the slope really pulls.
  const Case cases[] = {
      {"flat, braked", 0, 8000, true},
      {"5 degree slope, braked", 5, 8000, true},
      {"5 degree slope, coasting brake", 5, 1000, true},
      {"5 degree slope, no brake: it rolls", 5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RigScene s(c.slope);
    s.SetAll(0, c.brake);
    Steps(s.world, 50);
    const Vec3 start = s.rig.position();
    float fastest = 0;
    float fastestSpin = 0;
    for (int i = 0; i < 500; ++i) {
      Steps(s.world, 1);
      // Body speed counts from the sixth second on, so leftover settling is not taken for jitter.
      // Wheel spin is watched over the whole 10 s, since a braked wheel may not turn even while
      // the body settles.
      if (i >= 250) fastest = std::max(fastest, s.rig.body->speed());
      s.rig.ForEach([&](WheelCollider& w) { fastestSpin = std::max(fastestSpin, std::abs(w.rpm())); });
    }
    const float moved = Distance(s.rig.position(), start);
    if (c.holds) {
      EXPECT_LT(moved, 0.01f) << "in 10 s";
      EXPECT_LT(fastest, 0.002f) << "no jitter";
      EXPECT_EQ(fastestSpin, 0) << "braked wheels do not turn";
    } else {
      EXPECT_GT(moved, 1);
    }
  }
}

TEST(WheelRig, MotorTorqueDrivesItForward) {
  RigScene s;
  Steps(s.world, 50);
  s.SetAll(1500, 0);
  Steps(s.world, 150);
  // 4 × 1500 N·m / 0.4 m = 15000 N on 1200 kg plus four wheels of 80 kg·m² (500 kg each at the rim).
  const float expected = 15000.0f / (1200 + 4 * 80 / (0.4f * 0.4f)) * 3;
  EXPECT_NEAR(s.rig.forwardSpeed(), expected, expected * 0.1f);
  EXPECT_GT(s.rig.position().z, 15);
  EXPECT_NEAR(s.rig.position().x, 0, 0.05f);
  for (WheelCollider* w : s.rig.wheels) {
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_GT(hit.forwardSlip, 0) << "a driven wheel turns faster than the ground passes";
    EXPECT_LT(hit.forwardSlip, 1);
    EXPECT_NEAR(w->rpm() * 2 * kPi / 60 * w->radius, s.rig.forwardSpeed(), 1);
    EXPECT_GT(Dot(hit.forwardDir, kForward), 0.9999f);
    EXPECT_GT(Dot(hit.sidewaysDir, kRight), 0.9999f);
  }
}

TEST(WheelRig, BrakeTorqueStopsItAndKeepsItStopped) {
  RigScene s;
  bool braking = false;
  float brakeFrom = 0;
  s.rig.object->AddComponent<Driver>([&] {
    // `braking` latches: once 20 m/s is reached it stays set, otherwise the brakes would let go as
    // soon as the speed fell below 20 again. The surface speed cap of 21 lies above the trigger so
    // that the rig can reach it.
    if (!braking && s.rig.forwardSpeed() >= 20) {
      braking = true;
      brakeFrom = s.rig.position().z;
    }
    // Up to speed with the wheels' surface speed capped (as the car's throttle does), then brakes.
    s.rig.ForEach([&](WheelCollider& w) {
      const bool slow = w.rpm() * 2 * kPi / 60 * w.radius < 21;
      w.motorTorque = !braking && slow ? 4000 : 0;
      w.brakeTorque = braking ? 8000 : 0;
    });
  });
  s.world.CompleteCreation();
  Steps(s.world, 400);
  ASSERT_TRUE(braking);
  int stopped = -1;
  for (int i = 0; i < 400 && stopped < 0; ++i) {
    Steps(s.world, 1);
    if (s.rig.body->speed() < 0.01f) stopped = i;
  }
  ASSERT_GE(stopped, 0) << "it stops within 8 s";
  const float distance = s.rig.position().z - brakeFrom;
  // Locked wheels slide on the forward curve's asymptote: 5000 N × 1.33 at the nominal load.
  const float decel = 4 * 5000 * (2.0f / 1.5f) * (kWheelLoad / kWheelNominalLoad) / 1200;
  // Stopping distance is v² / 2a with v = 20, hence the 400. If the wheel load equalled the
  // nominal load, the deceleration would be 22.2 m/s² and the distance 9 m, accepted from 6.3 to
  // 13.5 m.
  EXPECT_GT(distance, 400 / (2 * decel) * 0.7f);
  EXPECT_LT(distance, 400 / (2 * decel) * 1.5f);
  const Vec3 rest = s.rig.position();
  Steps(s.world, 100);
  EXPECT_LT(Distance(s.rig.position(), rest), 0.005f);
  for (WheelCollider* w : s.rig.wheels) EXPECT_EQ(w->rpm(), 0);
}

// Brings the rig up to speed in a straight line (all four wheels driven, their surface speed
// capped, as the car's throttle sets a wheel-speed ceiling), then steers the front wheels and holds
// the speed with the rear ones. `handbrake` then does what the car's handbrake with throttle does:
// rear brakes on, and the shared grip divisor moving towards 5 on every rear wheel's pass.
struct Cornering {
  RigScene scene;
  float steer;
  float speed;
  bool turning = false;
  bool handbrake = false;
  float divisor = 1.5f;  // the car's slip: stiffness = 2 / divisor

  Cornering(float steerDegrees, float targetSpeed) : steer(steerDegrees), speed(targetSpeed) {
    // The driver captures `this`, so a Cornering must stay at the address where it was
    // constructed: do not copy or move one.
    scene.rig.object->AddComponent<Driver>([this] {
      Rig& rig = scene.rig;
      if (!turning && rig.body->speed() >= speed) turning = true;
      for (int i = 0; i < 4; ++i) {
        WheelCollider& w = *rig.wheels[i];
        const bool front = i < 2;
        // Runs for both rear wheels, so twice per step. After 60 steps the gap to 5 has shrunk by
        // 0.99 to the power 120, about 0.3: the divisor goes from 1.5 to about 3.95 and the
        // stiffness from 1.33 to about 0.51. The front wheels use the divisor too, so they lose
        // grip as well.
        if (handbrake && !front) divisor += (5 - divisor) * 0.01f;
        // Must come before SetUpWheel, which reads the steering angle to place the peak of the
        // sideways curve: slip 0.2 for a straight wheel, 1.2 at 25 degrees.
        w.steerAngle = front && turning ? steer : 0;
        physics_test::SetUpWheel(w, 2 / divisor);
        const float surface = w.rpm() * 2 * kPi / 60 * w.radius;
        if (handbrake)
          w.motorTorque = 0;
        else if (turning)
          w.motorTorque = !front && surface < std::min(speed, rig.body->speed()) + 0.5f ? 3000 : 0;
        else
          w.motorTorque = surface < speed + 1 ? 4000 : 0;
        w.brakeTorque = handbrake && !front ? 8000 : 0;
      }
    });
    scene.world.CompleteCreation();
  }
  bool ReachSpeed() {
    // Gives up after 1000 steps (20 s) and returns false if the target was never reached. Steering
    // is applied in the same pass that sets `turning`, so the turn has already begun on return.
    for (int i = 0; i < 1000 && !turning; ++i) Steps(scene.world, 1);
    return turning;
  }
  // Mean lateral acceleration over `steps`, in g.
  float LateralG(int steps) {
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
      const Vec3 before = scene.rig.body->velocity();
      Steps(scene.world, 1);
      const Vec3 accel = (scene.rig.body->velocity() - before) / Time::kFixedDeltaTime;
      // The absolute value is taken per step, so pushes to left and right add up instead of
      // cancelling. `steps` must be above zero because the sum is divided by it.
      sum += std::abs(Dot(accel, scene.rig.object->transform().right()));
    }
    return static_cast<float>(sum / steps) / kG;
  }
  // The angle between where the body points and where it goes, degrees.
  float DriftAngle() const {
    const Transform& t = scene.rig.object->transform();
    const Vec3 v = scene.rig.body->velocity();
    // Uses the velocity in the body's own right and forward axes, ignoring its vertical part.
    // Moving 10 m/s forward and 2 m/s sideways gives about 11 degrees.
    return std::abs(std::atan2(Dot(v, t.right()), Dot(v, t.forward()))) * kRad2Deg;
  }
  float SidewaysSlip(int wheel) const {
    WheelHit hit;
    scene.rig.wheels[wheel]->GetGroundHit(hit);
    return std::abs(hit.sidewaysSlip);
  }
};

TEST(WheelRig, SidewaysSlipIsTheSlipAngle) {
  // Sliding straight sideways the angle is taken against the floor speed along the wheel; rolling
  // forwards it is the tangent of the angle between the wheel and its travel.
  struct Case {
    float forward, sideways;  // m/s of the body
    const char* why;
  };
  const Case cases[] = {
      {0, 0.5f, "a creep sideways: against the floor speed"},
      {0, 2, "faster sideways"},
      {0, 5, "faster still"},
      {20, 2, "rolling at 20 m/s, 2 m/s across: 5.7 degrees"},
      {20, 7, "7 m/s across: 19 degrees"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Cornering run(0, std::max(c.forward, 1.0f));
    if (c.forward > 0) {
      ASSERT_TRUE(run.ReachSpeed());
      Steps(run.scene.world, 20);
    } else {
      Steps(run.scene.world, 50);
      run.scene.rig.ForEach([](WheelCollider& w) { w.brakeTorque = 8000; });
    }
    Rigidbody& body = *run.scene.rig.body;
    const float along = c.forward > 0 ? Dot(body.velocity(), kForward) : 0.0f;
    body.SetVelocity(Vec3(c.sideways, 0, along));  // to the right
    Steps(run.scene.world, 1);
    const float angle = kWheelSlipAngleScale * c.sideways / std::max(along, kWheelSlipSpeedFloor);
    for (WheelCollider* w : run.scene.rig.wheels) {
      WheelHit hit;
      ASSERT_TRUE(w->GetGroundHit(hit));
      // One step of the tyres' own force has taken some of the slide away already.
      EXPECT_GT(hit.sidewaysSlip, 0.4f * angle);
      EXPECT_LE(hit.sidewaysSlip, angle * 1.001f);
    }
  }
}

TEST(WheelRig, CorneringGripGrowsWithTheLockAndGivesWayGradually) {
  // A tyre makes its side force by slipping: the rig turns less than its wheels' geometry asks,
  // more the further they turn, and at full lock the front slides at over 20 degrees and the rig
  // runs wide without spinning. The rig's rear wheels are straight: extremum slip 0.2, 9 degrees.
  struct Case {
    const char* what;
    float steer, speed;
    float lowG, highG;
  };
  const float gentle = 15 * 15 / (2.6f / std::tan(2 * kDeg2Rad)) / kG;  // wheelbase 2.6 m
  const Case cases[] = {
      {"gentle: a little wider than the line the steering asks for", 2, 15, 0.6f * gentle, gentle},
      {"more lock: more grip", 8, 20, 0.6f, 0.95f},
      {"full lock: the front gives way and the rig runs wide", 25, 15, 0.7f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cornering run(c.steer, c.speed);
    ASSERT_TRUE(run.ReachSpeed());
    Steps(run.scene.world, 30);
    const float g = run.LateralG(100);
    EXPECT_GT(g, c.lowG);
    EXPECT_LT(g, c.highG);
    EXPECT_NEAR(run.scene.rig.body->speed(), c.speed, 1.5f) << "held at speed";
    EXPECT_LT(run.DriftAngle(), 3) << "the rear grips";
    if (c.steer == 25) {
      EXPECT_GT(run.SidewaysSlip(Rig::kFrontLeft), kWheelSlipAngleScale * std::tan(20 * kDeg2Rad));
    }
  }
}

TEST(WheelRig, HandbrakeAtSpeedBreaksTheRearLoose) {
  for (const bool handbrake : {false, true}) {
    SCOPED_TRACE(handbrake ? "handbrake" : "no handbrake");
    Cornering c(3, 20);
    ASSERT_TRUE(c.ReachSpeed());
    Steps(c.scene.world, 50);
    EXPECT_LT(c.DriftAngle(), 2);
    EXPECT_LT(c.SidewaysSlip(Rig::kRearLeft), 0.1f) << "gripping";
    c.handbrake = handbrake;
    Steps(c.scene.world, 60);
    const float early = c.DriftAngle();
    Steps(c.scene.world, 60);
    if (handbrake) {
      EXPECT_EQ(c.scene.rig.wheels[Rig::kRearLeft]->rpm(), 0) << "locked";
      EXPECT_GT(c.SidewaysSlip(Rig::kRearLeft), 2 * 0.2f) << "twice past the rear's peak: sliding";
      EXPECT_GT(early, 5) << "the tail steps out";
      EXPECT_GT(c.DriftAngle(), 20) << "and comes round, gradually";
    } else {
      EXPECT_LT(c.DriftAngle(), 2);
    }
  }
}

TEST(WheelRig, AirborneWheelsSpinFreelyAndBrakesStopThemWithoutReversing) {
  WorldWith<PhysicsWorld> world;
  Rig rig = Rig::Build(world, Vec3(0, 10, 0));
  // Without gravity the rig stays about 10 m up, out of the suspension's reach, so the wheel's
  // spin depends on its own torque, brake and damping alone.
  rig.body->useGravity = false;
  WheelCollider& w = *rig.wheels[Rig::kRearLeft];
  w.wheelDampingRate = 0;
  w.motorTorque = 800;  // inertia ½ · 1000 · 0.4² = 80 kg·m²: 10 rad/s²
  Steps(world, 50);
  EXPECT_NEAR(w.rpm(), 10 * 60 / (2 * kPi), 0.01f);
  EXPECT_FALSE(w.isGrounded());
  WheelHit hit;
  // Filled in beforehand to show that a failed query resets the hit instead of leaving old values
  // in it.
  hit.force = 1;
  EXPECT_FALSE(w.GetGroundHit(hit));
  EXPECT_EQ(hit.force, 0);
  EXPECT_EQ(hit.collider, nullptr);

  w.motorTorque = 0;
  w.brakeTorque = 100;  // 1.25 rad/s²: stops after 8 s
  float lowest = w.rpm();
  // Stopping from 10 rad/s takes 400 steps. The further 100 would show a brake that kept pulling
  // past zero and turned the wheel backwards.
  for (int i = 0; i < 500; ++i) {
    Steps(world, 1);
    lowest = std::min(lowest, w.rpm());
  }
  EXPECT_EQ(w.rpm(), 0);
  EXPECT_EQ(lowest, 0) << "never turned backwards";

  w.wheelDampingRate = 8;  // 0.1 /s of 80 kg·m²
  w.brakeTorque = 0;
  w.motorTorque = 800;
  Steps(world, 50);
  w.motorTorque = 0;
  const float spinning = w.rpm();
  Steps(world, 500);
  // A rate of 8 / 80 = 0.1 per second acting for 10 s leaves e⁻¹, about 37 % of the speed.
  EXPECT_NEAR(w.rpm(), spinning * std::exp(-1.0f), spinning * 0.01f) << "damping slows a free wheel";
}

TEST(WheelRig, SteeringTurnsTheWheelToTheRight) {
  RigScene s;
  Steps(s.world, 50);
  WheelCollider& w = *s.rig.wheels[Rig::kFrontLeft];
  w.steerAngle = 30;
  Steps(s.world, 1);
  WheelHit hit;
  ASSERT_TRUE(w.GetGroundHit(hit));
  EXPECT_NEAR(Distance(hit.forwardDir, AngleAxis(30, kUp) * kForward), 0, 1e-4f);
  // sin 30° = 0.5. This pins the turn to the right by its sign, which the line above cannot do
  // alone because it relies on AngleAxis for the direction.
  EXPECT_GT(hit.forwardDir.x, 0.49f);
  Vec3 centre;
  Quat rotation;
  w.GetWorldPose(centre, rotation);
  // The spin turns about the wheel's axle, so the axle shows the steering.
  EXPECT_NEAR(Distance(rotation * kRight, hit.sidewaysDir), 0, 1e-3f);
}

TEST(WheelRig, DestroyedMidDriveLeavesNothingBehind) {
  RigScene s;
  s.SetAll(3000, 0);
  Steps(s.world, 100);
  // The raw pointers in the rig are not to be used once its object is destroyed; the handle can
  // still be asked, and must then read as empty. Destroying the body has to take its child wheels
  // along.
  Handle<WheelCollider> wheel(s.rig.wheels[0]);
  s.world.Destroy(*s.rig.object);
  Steps(s.world, 10);
  EXPECT_FALSE(wheel);
  Rig again = Rig::Build(s.world, Vec3(0, RigRestHeight(), 0));
  Steps(s.world, 50);
  EXPECT_TRUE(again.wheels[0]->isGrounded());
}

}  // namespace
}  // namespace velkaro
