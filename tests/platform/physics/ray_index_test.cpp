// Ray casts find static objects through a grid instead of Bullet's broadphase walk. The grid must
// give the walk's answer hit for hit (ties between objects at the same distance included), and
// must follow static colliders that game code moves, directly or through an object above them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "physics_fixture.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_impl.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

using physics_test::DynamicBox;
using physics_test::StaticBox;
using physics_test::Steps;

// A small map: a row of wall boxes under one parent, two boxes in exactly the same place (every
// ray through them is a tie), a landscape-sized mesh and a catch-all ground box, and bodies.
struct Course {
  WorldWith<PhysicsWorld> world;
  GameObject* walls = nullptr;

  Course() {
    walls = &world.CreateObject("Walls");
    for (int i = 0; i < 40; ++i) {
      GameObject& w = world.CreateObject("Wall" + std::to_string(i), walls);
      w.transform().SetPositionAndRotation(Vec3(-200 + 10.0f * i, 1, 7.0f * (i % 5)),
                                           AngleAxis(9.0f * i, kUp));
      w.AddComponent<BoxCollider>().size = Vec3(8, 2, 1);
    }
    StaticBox(world, "TwinA", Vec3(30, 0.5f, -40), Vec3(6, 1, 6));
    StaticBox(world, "TwinB", Vec3(30, 0.5f, -40), Vec3(6, 1, 6));
    StaticBox(world, "Ground", Vec3(0, -3, 0), Vec3(5000, 2, 5000));
    GameObject& land = world.CreateObject("Land");
    auto& mesh = land.AddComponent<MeshCollider>();
    for (int z = 0; z <= 20; ++z)
      for (int x = 0; x <= 20; ++x)
        mesh.vertices.push_back(
            Vec3(-400 + 40.0f * x, 0.3f * static_cast<float>((x * 7 + z * 3) % 5), -400 + 40.0f * z));
    for (std::uint32_t z = 0; z < 20; ++z)
      for (std::uint32_t x = 0; x < 20; ++x) {
        const std::uint32_t a = z * 21 + x, b = a + 1, c = a + 21, d = c + 1;
        mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
      }
    for (int i = 0; i < 4; ++i)
      DynamicBox(world, "Body" + std::to_string(i), Vec3(-30.0f + 20 * i, 3, 10), Vec3(2, 1, 4), 1000);
    world.CompleteCreation();
  }
};

// `hint`: the fast ray is told the triangle a ray met before (as a wheel's next ray is).
void ExpectSameHit(PhysicsWorld& physics, Vec3 from, Vec3 dir, float length, int i,
                   const physics_detail::RayHint* hint = nullptr) {
  RaycastHit fast, walk;
  const bool hitFast = hint ? physics.impl().RaycastInternal(from, dir, length, kAllLayers, &fast, nullptr,
                                                             nullptr, false, *hint)
                            : physics.Raycast(from, dir, length, kAllLayers, &fast);
  const bool hitWalk = physics.RaycastThroughBroadphase(from, dir, length, kAllLayers, &walk);
  ASSERT_EQ(hitFast, hitWalk) << "ray " << i;
  if (!hitFast) return;
  EXPECT_EQ(fast.collider, walk.collider)
      << "ray " << i << ": " << (fast.collider ? fast.collider->gameObject().name : "none") << " vs "
      << (walk.collider ? walk.collider->gameObject().name : "none");
  EXPECT_EQ(fast.rigidbody, walk.rigidbody) << "ray " << i;
  EXPECT_EQ(fast.distance, walk.distance) << "ray " << i;
  EXPECT_EQ(fast.point, walk.point) << "ray " << i;
  EXPECT_EQ(fast.normal, walk.normal) << "ray " << i;
}

