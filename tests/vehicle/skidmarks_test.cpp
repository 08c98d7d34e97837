/*
 * Drives the skid trail from a wheel's contact to the finished mesh. StepWheelSkidmark turns a hit
 * and the car's velocity into an AddSkidMark call and returns a mark number, which the caller
 * hands back on the next step as the predecessor; -1 means no trail is open. Marks live in a ring
 * of maxMarks slots, LateUpdate turns newly added ones into a pending rebuild, and reading the
 * mesh writes the quads. So maxMarks has to be set before creation completes, and LateUpdate has
 * to run between adding marks and checking vertices. The last tests run whole frames to see how
 * wheels and the mark owner find each other.
 */
#include "vehicle/skidmarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "support/vector_matchers.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

constexpr Vec3 kFlat{0, 1, 0};
constexpr float kStep = Time::kFixedDeltaTime;

// A sliding contact on flat ground.
WheelHit Sliding(Vec3 point, float slip = 0.8f) {
  // Fields not set here keep their defaults, so sideways slip is the sole sliding input.
  WheelHit hit;
  hit.point = point;
  hit.normal = kFlat;
  hit.sidewaysSlip = slip;
  return hit;
}

// One Skidmarks object whose creation is complete (ring and mesh made).
struct MarkScene {
  // The ring gets its size from maxMarks during creation, so the assignment must come before
  // CompleteCreation. Small sizes such as 4 let a test wrap the ring with a handful of points.
  explicit MarkScene(int maxMarks = 1024)
      : owner(world.CreateObject("Skidmarks")), marks(owner.AddComponent<Skidmarks>()) {
    marks.maxMarks = maxMarks;
    world.CompleteCreation();
  }

  // A straight trail along +z on flat ground, one point per metre, chained to `last`.
  int Trail(int points, float z0 = 0, int last = -1, float x = 0) {
    // Each returned number becomes the next point's predecessor. Passing the result of an earlier
    // Trail as `last` continues that trail, while -1 starts a separate one.
    for (int i = 0; i < points; ++i) last = marks.AddSkidMark(Vec3(x, 0, z0 + i), kFlat, 0.5f, last);
    return last;
  }

  // Reading through marks.mesh() gives the quads as of the last LateUpdate, so tests call
  // LateUpdate first.
  const Mesh& mesh() const {
    const Mesh* m = marks.mesh();
    EXPECT_NE(m, nullptr);
    return *m;
  }

  // Declaration order matters: the constructor makes owner from world and marks from owner, and
  // both references stay valid only while world lives.
  WorldWith<PhysicsWorld> world;
  GameObject& owner;
  Skidmarks& marks;
};

// GoogleTest builds a new fixture for each test, so mark numbers start at 0 and the ring is empty
// every time.
class SkidmarksTest : public ::testing::Test {
 protected:
  // Must stay first, because the two references below are bound to its members.
  MarkScene scene_;
  Skidmarks& marks_ = scene_.marks;
  GameObject& owner_ = scene_.owner;
  int Trail(int points, float z0 = 0, int last = -1, float x = 0) {
    return scene_.Trail(points, z0, last, x);
  }
  const Mesh& mesh() const { return scene_.mesh(); }
};

// --- creation --------------------------------------------------------------------------------

TEST_F(SkidmarksTest, CreationMakesAZeroedRingAndATransparentMeshToDrawInto) {
  ASSERT_EQ(marks_.skidmarks.size(), 1024u);
  for (const markSection& s : marks_.skidmarks) {
    EXPECT_EQ(s.pos, Vec3(0));
    EXPECT_EQ(s.intensity, 0.0f);
    // An unwritten slot names 0 as its predecessor, which is also a real mark number. lastIndex
    // alone therefore cannot tell a used slot from an empty one.
    EXPECT_EQ(s.lastIndex, 0);
  }
  const MeshFilter* filter = owner_.GetComponent<MeshFilter>();
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(filter->mesh, nullptr);
  EXPECT_EQ(marks_.mesh(), filter->mesh.get());
  EXPECT_TRUE(filter->mesh->vertices.empty());
  const MeshRenderer* renderer = owner_.GetComponent<MeshRenderer>();
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(renderer->material, nullptr);
  EXPECT_TRUE(renderer->material->transparent);
  EXPECT_LT(renderer->material->color.x, 0.2f);
}

