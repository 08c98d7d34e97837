/*
 * Tests the path of a JSON input script from text to its effects. The first half feeds malformed
 * or oversized scripts to Parse and Load and compares the error messages, since a script's writer
 * has little else to find the mistake by. The second half plays good scripts with ApplyDue, which
 * sends axis, key, pointer and touch events to an Input and the remaining kinds to a fake UI that
 * logs its calls. A frame applies due events first and calls BeginFrame after, and the expected
 * frame numbers rely on that order.
 */
#include "platform/input/scripted_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace velkaro {
namespace {

namespace fs = std::filesystem;

// Records what the script asked of the UI, and refuses paths it is told are missing.
class FakeUi : public UiActions {
 public:
  // Like the other actions here, logs the call before deciding on it, so a refused call shows up
  // in calls too. An empty optional means success, and a string is the error that ApplyDue passes
  // on.
  std::optional<std::string> Click(std::string_view path) override {
    calls.push_back("frame " + std::to_string(frame) + " click " + std::string(path));
    return Refuse(path);
  }
  std::optional<std::string> Type(std::string_view path, std::string_view text) override {
    calls.push_back("frame " + std::to_string(frame) + " type " + std::string(path) + " " +
                    std::string(text));
    return Refuse(path);
  }
  std::optional<std::string> Choose(std::string_view path, int index) override {
    calls.push_back("frame " + std::to_string(frame) + " choose " + std::string(path) + " " +
                    std::to_string(index));
    return Refuse(path);
  }
  // std::to_string prints a float with six decimals, so 45.5 is logged as "45.500000".
  std::optional<std::string> Slide(std::string_view path, float value) override {
    calls.push_back("frame " + std::to_string(frame) + " slide " + std::string(path) + " " +
                    std::to_string(value));
    return Refuse(path);
  }
  std::optional<std::string> Toggle(std::string_view path, bool on) override {
    calls.push_back("frame " + std::to_string(frame) + " toggle " + std::string(path) + " " +
                    (on ? "on" : "off"));
    return Refuse(path);
  }

  std::vector<std::string> calls;
  // The transparent std::less<> lets contains() look up a string_view directly, without building a
  // std::string for it.
  std::set<std::string, std::less<>> missing;
  // Stamped into each logged call. RunFrame sets it; tests that call ApplyDue themselves leave it
  // at 0, which is why their expected calls start with "frame 0".
  int frame = 0;

 private:
  // Matches the full path exactly; a path below a missing one is not refused.
  std::optional<std::string> Refuse(std::string_view path) const {
    if (missing.contains(path)) return "no object at " + std::string(path);
    return std::nullopt;
  }
};

// Takes the elements only, separated by commas, without the brackets: an empty string gives a
// valid script with no events.
std::string Script(const std::string& events) { return R"({"events":[)" + events + "]}"; }

// Returns a script even on failure, because gtest's ASSERT macros work only in functions returning
// void. ADD_FAILURE marks the test as failed, and the caller goes on with an empty script instead
// of reading the wrong variant alternative.
ScriptedInput ParseOk(std::string_view text) {
  auto parsed = ScriptedInput::Parse(text);
  if (auto* error = std::get_if<ScriptError>(&parsed)) {
    ADD_FAILURE() << "unexpected error: " << error->message;
    return std::get<ScriptedInput>(ScriptedInput::Parse(R"({"events":[]})"));
  }
  return std::get<ScriptedInput>(std::move(parsed));
}

// On success returns a text that matches no expected message, so a script wrongly accepted fails
// the comparison and says why.
std::string ParseError(std::string_view text) {
  auto parsed = ScriptedInput::Parse(text);
  if (auto* error = std::get_if<ScriptError>(&parsed)) return error->message;
  return "<parsed without error>";
}

// Gives each test its own directory and removes it afterwards, so files from one test can't be
// found by another.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterized tests are named "Test/Case"
    // The process id separates test processes running at the same time, the test name separates
    // tests within one process. A slash left in the name would be taken as a subdirectory.
    dir = fs::temp_directory_path() / ("velkaro_input_test_" + std::to_string(::getpid()) + "_" + name);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path file = dir / name;
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of this
    // statement, so the file is complete when its path is returned.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  fs::path dir;
};

