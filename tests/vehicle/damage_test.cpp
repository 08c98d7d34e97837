#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "content/sound_clips.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/collision.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "support/vector_matchers.h"
#include "support/world_with.h"
#include "vehicle/vehicle_damage.h"

namespace velkaro {
namespace {

// A car root with VehicleDamage and a crash sound, and one body mesh holder at the root's origin.
// The crash sound is a real source; with no sound system its clip never ends by itself
// (clipLength 0), so it plays until the test stops it.
struct DamageScene {
  explicit DamageScene(std::vector<Vec3> vertices, Vec3 carPosition = Vec3(0),
                       Quat carRotation = IdentityQuat(), Vec3 carScale = Vec3(1))
      : car(world.CreateObject("car")),
        body(world.CreateObject("body", &car)),
        filter(body.AddComponent<MeshFilter>()),
        sound(car.AddComponent<AudioSource>()),
        damage(car.AddComponent<VehicleDamage>()) {
    car.transform().localPosition = carPosition;
    car.transform().localRotation = carRotation;
    car.transform().localScale = carScale;
    filter.mesh = std::make_shared<Mesh>();
    filter.mesh->vertices = std::move(vertices);
    sound.clip = "crash";
    damage.crashSound = &sound;
  }

  // Runs the Start calls: the damage collects its meshes.
  void Begin() { world.Frame(0.02f); }
  const std::vector<Vec3>& vertices() const { return filter.mesh->vertices; }