TEST(SkidmarksCreation, KeepsTheMeshItsHolderAlreadyHasAndMovesToTheOrigin) {
  WorldWith<PhysicsWorld> world;
  GameObject& o = world.CreateObject("Skidmarks");
  // Mark positions are world coordinates, so an offset left on the holder would shift the drawn
  // trail by the same amount.
  o.transform().localPosition = Vec3(5, 1, -2);
  auto own = std::make_shared<Mesh>();
  o.AddComponent<MeshFilter>().mesh = own;
  Skidmarks& marks = o.AddComponent<Skidmarks>();
  marks.maxMarks = 16;
  // A single frame completes creation here, in place of the CompleteCreation call in MarkScene.
  world.Frame(0.02f);
  EXPECT_EQ(marks.mesh(), own.get());
  EXPECT_EQ(marks.skidmarks.size(), 16u);
  EXPECT_EQ(o.transform().position(), Vec3(0));
}

// --- AddSkidMark ------------------------------------------------------------------------------

TEST_F(SkidmarksTest, AddSkidMarkClampsIntensityAndRefusesNegativeOnes) {
  struct Case {
    float intensity;
    int expectedNumber;
    float expectedStored;
  };
  // The cases share one ring, so their order fixes the expected numbers 0, 1, 2. Zero intensity
  // still takes a slot and a number; a negative one returns -1, and its stored value is never
  // looked at.
  const Case cases[] = {{1.7f, 0, 1.0f}, {0.3f, 1, 0.3f}, {0.0f, 2, 0.0f}, {-0.1f, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intensity);
    const int before = marks_.numMarks;
    // No LateUpdate runs in this loop to clear the flag, so it is reset by hand to show what this
    // one call does.
    marks_.updated = false;
    const int number = marks_.AddSkidMark(Vec3(1, 0, 0), kFlat, c.intensity, -1);
    EXPECT_EQ(number, c.expectedNumber);
    if (c.expectedNumber < 0) {
      EXPECT_EQ(marks_.numMarks, before);
      EXPECT_FALSE(marks_.updated);
    } else {
      EXPECT_EQ(marks_.numMarks, before + 1);
      EXPECT_TRUE(marks_.updated);
      EXPECT_FLOAT_EQ(marks_.Section(number).intensity, c.expectedStored);
    }
  }
}

TEST_F(SkidmarksTest, AMarkIsLiftedAlongTheRoadNormalAndChainedToItsPredecessor) {
  const Vec3 slope = Normalized(Vec3(0, 1, 1));
  const int first = marks_.AddSkidMark(Vec3(1, 2, 3), slope, 0.5f, -1);
  // The step of (0, 0, 1) does not lie in the slope's plane, so the sideways direction has to be
  // square to two vectors that are not square to each other. Here that leaves the x axis.
  const int second = marks_.AddSkidMark(Vec3(1, 2, 4), slope, 0.5f, first);
  const markSection& s = marks_.Section(second);
  EXPECT_TRUE(Near(s.pos, Vec3(1, 2, 4) + slope * 0.02f));
  EXPECT_TRUE(Near(s.normal, slope));
  EXPECT_EQ(s.lastIndex, first);
  EXPECT_EQ(marks_.Section(first).lastIndex, -1);
  // Sideways is across the direction of travel and the normal; w is always 1.
  EXPECT_NEAR(Dot(Vec3(s.tangent), slope), 0, 1e-5f);
  // Both points are lifted by the same slope * 0.02, so the lift cancels and the difference is
  // still the direction of travel.
  EXPECT_NEAR(Dot(Vec3(s.tangent), s.pos - marks_.Section(first).pos), 0, 1e-5f);
  EXPECT_NEAR(Length(Vec3(s.tangent)), 1, 1e-5f);
  EXPECT_EQ(s.tangent.w, 1.0f);
  EXPECT_NEAR(Distance(s.posl, s.posr), 0.275f, 1e-5f);
  EXPECT_TRUE(Near((s.posl + s.posr) * 0.5f, s.pos));
}