// --- malformed scripts ---

struct FileCase {
  // Becomes the last part of the test's name, where gtest accepts only letters, digits and
  // underscores.
  const char* name;
  std::string text;
  // Compared in full, so a change of wording in the parser must be made here as well.
  const char* message;
};

class MalformedFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(MalformedFileTest, IsRejectedWithAClearMessage) {
  EXPECT_EQ(ParseError(GetParam().text), GetParam().message);
}

// Columns count from 1: the 11 characters of {"events":[ end before column 12, and the stray x
// after {"events":[]} and a space is column 15. A syntax error inside the list is reported with
// the element being read, here events[0], while one outside it has no path. 1e400 is valid JSON
// syntax but exceeds the range of a double, so it is an error and not infinity.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedFileTest,
    ::testing::Values(
        FileCase{
            "NotJson", "{\"events\":[",
            "events[0]: not valid JSON: parse error at line 1, column 12: syntax error while parsing value - "
            "unexpected end of input; expected '[', '{', or a literal"},
        FileCase{"Empty", "",
                 "not valid JSON: parse error at line 1, column 1: syntax error while parsing value - "
                 "unexpected end "
                 "of input; expected '[', '{', or a literal"},
        FileCase{"TrailingGarbage", R"({"events":[]} x)",
                 R"(not valid JSON: parse error at line 1, column 15: syntax error while parsing value - )"
                 R"(invalid literal; last read: '"events":[]} x'; expected end of input)"},
        FileCase{"NumberOverflow", R"({"events":[{"t":1e400,"click":"a"}]})",
                 "events[0].t: not valid JSON: number overflow parsing '1e400'"},
        FileCase{"TopLevelArray", "[]", "expected an object {\"events\":[...]}"},
        FileCase{"NoEvents", "{}", "missing field \"events\""},
        FileCase{"EventsNotArray", R"({"events":{"t":0}})", "events: expected a list, got an object"},
        FileCase{"UnknownTopLevelField", R"({"events":[],"speed":2})", "speed: unknown field"},
        FileCase{"DuplicateEventsArray", R"({"events":[],"events":[]})", "duplicate field \"events\""}),
    [](const auto& info) { return std::string(info.param.name); });

struct EventCase {
  const char* name;
  // Elements only; the test wraps them with Script. The index in the message counts them from 0.
  std::string events;
  const char* message;  // the whole message: the event's path in the file, then the problem
};

class MalformedEventTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(MalformedEventTest, MessageNamesTheEvent) {
  EXPECT_EQ(ParseError(Script(GetParam().events)), GetParam().message);
}

// A valid event used as padding, to move the bad one to a later index and show that the message
// names the right element. The longer lists are built from the shorter ones, and objects at
// namespace scope are initialised from top to bottom, so the three must stay in this order.
const std::string kOk = R"({"t":0,"key":"space","down":true})";
const std::string kOk2 = kOk + "," + kOk;
const std::string kOk3 = kOk2 + "," + kOk;

