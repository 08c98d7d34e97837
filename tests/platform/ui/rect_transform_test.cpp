// Layout of elements on the screen: anchors, pivots, offsets, nesting, and turned or scaled parents.
#include "platform/ui/rect_transform.h"

#include <gtest/gtest.h>

#include "ui_test_util.h"

namespace velkaro {
namespace {

using test::UiWorldTest;

// For turned or scaled elements, where sine and cosine leave small rounding errors. Upright
// layouts are compared exactly.
void ExpectNear(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

void ExpectRectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.width, expected.width, 1e-3f);
  EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

class RectLayoutTest : public UiWorldTest {
 protected:
  // Gives the element a single anchor point and sets its pivot after creation, which works because
  // the rect is worked out when it is asked for. A null parent makes the element a root of its
  // own.
  RectTransform& Element(GameObject* parent, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
    RectTransform& rt =
        *CreateUiElement(world_, "e", parent, position, size, anchor).GetComponent<RectTransform>();
    rt.pivot = pivot;
    return rt;
  }
};

// Directly under the 1280x720 canvas: where each anchor and pivot puts a rect.
TEST_F(RectLayoutTest, AnchorsAndPivotsPlaceTheRectOnTheScreen) {
  // On each axis the low edge is anchor * parent size + position - pivot * own size, with y
  // growing upwards. The top-left case gives x = 0 + 10 - 0 = 10 and y = 720 - 20 - 40 = 660.
  struct Case {
    const char* what;
    Vec2 anchor, pivot, position, size;
    Rect expected;
  };
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {590, 335, 100, 50}},
      {"negative y moves down", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -100}, {100, 50}, {590, 235, 100, 50}},
      {"positive x moves right", {0.5f, 0.5f}, {0.5f, 0.5f}, {30, 0}, {100, 50}, {620, 335, 100, 50}},
      {"top-left corner", {0, 1}, {0, 1}, {10, -20}, {200, 40}, {10, 660, 200, 40}},
      {"bottom-right corner", {1, 0}, {1, 0}, {-5, 5}, {50, 50}, {1225, 5, 50, 50}},
      {"pivot at its own corner", {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50}, {640, 360, 100, 50}},
      {"top-centre, hanging down", {0.5f, 1}, {0.5f, 1}, {0, -8}, {300, 60}, {490, 652, 300, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Elements from earlier cases stay under the canvas; siblings do not push each other about.
    RectTransform& rt = Element(&canvas_, c.anchor, c.pivot, c.position, c.size);
    EXPECT_EQ(ScreenRect(rt.gameObject()), c.expected);
    const std::array<Vec2, 4> corners = WorldCorners(rt.gameObject());
    // Corners run bottom-left, top-left, top-right, bottom-right.
    EXPECT_EQ(corners[0], c.expected.min());
    EXPECT_EQ(corners[1], Vec2(c.expected.x, c.expected.y + c.expected.height));
    EXPECT_EQ(corners[2], c.expected.max());
    EXPECT_EQ(corners[3], Vec2(c.expected.x + c.expected.width, c.expected.y));
  }
}

TEST_F(RectLayoutTest, ChildrenAreLaidOutInTheirParentsRect) {
  RectTransform& panel = Element(&canvas_, {0, 0}, {0, 0}, {100, 100}, {400, 300});
  RectTransform& badge = Element(&panel.gameObject(), {1, 1}, {1, 1}, {-10, -10}, {50, 20});
  RectTransform& dot = Element(&badge.gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {4, 4});
  // The panel's top-right corner is (500, 400). Ten in from it on both axes is (490, 390), and
  // taking off the badge's size leaves (440, 370). The dot then centres on (465, 380).
  EXPECT_EQ(ScreenRect(badge.gameObject()), (Rect{440, 370, 50, 20}));
  EXPECT_EQ(ScreenRect(dot.gameObject()), (Rect{463, 378, 4, 4}));

  // Moving the parent moves the whole branch.
  panel.anchoredPosition = {0, 0};
  // The new position shows in the next query, two levels down, with no layout call in between.
  EXPECT_EQ(ScreenRect(dot.gameObject()), (Rect{363, 278, 4, 4}));
}

TEST_F(RectLayoutTest, CanvasScreenSizeIsTheRootRect) {
  GameObject& wide = CreateCanvas(world_, "Wide", {1920, 1080}).gameObject();
  RectTransform& corner = Element(&wide, {1, 1}, {1, 1}, {0, 0}, {20, 10});
  EXPECT_EQ(ScreenRect(corner.gameObject()), (Rect{1900, 1070, 20, 10}));
  EXPECT_EQ(ScreenRect(wide), (Rect{0, 0, 1920, 1080}));
}

// A plain object between two elements passes its parent's rect on unchanged, so grouping does not
// shift what is inside.
TEST_F(RectLayoutTest, ObjectWithoutRectTransformFillsItsParent) {
  RectTransform& panel = Element(&canvas_, {0, 0}, {0, 0}, {100, 100}, {400, 300});
  GameObject& group = world_.CreateObject("group", &panel.gameObject());
  RectTransform& corner = Element(&group, {0, 0}, {0, 0}, {5, 5}, {10, 10});
  EXPECT_EQ(ScreenRect(group), (Rect{100, 100, 400, 300}));
  EXPECT_EQ(ScreenRect(corner.gameObject()), (Rect{105, 105, 10, 10}));
}

TEST_F(RectLayoutTest, TreeWithoutCanvasUsesTheDefaultScreen) {
  RectTransform& loose = Element(nullptr, {1, 1}, {1, 1}, {0, 0}, {10, 10});
  // The far corner lands on (1280, 720), the size assumed when no canvas is found above the
  // element.
  EXPECT_EQ(ScreenRect(loose.gameObject()), (Rect{1270, 710, 10, 10}));
}

TEST_F(RectLayoutTest, RotationTurnsCornersCounterClockwiseAboutThePivot) {
  // A needle 100 long and 20 wide, its pivot at the left end, at the screen centre.
  RectTransform& needle = Element(&canvas_, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {100, 20});
  needle.rotation = 90;
  // Corners keep their place on the element and not on the screen. A quarter turn takes (x, y)
  // from the pivot to (-y, x), so the top-right (100, 10) becomes (-10, 100), which is (630, 460)
  // on screen.
  const std::array<Vec2, 4> corners = WorldCorners(needle.gameObject());
  ExpectNear(corners[0], {650, 360});  // bottom-left (0,-10) turned to (10, 0)
  ExpectNear(corners[1], {630, 360});
  ExpectNear(corners[2], {630, 460});  // the tip points straight up
  ExpectNear(corners[3], {650, 460});
  // The screen rect of a turned element is the upright box around its corners, so width and height
  // swap here.
  ExpectRectNear(ScreenRect(needle.gameObject()), {630, 360, 20, 100});

  // Hit tests follow the turned rect, not the rect before turning.
  EXPECT_TRUE(ContainsScreenPoint(needle.gameObject(), {640, 450}));
  EXPECT_FALSE(ContainsScreenPoint(needle.gameObject(), {700, 360}));
}

TEST_F(RectLayoutTest, ParentsScaleAndRotationCarryToChildren) {
  RectTransform& dial = Element(&canvas_, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100});
  RectTransform& mark = Element(&dial.gameObject(), {1, 1}, {1, 1}, {0, 0}, {10, 10});
  RectTransform& offset = Element(&dial.gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {30, 0}, {10, 10});