  WorldWith<PhysicsWorld> world;
  GameObject& car;
  GameObject& body;
  MeshFilter& filter;
  AudioSource& sound;
  VehicleDamage& damage;
};

Collision Hit(Vec3 relativeVelocity, Vec3 point, Vec3 normal) {
  Collision c;
  c.relativeVelocity = relativeVelocity;
  c.contacts.push_back({point, normal});
  return c;
}

// --- the dent --------------------------------------------------------------------------------

TEST(Dent, VerticesMoveAwayFromTheContactWithASquaredFallOff) {
  struct Case {
    float offset;  // vertex distance from the contact point, along +x
    float force;
    float expectedMove;
    const char* why;
  };
  const Case cases[] = {
      {0.0f, 1, 0, "a vertex at the contact point has no direction and stays"},
      {0.125f, 1, 15.0f / 16, "a quarter of the range: 1 - 1/16 of the full delta"},
      {0.25f, 1, 0.75f, "half the range: 75 %, not 50 %"},
      {0.25f, 0.5f, 0.375f, "half the strength, half the move"},
      {0.25f, 1.7f, 0.75f, "strength above 1 clamps to 1"},
      {0.25f, -0.3f, 0, "a negative strength dents nothing"},
      {0.5f, 1, 0, "at the range the vertex stays"},
      {0.7f, 1, 0, "beyond the range the vertex stays"},
  };
  const Vec3 contact(2, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DamageScene s({contact + Vec3(c.offset, 0, 0)});
    s.Begin();
    s.damage.OnMeshForce(contact, c.force);
    EXPECT_TRUE(Near(s.vertices()[0], contact + Vec3(c.offset + c.expectedMove, 0, 0)));
  }
}

TEST(Dent, TheStrengthCanRideInTheFourthComponent) {
  DamageScene a({Vec3(2.25f, 0, 0)});
  DamageScene b({Vec3(2.25f, 0, 0)});
  a.Begin();
  b.Begin();
  a.damage.OnMeshForce(Vec3(2, 0, 0), 0.4f);
  b.damage.OnMeshForce(Vec4(2, 0, 0, 0.4f));
  EXPECT_TRUE(Near(b.vertices()[0], Vec3(2.25f + 0.75f * 0.4f, 0, 0)));
  EXPECT_EQ(a.vertices()[0], b.vertices()[0]);
}

TEST(Dent, TheDirectionTurnsTowardsTheCarsCentreLineWithTheManipulator) {
  // The vertex sits a quarter metre above the contact; the car's centre line is the y axis.
  const Vec3 contact(2, 1, 0);
  const Vec3 vertex(2, 1.25f, 0);
  const float diagonal = 0.75f / std::sqrt(2.0f);
  struct Case {
    float manipulator;
    Vec3 expected;
  };
  const Case cases[] = {
      {0.0f, vertex + Vec3(0, 0.75f, 0)},             // straight away from the contact
      {0.5f, vertex + Vec3(-diagonal, diagonal, 0)},  // half way between up and inwards
      {1.0f, vertex + Vec3(-0.75f, 0, 0)},            // horizontally towards the centre line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manipulator);
    DamageScene s({vertex});
    s.damage.impactDirManipulator = c.manipulator;
    s.Begin();
    s.damage.OnMeshForce(contact, 1);
    EXPECT_TRUE(Near(s.vertices()[0], c.expected));
  }
}

TEST(Dent, FollowsTheCarsPoseAndIsScaledWithTheCar) {
  // Turned 90 degrees right, the car's forward (+z) points along world +x; scale 2 doubles the
  // mesh. The mesh-space vertex (0, 0, 1.125) is at world (12.25, 0, 5).
  DamageScene s({Vec3(0, 0, 1.125f), Vec3(0, 0, -1.125f)}, Vec3(10, 0, 5), Euler(0, 90, 0), Vec3(2));
  s.Begin();
  s.damage.OnMeshForce(Vec3(12, 0, 5), 1);
  // A world move of 0.75 along +x is +z in the car's frame, written unscaled into the mesh.
  EXPECT_TRUE(Near(s.vertices()[0], Vec3(0, 0, 1.875f), 1e-4f));
  EXPECT_EQ(s.vertices()[1], Vec3(0, 0, -1.125f));
}

TEST(Dent, RecomputesTheBoundsOfADentedMesh) {
  DamageScene s({Vec3(2.25f, 0, 0), Vec3(-1, 0, 0)});
  s.Begin();
  const std::uint64_t before = s.filter.mesh->version;
  s.damage.OnMeshForce(Vec3(2, 0, 0), 1);
  const Bounds& b = s.filter.mesh->bounds;
  EXPECT_TRUE(Near(b.center, Vec3(1, 0, 0)));
  EXPECT_TRUE(Near(b.extents, Vec3(2, 0, 0)));
  EXPECT_GT(s.filter.mesh->version, before);
}

TEST(Dent, DentsEveryMeshOfTheCarUnlessAListIsGiven) {
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "with a list" : "without a list");
    DamageScene s({Vec3(2.25f, 0, 0)});
    GameObject& hood = s.world.CreateObject("hood", &s.body);  // a grandchild of the root
    MeshFilter& hoodFilter = hood.AddComponent<MeshFilter>();
    hoodFilter.mesh = std::make_shared<Mesh>();
    hoodFilter.mesh->vertices = {Vec3(2, 0.25f, 0)};
    // Another car's mesh close by is never this car's business.
    MeshFilter& other = s.world.CreateObject("otherCar").AddComponent<MeshFilter>();
    other.mesh = std::make_shared<Mesh>();
    other.mesh->vertices = {Vec3(2, -0.25f, 0)};
    if (listed) s.damage.optionalMeshList = {Handle<MeshFilter>(hoodFilter)};
    s.Begin();
    EXPECT_EQ(s.damage.meshfilters.size(), listed ? 1u : 2u);
    EXPECT_FLOAT_EQ(s.damage.sqrDemRange, 0.25f);

    s.damage.OnMeshForce(Vec3(2, 0, 0), 1);
    EXPECT_EQ(s.vertices()[0].x != 2.25f, !listed);
    EXPECT_TRUE(Near(hoodFilter.mesh->vertices[0], Vec3(2, 1, 0)));
    EXPECT_EQ(other.mesh->vertices[0], Vec3(2, -0.25f, 0));
  }
}

