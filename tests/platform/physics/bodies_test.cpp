/*
 * Checks how rigid bodies move, collide, change and disappear in PhysicsWorld, by comparing
 * simulated scenes with hand-worked mechanics. A test fills its own world through the fixture
 * helpers, calls CompleteCreation, advances frames of one 0.02 s step each with Steps, then reads
 * transforms, velocities, ray hits or recorded contact calls. Expected values come from closed
 * formulas, so the tolerances cover contact and integration error, while exact comparisons mark
 * state that must not move at all. The last test needs no formula: it runs one crowded scene in
 * two worlds and demands the same bytes from both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "physics_fixture.h"
#include "platform/physics/physics.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

using physics_test::DynamicBox;
using physics_test::Ground;
using physics_test::Rig;
using physics_test::StaticBox;
using physics_test::Steps;

TEST(RigidBody, FallsUnderGravityAndRestsOnStaticGround) {
  for (const bool mesh : {false, true}) {
    SCOPED_TRACE(mesh ? "mesh ground" : "box ground");
    WorldWith<PhysicsWorld> world;
    Ground(world, mesh);
    Rigidbody& box = DynamicBox(world, "box", Vec3(0, 10, 0));
    world.CompleteCreation();

    const int steps = 25;  // 0.5 s of free fall
    Steps(world, steps);
    // With t = 0.5 the expected drop is 0.5 · 9.81 · 0.5 · 0.52 ≈ 1.275 m, against 1.226 m for the
    // exact fall. The 5 mm tolerance is tight enough to tell the two apart, so changing the
    // integration order fails here.
    const float t = steps * Time::kFixedDeltaTime;
    // Bodies move once a fixed step, with the speed the step ends with: n steps fall
    // g dt^2 n (n + 1) / 2, half a step's speed ahead of the exact fall.
    EXPECT_NEAR(box.transform().position().y, 10 - 0.5f * 9.81f * t * (t + Time::kFixedDeltaTime), 0.005f);
    EXPECT_NEAR(box.velocity().y, -9.81f * t, 0.02f);

    // The 9.5 m down to rest take about 1.4 s. These steps bring the total to 4 s, leaving more
    // than 2 s for the landing to die out before rest is checked.
    Steps(world, 175);
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.03f) << "a 1 m box rests with its centre 0.5 m up";
    EXPECT_LT(Length(box.velocity()), 0.01f);
    EXPECT_NEAR(box.transform().position().x, 0, 1e-3f);
  }
}

TEST(RigidBody, ForceModes) {
  // A 4 kg body without gravity, pushed once before a step; then three more steps.
  struct Case {
    ForceMode mode;
    Vec3 push;
    float speedAfterCall;  // read before any step
    float speedAfterSteps;
  };
  const Case cases[] = {
      {ForceMode::Force, {40, 0, 0}, 0, 40.0f / 4 * 0.02f},  // N, for one step only
      {ForceMode::Acceleration, {10, 0, 0}, 0, 10 * 0.02f},  // mass ignored
      {ForceMode::Impulse, {8, 0, 0}, 2, 2},                 // N·s, at once
      {ForceMode::VelocityChange, {3, 0, 0}, 3, 3},          // m/s, at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    WorldWith<PhysicsWorld> world;
    Rigidbody& body = DynamicBox(world, "body", Vec3(0, 5, 0), Vec3(1), 4);
    body.useGravity = false;
    world.CompleteCreation();
    Steps(world, 1);
    // Force and Acceleration only take effect in the next step, so the speed read right after the
    // call is still 0; Impulse and VelocityChange must show at once, for example 8 / 4 = 2 m/s.
    body.AddForce(c.push, c.mode);
    EXPECT_NEAR(body.velocity().x, c.speedAfterCall, 1e-5f);
    // Several steps show that a push is used up by one of them: the Force case must stay at 40 / 4
    // · 0.02 = 0.2 m/s, where a force kept for all four would give 0.8.
    Steps(world, 4);
    EXPECT_NEAR(body.velocity().x, c.speedAfterSteps, 1e-4f);
    EXPECT_NEAR(body.velocity().y, 0, 1e-6f);
  }
}

TEST(RigidBody, TorqueAtAPointSpinsTheBody) {
  WorldWith<PhysicsWorld> world;
  Rigidbody& body = DynamicBox(world, "body", Vec3(0, 5, 0), Vec3(2, 2, 2), 6);
  body.useGravity = false;
  body.angularDrag = 0;
  world.CompleteCreation();
  Steps(world, 1);
  // An upward impulse 1 m to the right of the centre: torque r × F about +z.
  body.AddForceAtPosition(Vec3(0, 1, 0), body.worldCenterOfMass() + Vec3(1, 0, 0), ForceMode::Impulse);
  // Box 2 m, 6 kg: I = m (a² + b²) / 12 = 4 about each axis.
  EXPECT_NEAR(body.angularVelocity().z, 1.0f / 4, 1e-4f);
  // No step runs between the push and these reads, so the impulse has to change both speeds within
  // the call. The linear part is impulse over mass, however far from the centre it acts.
  EXPECT_NEAR(body.velocity().y, 1.0f / 6, 1e-5f);
  EXPECT_NEAR(body.inertiaTensor().x, 4, 1e-3f);
}

TEST(RigidBody, GameCodeMovingTheTransformTeleportsTheBodyKeepingItsVelocity) {
  WorldWith<PhysicsWorld> world;
  Rigidbody& body = DynamicBox(world, "body", Vec3(0, 5, 0));
  body.useGravity = false;
  world.CompleteCreation();
  body.SetVelocity(Vec3(1, 0, 0));
  Steps(world, 5);
  EXPECT_NEAR(body.transform().position().x, 0.1f, 1e-4f);
  // The jump must not count as motion: 5 steps at 1 m/s add 0.1 m to the new place, giving 50.1,
  // whereas a speed derived from the 49.9 m jump would throw the body far away.
  body.transform().SetPosition(Vec3(50, 5, 0));
  Steps(world, 5);
  EXPECT_NEAR(body.transform().position().x, 50.1f, 1e-3f);
  EXPECT_NEAR(body.velocity().x, 1, 1e-5f);
  // Moving through the body instead must update the transform and the world centre of mass
  // immediately, as no step follows before they are read.
  body.SetPosition(Vec3(-20, 5, 0));
  EXPECT_EQ(body.transform().position(), Vec3(-20, 5, 0));
  EXPECT_NEAR(body.worldCenterOfMass().x, -20, 1e-5f);
}

TEST(RigidBody, KinematicBodyFollowsItsTransformAndPushesOthers) {
  WorldWith<PhysicsWorld> world;
  Ground(world);
  GameObject& pusher = StaticBox(world, "pusher", Vec3(-3, 0.5f, 0), Vec3(1, 1, 3));
  auto& kinematic = pusher.AddComponent<Rigidbody>();
  kinematic.isKinematic = true;
  Rigidbody& box = DynamicBox(world, "box", Vec3(0, 0.5f, 0), Vec3(1), 1);
  world.CompleteCreation();
  Steps(world, 10);
  // The pusher covers 4 m, from −3 to 1. The facing sides start 2 m apart, so it reaches the box
  // about halfway and pushes it for the rest of the run.
  for (int i = 0; i < 100; ++i) {
    pusher.transform().SetPosition(pusher.transform().position() + Vec3(0.04f, 0, 0));  // 2 m/s
    Steps(world, 1);
  }
  EXPECT_NEAR(pusher.transform().position().x, 1, 1e-4f) << "a kinematic body stays where game code puts it";
  // Two 1 m boxes touch with their centres 1 m apart; 0.9 allows for a little overlap while
  // pushing.
  EXPECT_GT(box.transform().position().x, pusher.transform().position().x + 0.9f) << "pushed ahead of it";
}

TEST(RigidBody, CentreOfMassMovesWithoutMovingTheObjectAndDecidesWhetherItTopples) {
  // A 0.5 × 2 × 0.5 m box standing tilted 30° on an edge: with the centre in the middle it falls
  // over; with the centre 0.1 m above its bottom it rights itself.
  for (const bool low : {false, true}) {
    SCOPED_TRACE(low ? "low centre" : "middle centre");
    WorldWith<PhysicsWorld> world;
    Ground(world);
    const Quat tilt = AngleAxis(30, kForward);
    // The lower bottom edge, local (−0.25, −1), rests on the ground at the origin.
    GameObject& o = world.CreateObject("tower");
    // Rotating the offset (0.25, 1) puts the pivot edge exactly at the origin; the extra 1 cm
    // keeps the box from starting inside the ground.
    o.transform().SetPositionAndRotation(tilt * Vec3(0.25f, 1, 0) + Vec3(0, 0.01f, 0), tilt);
    o.AddComponent<BoxCollider>().size = Vec3(0.5f, 2, 0.5f);
    auto& body = o.AddComponent<Rigidbody>();
    body.mass = 10;
    world.CompleteCreation();
    const Vec3 before = o.transform().position();
    // What decides is the side of the pivot edge the centre lies on. In the middle its x is 0.25
    // cos 30° − 1 · sin 30° ≈ −0.28, beyond the edge, so it falls over; lowered, it is 0.25 cos
    // 30° − 0.1 sin 30° ≈ 0.17, still over the base, so it rights itself.
    if (low) body.SetCenterOfMass(Vec3(0, -0.9f, 0));
    EXPECT_EQ(o.transform().position(), before);
    EXPECT_NEAR(Distance(body.worldCenterOfMass(), before + tilt * body.centerOfMass()), 0, 1e-4f);
    Steps(world, 250);
    // 1 is upright and 0 is lying on a side. The start is cos 30° ≈ 0.87, which meets neither
    // bound, so a box that never moved fails both cases.
    const float uprightness = Dot(o.transform().up(), kUp);
    if (low)
      EXPECT_GT(uprightness, 0.99f);
    else
      EXPECT_LT(uprightness, 0.2f);
  }
}

TEST(RigidBody, CollidersOfChildrenFormOneBodyAndAreRebuiltWhenTheyChange) {
  WorldWith<PhysicsWorld> world;
  PhysicsWorld& physics = world.System<PhysicsWorld>();
  GameObject& root = world.CreateObject("root");
  root.transform().SetPosition(Vec3(0, 10, 0));
  auto& body = root.AddComponent<Rigidbody>();
  body.useGravity = false;
  GameObject& left = world.CreateObject("left", &root);
  left.transform().localPosition = Vec3(-2, 0, 0);
  auto& leftBox = left.AddComponent<BoxCollider>();
  world.CompleteCreation();
  Steps(world, 1);
  EXPECT_NEAR(body.centerOfMass().x, -2, 1e-5f) << "the centre defaults to the colliders' centre";

  RaycastHit hit;
  ASSERT_TRUE(physics.Raycast(Vec3(-2, 20, 0), -kUp, 20, kAllLayers, &hit));
  EXPECT_EQ(hit.collider, &leftBox);
  EXPECT_EQ(hit.rigidbody, &body);
  // The box is 1 m high around y = 10, so its top is at 10.5 and the ray from y = 20 travels 9.5
  // m.
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  EXPECT_FALSE(physics.Raycast(Vec3(2, 20, 0), -kUp, 20, kAllLayers, &hit));

  GameObject& right = world.CreateObject("right", &root);
  right.transform().localPosition = Vec3(2, 0, 0);
  auto& rightBox = right.AddComponent<BoxCollider>();
  world.CompleteCreation();
  // No step has run since the collider was added, so queries must already see the rebuilt body;
  // the same holds for the disabled collider below.
  ASSERT_TRUE(physics.Raycast(Vec3(2, 20, 0), -kUp, 20, kAllLayers, &hit)) << "a collider added later joins";
  EXPECT_EQ(hit.collider, &rightBox);
  EXPECT_EQ(hit.rigidbody, &body);
  Steps(world, 1);
  // Equal boxes at −2 and 2 balance at 0, so the default centre is worked out again when the set
  // of colliders changes.
  EXPECT_NEAR(body.centerOfMass().x, 0, 1e-5f);

  leftBox.SetEnabled(false);
  EXPECT_FALSE(physics.Raycast(Vec3(-2, 20, 0), -kUp, 20, kAllLayers, &hit)) << "a disabled collider leaves";
  EXPECT_EQ(root.transform().position(), Vec3(0, 10, 0)) << "rebuilding keeps the object in place";
}

TEST(RigidBody, WithoutItsRigidbodyAnObjectsCollidersStayAsGeometry) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "Rigidbody destroyed" : "Rigidbody disabled");
    WorldWith<PhysicsWorld> world;
    PhysicsWorld& physics = world.System<PhysicsWorld>();
    Rigidbody& body = DynamicBox(world, "body", Vec3(0, 10, 0));
    GameObject& object = body.gameObject();
    world.CompleteCreation();
    Steps(world, 10);
    if (destroy)
      world.Destroy(body);  // at the end of the frame
    else
      body.SetEnabled(false);
    // Destruction waits for the end of the frame, so one frame has to pass before the height is
    // taken as the resting reference.
    Steps(world, 1);
    const float y = object.transform().position().y;
    Steps(world, 10);
    EXPECT_EQ(object.transform().position().y, y);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast(Vec3(0, 20, 0), -kUp, 20, kAllLayers, &hit));
    EXPECT_EQ(hit.collider, object.GetComponent<Collider>());
    EXPECT_EQ(hit.rigidbody, nullptr) << "its collider is static now";
    // A box dropped on it lands on it.
    Rigidbody& crate = DynamicBox(world, "crate", Vec3(0, y + 3, 0));
    world.CompleteCreation();
    // The crate starts with a 2 m gap and falls for about 0.64 s, so 2 s are enough for it to land
    // and settle with its centre 1 m above the other.
    Steps(world, 100);
    EXPECT_NEAR(crate.transform().position().y, y + 1, 0.03f);
    // After destruction the reference `body` no longer names a live component, so only the
    // disabled case may go on to use it.
    if (destroy) continue;
    body.SetEnabled(true);
    Steps(world, 10);
    // Ten steps of free fall from rest drop about 0.22 m, well past the 0.1 m asked for.
    EXPECT_LT(object.transform().position().y, y - 0.1f) << "enabled again, it falls on";
  }
}

TEST(RigidBody, MaterialsSetSlidingFrictionAndBounce) {
  struct Case {
    const char* what;
    PhysicsMaterial material;  // of both the box and the ground
    float expectedDecel;       // sliding, m/s²
    float expectedBounce;      // height after the first bounce, of the 1.25 m drop
  };
  // Sliding slows a box by friction times g whatever its mass. A bounce returns the square of the
  // bounciness in height: 1.25 · 0.8² = 0.8 m for the rubber case.
  const Case cases[] = {
      {"default", {0.6f, 0}, 0.6f * 9.81f, 0},
      {"ice", {0.05f, 0}, 0.05f * 9.81f, 0},
      {"rubber ball", {0.6f, 0.8f}, 0.6f * 9.81f, 1.25f * 0.8f * 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldWith<PhysicsWorld> world;
    Ground(world).GetComponent<Collider>()->material = c.material;
    Rigidbody& slider = DynamicBox(world, "slider", Vec3(0, 0.5f, 0));
    slider.GetComponent<Collider>()->material = c.material;
    // The centre at 1.75 puts the underside 1.25 m up, and x = 20 keeps this box clear of the
    // slider, which moves along z.
    Rigidbody& dropped = DynamicBox(world, "dropped", Vec3(20, 1.75f, 0));
    dropped.GetComponent<Collider>()->material = c.material;
    world.CompleteCreation();
    Steps(world, 5);
    slider.SetVelocity(Vec3(0, 0, 10));
    Steps(world, 10);
    // The average over 0.2 s is a pure sliding figure only while the box still moves: the
    // strongest friction here takes about 1.2 of its 10 m/s, so it never stops within the window.
    const float decel = (10 - slider.velocity().z) / (10 * Time::kFixedDeltaTime);
    EXPECT_NEAR(decel, c.expectedDecel, 0.15f + 0.05f * c.expectedDecel);
    float highest = 0;
    bool landed = false;
    // The drop lasts about 0.5 s and only 0.3 s have passed, so the first landing falls inside
    // this loop.
    for (int i = 0; i < 100; ++i) {
      Steps(world, 1);
      const float bottom = dropped.transform().position().y - 0.5f;
      // Heights count only once the underside has come within 5 cm of the ground; otherwise the
      // drop itself would be taken for the bounce. Later bounces are lower, so the maximum is the
      // first one.
      if (bottom < 0.05f) landed = true;
      if (landed) highest = std::max(highest, bottom);
    }
    EXPECT_NEAR(highest, c.expectedBounce, 0.1f + 0.15f * c.expectedBounce);
  }
}

TEST(RigidBody, DestroyedBodiesLeaveEmptyHandlesAndNothingBehind) {
  WorldWith<PhysicsWorld> world;
  PhysicsWorld& physics = world.System<PhysicsWorld>();
  Ground(world);
  Rig rig = Rig::Build(world, Vec3(0, 1.5f, 0));
  Rigidbody& box = DynamicBox(world, "box", Vec3(5, 0.5f, 0));
  auto& probe = world.Find("ground")->AddComponent<physics_test::Probe>();
  world.CompleteCreation();
  Handle<Rigidbody> rigBody(rig.body);
  Handle<WheelCollider> wheel(rig.wheels[0]);
  Handle<Rigidbody> boxBody(&box);
  Steps(world, 50);
  // Contact must have been reported while the box existed, or the unchanged count further down
  // would prove nothing.
  ASSERT_GT(probe.Count("Stay", "box"), 0);

  // Destroying the rig's root has to take its child wheels along, which the wheel handle checks.
  world.Destroy(*rig.object);
  world.Destroy(box.gameObject());
  Steps(world, 1);
  EXPECT_FALSE(rigBody);
  EXPECT_FALSE(wheel);
  EXPECT_FALSE(boxBody);
  // Counted after the frame that carries out the destruction, since the box may still touch the
  // ground during that frame.
  const int stays = probe.Count("Stay", "box");
  Steps(world, 20);
  EXPECT_EQ(probe.Count("Stay", "box"), stays);
  EXPECT_EQ(probe.Count("Exit", "box"), 0) << "nothing is reported about a destroyed object";
  RaycastHit hit;
  ASSERT_TRUE(physics.Raycast(Vec3(5, 5, 0), -kUp, 10, kAllLayers, &hit));
  EXPECT_EQ(hit.collider->gameObject().name, "ground");
}

// Everything a step produces for a scene, as bytes.
std::vector<float> Snapshot(World& world) {
  // Each object adds 7 floats, or 8 with a wheel, in the order the world lists them, so two
  // snapshots line up only if both worlds were built in the same order.
  std::vector<float> out;
  for (const auto& o : world.objects()) {
    const Vec3 p = o->transform().position();
    const Quat q = o->transform().rotation();
    out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    if (auto* w = o->GetComponent<WheelCollider>()) out.push_back(w->rpm());
  }
  return out;
}

void BuildBusyScene(World& world) {
  Ground(world);
  StaticBox(world, "wall", Vec3(0, 1, 30), Vec3(40, 2, 1));
  // Crates are spaced 1.1 m apart in height, leaving 10 cm gaps, and each is shifted 0.3 m
  // sideways, so they drop onto each other off centre in the rig's path.
  for (int i = 0; i < 6; ++i)
    DynamicBox(world, "crate" + std::to_string(i), Vec3(0.3f * i, 1 + 1.1f * i, 10), Vec3(1), 20);
  Rig rig = Rig::Build(world, Vec3(0, 1, 0));
  // The lambda keeps a copy of the rig, which is only a set of pointers; it stays usable after
  // this function returns, for as long as the world keeps those objects.
  rig.object->AddComponent<physics_test::Driver>([rig] {
    rig.ForEach([](WheelCollider& w) { w.motorTorque = 1500; });
    rig.wheels[0]->steerAngle = rig.wheels[1]->steerAngle = 8;
  });
  world.CompleteCreation();
}

TEST(RigidBody, IdenticalWorldsStayBitIdentical) {
  WorldWith<PhysicsWorld> a, b;
  BuildBusyScene(a);
  BuildBusyScene(b);
  // One world finishes its 10 s before the other starts, so state leaking from one simulation into
  // the next would show as a difference.
  Steps(a, 500);
  Steps(b, 500);
  const std::vector<float> sa = Snapshot(a), sb = Snapshot(b);
  // This has to stop the test on a mismatch, because memcmp reads the first snapshot's length from
  // both buffers.
  ASSERT_EQ(sa.size(), sb.size());
  EXPECT_EQ(std::memcmp(sa.data(), sb.data(), sa.size() * sizeof(float)), 0);
  // The rig drove off and hit things: the scene did something worth comparing.
  EXPECT_GT(Length(a.Find("rig")->transform().position()), 10);
}

}  // namespace
}  // namespace velkaro
