// Pointer routing (what is on top, capture, clicks, inactive elements) and script clicks and typing.
#include "platform/ui/ui_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "platform/input/scripted_input.h"
#include "ui_test_util.h"

namespace velkaro {
namespace {

using test::UiWorldTest;

// Records the raw pointer calls an element gets, as a steering wheel would take them.
class PointerLog : public Cloneable<PointerLog>, public PointerHandler {
 public:
  // Keeps the place of each call beside the point where its press began, so a test can check that
  // a drag or release far away still carries the original press point.
  struct Call {
    char kind;  // 'd'own, 'm'ove (drag), 'u'p
    Vec2 position, pressPosition;
  };
  void OnPointerDown(const PointerEventData& e) override {
    calls.push_back({'d', e.position, e.pressPosition});
  }
  void OnDrag(const PointerEventData& e) override { calls.push_back({'m', e.position, e.pressPosition}); }
  void OnPointerUp(const PointerEventData& e) override {
    calls.push_back({'u', e.position, e.pressPosition});
  }
  // Folds the log into one letter per call in order of arrival, so a whole gesture compares as a
  // short string: down, drag, up reads "dmu".
  std::string Kinds() const {
    std::string s;
    for (const Call& c : calls) s += c.kind;
    return s;
  }
  std::vector<Call> calls;
};

// Drives UiSystem through the world's input queue and frames, and records button clicks by name in
// clicks_. The world lives in the base fixture, so it is built before ui_ refers to it and
// outlives that reference.
class UiRoutingTest : public UiWorldTest {
 protected:
  UiRoutingTest() : ui_(world_.System<UiSystem>()) {}

  // Anchored at the bottom-left corner of the canvas, so rects read as screen coordinates.
  GameObject& Element(std::string name, GameObject* parent, Rect r) {
    GameObject& o = CreateUiElement(world_, std::move(name), parent, {r.x, r.y}, {r.width, r.height}, {0, 0});
    // With the pivot in the corner as well, the anchored position places the rect's lower-left
    // corner: {100, 100, 200, 200} directly under the canvas covers 100 to 300 on both axes.
    o.GetComponent<RectTransform>()->pivot = {0, 0};
    return o;
  }
  // The Image makes the rect a pointer target of its own, which it stays even while the Button is
  // disabled. The listener copies the name, since the parameter is gone once this returns, and
  // Element gets a copy because the name is still needed here.
  Button& CountingButton(std::string name, GameObject* parent, Rect r) {
    GameObject& o = Element(name, parent, r);
    o.AddComponent<Image>();
    Button& b = o.AddComponent<Button>();
    b.AddListener([this, name] { clicks_ += name + ";"; });
    return b;
  }
  // The events reach the UI as a frame's input.
  void Pointer(std::initializer_list<PointerEvent> events) {
    // All events of one call are queued in list order before the single frame runs. A gesture that
    // should span several frames therefore needs several calls.
    for (const PointerEvent& e : events) world_.input().PushPointer(e.phase, e.x, e.y, e.pointerId);
    world_.Frame(1 / 60.0f);
  }
  void ClickAt(float x, float y) { Pointer({{PointerPhase::Down, x, y}, {PointerPhase::Up, x, y}}); }
  // Gives "-" where nothing is hit, so a miss can be compared like a name. It asks for the hit
  // element directly and sends no events, so it leaves presses and clicks_ alone.
  std::string NameAt(float x, float y) const {
    GameObject* o = ui_.ElementAt({x, y});
    return o ? o->name : "-";
  }