TEST(Dent, ACarDentsItsOwnCopyOfAMeshSharedWithOtherCars) {
  DamageScene a({Vec3(2.25f, 0, 0), Vec3(-3, 0, 0)});
  DamageScene b(std::vector<Vec3>{});
  b.filter.mesh = a.filter.mesh;  // both cars from the same template mesh
  const Mesh* shared = a.filter.mesh.get();
  a.Begin();
  b.Begin();

  a.damage.OnMeshForce(Vec3(-10, 0, 0), 1);  // touches no vertex: nothing to copy
  EXPECT_EQ(a.filter.mesh.get(), shared);

  a.damage.OnMeshForce(Vec3(2, 0, 0), 1);
  EXPECT_NE(a.filter.mesh.get(), shared);
  EXPECT_EQ(b.filter.mesh.get(), shared);
  EXPECT_EQ(b.vertices()[0], Vec3(2.25f, 0, 0));
  EXPECT_TRUE(Near(a.vertices()[0], Vec3(3, 0, 0)));
  EXPECT_EQ(a.vertices()[1], Vec3(-3, 0, 0));

  // Once its own, the copy is dented in place.
  const Mesh* own = a.filter.mesh.get();
  a.damage.OnMeshForce(Vec3(-3.25f, 0, 0), 1);
  EXPECT_EQ(a.filter.mesh.get(), own);
  EXPECT_TRUE(Near(a.vertices()[1], Vec3(-2.25f, 0, 0)));
  EXPECT_EQ(b.vertices()[1], Vec3(-3, 0, 0));
}

// --- the hit reaction ----------------------------------------------------------------------------

