// The velkaro binary as a user runs it: exit codes, messages, files written or not.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace velkaro {
namespace {

namespace fs = std::filesystem;

// Runs the velkaro program as a user would, one process per command, and judges it from outside:
// exit code, printed text, and the trace and profile files it leaves or must not leave. Velkaro()
// sends a command line through the shell and returns an Outcome, Slurp() reads a file back, and
// traces are parsed line by line where the order or timing of events matters. The CommandLine
// fixture gives a test its own folder, with P() naming paths in it; commands within a test affect
// one another through the profiles and files there. Input scripts are written by temporary
// streams, closed before the next statement starts the program.
struct Outcome {
  int exitCode;
  std::string out;  // stdout and stderr together
};

// Without VELKARO_BINARY the bare name is used, which the shell looks up on the PATH.
std::string Binary() {
  const char* b = std::getenv("VELKARO_BINARY");
  return b ? b : "velkaro";
}

// The arguments reach the shell unquoted, so a caller can pass several words in one string but
// must quote anything the shell would interpret. Because stderr is merged into stdout, a test that
// counts newlines counts the lines of both streams.
Outcome Velkaro(const std::string& args) {
  const std::string command = Binary() + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  // The loop above has read to the end of the output before this waits for the process, so a long
  // output cannot fill the pipe and leave both sides waiting.
  const int status = pclose(pipe);
  // -1 marks a command that did not exit normally. It lies outside the 0 to 255 of a real exit
  // status, so no expected code can match it.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A file that cannot be opened reads as an empty string, not as an error, so a test comparing two
// files has to check separately that there is something in them.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name together keep tests running at the same time in different
    // processes out of each other's folders. A folder left under the same name is cleared before
    // use.
    dir_ = fs::temp_directory_path() / ("velkaro-cli-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(CommandLine, HeadlessRunWritesATraceHoldingTheSceneLoad) {
  const Outcome r =
      Velkaro("headless --scene 1 --seconds 2 --trace " + P("t.jsonl") + " --profile " + P("profile"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string trace = Slurp(P("t.jsonl"));
  const std::string firstLine = trace.substr(0, trace.find('\n'));
  // The whole line is compared as text, so the order of the keys and the way numbers are written,
  // such as 0.0 for the times, are part of what is checked.
  EXPECT_EQ(firstLine, R"({"t":0.0,"lt":0.0,"frame":0,"kind":"scene","index":1,"name":"Start"})");
}

TEST_F(CommandLine, SameSeedAndInputGiveTheSameTrace) {
  std::ofstream(P("in.json"))
      << R"({"events":[{"t":0.5,"key":"space","down":true},)"
      << R"({"t":1,"axis":"Vertical","value":1},{"t":1.5,"key":"space","down":false}]})";
  // Both runs use the same profile, so the second starts from whatever the first stored there. The
  // traces must agree in spite of that.
  const std::string common =
      " --scene 1 --seconds 3 --seed 7 --input " + P("in.json") + " --profile " + P("p");
  ASSERT_EQ(Velkaro("headless" + common + " --trace " + P("a.jsonl")).exitCode, 0);
  ASSERT_EQ(Velkaro("headless" + common + " --trace " + P("b.jsonl")).exitCode, 0);
  const std::string a = Slurp(P("a.jsonl"));
  // Two missing or empty traces would also compare equal.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, Slurp(P("b.jsonl")));
}

// A headless run meets its room server of its own, paced, so even a room, a map change and a chat
// line land in the same frames every time.
TEST_F(CommandLine, ARoomMadeHeadlessGivesTheSameTraceTwice) {
  std::ofstream(P("in.json"))
      << R"({"events":[{"t":0.5,"click":"btnOnline"},{"t":1,"click":"btnCreateRoom"},)"
      << R"({"t":1.5,"type":{"object":"inputField_MSG","text":"hello"}},)"
      << R"({"t":1.6,"click":"panelLobby/btnSend"},{"t":2,"click":"panelLobby/btnMap3"}]})";
  // Unlike the test above, each run has a profile of its own, p0 and p1, so neither can see
  // anything the other stored.
  std::string traces[2];
  for (int i = 0; i < 2; ++i) {
    const std::string trace = P("t" + std::to_string(i) + ".jsonl");
    const Outcome r = Velkaro("headless --scene 1 --seconds 2.5 --seed 3 --input " + P("in.json") +
                              " --profile " + P("p" + std::to_string(i)) + " --trace " + trace);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    traces[i] = Slurp(trace);
  }
  // Equal traces alone would not show that the room was made, the chat line sent or the map
  // changed, since two runs that both missed those steps could match as well. These fragments show
  // that the script took effect.
  for (const char* expected :
       {R"("line":"Connected To Master Server")", R"("line":"Created Room")", R"("line":"Joined Room")",
        R"(lineMessage/txtText","text":"hello")", R"(panelLobby/txtMap","text":"Mountains")"})
    EXPECT_NE(traces[0].find(expected), std::string::npos) << expected;
  EXPECT_EQ(traces[0], traces[1]);
}

TEST_F(CommandLine, PrefsValueIsKeptAcrossProcesses) {
  // Each call below is a new process given this folder, so a value can pass from one to the next
  // only through what was stored on disk.
  const std::string profile = " --profile " + P("D");
  ASSERT_EQ(Velkaro("prefs set PlayerLevel int 23456" + profile).exitCode, 0);
  ASSERT_EQ(Velkaro("prefs set PlayerName string Ana" + profile).exitCode, 0);
  const Outcome get = Velkaro("prefs get PlayerLevel" + profile);
  EXPECT_EQ(get.exitCode, 0);
  EXPECT_EQ(get.out, "23456\n");
  // `list` prints name, type and value on a line, where `get` prints the bare value.
  EXPECT_EQ(Velkaro("prefs list" + profile).out, "PlayerLevel int 23456\nPlayerName string Ana\n");
  ASSERT_EQ(Velkaro("prefs reset" + profile).exitCode, 0);
  EXPECT_EQ(Velkaro("prefs list" + profile).out, "");
}

// Two loops of `prefs set` and one of `prefs list` on one profile: every set that said it worked is
// in the profile at the end, and no reader ever sees a damaged file.
TEST_F(CommandLine, TwoWritersOnOneProfileLoseNothing) {
  // Each writer sets this many keys, A1 to A25 and B1 to B25. No key is written twice, so a
  // missing one means that one writer's save dropped the other's.
  constexpr int kSets = 25;
  const std::string profile = P("shared");
  const std::string loop = "for i in $(seq 1 " + std::to_string(kSets) + "); do ";
  // The script is later wrapped in single quotes, so it must contain none itself; the quotes leave
  // $i for the inner shell to expand. A command's exit code would be lost inside the loops, so `||
  // echo FAILED` turns it into text that reaches the pipe. The two writers run in the background
  // and `wait` holds the shell until both are done. The reader throws away its normal output but
  // not its error messages.
  const std::string script =
      "(" + loop + Binary() + " prefs set A$i int $i --profile " + profile + " || echo FAILED; done) & (" +
      loop + Binary() + " prefs set B$i int $i --profile " + profile + " || echo FAILED; done) & (" + loop +
      Binary() + " prefs list --profile " + profile + " >/dev/null || echo FAILED; " + Binary() +
      " prefs list --profile " + profile + " >/dev/null || echo FAILED; done) & wait";
  FILE* pipe = popen(("sh -c '" + script + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  EXPECT_EQ(out, "") << "every command succeeded without a word";
  std::string expected;
  // The listing is expected in name order, which is text order and not numeric: A1, A10 to A19,
  // A2, A20 and so on. Sorting whole lines gives the same result because the space after a name
  // sorts before any digit.
  for (const char* side : {"A", "B"}) {
    std::vector<std::string> lines;
    for (int i = 1; i <= kSets; ++i)
      lines.push_back(side + std::to_string(i) + " int " + std::to_string(i) + "\n");
    std::sort(lines.begin(), lines.end());
    for (const std::string& l : lines) expected += l;
  }
  EXPECT_EQ(Velkaro("prefs list --profile " + profile).out, expected);
  // No file with "damaged" in its name may be left in the profile folder.
  for (const auto& entry : fs::directory_iterator(profile))
    EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
}

TEST_F(CommandLine, BadArgumentsFailWithOneLineAndWriteNothing) {
  struct Case {
    std::string args;
    std::string mentions;
  };
  // The rows mix values that are not numbers, numbers out of range, unknown names and a missing
  // file. 99999999999 is a well-formed number, but larger than a 32-bit int can hold.
  const Case cases[] = {
      {"headless --seconds abc", "--seconds"},
      {"headless --frame-dt 0", "--frame-dt"},
      {"headless --scene 99", "scene"},
      {"headless --bogus", "bogus"},
      {"prefs set PlayerLevel int notanumber", "notanumber"},
      {"prefs set PlayerLevel int 99999999999", "99999999999"},
      {"prefs set PlayerLevel double 1", "double"},
      {"headless --input " + (fs::temp_directory_path() / "does-not-exist.json").string(), "does-not-exist"},
  };
  for (const Case& c : cases) {
    // Only the headless rows get a trace path, as `prefs` is not a run that traces. For the
    // `prefs` rows the check that matters is the one on prefs.json.
    const bool headless = c.args.rfind("headless", 0) == 0;
    const Outcome r =
        Velkaro(c.args + (headless ? " --trace " + P("t.jsonl") : "") + " --profile " + P("prof"));
    EXPECT_EQ(r.exitCode, 2) << c.args << "\n" << r.out;
    // Exactly one newline over both streams means one message, with no usage text or second error
    // after it.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_FALSE(fs::exists(P("t.jsonl"))) << c.args;
    EXPECT_FALSE(fs::exists(P("prof") + "/prefs.json")) << c.args;
  }
}

// A failure is never reported as success: each row is a command that must fail, with its exit code
// and a one-line message naming what was wrong, and none of them may create the profile folder.
TEST_F(CommandLine, FailuresAreNeverReportedAsSuccess) {
  struct Case {
    const char* what;
    std::string args;
    int exitCode;
    std::string mentions;
  };
  // Exit code 2 goes with arguments that are refused, 1 with a valid command that fails in its
  // work. 18446744073709551616 is one more than the largest unsigned 64-bit number. On Linux
  // /dev/full can be opened but refuses every write for lack of space, so that row fails while
  // writing and not while opening.
  const Case cases[] = {
      {"NaN seconds", "headless --seconds nan", 2, "--seconds"},
      {"NaN frame time", "headless --frame-dt nan", 2, "--frame-dt"},
      {"infinite seconds", "headless --seconds inf", 2, "--seconds"},
      {"NaN seconds of driving", "drive --seconds nan", 2, "--seconds"},
      {"NaN frame time in a race", "race --frame-dt nan", 2, "--frame-dt"},
      {"NaN race length", "race --max-seconds nan", 2, "--max-seconds"},
      {"seed -1", "headless --seed -1", 2, "--seed"},
      {"seed 2^64", "headless --seed 18446744073709551616", 2, "--seed"},
      {"seed 1e23", "headless --seed 1e23", 2, "--seed"},
      {"race seed -1", "race --seed -1", 2, "--seed"},
      {"drive seed 2^64", "drive --seed 18446744073709551616", 2, "--seed"},
      {"no such scene", "headless --scene 99", 2, "scene"},
      {"a race trace into a folder", "race --trace " + dir_.string(), 2, "--trace"},
      {"a headless trace into a folder", "headless --seconds 0.1 --trace " + dir_.string(), 2, "--trace"},
      {"a trace on a full device", "headless --scene 1 --seconds 0.1 --trace /dev/full", 1, "/dev/full"},
      {"a read of a profile that does not exist", "prefs get PlayerLevel", 1, "PlayerLevel"},
      {"a paint the car does not have", "race --car 0 --paint 99", 2, "--paint"},
      {"an online race without a room server", "race --mode online --create", 2, "--server"},
      {"a room server that is not HOST:PORT", "race --mode online --server nowhere --create", 2, "--server"},
      {"an online race neither making nor joining a room", "race --mode online --server 127.0.0.1:9", 2,
       "--create"},
      {"making and joining a room at once", "race --mode online --server 127.0.0.1:9 --create --join ABCDEF",
       2, "--join"},
      {"a room for eleven", "race --mode online --server 127.0.0.1:9 --create --members 11", 2, "--members"},
      {"a room code longer than any",
       "race --mode online --server 127.0.0.1:9 --join ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG", 2, "--join"},
      {"a NaN pace", "race --mode online --server 127.0.0.1:9 --create --pace nan", 2, "--pace"},
  };
  // The profile lies two levels below a folder that does not exist, so looking for X alone shows
  // whether any part of the path was created.
  const std::string profile = P("X") + "/a/b";
  for (const Case& c : cases) {
    // The `drive` rows are run without a profile argument; all the others get one.
    const Outcome r = Velkaro(c.args + (c.args.rfind("drive", 0) == 0 ? "" : " --profile " + profile));
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(c.mentions), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_FALSE(fs::exists(P("X"))) << c.what << ": the profile folder was created";
  }
  // Listing a profile that does not exist prints nothing, while the `prefs get` row above must
  // fail, because there a named value was asked for.
  EXPECT_EQ(Velkaro("prefs list --profile " + profile).out, "");
  EXPECT_FALSE(fs::exists(P("X"))) << "reading creates nothing";
  // The largest seed is a seed.
  EXPECT_EQ(Velkaro("headless --seconds 0 --seed 18446744073709551615 --profile " + profile).exitCode, 0);
}

// An online race whose room server never answers ends, exit 1, with one line saying so.
TEST_F(CommandLine, AnOnlineRaceWithNoRoomServerAnsweringSaysSo) {
  const Outcome r =
      Velkaro("race --mode online --server 127.0.0.1:9 --join ABCDEF --max-seconds 30 --profile " + P("p"));
  // The arguments are complete and well formed, unlike the online rows in the table above, so the
  // failure comes from the run itself and the code is 1, not 2.
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find("no room server answered at 127.0.0.1:9"), std::string::npos) << r.out;
}

// A run that fails partway leaves the trace file it would have replaced as it was, and nothing
// beside it.
TEST_F(CommandLine, AFailedRunLeavesTheTraceAsItWas) {
  std::ofstream(P("old.jsonl")) << "the previous trace\n";
  // The click is due at 0.5 s of a 2 s run, so the scene has loaded and the run is under way when
  // it fails.
  std::ofstream(P("late.json")) << R"({"events":[{"t":0.5,"click":"Canvas/btnNowhere"}]})";
  const Outcome r = Velkaro("headless --scene 1 --seconds 2 --input " + P("late.json") + " --trace " +
                            P("old.jsonl") + " --profile " + P("p"));
  EXPECT_EQ(r.exitCode, 2) << r.out;
  // The old text must survive whole, which rules out emptying or appending to the target before
  // the run has succeeded.
  EXPECT_EQ(Slurp(P("old.jsonl")), "the previous trace\n");
  // A name containing .tmp- would be a partly written trace left beside the target.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  // The same run without the failing click replaces it.
  ASSERT_EQ(
      Velkaro("headless --scene 1 --seconds 1 --trace " + P("old.jsonl") + " --profile " + P("p")).exitCode,
      0);
  // Finding the text at position 0 is a starts-with test, so the new trace must have replaced the
  // old text and not followed it.
  EXPECT_EQ(Slurp(P("old.jsonl")).rfind(R"({"t":0.0,"lt":0.0,"frame":0,"kind":"scene")", 0), 0u);
}

TEST_F(CommandLine, BadInputFileNamesTheEventAndRunsNothing) {
  std::ofstream(P("bad.json")) << R"({"events":[{"t":0,"key":"space","down":true},{"t":1,"jump":true}]})";
  const Outcome r = Velkaro("headless --scene 1 --input " + P("bad.json") + " --trace " + P("t.jsonl"));
  EXPECT_EQ(r.exitCode, 2);
  // Events are counted from 0, so events[1] is the second one. The first is valid, which shows
  // that the message points at the faulty entry and not just at the file.
  EXPECT_NE(r.out.find(P("bad.json") + ": events[1].jump: unknown action"), std::string::npos) << r.out;
  // The valid first event is due at time 0, yet there is no trace, so the file was refused as a
  // whole before anything was recorded.
  EXPECT_FALSE(fs::exists(P("t.jsonl")));
}

// The script is well formed, so the wrong name comes to light when the click is carried out. The
// exit code is 2, as for a bad argument, and the message must repeat the name as the script gave
// it.
TEST_F(CommandLine, AClickOnAMissingObjectStopsTheRun) {
  std::ofstream(P("click.json")) << R"({"events":[{"t":0.5,"click":"Canvas/btnNowhere"}]})";
  const Outcome r =
      Velkaro("headless --scene 1 --seconds 2 --input " + P("click.json") + " --profile " + P("p"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.out.find("Canvas/btnNowhere"), std::string::npos) << r.out;
}

TEST_F(CommandLine, VersionAndHelp) {
  const Outcome v = Velkaro("--version");
  EXPECT_EQ(v.exitCode, 0);
  // Only the start is fixed, so a new version number does not break the test.
  EXPECT_EQ(v.out.rfind("velkaro ", 0), 0u) << v.out;
  const Outcome h = Velkaro("--help");
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_NE(h.out.find("headless"), std::string::npos);
  EXPECT_NE(h.out.find("prefs"), std::string::npos);
}

// A new player's first visit, by scripted input only: every panel from the home screen and back,
// a paint, a car, an avatar and the settings chosen, a practice run on Hills driven with the
// on-screen wheel and pedal (two fingers), paused and left, then a bot race on Barriers started
// from its panel, paused and left. Choosing the car brings up an interstitial advert, which stays
// over everything until the player closes it.
constexpr const char* kClickThrough = R"({"events":[
  {"t":0.5, "click":"btnGarage"},
  {"t":0.8, "click":"btnNext"},
  {"t":1.0, "click":"btnCamo3"},
  {"t":1.2, "click":"btnStart"},
  {"t":1.4, "click":"btnAvatar"},
  {"t":1.6, "click":"btnAvatar2"},
  {"t":1.8, "click":"panelAvatar/btnBack"},
  {"t":2.0, "click":"btnSettings"},
  {"t":2.2, "choose":{"object":"dropdownCamera", "index":1}},
  {"t":2.3, "slide":{"object":"sliderMaxFPS", "value":45}},
  {"t":2.4, "toggle":{"object":"toggleRealtimeShadows", "on":true}},
  {"t":2.5, "choose":{"object":"dropdownControls", "index":2}},
  {"t":2.6, "click":"panelSettings/btnBack"},
  {"t":2.8, "click":"btnPractice"},
  {"t":3.0, "click":"panelPractice/btnMap1"},
  {"t":3.2, "click":"btnStartPractice"},
  {"t":4.5, "click":"AdsCanvas/interstitial/btnClose"},
  {"t":15.5, "pointer":{"phase":"down", "x":1160, "y":130, "id":1}},
  {"t":15.5, "pointer":{"phase":"down", "x":200, "y":320}},
  {"t":16.0, "pointer":{"phase":"drag", "x":320, "y":200}},
  {"t":18.0, "pointer":{"phase":"up", "x":320, "y":200}},
  {"t":18.0, "pointer":{"phase":"up", "x":1160, "y":130, "id":1}},
  {"t":18.5, "click":"btnPause"},
  {"t":19.0, "click":"btnHome"},
  {"t":19.5, "click":"btnBotRace"},
  {"t":19.7, "click":"panelBotRace/btnMap2"},
  {"t":19.9, "slide":{"object":"sliderBots", "value":2}},
  {"t":20.1, "click":"panelBotRace/btnStartRace"},
  {"t":23.0, "click":"btnPause"},
  {"t":23.5, "click":"btnHome"}
]})";

TEST_F(CommandLine, ClickThroughTheStartSceneIntoBothRacesAndHome) {
  std::ofstream(P("visit.json")) << kClickThrough;
  // The last click, at 23.5 s, goes home; the run lasts until 25 s so that the start scene's final
  // load is in the trace.
  const Outcome r = Velkaro("headless --scene 1 --seconds 25 --input " + P("visit.json") + " --trace " +
                            P("t.jsonl") + " --profile " + P("p"));
  ASSERT_EQ(r.exitCode, 0) << r.out;

  std::vector<int> scenes;
  std::vector<std::string> shown;  // panels shown, in order
  std::vector<std::string> hidden;
  int practiceTopSpeed = 0;
  std::vector<std::string> interstitial;  // its events
  std::ifstream trace(P("t.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    const nlohmann::json e = nlohmann::json::parse(line);
    if (e["kind"] == "scene") scenes.push_back(e["index"].get<int>());
    if (e["kind"] == "ad" && e["format"] == "interstitial") interstitial.push_back(e["event"]);
    if (e["kind"] == "active") {
      const std::string object = e["object"];
      // "Canvas/" is 7 characters long, so a slash found from position 7 on means something inside
      // a panel. "Canvas/panelHome" is kept as "panelHome", while an object below it, such as
      // "Canvas/panelHome/x", is passed over.
      if (object.rfind("Canvas/panel", 0) == 0 && object.find('/', 7) == std::string::npos)
        (e["active"].get<bool>() ? shown : hidden).push_back(object.substr(7));
      if (object.rfind("Canvas/controls", 0) == 0 && !e["active"].get<bool>())
        hidden.push_back(object.substr(7));
    }
    // scenes.back() needs a scene event to have come first, which holds because a trace opens with
    // one. Scene 3 is the practice run, so speeds shown in the later bot race do not count.
    if (e["kind"] == "text" && e["object"] == "Canvas/CarUI/speedText" && scenes.back() == 3)
      practiceTopSpeed = std::max(practiceTopSpeed, std::stoi(e["text"].get<std::string>()));
  }
  // Start scene, practice, home again, bot race, home again. Each return loads the start scene
  // anew, so it appears three times.
  EXPECT_EQ(scenes, (std::vector<int>{1, 3, 1, 4, 1}));
  // The panel visible when a scene loads is not in this list: it begins with the garage, and the
  // second visit goes from panelPause straight to panelBotRace with no panelHome between them.
  EXPECT_EQ(shown, (std::vector<std::string>{"panelGarage", "panelHome", "panelAvatar", "panelHome",
                                             "panelSettings", "panelHome", "panelPractice", "panelPause",
                                             "panelBotRace", "panelPause"}));
  // Both races hid the keyboard and button schemes: the wheel chosen in the settings was on screen.
  EXPECT_EQ(std::count(hidden.begin(), hidden.end(), "controlsKeyboard"), 2);
  EXPECT_EQ(std::count(hidden.begin(), hidden.end(), "controlsButtons"), 2);
  EXPECT_EQ(std::count(hidden.begin(), hidden.end(), "controlsWheel"), 0);
  EXPECT_GT(practiceTopSpeed, 10) << "the pedal drove the car";
  // One loads with each start scene; the one shown asked for the next as it opened.
  EXPECT_EQ(interstitial,
            (std::vector<std::string>{"loaded", "opening", "loaded", "closed", "loaded", "loaded"}));

  // Everything chosen is in the profile on disk.
  const std::string stored = Velkaro("prefs list --profile " + P("p")).out;
  // Each fragment ends with its newline, so "PlayerAvatar int 2" cannot be satisfied by a value
  // such as 20. The paint is stored under the car's number: CarCamo1 holds the choice for car 1.
  for (const char* line :
       {"SelectedCar int 1\n", "SelectedCarID int 1\n", "SelectedCarName string Mistral\n",
        "CarCamo1 int 3\n", "PlayerAvatar int 2\n", "SettingsCamera int 1\n", "SettingsMaxFPS int 45\n",
        "SettingsRealtimeShadows int 1\n", "SettingsControl int 2\n",
        "CurrentGameType string PlayingWithBots\n", "PlayingWithBotsCount int 2\n"})
    EXPECT_NE(stored.find(line), std::string::npos) << line << "in:\n" << stored;
}

// A script runs on while the game is paused, so it can resume it: the countdown's "8", due two
// seconds after "10", comes a paused second later in the run.
TEST_F(CommandLine, AScriptedPauseHoldsTheCountdownUntilTheScriptResumes) {
  std::ofstream(P("pause.json")) << R"({"events":[
    {"t":2.5, "click":"btnPause"},
    {"t":3.5, "click":"btnResume"}
  ]})";
  // The fixed frame time of 0.02 s makes 50 frames a second, so frame numbers can stand for the
  // time of the run while "t" gives the time of the game.
  const Outcome r = Velkaro("headless --scene 2 --seconds 5 --frame-dt 0.02 --input " + P("pause.json") +
                            " --trace " + P("t.jsonl") + " --profile " + P("p"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::ifstream trace(P("t.jsonl"));
  std::map<std::string, std::pair<double, int>> shown;  // countdown text: game time and frame
  for (std::string line; std::getline(trace, line);) {
    const nlohmann::json e = nlohmann::json::parse(line);
    if (e["kind"] == "text" && e["object"] == "Canvas/txtBigNumber")
      shown.emplace(e["text"].get<std::string>(),
                    std::make_pair(e["t"].get<double>(), e["frame"].get<int>()));
  }
  // This has to come before the lookups below, because [] on a map adds a zero entry for a missing
  // key, and the differences would then be taken from zeros.
  ASSERT_TRUE(shown.count("10") && shown.count("8"));
  EXPECT_NEAR(shown["8"].first - shown["10"].first, 2.0, 0.05) << "two seconds of game time apart";
  // Two seconds of countdown and one of pause make 3 s, and 3 / 0.02 = 150 frames. Without the
  // pause the gap would be 100, far outside the tolerance of 3.
  EXPECT_NEAR(shown["8"].second - shown["10"].second, 150, 3) << "and three seconds of the run, one paused";
  // "6" is due four seconds after "10". A countdown that ran on through the pause would have a
  // second more to reach it.
  EXPECT_FALSE(shown.count("6")) << "four seconds of game time in the five of the run";
}

TEST_F(CommandLine, ActingOnAHiddenControlStopsTheRunNamingIt) {
  // The settings panel is closed at the start: its list is there but hidden.
  std::ofstream(P("hidden.json"))
      << R"({"events":[{"t":0.5,"choose":{"object":"dropdownCamera","index":1}}]})";
  const Outcome r =
      Velkaro("headless --scene 1 --seconds 2 --input " + P("hidden.json") + " --profile " + P("p"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  // The message has to say that the object is inactive, which tells a script's writer that the
  // name is right but its panel has not been opened.
  EXPECT_NE(r.out.find("\"dropdownCamera\" is inactive"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velkaro