  dial.scale = {2, 2};
  ExpectRectNear(ScreenRect(dial.gameObject()), {540, 260, 200, 200});
  // Unscaled, the mark begins 40 right of and 40 above the dial's pivot at (640, 360). Doubling
  // moves it to 80 and 80 and doubles its size as well.
  ExpectRectNear(ScreenRect(mark.gameObject()), {720, 440, 20, 20});

  dial.scale = {1, 1};
  dial.rotation = 90;
  // The child's offset (30, 0) turns with the dial to (0, 30), so its centre ends up above the
  // pivot.
  ExpectNear(ScreenRect(offset.gameObject()).center(), {640, 390});

  // A rect scaled to nothing has no inside.
  dial.scale = {0, 1};
  EXPECT_FALSE(ContainsScreenPoint(dial.gameObject(), {640, 360}));
  // With no width, a screen point cannot be mapped back to a position along the element, so the
  // result is empty.
  EXPECT_FALSE(ScreenToNormalized(dial.gameObject(), {640, 360}).has_value());
}

// The result is measured from the element's own bottom-left corner as a fraction of its size:
// (740, 370) is 300 of 400 along and 30 of 40 up.
TEST_F(RectLayoutTest, ScreenToNormalizedRunsAlongTheElementsOwnAxes) {
  RectTransform& bar = Element(&canvas_, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 40});
  ExpectNear(*ScreenToNormalized(bar.gameObject(), {440, 340}), {0, 0});
  ExpectNear(*ScreenToNormalized(bar.gameObject(), {740, 370}), {0.75f, 0.75f});
  // Points outside are not clamped: 800 along a bar of 400 gives 2.
  ExpectNear(*ScreenToNormalized(bar.gameObject(), {1240, 360}), {2, 0.5f});
  bar.rotation = 180;  // now the bar runs right to left
  // Turned by 180 degrees, the bar starts at x = 840, so 740 is 100 of 400 along.
  ExpectNear(*ScreenToNormalized(bar.gameObject(), {740, 360}), {0.25f, 0.5f});
}

}  // namespace
}  // namespace velkaro