// Wheel-length rays down at random places (over walls, the twins, the bodies, open land and off
// the grid), and long rays in every direction, before and after the bodies have moved.
TEST(IndexedRay, GivesTheBroadphaseWalksHitForEveryRay) {
  Course course;
  PhysicsWorld& physics = course.world.System<PhysicsWorld>();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> across(-450, 450), unit(-1, 1), near(-4, 4);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      Vec3 from;
      switch (i % 3) {
        case 0:
          from = Vec3(across(rng), 3, across(rng));
          break;
        case 1:
          from = Vec3(-200 + 10.0f * static_cast<float>(i % 40) + near(rng), 2.5f,
                      7.0f * static_cast<float>(i % 5) + near(rng));
          break;
        default:
          from = Vec3(30 + near(rng), 1.3f, -40 + near(rng));
          break;
      }
      const Vec3 down = Normalized(Vec3(0.05f * unit(rng), -1, 0.05f * unit(rng)));
      ExpectSameHit(physics, from, down, 2.6f, i);
      if (i % 10 == 0)
        ExpectSameHit(physics, from, Normalized(Vec3(unit(rng), unit(rng), unit(rng))), 300, i);
    }
    Steps(course.world, 30);  // the bodies fall and settle: their bounds change
  }
}

// A landscape mesh's rays test the triangles under them on a grid instead of walking Bullet's tree
// of the mesh, and must give the walk's hit bit for bit: on a turned and moved mesh, exactly
// through its vertices and along its edges (where two triangles tie), slanted, across several cells,
// and long enough to fall back to the walk.
TEST(IndexedRay, MeshTrianglesGiveTheTreeWalksHit) {
  WorldWith<PhysicsWorld> world;
  GameObject& land = world.CreateObject("Land");
  land.transform().SetPositionAndRotation(Vec3(13, -2, -7), AngleAxis(30, kUp));
  auto& mesh = land.AddComponent<MeshCollider>();
  constexpr int kSide = 60;
  constexpr float kCell = 7.5f;
  for (int z = 0; z <= kSide; ++z)
    for (int x = 0; x <= kSide; ++x)
      mesh.vertices.push_back(Vec3(
          kCell * static_cast<float>(x - kSide / 2),
          0.4f * std::sin(0.3f * static_cast<float>(x)) + 0.25f * static_cast<float>((x * 5 + z * 11) % 7),
          kCell * static_cast<float>(z - kSide / 2)));
  for (std::uint32_t z = 0; z < kSide; ++z)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const std::uint32_t a = z * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
      // Both diagonals, so that neighbouring cells' triangles meet at different angles.
      if ((x + z) % 2)
        mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
      else
        mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
    }
  world.CompleteCreation();
  PhysicsWorld& physics = world.System<PhysicsWorld>();
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> vertex(-kSide / 2, kSide / 2);
  std::uniform_real_distribution<float> across(-250, 250), unit(-1, 1), fraction(0, 1);
  const Transform& t = land.transform();
  int hinted = 0;
  for (int i = 0; i < 6000; ++i) {
    Vec3 local;
    switch (i % 4) {
      case 0:  // a vertex
        local = Vec3(kCell * static_cast<float>(vertex(rng)), 3, kCell * static_cast<float>(vertex(rng)));
        break;
      case 1:  // an edge along x
        local = Vec3(kCell * (static_cast<float>(vertex(rng)) + fraction(rng)), 3,
                     kCell * static_cast<float>(vertex(rng)));
        break;
      case 2:  // a diagonal
        local = Vec3(kCell * static_cast<float>(vertex(rng)), 3, kCell * static_cast<float>(vertex(rng)));
        local += Vec3(kCell, 0, kCell) * fraction(rng);
        break;
      default:
        local = Vec3(across(rng), 3, across(rng));
        break;
    }
    const Vec3 from = t.TransformPoint(local);
    ExpectSameHit(physics, from, -kUp, 8, i);
    // The next ray of a wheel up to a metre on, told the triangle this one met: the same hit as
    // the whole search, on that triangle, a neighbour, or across an edge or a vertex.
    const physics_detail::RayHint met = physics.impl().lastRayHit;
    const Vec3 next = from + Vec3(unit(rng), 0, unit(rng));
    if (met.object) {
      ExpectSameHit(physics, next, -kUp, 8, i, &met);
      ++hinted;
    }
    ExpectSameHit(physics, from, Normalized(Vec3(0.1f * unit(rng), -1, 0.1f * unit(rng))), 8, i);
    // A sight line across a few cells each way: only the cells it passes are searched.
    ExpectSameHit(physics, from, Normalized(Vec3(unit(rng), -0.4f, unit(rng))), 9, i);
    if (i % 20 == 0) ExpectSameHit(physics, from, Normalized(Vec3(unit(rng), -0.2f, unit(rng))), 400, i);
  }
  EXPECT_GT(hinted, 5000) << "rays over the mesh";
}

