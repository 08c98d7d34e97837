// The accounts as a player meets them through the velkaro binary, headless, with the game's own
// cloud and scripted input only.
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

namespace velkaro {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode;
  std::string out;
};

class AccountJourney : public ::testing::Test {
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
    const std::string command = "XDG_CONFIG_HOME=" + (dir_ / "config").string() + " " +
                                std::string(b ? b : "velkaro") + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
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
  Service StartService() const {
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
      execl(binary.c_str(), binary.c_str(), "--listen", "127.0.0.1:0", "--db", db.c_str(), "--mail-outbox",
            outbox.c_str(), static_cast<char*>(nullptr));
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

  fs::path dir_;
};

constexpr const char* kSignUp = R"({"events":[
  {"t":0.5,"click":"btnGoSignUp"},
  {"t":0.6,"type":{"object":"panelSignUp/Email","text":"ace@example.com"}},
  {"t":0.7,"type":{"object":"panelSignUp/Password","text":"correct horse"}},
  {"t":0.8,"type":{"object":"panelSignUp/PasswordConfirm","text":"correct horse"}},
  {"t":0.9,"click":"btnSignUp"},
  {"t":2.0,"click":"btnGoSignIn"},
  {"t":2.1,"type":{"object":"panelSignIn/Email","text":"ace@example.com"}},
  {"t":2.2,"type":{"object":"panelSignIn/Password","text":"correct horse"}},
  {"t":2.3,"click":"btnSignIn"}]})";

TEST_F(AccountJourney, HeadlessSignUpInTheLoginSceneMailsTheLinkIntoTheDataFolder) {
  const RunResult r = Headless("phone", kSignUp, 3);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string trace = Trace("phone");
  EXPECT_NE(trace.find(R"("kind":"scene","index":0,"name":"Login")"), std::string::npos);
  EXPECT_NE(trace.find("Registering User Succeed, Please Varify Your Email Address And Login"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Please Varify Your Email Address And Try Again"), std::string::npos);
  int mails = 0;
  for (const auto& e : fs::directory_iterator(Outbox())) mails += e.path().extension() == ".eml";
  // The unconfirmed sign-in asks for the link again; the service sends one mail a minute per address.
  EXPECT_EQ(mails, 1);
  EXPECT_TRUE(fs::exists(fs::path(Profile("phone")) / "cloud-session.json"));
  // The same run again gives the same trace, the cloud's answers included.
  fs::remove_all(dir_ / "data");
  const std::string first = trace;
  ASSERT_EQ(Headless("phone", kSignUp, 3).exitCode, 0);
  EXPECT_EQ(Trace("phone"), first);
}

constexpr const char* kSignInAndPickAName = R"({"events":[
  {"t":0.5,"type":{"object":"panelSignIn/Email","text":"ace@example.com"}},
  {"t":0.6,"type":{"object":"panelSignIn/Password","text":"correct horse"}},
  {"t":0.7,"click":"btnSignIn"},
  {"t":2.0,"type":{"object":"UserNamePanel/card/UserName","text":"AceDrifter"}},
  {"t":2.1,"click":"btnSetUserName"}]})";

constexpr const char* kSignIn = R"({"events":[
  {"t":0.5,"type":{"object":"panelSignIn/Email","text":"ace@example.com"}},
  {"t":0.6,"type":{"object":"panelSignIn/Password","text":"correct horse"}},
  {"t":0.7,"click":"btnSignIn"}]})";

TEST_F(AccountJourney, SignUpVerifyNameRaceAndMeetTheSameProfileOnASecondDevice) {
  ASSERT_EQ(Headless("phone", kSignUp, 3).exitCode, 0);

  // The link in the mail opens the service's page; its button confirms the address.
  const std::string link = NewestLink();
  ASSERT_NE(link.find("/verify?token="), std::string::npos) << link;
  const Service service = StartService();
  ASSERT_FALSE(service.url.empty()) << "velkaro-cloud did not start";
  const std::string path = link.substr(link.find("/verify?token="));
  const std::string token = path.substr(path.find('=') + 1);
  EXPECT_NE(Curl("'" + service.url + path + "'").find("<form"), std::string::npos)
      << "the page shows a button";
  const std::string confirmed =
      Curl("-X POST --data-urlencode 'token=" + token + "' " + service.url + "/verify");
  StopService(service);
  EXPECT_NE(confirmed.find("Your e-mail address is confirmed"), std::string::npos) << confirmed;

  // Signed in, the account has no user name yet: the panel asks for one, then the start scene.
  ASSERT_EQ(Headless("phone", kSignInAndPickAName, 5).exitCode, 0);
  const std::string named = Trace("phone");
  EXPECT_NE(named.find("UserName has been changed"), std::string::npos) << named;
  EXPECT_NE(named.find(R"("kind":"scene","index":1,"name":"Start")"), std::string::npos);

  // A bot race on this device; its points go to the cloud.
  const RunResult race =
      Velkaro("race --mode bots --bots 2 --map 0 --seed 3 --json --profile " + Profile("phone"));
  ASSERT_EQ(race.exitCode, 0) << race.out;
  const nlohmann::json report = nlohmann::json::parse(race.out.substr(race.out.find('{')));
  const int points = report["player"]["player_points_after"];
  ASSERT_GT(points, 0) << race.out;

  // A second device signs in: the same name and points, straight into the start scene.
  ASSERT_EQ(Headless("tablet", kSignIn, 4).exitCode, 0);
  EXPECT_NE(Trace("tablet").find(R"("kind":"scene","index":1,"name":"Start")"), std::string::npos);
  EXPECT_EQ(Velkaro("prefs get PlayerName --profile " + Profile("tablet")).out, "AceDrifter\n");
  EXPECT_EQ(Velkaro("prefs get PlayerLevel --profile " + Profile("tablet")).out,
            std::to_string(points) + "\n");
  EXPECT_EQ(Velkaro("prefs get PlayerType --profile " + Profile("tablet")).out, "Player\n");
  // And the first device, started again, is still signed in with the same points.
  ASSERT_EQ(Headless("phone", R"({"events":[]})", 3).exitCode, 0);
  EXPECT_NE(Trace("phone").find(R"("kind":"scene","index":1,"name":"Start")"), std::string::npos);
  EXPECT_EQ(Velkaro("prefs get PlayerLevel --profile " + Profile("phone")).out,
            std::to_string(points) + "\n");
}

}  // namespace
}  // namespace velkaro