// --- a wheel's step ----------------------------------------------------------------------------

TEST_F(SkidmarksTest, AWheelSlidingForThreeStepsGivesThreePointsAndTwoSegmentsTheFirstWithoutArea) {
  // The returned number goes back in on each pass, just as a wheel keeps it between steps.
  // Velocity is zero, so the marks stay at the contact points.
  int last = -1;
  for (int i = 0; i < 3; ++i)
    last = StepWheelSkidmark(&marks_, Sliding(Vec3(0, 0, i)), Vec3(0), kStep, 0.4f, last);
  EXPECT_EQ(marks_.numMarks, 3);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(CountLiveSegments(marks_), 2);

  marks_.LateUpdate();
  const Mesh& m = mesh();
  // Two segments at four vertices each, ordered older left, older right, newer left, newer right.
  ASSERT_EQ(m.vertices.size(), 8u);
  // First segment: the trail's first point took the second point's edges.
  EXPECT_TRUE(Near(m.vertices[0], m.vertices[2]));
  EXPECT_TRUE(Near(m.vertices[1], m.vertices[3]));
  // Second segment: a quad 1 m long and 0.275 m wide, driving along +z with the left edge at -x.
  EXPECT_TRUE(Near(m.vertices[4], Vec3(-0.1375f, 0.02f, 1)));
  // Half of the 0.275 m width is 0.1375 on either side, and the height of 0.02 is the lift off the
  // road.
  EXPECT_TRUE(Near(m.vertices[5], Vec3(0.1375f, 0.02f, 1)));
  EXPECT_TRUE(Near(m.vertices[6], Vec3(-0.1375f, 0.02f, 2)));
  EXPECT_TRUE(Near(m.vertices[7], Vec3(0.1375f, 0.02f, 2)));
}

TEST_F(SkidmarksTest, AWheelStepMarksOnlyAboveTheSlipThreshold) {
  struct Case {
    float slip;
    bool marks;
    float intensity;
    const char* why;
  };
  // The threshold passed below is 0.4 and the comparison is strict, so a slip of exactly 0.4
  // leaves no mark. Darkness is |slip| / 2: 0.8 gives 0.4, and 3.0 gives 1.5, which is clamped to
  // 1.
  const Case cases[] = {
      {0.8f, true, 0.4f, "half the slip is the darkness"},
      {-0.8f, true, 0.4f, "sliding to the other side counts the same"},
      {3.0f, true, 1.0f, "darkness tops out at 1"},
      {0.4f, false, 0, "at the threshold the trail ends"},
      {0.1f, false, 0, "below the threshold the trail ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Gives each case an open trail, so a refused step can be seen to end it (-1) and an accepted
    // one to extend it.
    const int previous = marks_.AddSkidMark(Vec3(0, 0, -1), kFlat, 0.5f, -1);
    const int before = marks_.numMarks;
    const int last = StepWheelSkidmark(&marks_, Sliding(Vec3(0), c.slip), Vec3(0), kStep, 0.4f, previous);
    if (c.marks) {
      ASSERT_EQ(marks_.numMarks, before + 1);
      // Numbers count from 0, so a new mark's number equals the count before it was added.
      EXPECT_EQ(last, before);
      EXPECT_EQ(marks_.Section(last).lastIndex, previous);
      EXPECT_FLOAT_EQ(marks_.Section(last).intensity, c.intensity);
    } else {
      EXPECT_EQ(marks_.numMarks, before);
      EXPECT_EQ(last, -1);
    }
  }
}

TEST_F(SkidmarksTest, TheMarkIsPlacedTwoStepsAheadAlongTheCarsVelocity) {
  const Vec3 velocity(3, 0, 20);
  const int n = StepWheelSkidmark(&marks_, Sliding(Vec3(1, 0, 1)), velocity, kStep, 0.4f, -1);
  ASSERT_EQ(n, 0);
  // With a step of 0.02 s, for example, the offset is (0.12, 0, 0.8), which puts the mark at
  // (1.12, 0.02, 1.8).
  EXPECT_TRUE(Near(marks_.Section(n).pos, Vec3(1, 0, 1) + velocity * (2 * kStep) + kFlat * 0.02f));
}

TEST_F(SkidmarksTest, AnAirborneWheelEndsItsTrailAndTheNextSlideStartsANewOne) {
  int last = -1;
  for (int i = 0; i < 2; ++i)
    last = StepWheelSkidmark(&marks_, Sliding(Vec3(0, 0, i)), Vec3(0), kStep, 0.4f, last);
  // In the air the contact query leaves the hit all zero.
  last = StepWheelSkidmark(&marks_, WheelHit{}, Vec3(0), kStep, 0.4f, last);
  // An all-zero hit has a slip of 0, which is under the 0.4 threshold, so the trail closes without
  // adding a mark.
  EXPECT_EQ(last, -1);
  EXPECT_EQ(marks_.numMarks, 2);
  last = StepWheelSkidmark(&marks_, Sliding(Vec3(0, 0, 5)), Vec3(0), kStep, 0.4f, last);
  EXPECT_EQ(marks_.Section(last).lastIndex, -1);
  // Three marks but one segment: the gap from z = 1 to z = 5 is not bridged, because the third
  // mark has no predecessor.
  EXPECT_EQ(CountLiveSegments(marks_), 1);
}

TEST(WheelStep, WithoutAMarkOwnerNothingIsAddedAndTheTrailStateIsKept) {
  EXPECT_EQ(StepWheelSkidmark(nullptr, Sliding(Vec3(0)), Vec3(0), kStep, 0.4f, -1), -1);
  EXPECT_EQ(StepWheelSkidmark(nullptr, Sliding(Vec3(0)), Vec3(0), kStep, 0.4f, 7), 7);
  // The trail still ends when the wheel stops sliding, owner or not. With a null owner, only a
  // sliding wheel gets its old number back.
  EXPECT_EQ(StepWheelSkidmark(nullptr, WheelHit{}, Vec3(0), kStep, 0.4f, 7), -1);
}

// --- the ring ----------------------------------------------------------------------------------

TEST(SkidmarkRing, TheRingWrapsAndSegmentsWhosePredecessorWasOverwrittenVanish) {
  struct Case {
    int points;
    int segments;
  };
  // One trail through a ring of 4. A segment counts while its older end is newer than
  // numMarks - maxMarks, so the segment from the oldest point still in a full ring is dropped too.
  const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    // Every case needs its own scene, since the counts depend on numMarks starting at 0.
    MarkScene s(4);
    // Mark numbers keep growing past the ring size: nine points return 8, which is held in slot 0.
    EXPECT_EQ(s.Trail(c.points), c.points - 1);
    EXPECT_EQ(s.marks.numMarks, c.points);
    // With 4 points the limit is 4 - 4 = 0, so predecessors 1 and 2 count but 0 does not. With 5
    // points the limit is 1, the slots hold points 4, 1, 2, 3 with predecessors 3, 0, 1, 2, and
    // again two count.
    EXPECT_EQ(CountLiveSegments(s.marks), c.segments);
    s.marks.LateUpdate();
    EXPECT_EQ(s.mesh().vertices.size(), 4u * c.segments);
    EXPECT_EQ(s.mesh().indices.size(), 6u * c.segments);
  }
}

TEST(SkidmarkRing, AfterWrappingTheQuadsJoinTheSurvivingPointsInSlotOrder) {
  MarkScene s(4);
  s.Trail(6);  // points at z = 0..5; slots now hold points 4, 5, 2, 3
  s.marks.LateUpdate();
  const Mesh& m = s.mesh();
  // The limit is 6 - 4 = 2. Slots 2 and 3 hold points 2 and 3, whose predecessors 1 and 2 are not
  // above it, so they give no quad.
  ASSERT_EQ(m.vertices.size(), 8u);
  // Slot 0 (point 4, from point 3), then slot 1 (point 5, from point 4).
  const float zs[] = {3, 3, 4, 4, 4, 4, 5, 5};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(m.vertices[i].z, zs[i], 1e-5f) << i;
}

TEST(SkidmarkRing, ANewTrailOverwritingAnOldOneCutsTheOldOne) {
  MarkScene s(4);
  s.Trail(3, 0, -1, 0);   // trail a: points 0..2 in slots 0..2
  s.Trail(2, 0, -1, 10);  // trail b: points 3, 4 at x = 10; point 4 overwrites slot 0 (point 0)
  // a's segments 0-1 and 1-2 are both gone: only predecessors newer than the oldest surviving
  // point (1) count. b's segment 3-4 is live.
  EXPECT_EQ(CountLiveSegments(s.marks), 1);
  s.marks.LateUpdate();
  ASSERT_EQ(s.mesh().vertices.size(), 4u);
  // Vertex 3 is the newer end's right edge; its x near 10 shows the surviving quad belongs to
  // trail b.
  EXPECT_NEAR(s.mesh().vertices[3].x, 10 + 0.1375f, 1e-5f);
}

// --- the mesh ----------------------------------------------------------------------------------

TEST_F(SkidmarksTest, EachSegmentIsAQuadCarryingDarknessInAlphaWithAFixedUvAndTriangleOrder) {
  const Vec3 up = kFlat;
  const Vec3 tilted = Normalized(Vec3(0.2f, 1, 0));
  const int p0 = marks_.AddSkidMark(Vec3(0, 0, 0), up, 0.2f, -1);
  const int p1 = marks_.AddSkidMark(Vec3(0, 0, 1), up, 0.6f, p0);
  const int p2 = marks_.AddSkidMark(Vec3(0, 0, 2), tilted, 0.9f, p1);
  marks_.LateUpdate();
  const Mesh& m = mesh();
  ASSERT_EQ(m.vertices.size(), 8u);
  ASSERT_EQ(m.normals.size(), 8u);
  ASSERT_EQ(m.tangents.size(), 8u);
  ASSERT_EQ(m.colors.size(), 8u);
  ASSERT_EQ(m.uv.size(), 8u);
  ASSERT_EQ(m.indices.size(), 12u);

  // u runs from the left edge to the right, v from the older end to the newer.
  const Vec2 kUv[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const float alpha[] = {0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f, 0.9f, 0.9f};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Vec3(m.colors[i]), Vec3(0));
    // The middle mark's 0.6 appears four times because neighbouring quads share no vertices: each
    // writes its own copy of the common end.
    EXPECT_FLOAT_EQ(m.colors[i].w, alpha[i]);
    EXPECT_EQ(m.uv[i], kUv[i % 4]);
  }
  // The second quad repeats the first one's pattern with 4 added to each index.
  const std::vector<std::uint32_t> triangles = {0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5};
  EXPECT_EQ(m.indices, triangles);

  // Normals and tangents come from the older end (first two) and the newer end (last two).
  const markSection* ends[] = {&marks_.Section(p0), &marks_.Section(p1), &marks_.Section(p1),
                               &marks_.Section(p2)};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // i / 2 picks the end and i % 2 the edge: vertex 5 is the right edge of ends[2], the middle
    // mark.
    const markSection& s = *ends[i / 2];
    EXPECT_TRUE(Near(m.normals[i], s.normal));
    EXPECT_EQ(m.tangents[i], s.tangent);
    EXPECT_TRUE(Near(m.vertices[i], i % 2 == 0 ? s.posl : s.posr));
  }
  EXPECT_TRUE(Near(m.normals[7], tilted));
  // Bounds follow the quads, for culling.
  EXPECT_NEAR(m.bounds.center.z, 1.5f, 1e-3f);
}

