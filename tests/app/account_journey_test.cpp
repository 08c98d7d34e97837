// The accounts as a player meets them through the velkaro binary, headless, with the game's own
// cloud and scripted input only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace velkaro