  UiSystem& ui_;
  std::string clicks_;
};

// Every point in the table is chosen so that a wrong order would give another name: overlapping
// siblings, a child over its parent, drawn elements that take no pointer, and canvases above and
// below.
TEST_F(UiRoutingTest, TopMostRaycastTargetIsHit) {
  GameObject& back = Element("back", &canvas_, {0, 0, 400, 400});
  back.AddComponent<Image>();
  CountingButton("low", &back, {0, 0, 200, 200});
  CountingButton("high", &back, {100, 100, 200, 200});  // later sibling, over "low"
  Button& parent = CountingButton("parent", &canvas_, {500, 0, 200, 200});
  // Rects are relative to the parent's corner, so the child covers x 550 to 600 and y 50 to 100 on
  // screen. (560, 60) hits it, while (520, 20) hits only the parent.
  CountingButton("child", &parent.gameObject(), {50, 50, 50, 50});
  // Things that draw but take no pointer do not block what is under them.
  Element("label", &canvas_, {0, 0, 400, 400}).AddComponent<Text>();
  Element("glass", &canvas_, {0, 0, 150, 150}).AddComponent<Image>().raycastTarget = false;

  // A later canvas with a lower sortOrder draws below the first.
  GameObject& under = CreateCanvas(world_, "Under", kDefaultScreenSize, -1).gameObject();
  CountingButton("underButton", &under, {0, 0, 1280, 720});
  // A canvas with a higher sortOrder draws on top, even over the right half only.
  GameObject& over = CreateCanvas(world_, "Over", kDefaultScreenSize, 5).gameObject();
  // Covers x from 900 to 1280, so (1000, 10) lies in this button and in underButton. At (800, 500)
  // this canvas has no target, and the pointer goes through to the lowest canvas.
  CountingButton("overlay", &over, {900, 0, 380, 720});
  world_.CompleteCreation();

  struct Case {
    Vec2 at;
    const char* name;
  };
  // At (150, 150) "low" and "high" both cover the point and the later sibling wins; at (350, 50)
  // neither does, so "back" itself is hit. The right edge of a rect is outside it: 399.9 still
  // hits "back", but 400 does not.
  const Case cases[] = {
      {{50, 50}, "low"},     {{150, 150}, "high"},      {{250, 250}, "high"},        {{350, 50}, "back"},
      {{560, 60}, "child"},  {{520, 20}, "parent"},     {{800, 500}, "underButton"}, {{1000, 10}, "overlay"},
      {{399.9f, 0}, "back"}, {{400, 0}, "underButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
    EXPECT_EQ(NameAt(c.at.x, c.at.y), c.name);
  }

  // Equal sortOrder: the canvas created later is on top.
  GameObject& late = CreateCanvas(world_, "Late", kDefaultScreenSize, 5).gameObject();
  CountingButton("lateButton", &late, {950, 0, 10, 10});
  // (955, 5) also lies in "overlay", whose canvas has the same sortOrder of 5, so only the order
  // of creation can decide here.
  EXPECT_EQ(NameAt(955, 5), "lateButton");
}

// clicks_ is never cleared in this test, so a click that should not have happened shows up as an
// extra name in the next comparison.
TEST_F(UiRoutingTest, ClickNeedsDownAndUpOnTheSameElement) {
  CountingButton("a", &canvas_, {0, 0, 100, 100});
  CountingButton("b", &canvas_, {200, 0, 100, 100});
  GameObject& plain = Element("plain", &canvas_, {400, 0, 100, 100});
  plain.AddComponent<Image>();

  ClickAt(50, 50);
  EXPECT_EQ(clicks_, "a;");
  // None of these four gestures may click. In the first two, neither the button that was pressed
  // nor the one under the release may hear anything. They are checked together with the gesture
  // after them, which alone may add "b;".
  Pointer({{PointerPhase::Down, 50, 50}, {PointerPhase::Drag, 250, 50}, {PointerPhase::Up, 250, 50}});
  Pointer({{PointerPhase::Down, 250, 50}, {PointerPhase::Up, 50, 50}});
  Pointer({{PointerPhase::Down, 650, 50}, {PointerPhase::Up, 50, 50}});  // down on nothing
  Pointer({{PointerPhase::Down, 450, 50}, {PointerPhase::Up, 50, 50}});  // down on a plain image
  // Leaving and coming back before the release still clicks.
  Pointer({{PointerPhase::Down, 250, 50}, {PointerPhase::Drag, 900, 50}, {PointerPhase::Up, 260, 60}});
  EXPECT_EQ(clicks_, "a;b;");
  // Down and up in different frames is one click too.
  Pointer({{PointerPhase::Down, 10, 10}});
  // The press alone adds nothing; the click comes with the release, one frame later.
  EXPECT_EQ(clicks_, "a;b;");
  Pointer({{PointerPhase::Up, 10, 10}});
  EXPECT_EQ(clicks_, "a;b;a;");
}

// The drag and the release both happen over the pedal, yet only the wheel hears them. What counts
// is where the press began, not what lies under the pointer now.
TEST_F(UiRoutingTest, PressIsCapturedUntilRelease) {
  GameObject& wheel = Element("wheel", &canvas_, {0, 0, 200, 200});
  PointerLog& wheelLog = wheel.AddComponent<PointerLog>();
  PointerLog& wheelLog2 = wheel.AddComponent<PointerLog>();  // every handler on the object hears it
  PointerLog& pedalLog = Element("pedal", &canvas_, {300, 0, 100, 100}).AddComponent<PointerLog>();
  world_.CompleteCreation();

  Pointer({{PointerPhase::Down, 100, 100}, {PointerPhase::Drag, 350, 50}, {PointerPhase::Up, 360, 40}});
  EXPECT_EQ(wheelLog.Kinds(), "dmu");
  EXPECT_EQ(wheelLog2.Kinds(), "dmu");
  EXPECT_EQ(pedalLog.Kinds(), "");
  // Stops the test if calls are missing, because the lines below index into the vector and would
  // read past its end.
  ASSERT_EQ(wheelLog.calls.size(), 3u);
  EXPECT_EQ(wheelLog.calls[1].position, Vec2(350, 50));
  EXPECT_EQ(wheelLog.calls[2].position, Vec2(360, 40));
  // The release reports where it happened as position, while pressPosition still holds the start
  // of the gesture.
  EXPECT_EQ(wheelLog.calls[2].pressPosition, Vec2(100, 100));
  EXPECT_EQ(ui_.pressed(), nullptr);

  // Drags and releases with nothing pressed go nowhere.
  Pointer({{PointerPhase::Drag, 100, 100}, {PointerPhase::Up, 100, 100}});
  EXPECT_EQ(wheelLog.Kinds(), "dmu");

  // A second press while one is held ends the held one first (its release was lost).
  Pointer({{PointerPhase::Down, 100, 100}, {PointerPhase::Down, 350, 50}});
  // The first "dmu" is the earlier gesture. The new press adds "d", and the "u" is the release
  // that the second press forces before the pedal gets its own "d".
  EXPECT_EQ(wheelLog.Kinds(), "dmudu");
  EXPECT_EQ(pedalLog.Kinds(), "d");
  EXPECT_EQ(ui_.pressed(), &pedalLog.gameObject());
}

// With a single pointer a second press ends the first. Here the second press has another
// pointerId, the last value of each event, so both presses must live side by side.
TEST_F(UiRoutingTest, EachFingerHoldsItsOwnPress) {
  PointerLog& wheel = Element("wheel", &canvas_, {0, 0, 200, 200}).AddComponent<PointerLog>();
  PointerLog& pedal = Element("pedal", &canvas_, {300, 0, 100, 100}).AddComponent<PointerLog>();
  world_.CompleteCreation();

  // Finger 1 holds the pedal while finger 0 grabs, turns and lets go of the wheel.
  Pointer({{PointerPhase::Down, 350, 50, 1}, {PointerPhase::Down, 100, 190, 0}});
  // Both drags arrive in one frame, and each must go to the element its own finger holds.
  Pointer({{PointerPhase::Drag, 190, 100, 0}, {PointerPhase::Drag, 340, 60, 1}});
  EXPECT_EQ(ui_.pressed(0), &wheel.gameObject());
  EXPECT_EQ(ui_.pressed(1), &pedal.gameObject());
  Pointer({{PointerPhase::Up, 190, 100, 0}});
  EXPECT_EQ(wheel.Kinds(), "dmu");
  EXPECT_EQ(pedal.Kinds(), "dm") << "the pedal is still held";
  ASSERT_EQ(wheel.calls.size(), 3u);
  EXPECT_EQ(wheel.calls[2].pressPosition, Vec2(100, 190));
  EXPECT_EQ(pedal.calls[1].position, Vec2(340, 60));
  // Finger 0 pressed after finger 1, so a press point shared by all fingers would read (100, 190)
  // here.
  EXPECT_EQ(pedal.calls[1].pressPosition, Vec2(350, 50));
  Pointer({{PointerPhase::Up, 340, 60, 1}});
  EXPECT_EQ(pedal.Kinds(), "dmu");
  EXPECT_EQ(ui_.pressed(1), nullptr);
}

// The icon is drawn over the button but handles no pointer itself, so a press on it must count as
// a press on the Button of its parent.
TEST_F(UiRoutingTest, PressInsideAControlGoesToTheControl) {
  Button& buy = CountingButton("btnBuy", &canvas_, {0, 0, 200, 100});
  Element("icon", &buy.gameObject(), {10, 10, 50, 50}).AddComponent<Image>();
  world_.CompleteCreation();
  // Shows first that the icon really is the element hit at this point. Otherwise the click would
  // land on the button directly and say nothing about its children.
  EXPECT_EQ(NameAt(20, 20), "icon");
  ClickAt(20, 20);
  EXPECT_EQ(clicks_, "btnBuy;");
}

// Takes one layout through the ways of being switched off: an element, a component, a whole
// canvas, and an element that is already held. Later steps build on the state earlier ones leave,
// so their order matters.
TEST_F(UiRoutingTest, InactiveElementsGetNothing) {
  GameObject& back = Element("back", &canvas_, {0, 0, 400, 400});
  PointerLog& backLog = back.AddComponent<PointerLog>();
  Button& panelButton = CountingButton("front", &canvas_, {0, 0, 100, 100});
  GameObject& wheel = Element("wheel", &canvas_, {200, 0, 100, 100});
  PointerLog& wheelLog = wheel.AddComponent<PointerLog>();
  world_.CompleteCreation();

  panelButton.gameObject().SetActive(false);
  ClickAt(50, 50);
  EXPECT_EQ(clicks_, "");
  EXPECT_EQ(backLog.Kinds(), "du");  // the press falls through to what is below

  // A disabled handler or control is no target either.
  backLog.SetEnabled(false);
  panelButton.gameObject().SetActive(true);
  panelButton.SetEnabled(false);
  EXPECT_EQ(NameAt(50, 50), "front");  // its Image still blocks
  ClickAt(50, 50);
  EXPECT_EQ(clicks_, "");
  EXPECT_EQ(backLog.Kinds(), "du");

  // A whole canvas switched off.
  panelButton.SetEnabled(true);
  canvas_.SetActive(false);
  ClickAt(50, 50);
  EXPECT_EQ(clicks_, "");
  EXPECT_EQ(NameAt(50, 50), "-");
  canvas_.SetActive(true);

  // Switched off while held: no drag and no release reach it.
  Pointer({{PointerPhase::Down, 250, 50}});
  // The frame with the press has already run, so the wheel is holding it at this point. Its log
  // ends at "d" with no "u" to follow, which means a handler cannot count on one release for every
  // press.
  wheel.SetActive(false);
  Pointer({{PointerPhase::Drag, 260, 50}, {PointerPhase::Up, 260, 50}});
  EXPECT_EQ(wheelLog.Kinds(), "d");
}

// The expected values come from x alone: the rect spans 440 to 840 and the range is 0 to 10, so
// 560 is (560 - 440) / 400 = 0.3 of the way and gives 3.
TEST_F(UiRoutingTest, SliderFollowsPointerAlongItsRect) {
  GameObject& o = Element("volume", &canvas_, {440, 100, 400, 20});
  Slider& s = o.AddComponent<Slider>();
  s.SetRange(0, 10);
  s.SetWholeNumbers(true);
  // Covers x 440 to 460 and y 100 to 120 on screen, so the later press at (450, 110) lands on the
  // handle and must still move the slider above it.
  Element("handle", &o, {0, 0, 20, 20}).AddComponent<Image>();
  std::vector<float> heard;
  s.AddListener([&](float v) { heard.push_back(v); });
  world_.CompleteCreation();

  Pointer({{PointerPhase::Down, 560, 110}});  // 0.3 of the way
  EXPECT_FLOAT_EQ(s.value(), 3);
  // The slider keeps following outside its rect. 2000 is held at 10 and 0 at 0, while 741 is
  // 0.7525 of the way, which is 7.525 and rounds to 8.
  Pointer({{PointerPhase::Drag, 2000, 500}, {PointerPhase::Drag, 0, 0}, {PointerPhase::Drag, 741, 0}});
  EXPECT_FLOAT_EQ(s.value(), 8);
  Pointer({{PointerPhase::Up, 741, 0}});
  // Through its handle too.
  Pointer({{PointerPhase::Down, 450, 110}, {PointerPhase::Up, 450, 110}});
  // 450 is 0.025 of the way, which is 0.25 and rounds to 0.
  EXPECT_FLOAT_EQ(s.value(), 0);
  s.interactable = false;
  // This press is 0.975 of the way and would give 10 if the slider were still interactable.
  Pointer({{PointerPhase::Down, 830, 110}, {PointerPhase::Up, 830, 110}});
  EXPECT_FLOAT_EQ(s.value(), 0);
  // One entry for each change of value. The releases add nothing, because they happen where the
  // value was already set.
  EXPECT_EQ(heard, (std::vector<float>{3, 10, 0, 8, 0}));
}

TEST_F(UiRoutingTest, ToggleFlipsAndFieldTakesFocusOnClick) {
  GameObject& t = Element("tglSound", &canvas_, {0, 0, 50, 50});
  t.AddComponent<Image>();
  Toggle& toggle = t.AddComponent<Toggle>();
  InputField& field = CreateInputField(world_, "inputName", &canvas_, {0, 0}, {200, 40});
  std::vector<std::string> ended;
  field.onEndEdit.push_back([&](const std::string& s) { ended.push_back(s); });
  world_.CompleteCreation();

  ClickAt(10, 10);
  EXPECT_TRUE(toggle.isOn());
  ClickAt(10, 10);
  EXPECT_FALSE(toggle.isOn());

  // The builder's defaults put the field in the middle of the 1280x720 canvas, so (640, 360) lands
  // on it.
  ClickAt(640, 360);
  EXPECT_EQ(ui_.focused(), &field);
  field.SetText("Ana");
  ClickAt(640, 360);  // clicking the focused field keeps the edit going
  EXPECT_TRUE(ended.empty());
  ClickAt(1000, 700);  // a press anywhere else ends it
  EXPECT_EQ(ui_.focused(), nullptr);
  // The field was clicked twice but its edit ended once, so there is exactly one entry, holding
  // the text as it was at that moment.
  EXPECT_EQ(ended, (std::vector<std::string>{"Ana"}));
}

// Puts the script actions on the same world as the routing fixture, so tests can watch their
// effect through clicks_ and ui_. An action returns an error text, or nothing when it succeeded.
class UiScriptTest : public UiRoutingTest {
 protected:
  UiScriptActions actions_{world_};
};

// The two tables differ in the state of the panel. While it is inactive, the elements in it must
// be refused for that reason; once it is active, calls get as far as the checks on the control
// itself.
TEST_F(UiScriptTest, ErrorsNameThePath) {
  GameObject& panel = Element("panelGarage", &canvas_, {0, 0, 600, 600});
  CountingButton("btnNext", &panel, {0, 0, 100, 100});
  CountingButton("btnLocked", &panel, {200, 0, 100, 100}).interactable = false;
  CreateText(world_, "txtTitle", &panel, {0, 0}, {100, 20}, "Garage");
  world_.CompleteCreation();
  panel.SetActive(false);

  struct Case {
    bool type;
    const char* path;
    const char* why;
  };
  const Case cases[] = {
      {false, "Canvas/panelGarage/btnMissing", "no UI object"},
      {false, "Nowhere", "no UI object"},
      {false, "Canvas/panelGarage/btnNext", "inactive"},
      {true, "Canvas/panelGarage/btnNext", "inactive"},
      {true, "Canvas/nothing", "no UI object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> error = c.type ? actions_.Type(c.path, "x") : actions_.Click(c.path);
    // An ASSERT and not an EXPECT, because the lines below read the optional, which must not be
    // done while it is empty.
    ASSERT_TRUE(error.has_value());
    // The message must name the path in quotes and contain the reason; searching for these parts
    // leaves the rest of the wording free.
    EXPECT_NE(error->find(std::string("\"") + c.path + "\""), std::string::npos) << *error;
    EXPECT_NE(error->find(c.why), std::string::npos) << *error;
  }

  panel.SetActive(true);
  const Case activeCases[] = {
      {false, "Canvas/panelGarage/btnLocked", "not interactable"},
      {false, "Canvas/panelGarage/txtTitle", "takes no clicks"},
      {true, "Canvas/panelGarage/btnNext", "has no InputField"},
  };
  for (const Case& c : activeCases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> error = c.type ? actions_.Type(c.path, "x") : actions_.Click(c.path);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(std::string("\"") + c.path + "\""), std::string::npos) << *error;
    EXPECT_NE(error->find(c.why), std::string::npos) << *error;
  }
  // Covers both tables at once: none of the refused actions may have run a listener.
  EXPECT_EQ(clicks_, "");
}

TEST_F(UiScriptTest, ClickAndTypeActOnTheElement) {
  Button& next = CountingButton("btnNext", &canvas_, {0, 0, 100, 100});
  Element("icon", &next.gameObject(), {10, 10, 20, 20}).AddComponent<Image>();
  // Something on top does not stop a script click.
  Element("cover", &canvas_, {0, 0, 100, 100}).AddComponent<Image>();
  Toggle& toggle = Element("tgl", &canvas_, {200, 0, 50, 50}).AddComponent<Toggle>();
  PointerLog& wheel = Element("wheel", &canvas_, {300, 0, 100, 60}).AddComponent<PointerLog>();
  InputField& email =
      CreateInputField(world_, "inputEmail", &canvas_, {0, 200}, {300, 40}, ContentType::Email);
  std::vector<std::string> ended;
  email.onEndEdit.push_back([&](const std::string& s) { ended.push_back(s); });
  world_.CompleteCreation();

  EXPECT_EQ(actions_.Click("Canvas/btnNext"), std::nullopt);
  // The icon takes no clicks of its own, so the click goes up to its button, which is why
  // "btnNext;" is expected twice.
  EXPECT_EQ(actions_.Click("Canvas/btnNext/icon"), std::nullopt);
  EXPECT_EQ(clicks_, "btnNext;btnNext;");
  EXPECT_EQ(actions_.Click("Canvas/tgl"), std::nullopt);
  EXPECT_TRUE(toggle.isOn());
  EXPECT_EQ(actions_.Click("Canvas/wheel"), std::nullopt);
  // An element with nothing but a pointer handler gets a whole press, down and then up, with no
  // drag between.
  EXPECT_EQ(wheel.Kinds(), "du");
  // x is 300 + 100 / 2 and y is 0 + 60 / 2.
  EXPECT_EQ(wheel.calls[0].position, Vec2(350, 30));  // its centre

  // Typing goes through the field's own filter, so the Email type drops the space. The action also
  // ends the edit, which is why onEndEdit is heard and no field is left with the focus.
  EXPECT_EQ(actions_.Type("Canvas/inputEmail", "a @b.c"), std::nullopt);
  EXPECT_EQ(email.text(), "a@b.c");
  EXPECT_EQ(ended, (std::vector<std::string>{"a@b.c"}));
  EXPECT_EQ(ui_.focused(), nullptr);
}

// A target is compared by whole names. One that fits a single element is enough, while one that
// fits several is refused with their number rather than settled by picking one of them.
TEST_F(UiScriptTest, TargetsAreAPathAUniqueNameOrAUniquePathEnd) {
  GameObject& garage = Element("panelGarage", &canvas_, {0, 0, 600, 600});
  GameObject& settings = Element("panelSettings", &canvas_, {0, 0, 600, 600});
  CountingButton("btnNext", &garage, {0, 0, 100, 100});
  CountingButton("btnBack", &garage, {200, 0, 100, 100});
  CountingButton("btnBack", &settings, {200, 0, 100, 100});
  // A 3D object of the same name does not make a UI name ambiguous.
  world_.CreateObject("btnNext", &world_.CreateObject("Car"));
  world_.CompleteCreation();

  struct Case {
    const char* target;
    const char* clicked;  // or the start of the error
    const char* comment;
  };
  const Case cases[] = {
      {"Canvas/panelGarage/btnNext", "btnNext;", "a full path"},
      {"btnNext", "btnNext;", "a name only one UI element has"},
      {"panelSettings/btnBack", "btnBack;", "the end of one path"},
      {"btnBack", "\"btnBack\" names 2 UI objects", "two panels have one"},
      {"Back", "no UI object at \"Back\"", "part of a name is no name"},
      {"nelGarage/btnNext", "no UI object", "nor is part of a path's first name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    // Each row must see only its own click.
    clicks_.clear();
    const std::optional<std::string> error = actions_.Click(c.target);
    // The rows do not say which outcome they expect, and need not: an unexpected error does not
    // begin with the listed click, and an unexpected click does not equal the listed error.
    if (error) {
      // rfind with a start of 0 can match only at the very beginning, so this tests a prefix, and
      // rows may list just the first words of an error.
      EXPECT_EQ(error->rfind(c.clicked, 0), 0u) << *error;
      EXPECT_EQ(clicks_, "");
    } else {
      EXPECT_EQ(clicks_, c.clicked);
    }
  }
}

TEST_F(UiScriptTest, ChooseSlideAndToggleRunTheControlsListeners) {
  Dropdown& camera = Element("dropdownCamera", &canvas_, {0, 0, 200, 50}).AddComponent<Dropdown>();
  camera.options = {"High", "Medium", "Low", "Flat"};
  Slider& fps = Element("sliderMaxFPS", &canvas_, {0, 100, 200, 50}).AddComponent<Slider>();
  fps.SetRange(30, 120);
  velkaro::Toggle& shadows =
      Element("toggleShadows", &canvas_, {0, 200, 50, 50}).AddComponent<velkaro::Toggle>();
  Dropdown& locked = Element("dropdownLocked", &canvas_, {300, 0, 200, 50}).AddComponent<Dropdown>();
  locked.options = {"a", "b"};
  locked.interactable = false;
  Element("panelHidden", &canvas_, {0, 0, 10, 10}).SetActive(false);
  std::vector<std::string> heard;
  camera.AddListener([&](int v) { heard.push_back("camera " + std::to_string(v)); });
  fps.AddListener([&](float v) { heard.push_back("fps " + FormatFloat(v)); });
  shadows.AddListener([&](bool on) { heard.push_back(on ? "shadows on" : "shadows off"); });
  world_.CompleteCreation();

  EXPECT_EQ(actions_.Choose("dropdownCamera", 3), std::nullopt);
  EXPECT_EQ(actions_.Slide("sliderMaxFPS", 45.7f), std::nullopt);
  EXPECT_EQ(actions_.Toggle("toggleShadows", true), std::nullopt);
  EXPECT_EQ(actions_.Toggle("toggleShadows", false), std::nullopt);
  // 45.7 arrives unrounded, since this slider was not set to whole numbers.
  EXPECT_EQ(heard, (std::vector<std::string>{"camera 3", "fps 45.7", "shadows on", "shadows off"}));
  EXPECT_EQ(camera.value(), 3);

  struct Case {
    std::optional<std::string> error;
    const char* expected;
  };
  // The actions run while this table is being built, before the loop checks any message. Values
  // outside the range are refused here, whereas the controls' own setters clamp them. Options
  // count from 0, so 3 is the last of four and 4 is one too many.
  const Case errors[] = {
      {actions_.Choose("dropdownCamera", 4), "\"dropdownCamera\" has 4 options; 4 is not one of them"},
      {actions_.Slide("sliderMaxFPS", 121), "\"sliderMaxFPS\" goes from 30 to 120; 121 is outside"},
      {actions_.Slide("sliderMaxFPS", 29.5f), "\"sliderMaxFPS\" goes from 30 to 120; 29.5 is outside"},
      {actions_.Choose("sliderMaxFPS", 0), "\"sliderMaxFPS\" has no Dropdown"},
      {actions_.Toggle("dropdownCamera", true), "\"dropdownCamera\" has no Toggle"},
      {actions_.Slide("toggleShadows", 1), "\"toggleShadows\" has no Slider"},
      {actions_.Choose("dropdownLocked", 1), "\"dropdownLocked\" is not interactable"},
      {actions_.Toggle("panelHidden", true), "\"panelHidden\" is inactive"},
      {actions_.Choose("dropdownGone", 0), "no UI object at \"dropdownGone\""},
  };
  for (const Case& c : errors) {
    ASSERT_TRUE(c.error.has_value()) << c.expected;
    EXPECT_EQ(*c.error, c.expected);
  }
  // The four entries are those of the accepted actions further up.
  EXPECT_EQ(heard.size(), 4u) << "a refused action runs nothing";
  EXPECT_EQ(locked.value(), 0);
}

TEST_F(UiScriptTest, ScriptedInputDrivesTheUi) {
  CountingButton("btnNext", &canvas_, {0, 0, 100, 100});
  world_.CompleteCreation();
  auto parsed = ScriptedInput::Parse(R"({"events":[{"t":0,"click":"Canvas/btnNext"},
                                                    {"t":1,"click":"Canvas/btnGone"}]})");
  // Must come before std::get, which throws when the variant holds something else, such as a parse
  // error.
  ASSERT_TRUE(std::holds_alternative<ScriptedInput>(parsed));
  ScriptedInput& script = std::get<ScriptedInput>(parsed);
  // The event due at 1 names an element that does not exist, so getting no error here also shows
  // that it has not run early.
  EXPECT_EQ(script.ApplyDue(0, world_.input(), actions_), std::nullopt);
  EXPECT_EQ(clicks_, "btnNext;");
  const std::optional<std::string> error = script.ApplyDue(1, world_.input(), actions_);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("Canvas/btnGone"), std::string::npos) << *error;
}

}  // namespace
}  // namespace velkaro