// A wrong value is reported at the field itself, as in events[0].pointer.x, while a missing or
// duplicate field is reported at the object that holds it, as in events[0].pointer. Names are
// case-sensitive, so "Space" is no key. Each event has exactly one action, and a field of another
// action is refused. The limits are probed just outside where they are tight: id 10 against 0..9,
// index -1 against 0..1000000. With two bad events, as f13 at index 1 and zoom at index 2, only
// the first is reported.
INSTANTIATE_TEST_SUITE_P(
    Events, MalformedEventTest,
    ::testing::Values(
        EventCase{"UnknownAction", kOk3 + R"(,{"t":1,"jump":true})", "events[3].jump: unknown action"},
        EventCase{"NotAnObject", kOk + ",1",
                  "events[1]: expected an object like {\"t\":0, \"key\":\"space\", \"down\":true}"},
        EventCase{"MissingTime", kOk + R"(,{"key":"a","down":true})", "events[1]: missing field \"t\""},
        EventCase{"TimeString", R"({"t":"1","click":"a"})", "events[0].t: expected a number, got a string"},
        EventCase{"TimeBool", R"({"t":true,"click":"a"})",
                  "events[0].t: expected a number, got true or false"},
        EventCase{"TimeNegative", kOk2 + R"(,{"t":-0.5,"click":"a"})",
                  "events[2].t: expected a number in 0..1e+09, got -0.5"},
        EventCase{
            "NoAction", R"({"t":0})",
            "events[0]: no action (one of axis, key, click, type, choose, slide, toggle, pointer, touch)"},
        EventCase{"TwoActions", kOk + R"(,{"t":0,"click":"a","key":"space","down":true})",
                  "events[1]: more than one action (\"click\" and \"key\")"},
        EventCase{"DuplicateTime", kOk + R"(,{"t":0,"t":1,"key":"a","down":true})",
                  "events[1]: duplicate field \"t\""},
        EventCase{"DuplicateNestedField", kOk2 + R"(,{"t":0,"pointer":{"phase":"up","x":1,"x":2,"y":3}})",
                  "events[2].pointer: duplicate field \"x\""},
        EventCase{"FirstBadEventWins", kOk + R"(,{"t":0,"key":"f13","down":true},{"t":0,"zoom":1})",
                  "events[1].key: unknown key \"f13\""},
        EventCase{"UnknownKey", R"({"t":0,"key":"spacebar","down":true})",
                  "events[0].key: unknown key \"spacebar\""},
        EventCase{"KeyUpperCase", R"({"t":0,"key":"Space","down":true})",
                  "events[0].key: unknown key \"Space\""},
        EventCase{"KeyNotString", R"({"t":0,"key":32,"down":true})",
                  "events[0].key: expected a string, got a number"},
        EventCase{"KeyMissingDown", R"({"t":0,"key":"a"})", "events[0]: missing field \"down\""},
        EventCase{"KeyDownNotBool", R"({"t":0,"key":"a","down":1})",
                  "events[0].down: expected true or false, got a number"},
        EventCase{"UnknownAxis", kOk + R"(,{"t":0,"axis":"Steer","value":1})",
                  "events[1].axis: unknown axis \"Steer\" (expected \"Horizontal\" or \"Vertical\")"},
        EventCase{"AxisValueTooLarge", R"({"t":0,"axis":"Vertical","value":1.5})",
                  "events[0].value: expected a number in -1..1, or null to release"},
        EventCase{"AxisValueString", R"({"t":0,"axis":"Vertical","value":"1"})",
                  "events[0].value: expected a number in -1..1, or null to release"},
        EventCase{"AxisMissingValue", R"({"t":0,"axis":"Vertical"})", "events[0]: missing field \"value\""},
        EventCase{"ValueWithoutAxis", R"({"t":0,"click":"a","value":1})",
                  "events[0].value: belongs to an \"axis\" event"},
        EventCase{"DownWithoutKey", R"({"t":0,"axis":"Vertical","value":0,"down":true})",
                  "events[0].down: belongs to a \"key\" event"},
        EventCase{"ClickEmpty", R"({"t":0,"click":""})",
                  "events[0].click: expected a string that is not empty"},
        EventCase{"ClickNotString", R"({"t":0,"click":["a"]})",
                  "events[0].click: expected a string, got a list"},
        EventCase{"TypeNotObject", R"({"t":0,"type":"abc"})",
                  "events[0].type: expected an object, got a string"},
        EventCase{"TypeMissingText", R"({"t":0,"type":{"object":"Canvas/i"}})",
                  "events[0].type: missing field \"text\""},
        EventCase{"TypeExtraField", R"({"t":0,"type":{"object":"Canvas/i","text":"","at":1}})",
                  "events[0].type.at: unknown field"},
        EventCase{"PointerUnknownPhase", R"({"t":0,"pointer":{"phase":"press","x":1,"y":2}})",
                  "events[0].pointer.phase: expected one of \"down\", \"drag\", \"up\", got \"press\""},
        EventCase{"PointerMissingY", R"({"t":0,"pointer":{"phase":"up","x":1}})",
                  "events[0].pointer: missing field \"y\""},
        EventCase{"PointerXString", R"({"t":0,"pointer":{"phase":"up","x":"1","y":2}})",
                  "events[0].pointer.x: expected a number, got a string"},
        EventCase{"PointerFarOffScreen", R"({"t":0,"pointer":{"phase":"up","x":1,"y":1e30}})",
                  "events[0].pointer.y: expected a number in -1000000..1000000, got 1e+30"},
        EventCase{
            "TouchStationaryIsNotScriptable", R"({"t":0,"touch":{"phase":"stationary","x":1,"y":2}})",
            "events[0].touch.phase: expected one of \"began\", \"moved\", \"ended\", got \"stationary\""},
        EventCase{"TouchNotObject", R"({"t":0,"touch":null})",
                  "events[0].touch: expected an object, got null"},
        EventCase{"PointerIdTooLarge", R"({"t":0,"pointer":{"phase":"up","x":1,"y":2,"id":10}})",
                  "events[0].pointer.id: expected a whole number in 0..9, got 10"},
        EventCase{"TouchIdFraction", R"({"t":0,"touch":{"phase":"began","x":1,"y":2,"id":1.5}})",
                  "events[0].touch.id: expected a whole number in 0..9, got 1.5"},
        EventCase{"ChooseMissingIndex", R"({"t":0,"choose":{"object":"dropdownCamera"}})",
                  "events[0].choose: missing field \"index\""},
        EventCase{"ChooseNegativeIndex", R"({"t":0,"choose":{"object":"d","index":-1}})",
                  "events[0].choose.index: expected a whole number in 0..1000000, got -1"},
        EventCase{"ChooseFractionalIndex", R"({"t":0,"choose":{"object":"d","index":1.5}})",
                  "events[0].choose.index: expected a whole number in 0..1000000, got 1.5"},
        EventCase{"ChooseEmptyObject", R"({"t":0,"choose":{"object":"","index":1}})",
                  "events[0].choose.object: expected a string that is not empty"},
        EventCase{"SlideValueString", R"({"t":0,"slide":{"object":"s","value":"45"}})",
                  "events[0].slide.value: expected a number, got a string"},
        EventCase{"SlideValueHuge", R"({"t":0,"slide":{"object":"s","value":1e300}})",
                  "events[0].slide.value: expected a number in -1000000..1000000, got 1e+300"},
        EventCase{"SlideExtraField", R"({"t":0,"slide":{"object":"s","value":1,"index":2}})",
                  "events[0].slide.index: unknown field"},
        EventCase{"ToggleOnNotBool", R"({"t":0,"toggle":{"object":"t","on":1}})",
                  "events[0].toggle.on: expected true or false, got a number"},
        EventCase{"ToggleNotObject", R"({"t":0,"toggle":"t"})",
                  "events[0].toggle: expected an object, got a string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptLimits, OversizedTextAndTooManyEventsAreRejected) {
  // One byte over the limit and nothing but spaces, which isn't valid JSON either: getting the
  // size message shows that the length is checked before parsing.
  const std::string big(kMaxScriptBytes + 1, ' ');
  EXPECT_EQ(ParseError(big), "expected at most " + std::to_string(kMaxScriptBytes) + " bytes, got " +
                                 std::to_string(kMaxScriptBytes + 1));

  // The cap counts elements of every kind, key events as much as bare numbers, and stops the parse
  // at the first one past it.
  const std::string tooMany = "events: expected at most " + std::to_string(kMaxScriptEvents) + " elements";
  std::string numbers = "0", keys = kOk;
  // Starts at 1 because both lists already hold one element, so they end with exactly
  // kMaxScriptEvents.
  for (size_t i = 1; i < kMaxScriptEvents; ++i) {
    numbers += ",0";
    keys += "," + kOk;
  }
  // At the cap the count is accepted, so the complaint is about the first bare number instead.
  // rfind with position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(ParseError(Script(numbers)).rfind("events[0]: expected an object", 0), 0u);
  // One element more and the count error replaces the one about bare numbers, so the cap is
  // reported even when the elements are themselves invalid.
  EXPECT_EQ(ParseError(Script(numbers + ",0")), tooMany);
  auto atTheCap = ScriptedInput::Parse(Script(keys));
  // The streamed part is evaluated only when the assertion fails, so std::get<ScriptError> isn't
  // reached for a good script, where it would throw.
  ASSERT_TRUE(std::holds_alternative<ScriptedInput>(atTheCap)) << std::get<ScriptError>(atTheCap).message;
  EXPECT_EQ(std::get<ScriptedInput>(atTheCap).size(), kMaxScriptEvents);
  EXPECT_EQ(ParseError(Script(keys + "," + kOk)), tooMany);
  // Twice the cap gives the same text as one too many, since the message states the limit and not
  // the number found. The doubled text must itself fit in kMaxScriptBytes, or the size error would
  // come first.
  EXPECT_EQ(ParseError(Script(keys + "," + keys)), tooMany);
}

using ScriptLoadTest = TempDir;

TEST_F(ScriptLoadTest, LoadReportsTheFileAndTheProblem) {
  const fs::path good = Write("good.json", Script(kOk2));
  auto loaded = ScriptedInput::Load(good);
  ASSERT_TRUE(std::holds_alternative<ScriptedInput>(loaded));
  EXPECT_EQ(std::get<ScriptedInput>(loaded).size(), 2u);

  // The bad event is second, so the message carries both the file and the index: the path, a
  // colon, then the same text Parse gives.
  const fs::path bad = Write("bad.json", Script(kOk + R"(,{"t":0,"key":"spacebar","down":true})"));
  auto failed = ScriptedInput::Load(bad);
  ASSERT_TRUE(std::holds_alternative<ScriptError>(failed));
  EXPECT_EQ(std::get<ScriptError>(failed).message,
            bad.string() + ": events[1].key: unknown key \"spacebar\"");

  auto missing = ScriptedInput::Load(dir / "nope.json");
  ASSERT_TRUE(std::holds_alternative<ScriptError>(missing));
  // Only the path is required here, which leaves the wording of the open failure free.
  EXPECT_NE(std::get<ScriptError>(missing).message.find((dir / "nope.json").string()), std::string::npos);

  const fs::path huge = dir / "huge.json";
  // resize_file needs an existing file, so an empty one is created first.
  std::ofstream(huge).close();
  fs::resize_file(huge, kMaxScriptBytes + 1);  // sparse, never read
  auto tooLarge = ScriptedInput::Load(huge);
  ASSERT_TRUE(std::holds_alternative<ScriptError>(tooLarge));
  // Worded differently from Parse's own size error, which shows that Load applies the limit itself
  // before handing over any text.
  EXPECT_EQ(std::get<ScriptError>(tooLarge).message,
            huge.string() + ": larger than the limit of " + std::to_string(kMaxScriptBytes) + " bytes");
}

// --- running scripts ---

// The game loop's order: due events first, then the frame begins and game code reads the input.
class ScriptRunTest : public TempDir {
 protected:
  static constexpr float kDt = 1.0f / 60;

  // Returns void so that ASSERT_EQ can be used; a failed assertion leaves only this function, and
  // the caller's loop goes on. The time is computed from the frame number and not summed, so frame
  // 30 is exactly 0.5 s. Applying events before BeginFrame makes a key due now read as pressed in
  // this same frame.
  void RunFrame(int frame, ScriptedInput& script) {
    ui.frame = frame;
    ASSERT_EQ(script.ApplyDue(frame / 60.0, input, ui), std::nullopt);
    input.BeginFrame(kDt);
  }

  Input input;
  FakeUi ui;
};

// Times map to frames as t * 60: the key goes down at 0.5 s, frame 30, and up at 0.75 s, frame 45.
// The inputs are read in each frame, so an effect that comes early, late or twice is caught.
TEST_F(ScriptRunTest, EveryActionReachesInputOrUiOnItsFrame) {
  const fs::path file = Write("run.json", R"({"events":[
    {"t":0, "axis":"Vertical", "value":1},
    {"t":0.5, "key":"space", "down":true},
    {"t":0.75, "key":"space", "down":false},
    {"t":1, "click":"Canvas/panelGarage/btnNext"},
    {"t":1, "type":{"object":"Canvas/inputEmail", "text":"a@b.c"}},
    {"t":1, "choose":{"object":"dropdownCamera", "index":3}},
    {"t":1, "slide":{"object":"sliderMaxFPS", "value":45.5}},
    {"t":1, "toggle":{"object":"toggleRealtimeShadows", "on":false}},
    {"t":1.25, "pointer":{"phase":"drag", "x":100, "y":200.5, "id":2}},
    {"t":1.5, "touch":{"phase":"began", "x":30, "y":40, "id":1}},
    {"t":1.75, "axis":"Horizontal", "value":-0.25},
    {"t":2, "axis":"Vertical", "value":null}
  ]})");
  auto loaded = ScriptedInput::Load(file);
  ASSERT_TRUE(std::holds_alternative<ScriptedInput>(loaded)) << std::get<ScriptError>(loaded).message;
  ScriptedInput script = std::get<ScriptedInput>(std::move(loaded));
  ASSERT_EQ(script.size(), 12u);

  // These collect each frame in which the edge was seen. Comparing with a single frame number
  // proves that it lasted one frame and didn't repeat.
  std::vector<int> spaceDown, spaceUp, touchBegan;
  std::vector<std::pair<int, PointerEvent>> pointers;
  // The last event is due at t=2, frame 120; ten more frames show that nothing changes once the
  // script is done.
  for (int frame = 0; frame <= 130; ++frame) {
    RunFrame(frame, script);
    if (input.GetKeyDown("space")) spaceDown.push_back(frame);
    if (input.GetKeyUp("space")) spaceUp.push_back(frame);
    // Taking the events hands each over once: the single drag is collected in one frame only, as
    // the size check below requires.
    for (const PointerEvent& p : input.TakePointerEvents()) pointers.push_back({frame, p});
    for (int i = 0; i < input.touchCount(); ++i) {
      if (input.GetTouch(i).phase == TouchPhase::Began) touchBegan.push_back(frame);
    }
    // The script's axis value is the stick's: as is, not smoothed, until released at t=2.
    EXPECT_EQ(input.GetAxis("Vertical"), frame < 120 ? 1.0f : 0.0f) << "frame " << frame;
    // Stays at 0 until t=1.75, frame 105, then holds -0.25 to the end, because releasing
    // "Vertical" leaves the other axis alone.
    EXPECT_EQ(input.GetAxis("Horizontal"), frame < 105 ? 0.0f : -0.25f) << "frame " << frame;
    // "Jump" is read through the space key: held from frame 30, released in frame 45.
    EXPECT_EQ(input.GetButton("Jump"), frame >= 30 && frame < 45) << "frame " << frame;
    EXPECT_EQ(script.Finished(), frame >= 120) << "frame " << frame;
  }
  EXPECT_EQ(spaceDown, std::vector<int>{30});
  EXPECT_EQ(spaceUp, std::vector<int>{45});
  // Five events share t=1 and so land in frame 60 together, in the order of the file.
  EXPECT_EQ(ui.calls,
            (std::vector<std::string>{
                "frame 60 click Canvas/panelGarage/btnNext", "frame 60 type Canvas/inputEmail a@b.c",
                "frame 60 choose dropdownCamera 3", "frame 60 slide sliderMaxFPS 45.500000",
                "frame 60 toggle toggleRealtimeShadows off"}));
  ASSERT_EQ(pointers.size(), 1u);
  // 1.25 s * 60 is frame 75. The coordinates and the id must arrive unchanged; 100 and 200.5 are
  // exact in a float, so plain equality holds.
  EXPECT_EQ(pointers[0].first, 75);
  EXPECT_EQ(pointers[0].second.phase, PointerPhase::Drag);
  EXPECT_EQ(pointers[0].second.x, 100.0f);
  EXPECT_EQ(pointers[0].second.y, 200.5f);
  EXPECT_EQ(pointers[0].second.pointerId, 2);
  EXPECT_EQ(touchBegan, std::vector<int>{90});
  // The script begins this touch and never ends it, so it is still down after the last frame.
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).x, 30.0f);
  EXPECT_EQ(input.GetTouch(0).y, 40.0f);
  EXPECT_EQ(input.GetTouch(0).fingerId, 1);
}

