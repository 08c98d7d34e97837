// A new player's accounts in the window under Xvfb, with scripted input only: sign up, confirm from
// the mail, choose a user name, write to the developers; a race's points go to the cloud; the next
// start is still signed in with the same points and shows the developers' answer on a red row
// under the player's own yellow one. VELKARO_KEEP_SHOTS=DIR keeps the pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/account_journey_fixture.h"
#include "platform/gl/png_file.h"
#include "window_fixture.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using namespace velkaro::testing;

class AccountWindow : public testing::AccountJourneyTest {
 protected:
  void SetUp() override {
    if (testing::UseFixtureDisplay().empty() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    AccountJourneyTest::SetUp();
  }
  // The game in a window on `device`'s profile, driven by `events`, closing after `seconds`.
  RunResult Window(const std::string& device, const std::string& events, double seconds,
                   const std::string& shots = {}) const {
    const fs::path input = dir_ / (device + "-window.json");
    std::ofstream(input) << R"({"events":[)" << events << "]}";
    return Velkaro("--keep-running-unfocused --size 1280x720 --frame-dt 0.05 --profile " + Profile(device) +
                   " --input " + input.string() + shots + " --quit-after " + std::to_string(seconds));
  }
  std::string Pref(const std::string& device, const std::string& key) const {
    return Velkaro("prefs get " + key + " --profile " + Profile(device)).out;
  }
  Picture Shot(const std::string& name) const {
    if (const char* keep = std::getenv("VELKARO_KEEP_SHOTS"))
      fs::copy_file(dir_ / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    Picture p;
    const auto error = ReadPng(dir_ / name, p);
    EXPECT_FALSE(error) << *error;
    return p;
  }
};

TEST_F(AccountWindow, ANewPlayerSignsUpRacesAndComesBackSignedInToTheDevelopersAnswer) {
  ASSERT_EQ(Window("pc", SignUpEvents("ann@example.com"), 2.5).exitCode, 0);
  ASSERT_NO_FATAL_FAILURE(Confirm("ann@example.com"));

  // Signed in, a user name chosen, then a message to the developers from the start scene. The
  // window does not wait for the cloud, so the steps leave it a few seconds each.
  const RunResult named = Window("pc",
                                 SignInEvents("ann@example.com", "AnnSlides", 0.5, 4.0) +
                                     R"(,{"t":8.0,"click":"btnFeedback"},
      {"t":8.3,"type":{"object":"inputField_Message","text":"Love the drifting"}},
      {"t":8.4,"click":"panelFeedback/btnSend"})",
                                 10);
  ASSERT_EQ(named.exitCode, 0) << named.out;
  EXPECT_EQ(Pref("pc", "PlayerName"), "AnnSlides\n");
  EXPECT_EQ(Pref("pc", "PlayerType"), "Player\n");

  // A bot race on this profile; its points go to the cloud.
  const RunResult race =
      Velkaro("race --mode bots --bots 1 --map 0 --seed 3 --json --profile " + Profile("pc"));
  ASSERT_EQ(race.exitCode, 0) << race.out;
  const int points =
      nlohmann::json::parse(race.out.substr(race.out.find('{')))["player"]["player_points_after"];
  ASSERT_GT(points, 0);

  const fs::path key = AdminKey();
  const Service service = StartService(key);
  ASSERT_FALSE(service.url.empty()) << "velkaro-cloud did not start";
  const std::string uid = Uid("pc");
  const RunResult answered = Admin(service, key, "answer " + uid + " 'Glad you like it'");
  StopService(service);
  ASSERT_EQ(answered.exitCode, 0) << answered.out;

  // Started again: still signed in (the feedback panel is a signed-in player's), the same points,
  // and the thread with the answer.
  const RunResult again = Window("pc", R"({"t":3.0,"click":"btnFeedback"})", 5.1,
                                 " --screenshot 5:" + (dir_ / "feedback.png").string());
  ASSERT_EQ(again.exitCode, 0) << again.out;
  EXPECT_EQ(Pref("pc", "PlayerLevel"), std::to_string(points) + "\n");
  EXPECT_EQ(Pref("pc", "PlayerType"), "Player\n");
  const Picture feedback = Shot("feedback.png");
  auto yellow = [](Vec3 c) { return c.x > 0.85f && c.y > 0.8f && c.z < 0.25f; };
  auto red = [](Vec3 c) { return c.x > 0.85f && c.y < 0.2f && c.z < 0.2f; };
  // The rows hang from the top of the list, 150 apart: the player's first, the answer under it.
  EXPECT_GT(ShareOf(feedback, 0.15f, 0.33f, 0.78f, 0.49f, yellow), 0.5f);
  EXPECT_LT(ShareOf(feedback, 0.15f, 0.33f, 0.78f, 0.49f, red), 0.01f);
  EXPECT_GT(ShareOf(feedback, 0.15f, 0.54f, 0.78f, 0.70f, red), 0.5f);
  EXPECT_LT(ShareOf(feedback, 0.15f, 0.54f, 0.78f, 0.70f, yellow), 0.01f);
}

}  // namespace
}  // namespace velkaro
