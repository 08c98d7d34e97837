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
#include <utility>
#include <vector>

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

  // A player who signed up on `device`, confirmed the address from the mail and took `name`; the
  // device is left signed in.
  void NewPlayer(const std::string& device, const std::string& email, const std::string& name) {
    const std::string credentials = R"("text":")" + email + R"("}},
      {"t":0.7,"type":{"object":"panelSignUp/Password","text":"correct horse"}},
      {"t":0.8,"type":{"object":"panelSignUp/PasswordConfirm","text":"correct horse"}},)";
    ASSERT_EQ(Headless(device,
                       R"({"events":[{"t":0.5,"click":"btnGoSignUp"},
      {"t":0.6,"type":{"object":"panelSignUp/Email",)" +
                           credentials + R"(
      {"t":0.9,"click":"btnSignUp"}]})",
                       2)
                  .exitCode,
              0);
    const std::string link = LinkMailedTo(email);
    ASSERT_NE(link.find("/verify?token="), std::string::npos) << link;
    const Service service = StartService();
    ASSERT_FALSE(service.url.empty()) << "velkaro-cloud did not start";
    const std::string confirmed = Curl("-X POST --data-urlencode 'token=" + link.substr(link.find('=') + 1) +
                                       "' " + service.url + "/verify");
    StopService(service);
    ASSERT_NE(confirmed.find("Your e-mail address is confirmed"), std::string::npos) << confirmed;
    ASSERT_EQ(Headless(device,
                       R"({"events":[
      {"t":0.5,"type":{"object":"panelSignIn/Email","text":")" +
                           email + R"("}},
      {"t":0.6,"type":{"object":"panelSignIn/Password","text":"correct horse"}},
      {"t":0.7,"click":"btnSignIn"},
      {"t":2.0,"type":{"object":"UserNamePanel/card/UserName","text":")" +
                           name + R"("}},
      {"t":2.1,"click":"btnSetUserName"}]})",
                       5)
                  .exitCode,
              0);
    ASSERT_NE(Trace(device).find(R"("kind":"scene","index":1,"name":"Start")"), std::string::npos)
        << Trace(device);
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

// The feedback rows the device's run drew, as (message, author) in drawing order: each row's
// "MSG" is set before its "Author".
std::vector<std::pair<std::string, std::string>> FeedbackRows(const std::vector<nlohmann::json>& trace) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const nlohmann::json& e : trace) {
    if (e["kind"] != "text") continue;
    const std::string object = e["object"];
    if (object.find("/objMessageParent/") == std::string::npos) continue;
    const std::string text = e["text"];
    if (object.ends_with("/MSG") && !text.empty()) rows.emplace_back(text, "");
    if (object.ends_with("/Author") && !rows.empty() && rows.back().second.empty()) rows.back().second = text;
  }
  return rows;
}

TEST_F(AccountJourney, PlayersFindEachOtherByNameAndTheDevelopersAnswerAppearsInTheThread) {
  ASSERT_NO_FATAL_FAILURE(NewPlayer("phone", "ace@example.com", "AceDrifter"));
  ASSERT_NO_FATAL_FAILURE(NewPlayer("laptop", "bo@example.com", "BoSlide"));
  const std::string ace = Uid("phone");
  ASSERT_FALSE(ace.empty());

  // Bo looks Ace up from the profile panel: the exact name matches, another letter case does not.
  ASSERT_EQ(Headless("laptop", R"({"events":[
    {"t":2.0,"click":"btnProfile"},
    {"t":2.2,"type":{"object":"inputField_Search","text":"AceDrifter"}},
    {"t":2.3,"click":"btnFindPlayer"},
    {"t":2.6,"type":{"object":"inputField_Search","text":"acedrifter"}},
    {"t":2.7,"click":"btnFindPlayer"}]})",
                     3.5)
                .exitCode,
            0);
  std::vector<std::string> found;
  for (const nlohmann::json& e : TraceLines("laptop"))
    if (e["kind"] == "log" && e["line"].get<std::string>().starts_with("Document "))
      found.push_back(e["line"]);
  EXPECT_EQ(found, std::vector<std::string>{"Document " + ace + "returned by query UserName = Input"});

  // Ace writes to the developers from the feedback panel.
  ASSERT_EQ(Headless("phone", R"({"events":[
    {"t":2.0,"click":"btnFeedback"},
    {"t":2.2,"type":{"object":"inputField_Message","text":"The drift meter lags"}},
    {"t":2.3,"click":"btnSend"}]})",
                     3.5)
                .exitCode,
            0);
  const auto sent = FeedbackRows(TraceLines("phone"));
  EXPECT_NE(std::find(sent.begin(), sent.end(),
                      std::pair<std::string, std::string>{"The drift meter lags", "AceDrifter"}),
            sent.end())
      << "the send's download draws the message under the player's name";

  // The developers read the thread and answer with velkaro-admin.
  const fs::path key = dir_ / "admin.key";
  std::ofstream(key) << "a-developers-key-for-this-test\n";
  fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  const Service service = StartService(key);
  ASSERT_FALSE(service.url.empty()) << "velkaro-cloud did not start";
  const char* b = std::getenv("VELKARO_BINARY");
  const std::string admin = (fs::path(b ? b : "velkaro").parent_path() / "velkaro-admin").string() +
                            " --url " + service.url + " --admin-key-file " + key.string() + " ";
  const RunResult threads = Shell(admin + "threads");
  const RunResult answered = Shell(admin + "answer " + ace + " 'Thanks, fixed next week'");
  StopService(service);
  EXPECT_NE(threads.out.find(ace), std::string::npos) << threads.out;
  EXPECT_NE(threads.out.find("1 unread"), std::string::npos) << threads.out;
  EXPECT_EQ(answered.exitCode, 0) << answered.out;

  // Opened again, the panel shows the answer under the game's name after the player's message.
  ASSERT_EQ(Headless("phone", R"({"events":[{"t":2.0,"click":"btnFeedback"}]})", 3).exitCode, 0);
  const auto rows = FeedbackRows(TraceLines("phone"));
  const std::vector<std::pair<std::string, std::string>> expected = {{"The drift meter lags", "AceDrifter"},
                                                                     {"Thanks, fixed next week", "Velkaro"}};
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace velkaro