TEST_F(ScriptRunTest, TimeSummedFrameByFrameDoesNotMissAnEvent) {
  ScriptedInput script = ParseOk(Script(R"({"t":0.1,"click":"Canvas/b"})"));
  double gameTime = 0;
  for (int frame = 0; frame < 6; ++frame) gameTime += 1.0 / 60;
  // Makes sure the sum really falls short; otherwise the test would pass without trying the case.
  ASSERT_LT(gameTime, 0.1);  // the sum lands a rounding step short
  // A bare "time >= t" would leave the click for the next frame, so ApplyDue must allow for a
  // small rounding error.
  EXPECT_EQ(script.ApplyDue(gameTime, input, ui), std::nullopt);
  EXPECT_EQ(ui.calls.size(), 1u);
  EXPECT_TRUE(script.Finished());
}

TEST_F(ScriptRunTest, EventsRunInTimeOrderAndEqualTimesInFileOrder) {
  // Out of order on purpose, with a type event between two clicks at t=2: the order must hold
  // across kinds of action, not just within one.
  ScriptedInput script = ParseOk(Script(R"(
    {"t":2, "click":"c"},
    {"t":1, "click":"a"},
    {"t":2, "type":{"object":"d", "text":"x"}},
    {"t":1, "click":"b"},
    {"t":0.5, "click":"first"},
    {"t":2, "click":"e"})"));
  // One call runs whatever has become due since the last, here three events from two different
  // times, and leaves those at t=2.
  EXPECT_EQ(script.ApplyDue(1.5, input, ui), std::nullopt);
  EXPECT_EQ(ui.calls,
            (std::vector<std::string>{"frame 0 click first", "frame 0 click a", "frame 0 click b"}));
  EXPECT_FALSE(script.Finished());
  EXPECT_EQ(script.ApplyDue(2, input, ui), std::nullopt);
  // The log keeps growing, so this also shows that the second call doesn't repeat the first three
  // events.
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"frame 0 click first", "frame 0 click a", "frame 0 click b",
                                                "frame 0 click c", "frame 0 type d x", "frame 0 click e"}));
  EXPECT_TRUE(script.Finished());
}

