/*
 * Feeds raw key, stick, touch and pointer events into Input and checks what game code reads after
 * BeginFrame. Events set between frames stay invisible until the next BeginFrame, which then gives
 * the whole frame one consistent state. Keys drive smoothed axes and one-frame press and release
 * flags, touches move through phases, and pointer events form a list that is taken once. The
 * expected axis numbers rest on a change of 3 per second in both directions, or 0.05 per frame at
 * 60 fps.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velkaro {
namespace {

constexpr float kDt = 1.0f / 60;

class InputTest : public ::testing::Test {
 protected:
  // Runs frames with no new events in between, so held keys and fingers simply stay as they are.
  void Frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) input.BeginFrame(dt);
  }
  float Horizontal() const { return input.GetAxis("Horizontal"); }

  Input input;
};

// --- axes ---

struct RiseCase {
  // Rising at 3 per second takes a third of a second at any frame rate: 60 / 3 = 20 frames, 30 / 3
  // = 10 and 144 / 3 = 48.
  int fps;
  int framesToFull;  // fps / sensitivity
};

class AxisRiseTest : public InputTest, public ::testing::WithParamInterface<RiseCase> {};

TEST_P(AxisRiseTest, ReachesFullDeflectionInAThirdOfASecond) {
  const float dt = 1.0f / GetParam().fps;
  const int full = GetParam().framesToFull;
  input.SetKey("right", true);
  float last = 0;
  // Stops one frame short of full. At 60 fps the value is 0.05 after the first frame and 0.95
  // after the nineteenth, and the step after the loop completes it.
  for (int f = 1; f < full; ++f) {
    input.BeginFrame(dt);
    EXPECT_NEAR(Horizontal(), f * kAxisSensitivity * dt, 1e-5) << "frame " << f;
    EXPECT_GT(Horizontal(), last);
    EXPECT_LT(Horizontal(), 1.0f);
    last = Horizontal();
  }
  input.BeginFrame(dt);
  EXPECT_NEAR(Horizontal(), 1.0f, 1e-5);
  Frames(3, dt);
  EXPECT_EQ(Horizontal(), 1.0f);  // held at the end, never past it
}

INSTANTIATE_TEST_SUITE_P(FrameRates, AxisRiseTest,
                         ::testing::Values(RiseCase{60, 20}, RiseCase{30, 10}, RiseCase{144, 48}),
                         [](const auto& info) { return std::to_string(info.param.fps) + "fps"; });

TEST_F(InputTest, AxisFallsBackToZeroAtGravityAndStaysThere) {
  input.SetKey("right", true);
  // More than the 20 frames needed, so the fall starts from exactly 1.
  Frames(25);
  input.SetKey("right", false);
  // 10 frames of 0.05 take the axis from 1 down to 0.5.
  Frames(10);
  EXPECT_NEAR(Horizontal(), 0.5f, 1e-4);
  Frames(10);
  EXPECT_NEAR(Horizontal(), 0.0f, 1e-5);
  // After 20 steps rounding may leave a tiny remainder, hence the tolerance above; the extra
  // frames must bring the value to exactly 0.
  Frames(3);
  EXPECT_EQ(Horizontal(), 0.0f);  // does not overshoot to the other side

  input.SetKey("down", true);
  Frames(30);
  input.SetKey("down", false);
  Frames(10);
  EXPECT_NEAR(input.GetAxis("Vertical"), -0.5f, 1e-4);
  // 10 + 13 frames are more than the 20 needed, so the result can be compared exactly on the
  // negative side too.
  Frames(13);
  EXPECT_EQ(input.GetAxis("Vertical"), 0.0f);
}

TEST_F(InputTest, ReversingSnapsThroughZero) {
  input.SetKey("right", true);
  Frames(10);
  ASSERT_NEAR(Horizontal(), 0.5f, 1e-4);
  input.SetKey("right", false);
  input.SetKey("left", true);
  input.BeginFrame(kDt);
  // Without the snap it would unwind to 0.45 first.
  EXPECT_NEAR(Horizontal(), -0.05f, 1e-5);
  // One step was already taken from zero, so 19 more of -0.05 reach -1.
  Frames(19);
  EXPECT_NEAR(Horizontal(), -1.0f, 1e-5);
}

TEST_F(InputTest, OppositeKeysTogetherCancelAndTheAxisReturns) {
  input.SetKey("d", true);
  Frames(20);
  input.SetKey("a", true);
  // With both directions held the keys cancel out, and the axis falls as if released: 1 - 10 *
  // 0.05 = 0.5.
  Frames(10);
  EXPECT_NEAR(Horizontal(), 0.5f, 1e-4);
}

// The key is already up when the frame begins, so the press has to be remembered for that one
// frame. It moves the axis by one step to -0.05, and the next frame takes it back to 0.
TEST_F(InputTest, TapShorterThanAFrameStillMovesTheAxisForThatFrame) {
  input.SetKey("left", true);
  input.SetKey("left", false);
  input.BeginFrame(kDt);
  EXPECT_NEAR(Horizontal(), -0.05f, 1e-5);
  input.BeginFrame(kDt);
  EXPECT_EQ(Horizontal(), 0.0f);
}

// One row per key: the axis it drives, the axis it must leave alone, and the direction as +1 or
// -1.
struct AxisKeyCase {
  const char* key;
  const char* axis;
  const char* otherAxis;
  float sign;
};

class AxisKeyTest : public InputTest, public ::testing::WithParamInterface<AxisKeyCase> {};

TEST_P(AxisKeyTest, KeyDrivesItsAxisOnly) {
  const AxisKeyCase& c = GetParam();
  input.SetKey(c.key, true);
  Frames(10);
  // 10 frames of 0.05 give 0.5 in the key's direction.
  EXPECT_NEAR(input.GetAxis(c.axis), 0.5f * c.sign, 1e-4);
  EXPECT_EQ(input.GetAxis(c.otherAxis), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Keys, AxisKeyTest,
                         ::testing::Values(AxisKeyCase{"right", "Horizontal", "Vertical", 1},
                                           AxisKeyCase{"d", "Horizontal", "Vertical", 1},
                                           AxisKeyCase{"left", "Horizontal", "Vertical", -1},
                                           AxisKeyCase{"a", "Horizontal", "Vertical", -1},
                                           AxisKeyCase{"up", "Vertical", "Horizontal", 1},
                                           AxisKeyCase{"w", "Vertical", "Horizontal", 1},
                                           AxisKeyCase{"down", "Vertical", "Horizontal", -1},
                                           AxisKeyCase{"s", "Vertical", "Horizontal", -1}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(InputTest, AnalogValueOverridesKeysAsIsFromTheNextFrame) {
  input.SetKey("right", true);
  // Brings the key-driven axis to full first, so that the override and the later return to the
  // keys are both easy to tell apart.
  Frames(30);
  input.SetAnalogAxis("Horizontal", -0.37f);
  EXPECT_EQ(Horizontal(), 1.0f);  // game code sees it only once the frame begins
  input.BeginFrame(kDt);
  EXPECT_EQ(Horizontal(), -0.37f);  // not smoothed
  EXPECT_EQ(input.GetAxis("Vertical"), 0.0f);

  // Values outside -1..1 are clamped to the nearer end when the frame begins.
  input.SetAnalogAxis("Horizontal", 3.0f);
  input.BeginFrame(kDt);
  EXPECT_EQ(Horizontal(), 1.0f);
  input.SetAnalogAxis("Horizontal", -2.0f);
  input.BeginFrame(kDt);
  EXPECT_EQ(Horizontal(), -1.0f);

  // Released: the keys take over again, still held at full deflection.
  input.SetAnalogAxis("Horizontal", std::nullopt);
  input.BeginFrame(kDt);
  EXPECT_EQ(Horizontal(), 1.0f);
}

// --- keys ---

TEST_F(InputTest, KeyDownAndUpOnlyOnTheFrameOfTheChange) {
  input.SetKey("space", true);
  EXPECT_FALSE(input.GetKeyDown("space"));  // not before the frame begins
  // BeginFrame turns the change into a one-frame flag. GetKey and GetButton report the held state,
  // while GetKeyDown and GetKeyUp report only the change.
  input.BeginFrame(kDt);
  EXPECT_TRUE(input.GetKeyDown("space"));
  EXPECT_TRUE(input.GetKey("space"));
  EXPECT_TRUE(input.GetButton("Jump"));
  EXPECT_FALSE(input.GetKeyUp("space"));
  EXPECT_FALSE(input.GetKeyDown("a"));

  // A frame without a change clears the flag but keeps the key held.
  input.BeginFrame(kDt);
  EXPECT_FALSE(input.GetKeyDown("space"));
  EXPECT_TRUE(input.GetKey("space"));

  input.SetKey("space", true);  // the OS repeating a held key
  input.BeginFrame(kDt);
  EXPECT_FALSE(input.GetKeyDown("space"));

  input.SetKey("space", false);
  input.BeginFrame(kDt);
  EXPECT_TRUE(input.GetKeyUp("space"));
  EXPECT_FALSE(input.GetKey("space"));
  EXPECT_FALSE(input.GetButton("Jump"));
  EXPECT_FALSE(input.GetKeyDown("space"));

  input.BeginFrame(kDt);
  EXPECT_FALSE(input.GetKeyUp("space"));
}

TEST_F(InputTest, PressAndReleaseWithinOneFrameIsStillAPress) {
  input.SetKey("return", true);
  input.SetKey("return", false);
  input.BeginFrame(kDt);
  // Both flags are set in the same frame while the held state is already false, so code that looks
  // only at GetKey would miss this press.
  EXPECT_TRUE(input.GetKeyDown("return"));
  EXPECT_TRUE(input.GetKeyUp("return"));
  EXPECT_FALSE(input.GetKey("return"));
  input.BeginFrame(kDt);
  EXPECT_FALSE(input.GetKeyDown("return"));
  EXPECT_FALSE(input.GetKeyUp("return"));

  // Held, then released and pressed again between two frames: a new press, still held.
  input.SetKey("left shift", true);
  input.BeginFrame(kDt);
  input.SetKey("left shift", false);
  input.SetKey("left shift", true);
  input.BeginFrame(kDt);
  // The key is held both before and after, so comparing only the two held states would show no
  // change; the flags have to come from the events themselves.
  EXPECT_TRUE(input.GetKeyDown("left shift"));
  EXPECT_TRUE(input.GetKeyUp("left shift"));
  EXPECT_TRUE(input.GetKey("left shift"));
}

TEST(IsKnownKey, AcceptsTheGamesNamesOnly) {
  for (const char* key : {"space", "left shift", "right shift", "page up", "page down", "up", "down", "left",
                          "right", "escape", "return", "backspace", "a", "m", "z", "0", "9"}) {
    EXPECT_TRUE(IsKnownKey(key)) << key;
  }
  // Near misses: wrong case, missing, doubled or leading spaces, and more than one character.
  // Names must match exactly, with no trimming or case folding.
  for (const char* key :
       {"", "Space", "spacebar", "leftshift", "left  shift", "A", "aa", "10", "f1", " space"}) {
    EXPECT_FALSE(IsKnownKey(key)) << '"' << key << '"';
  }
}

// --- touches ---

class TouchTest : public InputTest {
 protected:
  // GetTouch takes a position in this frame's list, not a finger id, and positions shift when a
  // touch ends, so fingers are looked up by id.
  const Touch* Find(int fingerId) const {
    for (int i = 0; i < input.touchCount(); ++i) {
      if (input.GetTouch(i).fingerId == fingerId) return &input.GetTouch(i);
    }
    return nullptr;
  }
  void ExpectTouch(int fingerId, TouchPhase phase, float x, float y) const {
    const Touch* t = Find(fingerId);
    // Keeps the null pointer from being read below. It leaves only this helper, so the calling
    // test carries on.
    ASSERT_NE(t, nullptr) << "finger " << fingerId;
    EXPECT_EQ(t->phase, phase) << "finger " << fingerId;
    EXPECT_EQ(t->x, x);
    EXPECT_EQ(t->y, y);
  }
};

TEST_F(TouchTest, PhasesAcrossFrames) {
  // Without a fourth argument the touch belongs to finger 0.
  input.PushTouch(TouchPhase::Began, 10, 20);
  EXPECT_EQ(input.touchCount(), 0);
  input.BeginFrame(kDt);
  ASSERT_EQ(input.touchCount(), 1);
  ExpectTouch(0, TouchPhase::Began, 10, 20);

  // With no new event the finger counts as resting and keeps its last position.
  input.BeginFrame(kDt);
  ExpectTouch(0, TouchPhase::Stationary, 10, 20);

  input.PushTouch(TouchPhase::Moved, 15, 25);
  input.BeginFrame(kDt);
  ExpectTouch(0, TouchPhase::Moved, 15, 25);

  input.BeginFrame(kDt);
  ExpectTouch(0, TouchPhase::Stationary, 15, 25);

  input.PushTouch(TouchPhase::Ended, 16, 26);
  input.BeginFrame(kDt);
  // An ended touch stays in the list for one frame so that game code can see it, and is gone in
  // the next.
  ASSERT_EQ(input.touchCount(), 1);
  ExpectTouch(0, TouchPhase::Ended, 16, 26);

  input.BeginFrame(kDt);
  EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(TouchTest, EventsWithinOneFrameKeepEveryPhaseVisible) {
  // Began and moved: reported as began, where the finger is now.
  input.PushTouch(TouchPhase::Began, 1, 1, 3);
  input.PushTouch(TouchPhase::Moved, 2, 2, 3);
  input.BeginFrame(kDt);
  ExpectTouch(3, TouchPhase::Began, 2, 2);
  // Several moves in one frame merge into one, with the last position.
  input.PushTouch(TouchPhase::Moved, 4, 4, 3);
  input.PushTouch(TouchPhase::Moved, 5, 5, 3);
  input.BeginFrame(kDt);
  ExpectTouch(3, TouchPhase::Moved, 5, 5);

  // A tap inside one frame: began now, ended the next frame, gone after.
  input.PushTouch(TouchPhase::Began, 7, 8, 1);
  input.PushTouch(TouchPhase::Ended, 7, 9, 1);
  input.BeginFrame(kDt);
  // The position is still that of the press, y = 8; the 9 from the lift appears together with the
  // held-back end.
  ExpectTouch(1, TouchPhase::Began, 7, 8);
  input.BeginFrame(kDt);
  ExpectTouch(1, TouchPhase::Ended, 7, 9);
  input.BeginFrame(kDt);
  EXPECT_EQ(Find(1), nullptr);

  // Lifted and put down again inside one frame: ended now, a new touch the next frame.
  input.PushTouch(TouchPhase::Ended, 6, 6, 3);
  input.PushTouch(TouchPhase::Began, 50, 60, 3);
  input.BeginFrame(kDt);
  ExpectTouch(3, TouchPhase::Ended, 6, 6);
  input.BeginFrame(kDt);
  ExpectTouch(3, TouchPhase::Began, 50, 60);
  EXPECT_EQ(input.touchCount(), 1);
}

TEST_F(TouchTest, FingersAreIndependent) {
  input.PushTouch(TouchPhase::Began, 1, 1, 0);
  input.BeginFrame(kDt);
  input.PushTouch(TouchPhase::Began, 2, 2, 1);
  input.BeginFrame(kDt);
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);  // in the order they began
  EXPECT_EQ(input.GetTouch(1).fingerId, 1);
  ExpectTouch(0, TouchPhase::Stationary, 1, 1);
  ExpectTouch(1, TouchPhase::Began, 2, 2);

  // Finger 2's tap has its end held back a frame; the fingers around it are not held back.
  input.PushTouch(TouchPhase::Began, 9, 9, 2);
  input.PushTouch(TouchPhase::Ended, 9, 9, 2);
  input.PushTouch(TouchPhase::Ended, 1, 1, 0);
  input.PushTouch(TouchPhase::Moved, 3, 3, 1);
  input.BeginFrame(kDt);
  // The finger that ended this frame is still counted, so there are three touches now and two in
  // the next frame.
  ASSERT_EQ(input.touchCount(), 3);
  ExpectTouch(0, TouchPhase::Ended, 1, 1);
  ExpectTouch(1, TouchPhase::Moved, 3, 3);
  ExpectTouch(2, TouchPhase::Began, 9, 9);
  // No events were pushed since the last frame, so finger 2's end comes from the one held back,
  // and finger 1 goes from moved to resting.
  input.BeginFrame(kDt);
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(Find(0), nullptr);
  ExpectTouch(1, TouchPhase::Stationary, 3, 3);
  ExpectTouch(2, TouchPhase::Ended, 9, 9);
  input.BeginFrame(kDt);
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_NE(Find(1), nullptr);
}

// --- pointer ---

TEST_F(InputTest, PointerEventsAreTakenOnceInOrderAndBelongToTheirFrame) {
  input.PushPointer(PointerPhase::Down, 1, 2);
  input.PushPointer(PointerPhase::Drag, 3, 4);
  EXPECT_TRUE(input.TakePointerEvents().empty());  // not before the frame begins
  input.PushPointer(PointerPhase::Up, 5, 6);
  input.BeginFrame(kDt);
  // Taking the events empties the list, so a second call in the same frame finds nothing.
  const auto events = input.TakePointerEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].phase, PointerPhase::Down);
  EXPECT_EQ(events[0].x, 1);
  EXPECT_EQ(events[0].y, 2);
  EXPECT_EQ(events[1].phase, PointerPhase::Drag);
  EXPECT_EQ(events[2].phase, PointerPhase::Up);
  EXPECT_EQ(events[2].y, 6);
  EXPECT_TRUE(input.TakePointerEvents().empty());

  // Nobody took this frame's click: it does not fire frames later.
  input.PushPointer(PointerPhase::Down, 7, 7);
  // The Down belongs to this frame and is deliberately left untaken. The next BeginFrame drops it,
  // so only the Up remains.
  input.BeginFrame(kDt);
  input.PushPointer(PointerPhase::Up, 8, 8);
  input.BeginFrame(kDt);
  const auto next = input.TakePointerEvents();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].phase, PointerPhase::Up);
  input.BeginFrame(kDt);
  EXPECT_TRUE(input.TakePointerEvents().empty());
}

}  // namespace
}  // namespace velkaro