TEST_F(SkidmarksTest, TheMeshIsRebuiltOnlyInAFrameAfterAMarkWasAdded) {
  marks_.LateUpdate();
  // Baseline taken after a LateUpdate that had nothing to do.
  const std::uint64_t untouched = mesh().version;
  EXPECT_TRUE(mesh().vertices.empty());

  Trail(3);
  marks_.LateUpdate();
  EXPECT_FALSE(marks_.updated);
  const std::uint64_t built = mesh().version;
  EXPECT_GT(built, untouched);
  ASSERT_EQ(mesh().vertices.size(), 8u);

  // Changing the ring behind its back must not show: nothing was added, so nothing is rebuilt.
  marks_.Section(2).posl = Vec3(100);
  marks_.LateUpdate();
  EXPECT_EQ(mesh().version, built);
  // Vertex 6 is the newer left corner of the second quad, the very edge just changed in mark 2.
  EXPECT_NE(mesh().vertices[6], Vec3(100));

  // Adding a mark rebuilds all quads from the ring, not just the new one, so the earlier change to
  // mark 2 now shows in vertex 6.
  marks_.AddSkidMark(Vec3(0, 0, 3), kFlat, 0.5f, 2);
  marks_.LateUpdate();
  EXPECT_GT(mesh().version, built);
  EXPECT_EQ(mesh().vertices.size(), 12u);
  EXPECT_EQ(mesh().vertices[6], Vec3(100));
}

// A headless race draws nothing: the quads are written when the mesh is read (the renderer, or
// this test, through Prepare), not in every frame that adds a mark.
TEST_F(SkidmarksTest, TheMeshIsWrittenOnlyWhenSomethingReadsIt) {
  Trail(3);
  marks_.LateUpdate();
  // Taken straight from the filter, because marks_.mesh() would already have the quads written.
  Mesh& raw = *owner_.GetComponent<MeshFilter>()->mesh;
  EXPECT_TRUE(raw.stale);
  EXPECT_TRUE(raw.vertices.empty()) << "nothing read it yet";
  raw.Prepare();
  EXPECT_FALSE(raw.stale);
  ASSERT_EQ(raw.vertices.size(), 8u);
  const std::uint64_t built = raw.version;
  // Emptied by hand without setting stale, so a needless rewrite would be noticed as vertices
  // coming back.
  raw.vertices.clear();
  raw.Prepare();
  EXPECT_TRUE(raw.vertices.empty()) << "a second read of an unchanged ring writes nothing";
  EXPECT_EQ(raw.version, built);
}

TEST_F(SkidmarksTest, RebuildsRunInTheFramesLatePhase) {
  // Marks added by anything during a frame show in that same frame's mesh.
  struct Adder : Component {
    Skidmarks* marks = nullptr;
    int last = -1;
    // last starts at -1, so successive frames place marks at z = 0, 1, 2, each chained to the one
    // before.
    void Update() override {
      last = marks->AddSkidMark(Vec3(0, 0, static_cast<float>(last + 1)), kFlat, 1, last);
    }
  };
  scene_.world.CreateObject("adder").AddComponent<Adder>().marks = &marks_;
  scene_.world.Frame(0.02f);
  EXPECT_EQ(mesh().vertices.size(), 0u);  // one point, no segment yet
  scene_.world.Frame(0.02f);
  scene_.world.Frame(0.02f);
  // Three frames make three marks and two segments. The third frame's mark is already in the mesh,
  // so the rebuild came after the Update that added it.
  EXPECT_EQ(mesh().vertices.size(), 8u);
}

// --- WheelSkidmarks in a scene -----------------------------------------------------------------

TEST(WheelSkidmarksScene, WithoutASkidmarksObjectAWheelLogsOnceAndStaysUnbound) {
  WorldWith<PhysicsWorld> world;
  LogCapture log(world.log());
  GameObject& car = world.CreateObject("car");
  GameObject& wheel = world.CreateObject("wheelFL", &car);
  WheelSkidmarks& w = wheel.AddComponent<WheelSkidmarks>();
  // Many frames, so a message repeated on each step would push the count below past 1.
  for (int i = 0; i < 20; ++i) world.Frame(0.02f);
  int said = 0;
  for (const std::string& line : log.lines()) said += line == kNoSkidmarksMessage;
  EXPECT_EQ(said, 1);
  EXPECT_FALSE(w.skidmarks);
  // The car is still found when there is no mark owner; the two bindings do not depend on each
  // other.
  EXPECT_EQ(w.skidCaller.get(), &car);
  EXPECT_EQ(w.lastSkidmark, -1);
}