TEST_F(ScriptRunTest, ManyEventsAtEqualTimesKeepFileOrder) {
  // Enough events that an unstable sort would reorder equal times.
  constexpr int kCount = 64;
  std::string events;
  for (int i = 0; i < kCount; ++i) {
    if (i > 0) events += ",";
    // Times cycle 3, 2, 1, 0 as i grows, giving 16 events at each time, spread through the file
    // and with the latest first.
    events += R"({"t":)" + std::to_string(3 - i % 4) + R"(,"click":"e)" + std::to_string(i) + R"("})";
  }
  ScriptedInput script = ParseOk(Script(events));
  std::vector<std::string> expected;
  // Builds the expected order without sorting: for each time in turn it scans the file from the
  // start. For t=0 that is e3, e7, e11 and so on.
  for (int t = 0; t <= 3; ++t) {
    for (int i = 0; i < kCount; ++i) {
      if (3 - i % 4 == t) expected.push_back("frame 0 click e" + std::to_string(i));
    }
  }
  EXPECT_EQ(script.ApplyDue(3, input, ui), std::nullopt);
  EXPECT_EQ(ui.calls, expected);
}

struct UiFailureCase {
  const char* name;
  // Must be due at t=1 and act on Canvas/missing, since the expected error text names both.
  const char* failingEvent;
  const char* expectedCall;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that comes through ScriptRunTest.
class ScriptUiFailureTest : public ScriptRunTest, public ::testing::WithParamInterface<UiFailureCase> {};

TEST_P(ScriptUiFailureTest, UiErrorStopsTheScript) {
  ui.missing = {"Canvas/missing"};
  // Four events: a click that works, the failing one, a key press at the same time and a click
  // later. The last two reveal whether the script really stops, on the Input side and on the UI
  // side.
  ScriptedInput script =
      ParseOk(Script(std::string(R"({"t":0,"click":"Canvas/ok"},)") + GetParam().failingEvent + R"(,
    {"t":1,"key":"space","down":true},
    {"t":2,"click":"Canvas/later"})"));
  EXPECT_EQ(script.ApplyDue(0, input, ui), std::nullopt);
  // At t=5 the remaining three events are all due at once, so it is the error alone that holds
  // back the last two.
  const auto error = script.ApplyDue(5, input, ui);
  ASSERT_TRUE(error.has_value());
  // The index counts from 0, so the failing event, second in the file, is event 1.
  EXPECT_EQ(*error, "event 1 at t=1: no object at Canvas/missing");
  EXPECT_TRUE(script.Failed());
  // A failed script doesn't count as finished, so a loop that waits only for Finished() would not
  // end; Failed() has to be asked too.
  EXPECT_FALSE(script.Finished());

  // Nothing after the failing event ran, and nothing runs later.
  EXPECT_EQ(script.ApplyDue(10, input, ui), error);
  // Begins a frame so that a key press passed on by mistake would be visible to GetKey.
  input.BeginFrame(kDt);
  EXPECT_FALSE(input.GetKey("space"));
  // The refused call is in the log because the fake records before it refuses; the click at t=2
  // must be absent.
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"frame 0 click Canvas/ok", GetParam().expectedCall}));
}

// One case for each UiActions method, since each has its own way of passing back an error.
INSTANTIATE_TEST_SUITE_P(
    Actions, ScriptUiFailureTest,
    ::testing::Values(UiFailureCase{"Click", R"({"t":1,"click":"Canvas/missing"})",
                                    "frame 0 click Canvas/missing"},
                      UiFailureCase{"Type", R"({"t":1,"type":{"object":"Canvas/missing","text":"hi"}})",
                                    "frame 0 type Canvas/missing hi"},
                      UiFailureCase{"Choose", R"({"t":1,"choose":{"object":"Canvas/missing","index":0}})",
                                    "frame 0 choose Canvas/missing 0"},
                      UiFailureCase{"Slide", R"({"t":1,"slide":{"object":"Canvas/missing","value":2}})",
                                    "frame 0 slide Canvas/missing 2.000000"},
                      UiFailureCase{"Toggle", R"({"t":1,"toggle":{"object":"Canvas/missing","on":true}})",
                                    "frame 0 toggle Canvas/missing on"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkaro
