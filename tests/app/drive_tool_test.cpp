// `velkaro drive` end to end: the JSON lines it prints and how it refuses bad arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace velkaro::testing {
namespace {

namespace fs = std::filesystem;

// Drives the program named by VELKARO_BINARY through the shell and checks its exit code and
// captured output lines. The fixture gives the running test its own temporary directory, which
// holds the scripts, the text for standard input and the two redirected output streams. Run
// overwrites the captured streams on each call, so it copies them into a Result before returning,
// and a test can compare several runs. A script must be written before the Run that names it.
struct Result {
  int exitCode = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

// A blank line is kept as an empty string. A file that is empty or can't be opened gives an empty
// vector, so the two look alike to the caller.
std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class DriveTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("VELKARO_BINARY");
    // GTEST_SKIP returns from SetUp here, so dir_ stays empty; TearDown still runs and relies on
    // that to know there is nothing to remove.
    if (!binary) GTEST_SKIP() << "VELKARO_BINARY is not set (run through ctest)";
    binary_ = binary;
    // The process ID and test name keep directories apart when several tests run at once in
    // separate processes.
    dir_ = fs::temp_directory_path() / ("velkaro-drive-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // `args` is pasted into the command unquoted, so it can carry several words or a redirection;
  // callers must quote any path they put in it.
  Result Run(const std::string& args) {
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    const std::string command =
        "'" + binary_ + "' drive " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    Result r;
    // std::system returns a wait status, which has to be decoded to get the exit code. Anything
    // but a normal exit becomes -1, which matches no code the tests expect.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Lines(out);
    r.err = Lines(err);
    return r;
  }
  // The tool with `lines` on its standard input.
  Result RunWithInput(const std::string& args, const std::string& lines) {
    return Run(args + " <'" + Write("stdin.txt", lines).string() + "'");
  }
  fs::path Write(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool can be started on it.
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  std::string binary_;
  fs::path dir_;
};

TEST_F(DriveTool, PrintsOneJsonObjectPerTenthOfASecond) {
  const fs::path script = Write("in.json", R"({"events":[{"t":0,"axis":"Vertical","value":1}]})");
  const Result r = Run("--car 0 --seconds 2 --json --input '" + script.string() + "'");
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.err.empty());
  // Two seconds at ten rows a second make 20. Since lastT starts at 0, the loop also requires the
  // first row to be at 0.1, not at 0.
  ASSERT_EQ(r.out.size(), 20u);
  double lastT = 0;
  for (const std::string& line : r.out) {
    const nlohmann::json j = nlohmann::json::parse(line);
    for (const char* key : {"t", "speed", "gear", "neutral", "rpm", "slip", "slip2", "steer", "drifting",
                            "drifts", "drift_time", "collisions", "top_speed", "pos", "heading"})
      EXPECT_TRUE(j.contains(key)) << key << " in " << line;
    EXPECT_NEAR(j["t"].get<double>() - lastT, 0.1, 1e-6);
    lastT = j["t"].get<double>();
    ASSERT_EQ(j["pos"].size(), 3u);
  }
  const nlohmann::json last = nlohmann::json::parse(r.out.back());
  EXPECT_GT(last["speed"].get<double>(), 5) << "full throttle for two seconds";
  EXPECT_GE(last["gear"].get<int>(), 1);
  EXPECT_GE(last["top_speed"].get<double>(), last["speed"].get<double>());
}

TEST_F(DriveTool, RefusesWithOneLineAndExitCodeTwo) {
  struct Case {
    std::string args;
    std::string mentions;
  };
  // This script is complete but clicks a button, which the drive must refuse by name; the next one
  // lacks the axis event's value, and its error must name the file.
  const fs::path clicking = Write("click.json", R"({"events":[{"t":0.5,"click":"Canvas/btnGo"}]})");
  const fs::path broken = Write("broken.json", R"({"events":[{"t":0,"axis":"Vertical"}]})");
  const Case cases[] = {
      {"--car 99 --seconds 1", "no car with ID 99"},
      {"--car 0 --seconds 1 --input '" + broken.string() + "'", "broken.json"},
      {"--car 0 --seconds 1 --input '" + clicking.string() + "'", "Canvas/btnGo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    ASSERT_EQ(r.err.size(), 1u);
    EXPECT_NE(r.err[0].find(c.mentions), std::string::npos) << r.err[0];
  }
}

TEST_F(DriveTool, ControlModeAnswersEachLineWithOneRowAndReplaysExactly) {
  const std::string lines =
      "{\"advance\": 0}\n"
      "{\"advance\": 2, \"events\": [{\"key\": \"up\", \"down\": true}]}\n"
      "\n"
      "{\"advance\": 0.5, \"events\": [{\"axis\": \"Horizontal\", \"value\": 1}, {\"key\": \"space\", "
      "\"down\": true}]}\n"
      "{\"advance\": 1.04, \"events\": [{\"axis\": \"Horizontal\", \"value\": null}, {\"key\": \"space\", "
      "\"down\": false}]}\n";
  const Result first = RunWithInput("--car 0 --control -", lines);
  ASSERT_EQ(first.exitCode, 0) << (first.err.empty() ? "" : first.err[0]);
  ASSERT_EQ(first.out.size(), 4u) << "one row per line, none for the blank one";
  // Running sums of the advances: 0, then 0 + 2, 2 + 0.5 and 2.5 + 1.04. The last shows that an
  // advance need not be a multiple of 0.1 s to end exactly on time.
  const double times[] = {0, 2, 2.5, 3.54};
  for (size_t i = 0; i < first.out.size(); ++i) {
    const nlohmann::json j = nlohmann::json::parse(first.out[i]);
    for (const char* key :
         {"t", "speed", "gear", "heading", "pos", "beta", "lateral_g", "yaw_rate", "damage"})
      EXPECT_TRUE(j.contains(key)) << key << " in " << first.out[i];
    EXPECT_NEAR(j["t"].get<double>(), times[i], 1e-6);
  }
  // The blank line has no row, so index 2 answers the half second of steering with the handbrake.
  const nlohmann::json pulled = nlohmann::json::parse(first.out[2]);
  EXPECT_GT(pulled["yaw_rate"].get<double>(), 5) << "steering right with the handbrake turns it right";
  EXPECT_EQ(nlohmann::json::parse(first.out[0])["speed"].get<double>(), 0);
  EXPECT_GT(nlohmann::json::parse(first.out[1])["speed"].get<double>(), 10);

  const Result again = RunWithInput("--car 0 --control -", lines);
  // Compares the printed text itself, with no tolerance, so a change in a single digit fails.
  EXPECT_EQ(again.out, first.out) << "the same lines must give the same rows";
}

TEST_F(DriveTool, ControlModeRefusesABadLineByNumber) {
  struct Case {
    std::string line;
    std::string mentions;
  };
  const Case cases[] = {
      {"{\"advance\": 1, \"events\": [{\"t\": 1, \"key\": \"up\", \"down\": true}]}", "no \"t\""},
      {"{\"events\": []}", "\"advance\""},
      {"{\"advance\": -1}", "\"advance\""},
      {"{\"advance\": 1, \"speed\": 3}", "unknown field \"speed\""},
      {"{\"advance\": 1, \"events\": [{\"key\": \"warp\", \"down\": true}]}", "warp"},
      {"{\"advance\": 1, \"events\": [{\"click\": \"Canvas/btnGo\"}]}", "Canvas/btnGo"},
      {"advance 1", "not a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Result r = RunWithInput("--car 0 --control -", "{\"advance\": 0.1}\n" + c.line + "\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.size(), 1u) << "the good first line is answered";
    ASSERT_EQ(r.err.size(), 1u);
    EXPECT_NE(r.err[0].find("control line 2"), std::string::npos) << r.err[0];
    EXPECT_NE(r.err[0].find(c.mentions), std::string::npos) << r.err[0];
  }
}

TEST_F(DriveTool, ReportPrintsARowForEveryCar) {
  const Result r = Run("--report --quick");
  ASSERT_EQ(r.exitCode, 0);
  // A heading and six cars make seven lines. This must be an ASSERT, because the search below
  // reads up to begin() + 7.
  ASSERT_GE(r.out.size(), 7u);
  EXPECT_EQ(r.out[0].rfind("car", 0), 0u) << r.out[0];
  for (const char* name : {"Kestrel", "Mistral", "Tundra", "Vortex", "Sentinel", "Halcyon"}) {
    // rfind with position 0 tests for a prefix. The cars may come in any order within the six
    // lines after the heading.
    const bool found = std::any_of(r.out.begin() + 1, r.out.begin() + 7,
                                   [&](const std::string& line) { return line.rfind(name, 0) == 0; });
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
}  // namespace velkaro::testing
