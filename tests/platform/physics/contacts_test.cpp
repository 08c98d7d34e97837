/*
 * Checks which contact and trigger calls objects receive, in what order and with what data, and
 * how layers filter collisions and rays. Probe components record the calls during Steps, and the
 * tests then count them by kind and by the other object's name. Driver runs code that keeps a body
 * moving where a single push would fade. Layers and probes are set up before CompleteCreation, so
 * the first step already sees them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"
#include "platform/physics/physics.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

using physics_test::Driver;
using physics_test::DynamicBox;
using physics_test::Ground;
using physics_test::Probe;
using physics_test::StaticBox;
using physics_test::Steps;

TEST(Contacts, LandingEntersOnceThenStaysUntilTheBodyLeaves) {
  WorldWith<PhysicsWorld> world;
  Probe& groundProbe = Ground(world).AddComponent<Probe>();
  Rigidbody& box = DynamicBox(world, "box", Vec3(0, 2, 0));
  Probe& boxProbe = box.gameObject().AddComponent<Probe>();
  world.CompleteCreation();
  Steps(world, 100);

  // Both sides of the pair must tell the same story: one Enter first, then nothing but Stay.
  for (Probe* p : {&groundProbe, &boxProbe}) {
    ASSERT_FALSE(p->calls.empty());
    EXPECT_EQ(p->calls.front().what, "Enter");
    EXPECT_EQ(p->Count("Enter"), 1);
    EXPECT_EQ(p->Count("Exit"), 0);
    // Enter accounts for one call, so Stay must make up all the rest; a call of another kind would
    // break the sum.
    EXPECT_EQ(p->Count("Stay"), static_cast<int>(p->calls.size()) - 1);
  }
  EXPECT_EQ(boxProbe.calls.front().other, "ground");
  EXPECT_EQ(groundProbe.calls.front().other, "box");
  EXPECT_EQ(boxProbe.calls.back().collision.rigidbody, nullptr) << "the ground is static";
  // The rigidbody in a collision is the other party's, seen from the receiver: the ground is
  // handed the box, while the box gets null.
  EXPECT_EQ(groundProbe.calls.back().collision.rigidbody, &box);
  EXPECT_EQ(boxProbe.calls.back().collision.collider, world.Find("ground")->GetComponent<Collider>());

  // Lifted away by game code: one exit each; dropped again: a second enter.
  box.SetPosition(Vec3(0, 3, 0));
  // At a centre height of 3 m the underside is 2.5 m up, so a single step is enough to end the
  // contact on both sides.
  Steps(world, 1);
  EXPECT_EQ(boxProbe.Count("Exit"), 1);
  EXPECT_EQ(groundProbe.Count("Exit"), 1);
  EXPECT_EQ(boxProbe.calls.back().what, "Exit");
  EXPECT_TRUE(boxProbe.calls.back().collision.contacts.empty());
  // Falling 2.5 m takes about 0.7 s, well within these 1.2 s.
  Steps(world, 60);
  EXPECT_EQ(boxProbe.Count("Enter"), 2);
  EXPECT_EQ(groundProbe.Count("Enter"), 2);
}

TEST(Contacts, ImpactReportsRelativeVelocityAndTheNormalTowardsTheReceiver) {
  struct Case {
    const char* what;
    bool onGround;  // drop a box on the ground, or fly one body into another
  };
  for (const Case& c : {Case{"drop", true}, Case{"two bodies", false}}) {
    SCOPED_TRACE(c.what);
    WorldWith<PhysicsWorld> world;
    Rigidbody* mover;
    Rigidbody* target = nullptr;
    Vec3 impact;  // the mover's velocity at the impact
    if (c.onGround) {
      Ground(world);
      mover = &DynamicBox(world, "mover", Vec3(0, 0.5f + 1.25f, 0));
      // A fall of 1.25 m ends at √(2 · 9.81 · 1.25) = 4.95 m/s, reached after about 0.5 s.
      impact = Vec3(0, -std::sqrt(2 * 9.81f * 1.25f), 0);
    } else {
      mover = &DynamicBox(world, "mover", Vec3(-3, 5, 0));
      target = &DynamicBox(world, "target", Vec3(0, 5, 0));
      // Without gravity the mover flies straight and hits at exactly its set speed. The faces are
      // 2 m apart, so at 5 m/s they meet after 0.4 s.
      mover->useGravity = target->useGravity = false;
      impact = Vec3(5, 0, 0);
      mover->SetVelocity(impact);
    }
    Probe& moverProbe = mover->gameObject().AddComponent<Probe>();
    GameObject& other = c.onGround ? *world.Find("ground") : target->gameObject();
    Probe& otherProbe = other.AddComponent<Probe>();
    world.CompleteCreation();
    Steps(world, 60);

    // The first Enter is the one to examine, because a later contact would have other speeds.
    const Probe::Call* hit = moverProbe.First("Enter");
    const Probe::Call* hitOther = otherProbe.First("Enter");
    ASSERT_TRUE(hit && hitOther);
    const Vec3 away = -Normalized(impact);  // the normal at the mover points back along its path
    // Relative velocity is the other side's minus the receiver's own. With the mover at 5 and the
    // target at 0, the mover is told -5 and the target +5.
    EXPECT_NEAR(Distance(hit->collision.relativeVelocity, -impact), 0, 0.1f);
    EXPECT_NEAR(Distance(hitOther->collision.relativeVelocity, impact), 0, 0.1f);
    ASSERT_FALSE(hit->collision.contacts.empty());
    // The loop below indexes both lists together, so they must be equally long.
    ASSERT_EQ(hit->collision.contacts.size(), hitOther->collision.contacts.size());
    for (size_t i = 0; i < hit->collision.contacts.size(); ++i) {
      // The normal points towards whoever receives the call, so the two sides see opposite
      // directions for the same point.
      EXPECT_GT(Dot(hit->collision.contacts[i].normal, away), 0.99f);
      EXPECT_GT(Dot(hitOther->collision.contacts[i].normal, -away), 0.99f);
      // Compared exactly: the point is one world position given to both sides, not two separate
      // results.
      EXPECT_EQ(hit->collision.contacts[i].point, hitOther->collision.contacts[i].point);
    }
  }
}

TEST(Contacts, ScrapingAlongAWallIsOneContact) {
  WorldWith<PhysicsWorld> world;
  Ground(world);
  // The wall's near face is at z = 1 - 0.5 = 0.5, just where the box's own face starts, so they
  // touch from the outset.
  StaticBox(world, "wall", Vec3(0, 1, 1.0f), Vec3(40, 2, 1));
  Rigidbody& box = DynamicBox(world, "box", Vec3(-8, 0.5f, 0), Vec3(1), 10);
  Probe& probe = box.gameObject().AddComponent<Probe>();
  box.gameObject().AddComponent<Driver>([&box] {
    // Along the wall and into it.
    box.SetVelocity(Vec3(4, box.velocity().y, 0.5f));
    // Clearing the spin keeps the box flush; friction on two sides would otherwise turn it and
    // could break a contact.
    box.SetAngularVelocity(Vec3(0));
  });
  world.CompleteCreation();
  Steps(world, 200);
  EXPECT_GT(box.transform().position().x, 0) << "it travelled along the wall";
  // The contact points move some 16 m along the wall at 4 m/s for 4 s, yet the pair must count as
  // one unbroken contact.
  EXPECT_EQ(probe.Count("Enter", "wall"), 1);
  EXPECT_EQ(probe.Count("Exit", "wall"), 0);
  EXPECT_EQ(probe.Count("Enter", "ground"), 1);
  EXPECT_EQ(probe.Count("Exit", "ground"), 0);
  EXPECT_GT(probe.Count("Stay", "wall"), 150);
}

TEST(Contacts, CallsFollowObjectIdsNotCreationOfBodies) {
  WorldWith<PhysicsWorld> world;
  Probe& groundProbe = Ground(world).AddComponent<Probe>();
  // "a" has the smaller id, but "b"'s body is registered, and added to Bullet, first.
  GameObject& a = world.CreateObject("a");
  GameObject& b = world.CreateObject("b");
  // Components are added to b before a, the reverse of creation order. If the calls followed the
  // order of the bodies, b would come first.
  for (GameObject* o : {&b, &a}) {
    o->transform().SetPosition(Vec3(o == &a ? 3 : -3, 0.5f, 0));
    o->AddComponent<Rigidbody>();
    o->AddComponent<BoxCollider>();
  }
  world.CompleteCreation();
  Steps(world, 20);
  // The boxes start resting on the ground, so each is reported in every one of the 20 steps, first
  // as Enter and then as Stay: 2 · 20 = 40.
  ASSERT_EQ(groundProbe.calls.size(), 40u);
  // Within a step a is reported before b, so even positions belong to a and odd ones to b.
  for (size_t i = 0; i < groundProbe.calls.size(); ++i)
    EXPECT_EQ(groundProbe.calls[i].other, i % 2 == 0 ? "a" : "b") << "call " << i;
}

TEST(Contacts, TriggersReportEnterAndExitOnceToBothSides) {
  struct Case {
    const char* what;
    bool triggerOnBody;  // the trigger rides on the moving body, or stands still
  };
  for (const Case& c : {Case{"still trigger", false}, Case{"trigger on the moving body", true}}) {
    SCOPED_TRACE(c.what);
    WorldWith<PhysicsWorld> world;
    // A body ("car") with a child collider ("part") flies along x through the origin.
    GameObject& car = world.CreateObject("car");
    car.transform().SetPosition(Vec3(-6, 5, 0));
    auto& body = car.AddComponent<Rigidbody>();
    body.useGravity = false;
    GameObject& part = world.CreateObject("part", &car);
    auto& partCollider = part.AddComponent<SphereCollider>();
    GameObject* still;
    if (c.triggerOnBody) {
      // The sphere reaches 2 m, far enough for the still box, whose near face is at z = 1. The
      // solid box on the body extends only 0.25 m and passes it by.
      partCollider.radius = 2;
      partCollider.isTrigger = true;
      car.AddComponent<BoxCollider>().size = Vec3(0.5f);
      still = &StaticBox(world, "still", Vec3(0, 5, 1.5f), Vec3(1));  // only the trigger reaches it
    } else {
      still = &StaticBox(world, "still", Vec3(0, 5, 0), Vec3(2));
      still->GetComponent<Collider>()->isTrigger = true;
    }
    Probe& carProbe = car.AddComponent<Probe>();
    Probe& partProbe = part.AddComponent<Probe>();
    Probe& stillProbe = still->AddComponent<Probe>();
    world.CompleteCreation();
    body.SetVelocity(Vec3(6, 0, 0));

    // After 1 s at 6 m/s the body is at x = 0, in the middle of the overlap: entered but not yet
    // left.
    Steps(world, 50);  // half way
    EXPECT_EQ(stillProbe.Count("TriggerEnter", "part"), 1);
    EXPECT_EQ(stillProbe.Count("TriggerExit"), 0);
    Steps(world, 60);
    // In 2.2 s the body covers 13.2 m, from -6 to about 7.2. Being slowed by the trigger would
    // leave it short.
    EXPECT_GT(car.transform().position().x, 5) << "a trigger does not stop anything";
    // The collider sits on the child and the Rigidbody on the parent, and both objects must get
    // the calls. The still side is told the collider's object, "part", and not "car".
    for (Probe* p : {&carProbe, &partProbe}) {
      EXPECT_EQ(p->Count("TriggerEnter", "still"), 1);
      EXPECT_EQ(p->Count("TriggerExit", "still"), 1);
      EXPECT_EQ(p->calls.back().what, "TriggerExit");
    }
    EXPECT_EQ(stillProbe.Count("TriggerEnter", "part"), 1);
    EXPECT_EQ(stillProbe.Count("TriggerExit", "part"), 1);
    EXPECT_EQ(stillProbe.Count("Enter") + carProbe.Count("Enter"), 0) << "no contact calls for a trigger";
  }
}

TEST(Layers, LayerMatrixDecidesWhatCollides) {
  for (const bool collide : {true, false}) {
    SCOPED_TRACE(collide ? "colliding layers" : "layers set apart");
    WorldWith<PhysicsWorld> world;
    PhysicsWorld& physics = world.System<PhysicsWorld>();
    Ground(world).layer = 9;
    Rigidbody& box = DynamicBox(world, "box", Vec3(0, 1, 0));
    box.gameObject().layer = 8;
    Probe& probe = box.gameObject().AddComponent<Probe>();
    physics.SetLayerCollision(8, 9, collide);
    world.CompleteCreation();
    // Set as (8, 9) and read as (9, 8): the matrix must be symmetric.
    EXPECT_EQ(physics.LayersCollide(9, 8), collide);
    EXPECT_EQ((physics.CollisionMask(8) & LayerBit(9)) != 0, collide);
    // Layer 8 against itself was not touched, so it must keep colliding in both rounds.
    EXPECT_TRUE(physics.LayersCollide(8, 8));
    Steps(world, 60);
    if (collide) {
      EXPECT_NEAR(box.transform().position().y, 0.5f, 0.03f);
      EXPECT_EQ(probe.Count("Enter", "ground"), 1);
    } else {
      // In 1.2 s the box falls about 7.1 m from y = 1 and ends near -6, far below the ground it
      // passed through.
      EXPECT_LT(box.transform().position().y, -5);
      EXPECT_TRUE(probe.calls.empty());
    }
  }
}

TEST(Layers, RaycastHonoursMaskDistanceTriggersAndTheIgnoredBody) {
  WorldWith<PhysicsWorld> world;
  PhysicsWorld& physics = world.System<PhysicsWorld>();
  Ground(world).layer = 9;
  GameObject& sensor = StaticBox(world, "sensor", Vec3(0, 6, 0), Vec3(4, 1, 4));
  // The ray would meet this trigger after 3.5 m, before anything else, so reporting it would spoil
  // the expected hits below.
  sensor.GetComponent<Collider>()->isTrigger = true;
  Rigidbody& body = DynamicBox(world, "body", Vec3(0, 3, 0));
  body.useGravity = false;
  body.gameObject().layer = 8;
  world.CompleteCreation();

  struct Case {
    const char* what;
    LayerMask mask;
    float maxDistance;
    const Rigidbody* ignore;
    const char* expected;  // object hit, or null for no hit
    float distance;
  };
  // The ray starts at y = 10 and points down. The body's top at 3.5 gives 6.5 and the ground at 0
  // gives 10. A reach of 6 stops at y = 4, past the trigger but still above the body.
  const Case cases[] = {
      {"all layers: the body first, through the trigger", kAllLayers, 100, nullptr, "body", 6.5f},
      {"the body ignored", kAllLayers, 100, &body, "ground", 10},
      {"layer 9 only", LayerBit(9), 100, nullptr, "ground", 10},
      {"layers other than 8 and 9", ~(LayerBit(8) | LayerBit(9)), 100, nullptr, nullptr, 0},
      {"too short", kAllLayers, 6, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaycastHit hit;
    const bool found = physics.Raycast(Vec3(0, 10, 0), -kUp, c.maxDistance, c.mask, &hit, c.ignore);
    ASSERT_EQ(found, c.expected != nullptr);
    // With no hit expected, the hit's fields are not read.
    if (!found) continue;
    EXPECT_EQ(hit.collider->gameObject().name, c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    // The point must agree with the distance: start height minus distance, for example 10 - 6.5 =
    // 3.5.
    EXPECT_NEAR(Distance(hit.point, Vec3(0, 10 - c.distance, 0)), 0, 1e-3f);
    EXPECT_GT(Dot(hit.normal, kUp), 0.999f);
  }
}

}  // namespace
}  // namespace velkaro
