// Each kind of advert in the window, from a visit a player makes: the banner over the home screen
// with the rewarded offer beside the menu, the rewarded "video" playing, the experience paid, and
// the interstitial after a car is chosen. The pictures stay in the test's folder for a person to
// look at (VELKARO_KEEP_SHOTS=DIR copies them there).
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

int RunGame(const std::string& env, const std::string& args, std::string& out) {
  const std::string command = env + " " + GameBinary() + " --keep-running-unfocused " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Picture Load(const std::filesystem::path& file) {
  Picture p;
  const auto error = ReadPng(file, p);
  EXPECT_FALSE(error) << *error;
  return p;
}

bool Dark(Vec3 c) { return c.x < 0.16f && c.y < 0.16f && c.z < 0.2f; }
bool AdMark(Vec3 c) { return c.x > 0.85f && c.y > 0.8f && c.z < 0.25f; }  // the yellow "Ad"

TEST(AdvertShots, EachKindOfAdvertInTheWindow) {
  if (UseFixtureDisplay().empty() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  const auto dir = TempFolder("ads");
  std::filesystem::create_directories(dir / "config" / "velkaro");
  std::ofstream(dir / "config" / "velkaro" / "velkaro.toml")
      << "[ads.network]\nload_latency = 0.3\nrewarded_length = 4\ninterstitial_close_delay = 1\n"
      << "[rooms]\nport = 0\n";  // a room server of its own: games of other tests stay out
  std::ofstream(dir / "visit.json") << R"({"events":[
    {"t":1.5, "click":"btnShowAd"},
    {"t":6.4, "click":"AdsCanvas/rewarded/btnClose"},
    {"t":7.5, "click":"btnGarage"},
    {"t":8.0, "click":"btnStart"},
    {"t":9.6, "click":"AdsCanvas/interstitial/btnClose"}
  ]})";
  const auto shot = [&](const char* time, const char* name) {
    return std::string(" --screenshot ") + time + ":" + (dir / name).string();
  };
  ASSERT_TRUE(StoreGuest(dir / "profile"));
  std::string out;
  const int exit =
      RunGame("XDG_CONFIG_HOME=" + (dir / "config").string(),
              "--scene 1 --size 1280x720 --frame-dt 0.05 --profile " + (dir / "profile").string() +
                  " --input " + (dir / "visit.json").string() + shot("1.2", "banner.png") +
                  shot("3.0", "rewarded.png") + shot("6.2", "rewarded_end.png") + shot("7.0", "paid.png") +
                  shot("8.6", "interstitial.png") + shot("10.0", "after.png") + " --quit-after 10.1",
              out);
  ASSERT_EQ(exit, 0) << out;
  if (const char* keep = std::getenv("VELKARO_KEEP_SHOTS"))
    for (const char* name :
         {"banner.png", "rewarded.png", "rewarded_end.png", "paid.png", "interstitial.png", "after.png"})
      std::filesystem::copy_file(dir / name, std::filesystem::path(keep) / name,
                                 std::filesystem::copy_options::overwrite_existing);

  // The banner: a dark strip at the top centre with its "Ad" mark; the menus are still there.
  const Picture banner = Load(dir / "banner.png");
  EXPECT_GT(ShareOf(banner, 0.32f, 0.01f, 0.68f, 0.13f, Dark), 0.3f);
  EXPECT_GT(ShareOf(banner, 0.22f, 0.0f, 0.45f, 0.1f, AdMark), 0.002f);
  EXPECT_LT(ShareOf(banner, 0.0f, 0.3f, 1.0f, 1.0f, Dark), 0.6f) << "the garage shows around the menu";

  // Full-screen adverts cover the garage: the edges go dark, the "Ad" mark top left.
  for (const char* name : {"rewarded.png", "interstitial.png"}) {
    SCOPED_TRACE(name);
    const Picture p = Load(dir / name);
    EXPECT_GT(ShareOf(p, 0.0f, 0.0f, 0.06f, 1.0f, Dark), 0.9f);
    EXPECT_GT(ShareOf(p, 0.0f, 0.0f, 0.12f, 0.1f, AdMark), 0.01f);
  }
  // The rewarded advert moves: its poster is elsewhere a moment before the end.
  EXPECT_GT(
      MeanDifference(Load(dir / "rewarded.png"), Load(dir / "rewarded_end.png"), 0.1f, 0.1f, 0.9f, 0.6f),
      0.01f);
  // Closed, the game is back; the adverts leave the profile its experience.
  EXPECT_LT(ShareOf(Load(dir / "after.png"), 0.0f, 0.3f, 0.06f, 1.0f, Dark), 0.9f);
  std::string prefs;
  ASSERT_EQ(RunGame("", "prefs get XP --profile " + (dir / "profile").string(), prefs), 0) << prefs;
  EXPECT_NE(prefs.find("10"), std::string::npos) << prefs;
}

}  // namespace
}  // namespace velkaro