TEST(WheelSkidmarksScene, StartBindsTheCarRootTheWheelAndTheScenesSkidmarks) {
  WorldWith<PhysicsWorld> world;
  LogCapture log(world.log());
  Skidmarks& marks = world.CreateObject("Skidmarks").AddComponent<Skidmarks>();
  GameObject& car = world.CreateObject("car");
  // An extra level between wheel and car, so that taking the direct parent instead of the root
  // would fail.
  GameObject& body = world.CreateObject("body", &car);
  GameObject& wheel = world.CreateObject("wheelRL", &body);
  WheelSkidmarks& w = wheel.AddComponent<WheelSkidmarks>();
  world.Frame(0.02f);
  EXPECT_EQ(w.skidmarks.get(), &marks);
  EXPECT_EQ(w.skidCaller.get(), &car);
  EXPECT_FALSE(w.wheel_col);  // no physics wheel on this object
  EXPECT_FALSE(log.Contains(kNoSkidmarksMessage));
}

TEST(WheelSkidmarksScene, TheFirstFrameEquipsEveryWheelOnceAndLaterWheelsNever) {
  WorldWith<PhysicsWorld> world;
  Skidmarks& marks = world.CreateObject("Skidmarks").AddComponent<Skidmarks>();
  GameObject& car = world.CreateObject("car");
  std::vector<GameObject*> wheels;
  for (const char* name : {"wheelFL", "wheelFR", "wheelRL"}) {
    GameObject& w = world.CreateObject(name, &car);
    w.AddComponent<WheelCollider>();
    wheels.push_back(&w);
  }
  // This wheel already has the component when the first frame equips the others, and it must not
  // end up with two.
  wheels[2]->AddComponent<WheelSkidmarks>();  // from the car template
  world.Frame(0.02f);
  // Set once the wheels have been equipped, after which further frames leave new wheels alone.
  EXPECT_TRUE(marks.skidmake);
  GameObject& late = world.CreateObject("wheelRR", &car);
  late.AddComponent<WheelCollider>();
  world.Frame(0.02f);

  for (GameObject* w : wheels) {
    std::vector<WheelSkidmarks*> found;
    w->GetComponents(found);
    // Stops the test unless exactly one was found, which also guards the found[0] reads below.
    ASSERT_EQ(found.size(), 1u) << w->name;
    EXPECT_EQ(found[0]->wheel_col.get(), w->GetComponent<WheelCollider>()) << w->name;
    EXPECT_EQ(found[0]->skidmarks.get(), &marks) << w->name;
  }
  EXPECT_EQ(late.GetComponent<WheelSkidmarks>(), nullptr);
}

TEST(WheelSkidmarksScene, AWheelOffTheGroundEndsItsTrailOnItsNextStep) {
  WorldWith<PhysicsWorld> world;
  Skidmarks& marks = world.CreateObject("Skidmarks").AddComponent<Skidmarks>();
  GameObject& car = world.CreateObject("car");
  GameObject& wheel = world.CreateObject("wheelFL", &car);
  wheel.transform().localPosition = Vec3(0, 50, 0);  // nothing below to touch
  wheel.AddComponent<WheelCollider>();
  WheelSkidmarks& w = wheel.AddComponent<WheelSkidmarks>();
  // Runs first so that the wheel is set up before its trail state is overwritten by hand.
  world.Frame(0.02f);
  // No mark 0 exists in the ring; the number merely stands for an open trail that the next step
  // has to close.
  w.lastSkidmark = 0;  // as if it had been sliding
  world.Frame(0.02f);
  EXPECT_EQ(w.lastSkidmark, -1);
  // Closing the trail adds no final mark.
  EXPECT_EQ(marks.numMarks, 0);
}

}  // namespace
}  // namespace velkaro
