// Wheel rays and the four-wheel rig on very large ground boxes. Every map has a catch-all ground
// box a few kilometres wide under its landscape, and a car that leaves the road drives on it: a box
// that size must be as exact for the wheels as a flat two-triangle mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "physics_fixture.h"
#include "platform/physics/physics.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

using physics_test::Probe;
using physics_test::Rig;
using physics_test::RigRestHeight;
using physics_test::StaticBox;
using physics_test::Steps;

struct LargeGround {
  const char* what;
  Vec3 centre;  // of the box
  Vec3 size;
  float yaw;  // degrees about the vertical

  float top() const { return centre.y + size.y / 2; }
  Quat rotation() const { return AngleAxis(yaw, kUp); }
  // A point of the top face; u and v run −1..1 across it.
  Vec3 OnTop(float u, float v) const {
    return centre + rotation() * Vec3(u * size.x / 2, size.y / 2, v * size.z / 2);
  }
};

const LargeGround kGrounds[] = {
    {"2000 x 1 x 2000 at the origin", {0, -0.5f, 0}, {2000, 1, 2000}, 0},
    {"a map's catch-all ground, off the origin", {397.5f, -6.84f, 214.8f}, {5183, 2, 5058}, 0},
    {"turned about the vertical", {0, -0.5f, 0}, {2000, 1, 2000}, 30},
    {"10 cm thin", {0, -0.05f, 0}, {2000, 0.1f, 2000}, 0},
};

// Rays down and nearly down from wheel heights, spread over the whole face: each finds the top at
// the distance geometry gives, and one stopped a millimetre short finds nothing.
TEST(LargeGroundRay, FindsTheTopFaceEverywhereAlongNearVerticalRays) {
  // Sideways parts of the direction: none (of either sign), ones too small to move the ray over a
  // wheel's length, and a leaning car's.
  const float tilts[] = {0, -0.0f, 1e-30f, 1e-12f, 1e-7f, -3e-5f, 1e-3f, -0.05f};
  constexpr int kTilts = sizeof(tilts) / sizeof(tilts[0]);
  for (const LargeGround& g : kGrounds) {
    SCOPED_TRACE(g.what);
    WorldWith<PhysicsWorld> world;
    GameObject& ground = StaticBox(world, "ground", g.centre, g.size, g.rotation());
    world.CompleteCreation();
    const Collider* box = ground.GetComponent<Collider>();
    PhysicsWorld& physics = world.System<PhysicsWorld>();
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> across(-0.98f, 0.98f), height(0.005f, 0.59f);
    int wrong = 0;
    for (int i = 0; i < 4096; ++i) {
      const Vec3 from = g.OnTop(across(rng), across(rng)) + Vec3(0, height(rng), 0);
      const Vec3 dir = Normalized(Vec3(tilts[i % kTilts], -1, tilts[(i / kTilts) % kTilts]));
      const float distance = (from.y - g.top()) / -dir.y;
      RaycastHit hit;
      const bool found = physics.Raycast(from, dir, 0.6f, kAllLayers, &hit);
      const bool right = found && hit.collider == box && std::abs(hit.point.y - g.top()) < 1e-4f &&
                         std::abs(hit.distance - distance) < 1e-4f && Dot(hit.normal, kUp) > 0.9999f;
      const bool short_ = physics.Raycast(from, dir, distance - 1e-3f, kAllLayers, &hit);
      if ((!right || short_) && ++wrong <= 5)
        ADD_FAILURE() << "ray " << i << " from (" << from.x << ", " << from.y << ", " << from.z << ") along ("
                      << dir.x << ", " << dir.y << ", " << dir.z << "): "
                      << (!right ? "missed the top or hit it in the wrong place" : "hit when stopped short");
    }
    EXPECT_EQ(wrong, 0) << "of 4096 rays";
  }
}

struct RigRun {
  int wheelStepsInAir = 0;
  bool onOtherGround = false;
  int bodyTouches = 0;
  float lowest = 1e9f;  // of the body's origin above the top, once settled
  Vec3 end{0};
  float speed = 0;
};

// The rig, started near a far corner of the face, at rest for 10 s and then driven up to 20 m/s
// for 10 s; on the box, or on a two-triangle mesh with the same top in the same place.
RigRun DriveRig(const LargeGround& g, bool mesh) {
  WorldWith<PhysicsWorld> world;
  GameObject* ground = nullptr;
  if (mesh) {
    ground = &physics_test::Ground(world, true, std::max(g.size.x, g.size.z) / 2);
    ground->transform().SetPositionAndRotation(Vec3(g.centre.x, g.top(), g.centre.z), g.rotation());
  } else {
    ground = &StaticBox(world, "ground", g.centre, g.size, g.rotation());
  }
  const Vec3 start = g.OnTop(0.8f, -0.8f) + Vec3(0, RigRestHeight(), 0);
  Rig rig = Rig::Build(world, start, g.rotation());
  Probe& probe = rig.object->AddComponent<Probe>();
  world.CompleteCreation();
  const Collider* groundCollider = ground->GetComponent<Collider>();
  RigRun run;
  for (int i = 0; i < 1000; ++i) {
    const bool drive = i >= 500 && rig.forwardSpeed() < 20;
    rig.ForEach([&](WheelCollider& w) { w.motorTorque = drive ? 1500 : 0; });
    Steps(world, 1);
    for (WheelCollider* w : rig.wheels) {
      WheelHit hit;
      if (!w->GetGroundHit(hit))
        ++run.wheelStepsInAir;
      else if (hit.collider != groundCollider)
        run.onOtherGround = true;
    }
    if (i >= 50) run.lowest = std::min(run.lowest, rig.position().y - g.top());
  }
  run.bodyTouches = probe.Count("Enter");
  run.end = rig.position();
  run.speed = rig.forwardSpeed();
  return run;
}

TEST(LargeGroundRig, RestsAndDrivesOnALargeBoxAsOnAFlatMesh) {
  for (const LargeGround& g : kGrounds) {
    SCOPED_TRACE(g.what);
    const RigRun box = DriveRig(g, false);
    const RigRun mesh = DriveRig(g, true);
    EXPECT_EQ(box.wheelStepsInAir, 0) << "every wheel holds the box at every step";
    EXPECT_FALSE(box.onOtherGround);
    EXPECT_EQ(box.bodyTouches, 0) << "the body never sinks onto the ground";
    EXPECT_NEAR(box.lowest, RigRestHeight(), 0.01f);
    EXPECT_GT(box.speed, 19) << "it was driven";
    EXPECT_EQ(mesh.wheelStepsInAir, 0) << "the reference run";
    EXPECT_LT(Distance(box.end, mesh.end), 0.01f) << "the box drives like the mesh";
    EXPECT_NEAR(box.speed, mesh.speed, 0.01f);
  }
}

}  // namespace
}  // namespace velkaro
