// The controls' own rules: clamping, rounding, filtering, notifications, copies and the text trace.
#include "platform/ui/widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_test_util.h"

namespace velkaro {
namespace {

using test::TextTrace;
using test::UiWorldTest;

// Checks the controls by calling them directly rather than through the pointer. A setter first
// clamps, rounds or filters what it is given, value listeners then hear of the result only if it
// differs from what was held, and the WithoutNotify setters skip those listeners. Tests record
// what listeners hear and compare the whole sequence, so a missing or extra call fails. Further
// fixtures cover copies of an inactive template and the text changes that reach a WorldListener,
// where passwords must arrive masked.
class WidgetTest : public UiWorldTest {
 protected:
  // Gives each call a new element with one component of type T. Elements made with the default
  // name share it, so tests keep the returned reference instead of looking the element up.
  template <class T>
  T& Add(std::string name = "w") {
    return CreateUiElement(world_, std::move(name), &canvas_, {0, 0}, {100, 20}).AddComponent<T>();
  }
};

TEST_F(WidgetTest, SliderClampsAndRoundsToItsRange) {
  struct Case {
    float min, max;
    bool whole;
    float set, expected;
  };
  // The range has the last word over rounding: in 0.5 to 0.7, 0.6 rounds to 1 and is then held at
  // 0.7, which is not whole. When both bounds are 2, any value becomes 2.
  const Case cases[] = {
      {0, 1, false, 0.25f, 0.25f},  {0, 1, false, 2, 1},     {0, 1, false, -3, 0},
      {-5, 5, false, -2.5f, -2.5f}, {0, 10, true, 3.4f, 3},  {0, 10, true, 3.6f, 4},
      {0, 10, true, 11.7f, 10},     {0, 10, true, -0.4f, 0}, {0.5f, 0.7f, true, 0.6f, 0.7f},
      {2, 2, false, 9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << (c.whole ? " whole" : "") << " set "
                                    << c.set);
    Slider& s = Add<Slider>();
    s.SetRange(c.min, c.max);
    s.SetWholeNumbers(c.whole);
    s.SetValue(c.set);
    EXPECT_FLOAT_EQ(s.value(), c.expected);
  }
}

TEST_F(WidgetTest, SliderNotifiesOnlyRealChanges) {
  Slider& s = Add<Slider>();
  std::vector<float> heard;
  s.AddListener([&](float v) { heard.push_back(v); });
  s.SetValue(0.5f);
  s.SetValue(0.5f);
  s.SetValue(2);  // clamped to 1
  s.SetValue(3);  // still 1
  s.SetValueWithoutNotify(0.25f);
  EXPECT_FLOAT_EQ(s.value(), 0.25f);
  s.SetMaxValue(0.1f);  // the value moves with the bound
  s.SetMaxValue(0.2f);  // the value stays
  // The silent 0.25 is missing, and raising the bound to 0.2 adds nothing because 0.1 still fits.
  EXPECT_EQ(heard, (std::vector<float>{0.5f, 1, 0.1f}));

  // A bound moved past the other drags it along and the value follows.
  s.SetMinValue(5);
  EXPECT_FLOAT_EQ(s.maxValue(), 5);
  EXPECT_FLOAT_EQ(s.value(), 5);
  s.SetRange(0, 10);
  s.SetValue(2.6f);
  // Turning whole numbers on rounds the present value at once, from 2.6 to 3, and listeners hear
  // it like any other change.
  s.SetWholeNumbers(true);
  EXPECT_FLOAT_EQ(s.value(), 3);
  EXPECT_FLOAT_EQ(s.normalizedValue(), 0.3f);
  EXPECT_EQ(heard, (std::vector<float>{0.5f, 1, 0.1f, 5, 2.6f, 3}));
}

TEST_F(WidgetTest, DropdownClampsToOptionsAndShowsChoiceOnLabel) {
  Dropdown& d = Add<Dropdown>();
  // Nothing hands this Text to the dropdown, which has to find it among its own children.
  Text& label = CreateText(world_, "Label", &d.gameObject(), {0, 0}, {100, 20}, "");
  std::vector<int> heard;
  d.AddListener([&](int v) { heard.push_back(v); });

  d.SetValue(3);  // no options yet: stays 0
  EXPECT_EQ(d.value(), 0);
  EXPECT_EQ(d.captionText(), "");
  d.options = {"Low", "Medium", "High"};
  // options is a plain vector, so the dropdown is not told when it is edited; this call brings the
  // label up to date.
  d.RefreshShownValue();
  EXPECT_EQ(label.text(), "Low");
  d.SetValue(7);
  EXPECT_EQ(d.value(), 2);
  EXPECT_EQ(label.text(), "High");
  d.SetValue(-1);
  d.SetValue(0);
  d.SetValueWithoutNotify(1);
  EXPECT_EQ(label.text(), "Medium");
  d.options.pop_back();
  d.options.pop_back();
  d.RefreshShownValue();  // the choice no longer exists
  EXPECT_EQ(d.value(), 0);
  EXPECT_EQ(label.text(), "Low");
  // The 2 is the clamped 7 and the first 0 the clamped -1. SetValue(0) then changed nothing, and 1
  // was set silently. The last 0 comes from RefreshShownValue, which had to move the choice from 1
  // to 0 when one option was left.
  EXPECT_EQ(heard, (std::vector<int>{2, 0, 0}));
}

TEST_F(WidgetTest, ToggleNotifiesOnlyRealChanges) {
  Toggle& t = Add<Toggle>();
  std::vector<bool> heard;
  t.AddListener([&](bool on) { heard.push_back(on); });
  t.SetIsOn(true);
  t.SetIsOn(true);
  t.SetIsOnWithoutNotify(false);
  // The silent switch to off makes this a real change again, which is why true is heard twice.
  t.SetIsOn(true);
  t.SetIsOn(false);
  EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));
}