// The twins are hit at the same distance by every ray; the walk keeps the one it reaches first,
// and so must the grid, also after the broadphase has reordered its tree for a while.
TEST(IndexedRay, BreaksTiesLikeTheWalk) {
  Course course;
  PhysicsWorld& physics = course.world.System<PhysicsWorld>();
  for (int step = 0; step < 3; ++step) {
    for (int i = 0; i < 25; ++i) {
      const Vec3 from(27.5f + 0.25f * static_cast<float>(i % 5), 2,
                      -42.5f + 0.25f * static_cast<float>(i / 5));
      RaycastHit hit;
      ASSERT_TRUE(physics.Raycast(from, -kUp, 2, kAllLayers, &hit));
      EXPECT_TRUE(hit.collider->gameObject().name == "TwinA" || hit.collider->gameObject().name == "TwinB");
      ExpectSameHit(physics, from, -kUp, 2, i);
    }
    Steps(course.world, 50);
  }
}

// Game code moves static geometry: a wall through its parent, one by re-parenting, one directly.
// A ray where each now stands finds it, and one where it stood does not.
TEST(IndexedRay, FollowsStaticCollidersMovedByGameCode) {
  struct Move {
    const char* what;
    std::function<void(Course&, GameObject& wall)> apply;
  };
  const Move moves[] = {
      {"parent moved", [](Course& c, GameObject&) { c.walls->transform().localPosition += Vec3(0, 0, 100); }},
      {"re-parented",
       [](Course& c, GameObject& wall) {
         GameObject& other = c.world.CreateObject("Other");
         other.transform().localPosition = Vec3(0, 0, 100);
         wall.transform().SetParent(&other, false);
       }},
      {"moved itself", [](Course&, GameObject& wall) { wall.transform().localPosition += Vec3(0, 0, 100); }},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    Course course;
    PhysicsWorld& physics = course.world.System<PhysicsWorld>();
    GameObject& wall = *course.walls->transform().Find("Wall0");
    const Vec3 top = wall.transform().position() + Vec3(0, 2, 0);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast(top, -kUp, 1.5f, kAllLayers, &hit));
    ASSERT_EQ(hit.collider, wall.GetComponent<Collider>());
    Steps(course.world, 1);
    m.apply(course, wall);
    Steps(course.world, 1);
    const Vec3 moved = top + Vec3(0, 0, 100);
    ASSERT_TRUE(physics.Raycast(moved, -kUp, 1.5f, kAllLayers, &hit));
    EXPECT_EQ(hit.collider, wall.GetComponent<Collider>());
    EXPECT_NEAR(hit.point.y, 2, 1e-4f);
    EXPECT_FALSE(physics.Raycast(top, -kUp, 1.5f, kAllLayers, &hit) &&
                 hit.collider == wall.GetComponent<Collider>());
    ExpectSameHit(physics, moved, -kUp, 1.5f, 0);
    ExpectSameHit(physics, top, -kUp, 1.5f, 1);
  }
}

}  // namespace
}  // namespace velkaro
