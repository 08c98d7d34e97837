// The game in a window under Xvfb and Mesa's software GL, checked by properties of its pictures
// that a fault would break: the sky above, the road under the car, the car in the middle, a moving
// car's road changing between two shots, the driving display's texts where the layout puts them,
// and the start scene's menu over the 3D garage.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/gl/png_file.h"
#include "window_fixture.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;

struct GameRun {
  int exitCode;
  std::string out;
};

GameRun Game(const std::string& args, const std::string& env = {}) {
  // Windows of tests running at once share one X server and take its focus from each other.
  const std::string command = env + " " + GameBinary() + " --keep-running-unfocused " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

Picture Load(const std::filesystem::path& file) {
  Picture p;
  const auto error = ReadPng(file, p);
  EXPECT_FALSE(error) << *error;
  return p;
}

class WindowShots : public ::testing::Test {
 protected:
  void SetUp() override {
    if (UseFixtureDisplay().empty() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  }
};

bool SkyLike(Vec3 c) { return c.z > c.x && c.z > 0.45f; }
bool RoadLike(Vec3 c) { return Saturation(c) < 0.12f && c.x > 0.12f && c.x < 0.55f; }
bool WhiteText(Vec3 c) { return c.x > 0.85f && c.y > 0.85f && c.z > 0.85f; }

// A bot race on two maps with the autopilot driving: shots on the grid and twice while racing.
TEST_F(WindowShots, AMapSceneDrawsSkyRoadCarAndDisplay) {
  struct Case {
    int scene;
    int seed;
  };
  for (const Case c : {Case{2, 3}, Case{6, 12}}) {
    SCOPED_TRACE("scene " + std::to_string(c.scene));
    const auto dir = TempFolder("map" + std::to_string(c.scene));
    const std::string profile = (dir / "profile").string();
    ASSERT_EQ(Game("prefs set CurrentGameType string PlayingWithBots --profile " + profile).exitCode, 0);
    const GameRun r = Game("--scene " + std::to_string(c.scene) + " --seed " + std::to_string(c.seed) +
                           " --size 640x360 --frame-dt 0.04 --driver autopilot --profile " + profile +
                           " --screenshot 1:" + (dir / "grid.png").string() +
                           " --screenshot 15:" + (dir / "a.png").string() +
                           " --screenshot 15.8:" + (dir / "b.png").string() + " --quit-after 15.9");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const Picture grid = Load(dir / "grid.png"), a = Load(dir / "a.png"), b = Load(dir / "b.png");
    ASSERT_EQ(a.width, 640);
    ASSERT_EQ(a.height, 360);
    for (const Picture* p : {&a, &b}) {
      // The sky in the top rows (bluish, bright), and none of it at the bottom.
      EXPECT_GT(ShareOf(*p, 0, 0, 1, 0.04f, SkyLike), 0.25f);
      EXPECT_LT(ShareOf(*p, 0, 0.8f, 1, 1, SkyLike), 0.02f);
      // The road under the chase camera's car: grey, unsaturated, in the bottom rows.
      EXPECT_GT(ShareOf(*p, 0.3f, 0.9f, 0.7f, 1.0f, RoadLike), 0.6f);
      // The car in the middle: its colours are not the road's.
      EXPECT_GT(1 - ShareOf(*p, 0.44f, 0.55f, 0.56f, 0.75f, RoadLike), 0.5f);
      // The speed at the top centre, in white digits.
      EXPECT_GT(ShareOf(*p, 0.42f, 0.0f, 0.58f, 0.25f, WhiteText), 0.004f);
    }
    // The car moves: the road beside and under it changes between the two shots (0.8 s apart; three
    // seconds after the start the car is still gathering speed, so the seeds are ones where the
    // autopilot's car is not held up behind the grid).
    EXPECT_GT(MeanDifference(a, b, 0.0f, 0.8f, 1.0f, 1.0f), 0.01f);
    // On the grid the race has not started: the countdown's big number in the middle of the screen.
    EXPECT_GT(ShareOf(grid, 0.35f, 0.25f, 0.65f, 0.55f, WhiteText), 0.01f);
  }
}

TEST_F(WindowShots, TheStartSceneDrawsTheMenuOverTheGarage) {
  const auto dir = TempFolder("start");
  // The window starts in the login scene, which takes a stored guest straight on to the start scene.
  ASSERT_TRUE(StoreGuest(dir / "profile"));
  const GameRun r = Game("--size 960x540 --frame-dt 0.05 --profile " + (dir / "profile").string() +
                         " --screenshot 1:" + (dir / "home.png").string() + " --quit-after 1.1");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const Picture home = Load(dir / "home.png");
  auto accent = [](Vec3 c) { return c.x > 0.85f && c.y > 0.45f && c.y < 0.75f && c.z < 0.3f; };
  // The title and the primary button in the accent colour, the menu down the left.
  EXPECT_GT(ShareOf(home, 0.02f, 0.02f, 0.35f, 0.4f, accent), 0.1f);
  EXPECT_GT(ShareOf(home, 0.02f, 0.3f, 0.35f, 0.95f, WhiteText), 0.002f);
  // The garage's car on its plate, lit: the middle is not one flat colour.
  const Vec3 middle = MeanColor(home, 0.4f, 0.35f, 0.75f, 0.65f);
  EXPECT_GT(middle.x + middle.y + middle.z, 0.6f);
  EXPECT_GT(ShareOf(home, 0.4f, 0.35f, 0.75f, 0.65f, [&](Vec3 c) { return glm::length(c - middle) > 0.15f; }),
            0.1f);
}

// A new player's first sight: the login scene's sign-in panel, then the sign-up panel with its
// message and where the mails go. VELKARO_KEEP_SHOTS=DIR keeps the pictures.
TEST_F(WindowShots, ANewPlayerStartsAtTheLoginPanels) {
  const auto dir = TempFolder("login");
  std::ofstream(dir / "visit.json") << R"({"events":[
    {"t":1.2, "click":"btnGoSignUp"},
    {"t":1.3, "type":{"object":"panelSignUp/Email", "text":"ace@example.com"}},
    {"t":1.4, "type":{"object":"panelSignUp/Password", "text":"correct horse"}},
    {"t":1.5, "type":{"object":"panelSignUp/PasswordConfirm", "text":"correct horse"}},
    {"t":1.6, "click":"btnSignUp"}]})";
  std::filesystem::create_directories(dir / "config");
  const GameRun r =
      Game("--size 1280x720 --frame-dt 0.05 --profile " + (dir / "data" / "profile").string() + " --input " +
               (dir / "visit.json").string() + " --screenshot 1:" + (dir / "login.png").string() +
               " --screenshot 3:" + (dir / "signup.png").string() + " --quit-after 3.1",
           "XDG_CONFIG_HOME=" + (dir / "config").string());
  ASSERT_EQ(r.exitCode, 0) << r.out;
  if (const char* keep = std::getenv("VELKARO_KEEP_SHOTS"))
    for (const char* name : {"login.png", "signup.png"})
      std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                 std::filesystem::copy_options::overwrite_existing);
  const Picture login = Load(dir / "login.png");
  const Picture signUp = Load(dir / "signup.png");
  auto accent = [](Vec3 c) { return c.x > 0.85f && c.y > 0.45f && c.y < 0.75f && c.z < 0.3f; };
  auto dark = [](Vec3 c) { return c.x < 0.2f && c.y < 0.2f && c.z < 0.25f; };
  auto yellow = [](Vec3 c) { return c.x > 0.8f && c.y > 0.75f && c.z < 0.3f; };
  for (const Picture* p : {&login, &signUp}) {
    // The game's name in the accent colour at the top; a dark panel with white text under the tabs.
    EXPECT_GT(ShareOf(*p, 0.38f, 0.02f, 0.62f, 0.12f, accent), 0.05f);
    EXPECT_GT(ShareOf(*p, 0.25f, 0.3f, 0.75f, 0.9f, dark), 0.6f) << "no white panels";
    EXPECT_GT(ShareOf(*p, 0.25f, 0.25f, 0.75f, 0.6f, WhiteText), 0.002f);
  }
  // Sign-up has a third field where sign-in has its buttons, and the sign-up's yellow message.
  EXPECT_GT(MeanDifference(login, signUp, 0.25f, 0.55f, 0.75f, 0.7f), 0.02f);
  EXPECT_LT(ShareOf(login, 0.25f, 0.78f, 0.75f, 0.88f, yellow), 0.001f);
  EXPECT_GT(ShareOf(signUp, 0.25f, 0.78f, 0.75f, 0.88f, yellow), 0.005f);
}

}  // namespace
}  // namespace velkaro