TEST_F(WidgetTest, InputFieldFiltersByContentTypeAndLimit) {
  struct Case {
    ContentType type;
    int limit;
    const char* typed;
    const char* text;
    const char* shown;
  };
  // A limit of 0 means no limit. For Integer a minus is kept only in front: "-12a3-4" loses its
  // second one, while in "x-7" the x is dropped and the minus still leads. Password shows one star
  // per character, so "Ωé" gives two.
  const Case cases[] = {
      {ContentType::Standard, 0, "Drift King 99", "Drift King 99", "Drift King 99"},
      {ContentType::Standard, 5, "Drift King", "Drift", "Drift"},
      {ContentType::Standard, 2, "Ωmega", "Ωm", "Ωm"},  // the limit counts characters, not bytes
      {ContentType::Integer, 0, "-12a3-4", "-1234", "-1234"},
      {ContentType::Integer, 0, "x-7", "-7", "-7"},
      {ContentType::Integer, 3, "12345", "123", "123"},
      {ContentType::Email, 0, " a b@c.d\n", "ab@c.d", "ab@c.d"},
      {ContentType::Password, 0, "hunter2", "hunter2", "*******"},
      {ContentType::Password, 0, "Ωé", "Ωé", "**"},
      {ContentType::Password, 4, "secret", "secr", "****"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    InputField& f = CreateInputField(world_, "field", &canvas_, {0, 0}, {200, 30}, c.type);
    f.characterLimit = c.limit;
    f.SetText(c.typed);
    EXPECT_EQ(f.text(), c.text);
    EXPECT_EQ(f.displayText(), c.shown);
    // The child Text is checked as well, because it must hold the masked form and not the
    // password.
    EXPECT_EQ(f.gameObject().transform().Find("Text")->GetComponent<Text>()->text(), c.shown);
  }
}

TEST_F(WidgetTest, InputFieldListenersHearTextChangesAndEndOfEdit) {
  InputField& f = CreateInputField(world_, "field", &canvas_, {0, 0}, {200, 30});
  std::vector<std::string> changed, ended;
  f.onValueChanged.push_back([&](const std::string& s) { changed.push_back(s); });
  f.onEndEdit.push_back([&](const std::string& s) { ended.push_back(s); });
  f.SetText("ab");
  f.SetText("ab");
  f.SetTextWithoutNotify("abc");
  // Reports the text as it stands, including the "abc" that was set silently and that
  // onValueChanged did not hear.
  f.EndEdit();
  EXPECT_EQ(changed, (std::vector<std::string>{"ab"}));
  EXPECT_EQ(ended, (std::vector<std::string>{"abc"}));
}

TEST_F(WidgetTest, ButtonRunsListenersInOrderOnlyWhenUsable) {
  Button& b = CreateButton(world_, "btn", &canvas_, {0, 0}, {100, 40}, "Go");
  std::string calls;
  b.AddListener([&] { calls += 'a'; });
  // A listener that adds another mid-click: the new one waits for the next click.
  b.AddListener([&] {
    calls += 'b';
    b.AddListener([&] { calls += 'c'; });
  });
  EXPECT_TRUE(b.Click());
  EXPECT_EQ(calls, "ab");

  calls.clear();
  b.interactable = false;
  // Three ways of being unusable follow: the control, its component and the canvas. Each is undone
  // before the next, so each has to stop the click by itself.
  EXPECT_FALSE(b.Click());
  b.interactable = true;
  b.SetEnabled(false);
  EXPECT_FALSE(b.Click());
  b.SetEnabled(true);
  canvas_.SetActive(false);
  EXPECT_FALSE(b.Click());
  EXPECT_EQ(calls, "");
  canvas_.SetActive(true);
  EXPECT_TRUE(b.Click());
  // One "c" and not two: the first click added a listener that runs now, and the one added during
  // this click has to wait again.
  EXPECT_EQ(calls, "abc");
}

// A shop card: a template kept inactive, copied once per car under a list.
class CardCopyTest : public UiWorldTest {
 protected:
  // Finishes the template, settings and listener included, before a test copies it. It is left
  // inactive, so a test has to activate each copy before its button can be clicked.
  CardCopyTest() {
    list_ = &CreateUiElement(world_, "list", &canvas_, {0, 0}, {600, 400});
    card_ = &CreateUiElement(world_, "card", &canvas_, {0, 0}, {200, 100});
    CreateText(world_, "title", card_, {0, 30}, {180, 30}, "Car");
    Button& buy = CreateButton(world_, "btnBuy", card_, {0, -30}, {120, 30}, "Buy");
    // The listener refers to the fixture, so clicks on the copies all count into the same bought_.
    buy.AddListener([this] { ++bought_; });
    Slider& power = CreateUiElement(world_, "power", card_, {0, 0}, {180, 10}).AddComponent<Slider>();
    power.SetRange(0, 500);
    power.SetValue(320);
    card_->SetActive(false);
    world_.CompleteCreation();
  }
  GameObject* list_ = nullptr;
  GameObject* card_ = nullptr;
  int bought_ = 0;
};

TEST_F(CardCopyTest, CopyKeepsChildrenByNameAndOwnsItsState) {
  GameObject& first = world_.Instantiate(*card_, list_);
  GameObject& second = world_.Instantiate(*card_, list_);
  first.SetActive(true);
  second.SetActive(true);
  EXPECT_EQ(first.transform().parent(), list_);
  // Copies keep the template's name, so both have this path, and either one will do for the check.
  EXPECT_EQ(world_.Find("Canvas/list/card/btnBuy/Text")->GetComponent<Text>()->text(), "Buy");

  Text& firstTitle = *first.transform().Find("title")->GetComponent<Text>();
  Text& secondTitle = *second.transform().Find("title")->GetComponent<Text>();
  firstTitle.SetText("Kestrel GT");
  secondTitle.SetText("Vanta R");
  // Fails if a copy shared its Text with the template instead of owning one.
  EXPECT_EQ(card_->transform().Find("title")->GetComponent<Text>()->text(), "Car");
  EXPECT_EQ(firstTitle.text(), "Kestrel GT");
  EXPECT_EQ(secondTitle.text(), "Vanta R");

  // Settings copy; later changes do not reach the original.
  Slider& power = *second.transform().Find("power")->GetComponent<Slider>();
  EXPECT_FLOAT_EQ(power.maxValue(), 500);
  EXPECT_FLOAT_EQ(power.value(), 320);
  power.SetValue(10);
  EXPECT_FLOAT_EQ(card_->transform().Find("power")->GetComponent<Slider>()->value(), 320);
  first.GetComponent<RectTransform>()->anchoredPosition = {0, 120};
  EXPECT_EQ(card_->GetComponent<RectTransform>()->anchoredPosition, Vec2(0, 0));

  // Listeners come with the copy.
  EXPECT_TRUE(first.transform().Find("btnBuy")->GetComponent<Button>()->Click());
  EXPECT_TRUE(second.transform().Find("btnBuy")->GetComponent<Button>()->Click());
  EXPECT_EQ(bought_, 2);
}

class TextTraceTest : public UiWorldTest {
 protected:
  TextTraceTest() { world_.SetListener(&trace_); }
  // trace_ is destroyed before the world, which belongs to the base fixture, so without this the
  // world would be left with a pointer to a dead listener.
  ~TextTraceTest() override { world_.SetListener(nullptr); }
  TextTrace trace_;
};

TEST_F(TextTraceTest, TextChangesReachTheListenerOnce) {
  Text& t = CreateText(world_, "txtLap", &canvas_, {0, 0}, {100, 20}, "Lap 1/3");
  t.SetText("Lap 1/3");
  t.SetText("Lap 2/3");
  // The first entry is the initial text set by CreateText; setting the same text again adds none.
  ASSERT_EQ(trace_.entries.size(), 2u);
  EXPECT_EQ(trace_.entries[0].path, "Canvas/txtLap");
  EXPECT_EQ(trace_.entries[0].text, "Lap 1/3");
  EXPECT_EQ(trace_.entries[1].text, "Lap 2/3");
}

TEST_F(TextTraceTest, PasswordNeverReachesTheListener) {
  InputField& pass =
      CreateInputField(world_, "inputPassword", &canvas_, {0, 0}, {200, 30}, ContentType::Password);
  std::string endEdit;
  pass.onEndEdit.push_back([&](const std::string& s) { endEdit = s; });
  pass.SetText("hunter2");
  pass.SetTextWithoutNotify("hunter22");
  UiScriptActions actions(world_);
  EXPECT_EQ(actions.Type("Canvas/inputPassword", "s3cret!"), std::nullopt);

  EXPECT_EQ(endEdit, "s3cret!");  // the game itself gets the real text
  // "hunter" is part of both passwords set directly, so one search covers them.
  EXPECT_FALSE(trace_.Mentions("hunter")) << "a password reached the trace";
  EXPECT_FALSE(trace_.Mentions("s3cret")) << "a password reached the trace";
  // Without any entries the searches above would pass and prove nothing, and back() below needs at
  // least one.
  ASSERT_FALSE(trace_.entries.empty());
  // Seven stars for the seven characters of the text typed last.
  EXPECT_EQ(trace_.entries.back().text, "*******");
  for (const TextTrace::Entry& e : trace_.entries) {
    SCOPED_TRACE(e.path);
    // Holds when the text is nothing but stars; an empty text passes too.
    EXPECT_EQ(e.text.find_first_not_of('*'), std::string::npos);
  }

  // A plain field is recorded as typed, on the field and on its Text.
  actions.Type("Canvas/inputPassword", "");
  // Drops the entries of the password field, so that the count below belongs to the new field
  // alone.
  trace_.entries.clear();
  InputField& name = CreateInputField(world_, "inputName", &canvas_, {0, -50}, {200, 30});
  name.SetText("Mika");
  // One SetText gives two entries, the child Text first and then the field. Creating the empty
  // field adds none.
  ASSERT_EQ(trace_.entries.size(), 2u);
  EXPECT_EQ(trace_.entries[0].path, "Canvas/inputName/Text");
  EXPECT_EQ(trace_.entries[1].path, "Canvas/inputName");
  EXPECT_EQ(trace_.entries[1].text, "Mika");
}

}  // namespace
}  // namespace velkaro
