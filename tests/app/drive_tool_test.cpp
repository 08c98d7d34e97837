// `velkaro drive` end to end: the JSON lines it prints and how it refuses bad arguments.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Each test runs the binary's drive command with its two output streams sent to separate files,
// then checks the exit code and the lines of each stream. The fixture finds the binary through
// VELKARO_BINARY and gives each test a scratch directory, where Write places input scripts and Run
// leaves the output. Good runs are parsed line by line as JSON, while refused ones must give exit
// code 2 and a single line on stderr.
struct Result {
  int exitCode = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

// A missing or empty file gives no lines, and a last line without a newline still counts.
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
    // Skipping leaves SetUp at once and the test body does not run, but TearDown still does, with
    // dir_ unset.
    if (!binary) GTEST_SKIP() << "VELKARO_BINARY is not set (run through ctest)";
    binary_ = binary;
    dir_ = fs::temp_directory_path() / ("velkaro-drive-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // dir_ is empty when SetUp skipped, and then there is nothing to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // The binary and output paths are quoted here but args is not, so callers put their own quotes
  // round paths. Each call overwrites the output files of the one before.
  Result Run(const std::string& args) {
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    const std::string command =
        "'" + binary_ + "' drive " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    Result r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Lines(out);
    r.err = Lines(err);
    return r;
  }
  fs::path Write(const std::string& name, const std::string& text) {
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
  // 2 s at one line per 0.1 s.
  ASSERT_EQ(r.out.size(), 20u);
  // Starting from 0 means that the first line must be at 0.1 s, not 0, and so the twentieth at 2.0
  // s.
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
  const fs::path clicking = Write("click.json", R"({"events":[{"t":0.5,"click":"Canvas/btnGo"}]})");
  // An axis event without its "value"; the message must name the file.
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
    // Has to stop on failure, since err[0] is read next.
    ASSERT_EQ(r.err.size(), 1u);
    EXPECT_NE(r.err[0].find(c.mentions), std::string::npos) << r.err[0];
  }
}

}  // namespace
}  // namespace velkaro::testing
