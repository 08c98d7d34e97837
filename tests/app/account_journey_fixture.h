// The accounts as a player meets them through the game's binaries: a data folder of its own per
// test (profiles and the game's own cloud under it, no settings file), headless or windowed runs
// with scripted input, velkaro-cloud over the same database for the browser's side of the mailed
// links, and the developers' velkaro-admin.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace velkaro::testing {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode;
  std::string out;
};

class AccountJourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velkaro-accounts-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The user's data folder is dir_/data: profiles under it, the game's own cloud in data/cloud. No
  // settings file, so the game runs its own cloud.
  RunResult Velkaro(const std::string& args) const {
    const char* b = std::getenv("VELKARO_BINARY");
    return Shell("XDG_CONFIG_HOME=" + (dir_ / "config").string() + " " + std::string(b ? b : "velkaro") +
                 " " + args);
  }
  static RunResult Shell(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }
  RunResult Headless(const std::string& device, const std::string& script, double seconds) const {
    const fs::path input = dir_ / (device + "-input.json");
    std::ofstream(input) << script;
    return Velkaro("headless --scene 0 --seconds " + std::to_string(seconds) + " --input " + input.string() +
                   " --trace " + (dir_ / (device + ".jsonl")).string() + " --profile " + Profile(device));
  }
  std::string Profile(const std::string& device) const { return (dir_ / "data" / device).string(); }
  std::string Trace(const std::string& device) const {
    std::ifstream in(dir_ / (device + ".jsonl"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path Outbox() const { return dir_ / "data" / "cloud" / "outbox"; }

  // The newest mail's link, as written in it.
  std::string NewestLink() const {
    fs::path newest;
    for (const auto& e : fs::directory_iterator(Outbox()))
      if (e.path().extension() == ".eml" && (newest.empty() || e.path() > newest)) newest = e.path();
    std::ifstream in(newest);
    std::string line, link;
    while (std::getline(in, line))
      if (line.find("http") == 0) link = line.substr(0, line.find_last_not_of("\r") + 1);
    return link;
  }

  // The game's own cloud, as a player's browser finds it after the game has closed: velkaro-cloud
  // over the same database on another port. Prints its URL.
  struct Service {
    pid_t pid = 0;
    std::string url;
  };
  Service StartService(const fs::path& adminKeyFile = {}) const {
    const char* b = std::getenv("VELKARO_BINARY");
    const fs::path binary = fs::path(b ? b : "velkaro").parent_path() / "velkaro-cloud";
    const fs::path log = dir_ / "service.log";
    Service s;
    s.pid = fork();
    if (s.pid == 0) {
      const std::string db = "sqlite:" + (dir_ / "data" / "cloud" / "cloud.db").string();
      const std::string outbox = Outbox().string();
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "a", stderr);
      const std::string key = adminKeyFile.string();
      if (adminKeyFile.empty())
        execl(binary.c_str(), binary.c_str(), "--listen", "127.0.0.1:0", "--db", db.c_str(), "--mail-outbox",
              outbox.c_str(), static_cast<char*>(nullptr));
      else
        execl(binary.c_str(), binary.c_str(), "--listen", "127.0.0.1:0", "--db", db.c_str(), "--mail-outbox",
              outbox.c_str(), "--admin-key-file", key.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && s.url.empty(); ++i) {
      usleep(10000);
      std::ifstream in(log);
      std::string line;
      while (std::getline(in, line))
        if (const auto at = line.find("serving http://"); at != std::string::npos)
          s.url = line.substr(at + 8, line.find(' ', at + 8) - at - 8);
    }
    return s;
  }
  static void StopService(const Service& s) {
    if (s.pid > 0) {
      kill(s.pid, SIGTERM);
      waitpid(s.pid, nullptr, 0);
    }
  }
  // What curl prints for `args`.
  static std::string Curl(const std::string& args) {
    FILE* pipe = popen(("curl -s --max-time 20 " + args).c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
    pclose(pipe);
    return out;
  }

  // The link of the newest mail to `email`.
  std::string LinkMailedTo(const std::string& email) const {
    fs::path newest;
    for (const auto& e : fs::directory_iterator(Outbox())) {
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("To: <" + email + ">") != std::string::npos && e.path() > newest) newest = e.path();
    }
    std::ifstream in(newest);
    std::string line, link;
    while (std::getline(in, line))
      if (line.find("http") == 0) link = line.substr(0, line.find_last_not_of("\r") + 1);
    return link;
  }

  // Scripted input: a sign-up with `email` from the first panel, starting at game time `t`.
  static std::string SignUpEvents(const std::string& email, double t = 0.5) {
    const auto at = [t](double dt) { return std::to_string(t + dt); };
    return R"({"t":)" + at(0) + R"(,"click":"btnGoSignUp"},
      {"t":)" +
           at(0.1) + R"(,"type":{"object":"panelSignUp/Email","text":")" + email + R"("}},
      {"t":)" +
           at(0.2) + R"(,"type":{"object":"panelSignUp/Password","text":"correct horse"}},
      {"t":)" +
           at(0.3) + R"(,"type":{"object":"panelSignUp/PasswordConfirm","text":"correct horse"}},
      {"t":)" +
           at(0.4) + R"(,"click":"btnSignUp"})";
  }
  // A sign-in at `t`, then the user-name panel's choice of `name` at `nameAt`.
  static std::string SignInEvents(const std::string& email, const std::string& name, double t = 0.5,
                                  double nameAt = 2.0) {
    return R"({"t":)" + std::to_string(t) + R"(,"type":{"object":"panelSignIn/Email","text":")" + email +
           R"("}},
      {"t":)" +
           std::to_string(t + 0.1) + R"(,"type":{"object":"panelSignIn/Password","text":"correct horse"}},
      {"t":)" +
           std::to_string(t + 0.2) + R"(,"click":"btnSignIn"},
      {"t":)" +
           std::to_string(nameAt) + R"(,"type":{"object":"UserNamePanel/card/UserName","text":")" + name +
           R"("}},
      {"t":)" +
           std::to_string(nameAt + 0.1) + R"(,"click":"btnSetUserName"})";
  }
  // Confirms `email` as its owner's browser does: the newest mailed link, posted to velkaro-cloud
  // over the game's database.
  void Confirm(const std::string& email) const {
    const std::string link = LinkMailedTo(email);
    ASSERT_NE(link.find("/verify?token="), std::string::npos) << link;
    const Service service = StartService();
    ASSERT_FALSE(service.url.empty()) << "velkaro-cloud did not start";
    const std::string confirmed = Curl("-X POST --data-urlencode 'token=" + link.substr(link.find('=') + 1) +
                                       "' " + service.url + "/verify");
    StopService(service);
    ASSERT_NE(confirmed.find("Your e-mail address is confirmed"), std::string::npos) << confirmed;
  }
  // A player who signed up on `device`, confirmed the address from the mail and took `name`; the
  // device is left signed in.
  void NewPlayer(const std::string& device, const std::string& email, const std::string& name) {
    ASSERT_EQ(Headless(device, R"({"events":[)" + SignUpEvents(email) + "]}", 2).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(Confirm(email));
    ASSERT_EQ(Headless(device, R"({"events":[)" + SignInEvents(email, name) + "]}", 5).exitCode, 0);
    ASSERT_NE(Trace(device).find(R"("kind":"scene","index":1,"name":"Start")"), std::string::npos)
        << Trace(device);
  }
  // velkaro-admin against `service` with the developers' key `keyFile`, then `args`.
  RunResult Admin(const Service& service, const fs::path& keyFile, const std::string& args) const {
    const char* b = std::getenv("VELKARO_BINARY");
    return Shell((fs::path(b ? b : "velkaro").parent_path() / "velkaro-admin").string() + " --url " +
                 service.url + " --admin-key-file " + keyFile.string() + " " + args);
  }
  // An owner-only file with a developers' key, for StartService and Admin.
  fs::path AdminKey() const {
    const fs::path key = dir_ / "admin.key";
    std::ofstream(key) << "a-developers-key-for-this-test\n";
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    return key;
  }
  // The user id the device is signed in as.
  std::string Uid(const std::string& device) const {
    std::ifstream in(fs::path(Profile(device)) / "cloud-session.json");
    return nlohmann::json::parse(in, nullptr, false).value("uid", "");
  }
  // Each line of the device's trace, parsed.
  std::vector<nlohmann::json> TraceLines(const std::string& device) const {
    std::vector<nlohmann::json> lines;
    std::istringstream in(Trace(device));
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  fs::path dir_;
};

}  // namespace velkaro::testing