TEST(HitReaction, EstimatesTheStrengthGatesItAndDents) {
  // The car at the origin is hit from +x; the contact normal points from the other body to the car.
  const Vec3 contact(2, 0, 0);
  const Vec3 towardsCar(-1, 0, 0);
  const float sideHit = std::sqrt(30.0f * 30 + 1);  // (-30, 10, 0) with the vertical part damped to 1
  struct Case {
    const char* why;
    Collision collision;
    Vec3 vertex;
    float strength;
    bool plays;
    float move;  // of the vertex, along +x
  };
  const Case cases[] = {
      {"a side hit", Hit(Vec3(-30, 10, 0), contact, towardsCar), contact + Vec3(0.25f, 0, 0), sideHit, true,
       0.75f * sideHit / 50},
      {"vertical speed counts a tenth", Hit(Vec3(0, 200, 0), contact, towardsCar),
       contact + Vec3(0.25f, 0, 0), 20, true, 0.75f * 20 / 50},
      {"strength above the maximum gives the full dent", Hit(Vec3(-120, 0, 0), contact, towardsCar),
       contact + Vec3(0.25f, 0, 0), 120, true, 0.75f},
      {"a normal pointing away: no sound (it would start at a negative volume), nothing dents",
       Hit(Vec3(-30, 0, 0), contact, -towardsCar), contact + Vec3(0.25f, 0, 0), -30, false, 0},
      {"a contact 1 m from the origin is not a crash", Hit(Vec3(-30, 0, 0), Vec3(1, 0, 0), towardsCar),
       Vec3(1.25f, 0, 0), 30, false, 0},
      {"a contact without points does nothing", Collision{nullptr, nullptr, nullptr, Vec3(-30, 0, 0), {}},
       contact + Vec3(0.25f, 0, 0), 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DamageScene s({c.vertex});
    s.Begin();
    s.damage.OnCollisionEnter(c.collision);
    EXPECT_NEAR(s.damage.colStrength, c.strength, 1e-3f);
    if (!c.collision.contacts.empty()) {
      EXPECT_TRUE(Near(s.damage.colPointToMe, -c.collision.contacts[0].point));  // the car is at the origin
    }
    EXPECT_EQ(s.sound.isPlaying(), c.plays);
    if (c.plays) {
      EXPECT_NEAR(s.sound.volume, c.strength / 200, 1e-5f);
    }
    EXPECT_TRUE(Near(s.vertices()[0], c.vertex + Vec3(c.move, 0, 0), 1e-4f));
  }
}

TEST(HitReaction, UsesOnlyTheFirstContactPoint) {
  DamageScene s({Vec3(2.25f, 0, 0), Vec3(-1.75f, 0, 0)});
  s.Begin();
  Collision c = Hit(Vec3(-100, 0, 0), Vec3(2, 0, 0), Vec3(-1, 0, 0));
  c.contacts.push_back({Vec3(-2, 0, 0), Vec3(1, 0, 0)});
  s.damage.OnCollisionEnter(c);
  EXPECT_TRUE(Near(s.vertices()[0], Vec3(3, 0, 0)));
  EXPECT_EQ(s.vertices()[1], Vec3(-1.75f, 0, 0));
}

TEST(HitReaction, WhileTheCrashSoundPlaysFurtherHitsDoNotDent) {
  DamageScene s({Vec3(2.25f, 0, 0), Vec3(0, 0, 2.25f)});
  s.Begin();
  s.damage.OnCollisionEnter(Hit(Vec3(-50, 0, 0), Vec3(2, 0, 0), Vec3(-1, 0, 0)));
  ASSERT_TRUE(s.sound.isPlaying());
  const float firstVolume = s.sound.volume;
  EXPECT_TRUE(Near(s.vertices()[0], Vec3(3, 0, 0)));

  const Collision second = Hit(Vec3(0, 0, -40), Vec3(0, 0, 2), Vec3(0, 0, -1));
  s.world.Frame(0.02f);  // the sound keeps playing across frames
  s.damage.OnCollisionEnter(second);
  EXPECT_EQ(s.vertices()[1], Vec3(0, 0, 2.25f));
  EXPECT_EQ(s.sound.volume, firstVolume);
  EXPECT_NEAR(s.damage.colStrength, 40, 1e-4f);  // still measured

  s.sound.Stop();  // the crash sound has ended
  s.damage.OnCollisionEnter(second);
  EXPECT_TRUE(Near(s.vertices()[1], Vec3(0, 0, 2.25f + 0.75f * 40 / 50)));
  EXPECT_NEAR(s.sound.volume, 40.0f / 200, 1e-6f);
}

TEST(HitReaction, AHitPointingAwayLeavesTheNextHitItsDent) {
  DamageScene s({Vec3(2.25f, 0, 0)});
  s.Begin();
  s.damage.OnCollisionEnter(Hit(Vec3(-50, 0, 0), Vec3(2, 0, 0), Vec3(1, 0, 0)));
  EXPECT_FALSE(s.sound.isPlaying());
  s.world.Frame(0.02f);
  s.damage.OnCollisionEnter(Hit(Vec3(-50, 0, 0), Vec3(2, 0, 0), Vec3(-1, 0, 0)));
  EXPECT_TRUE(s.sound.isPlaying());
  EXPECT_NEAR(s.sound.volume, 50.0f / 200, 1e-6f);
  EXPECT_TRUE(Near(s.vertices()[0], Vec3(3, 0, 0)));
}

TEST(HitReaction, TheCrashSoundEndsByItselfAndTheNextCrashDentsAgain) {
  DamageScene s({Vec3(2.25f, 0, 0), Vec3(0, 0, 2.25f)});
  RegisterGameSounds(s.world.AddSystem<AudioSystem>().clips());
  s.sound.clip = std::string(kCrashClip);
  s.Begin();
  s.damage.OnCollisionEnter(Hit(Vec3(-50, 0, 0), Vec3(2, 0, 0), Vec3(-1, 0, 0)));
  ASSERT_TRUE(s.sound.isPlaying());
  const float length = s.sound.clipLength;
  EXPECT_GT(length, 0.3f);
  EXPECT_LT(length, 3.0f) << "a crash that long would swallow the dents of a pile-up";
  const Collision second = Hit(Vec3(0, 0, -40), Vec3(0, 0, 2), Vec3(0, 0, -1));
  for (float t = 0; t < length + 0.05f; t += 0.02f) s.world.Frame(0.02f);
  EXPECT_FALSE(s.sound.isPlaying());
  s.damage.OnCollisionEnter(second);
  EXPECT_TRUE(Near(s.vertices()[1], Vec3(0, 0, 2.25f + 0.75f * 40 / 50)));
}

TEST(HitReaction, ACarWithoutACrashSoundStillDents) {
  DamageScene s({Vec3(2.25f, 0, 0)});
  s.damage.crashSound = nullptr;
  s.Begin();
  s.damage.OnCollisionEnter(Hit(Vec3(-50, 0, 0), Vec3(2, 0, 0), Vec3(-1, 0, 0)));
  EXPECT_TRUE(Near(s.vertices()[0], Vec3(3, 0, 0)));
}

}  // namespace
}  // namespace velkaro
