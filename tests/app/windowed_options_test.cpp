// The windowed game's option parsing, frame statistics and screenshot names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/frame_stats.h"
#include "app/screenshot_folder.h"
#include "app/windowed.h"

namespace velkaro {
namespace {

// A time, a colon and a file name are all required, and the time must be a real number from 0 up.
TEST(WindowedOptions, TimedScreenshots) {
  struct Case {
    const char* text;
    bool ok;
    double time;
    const char* file;
  };
  const Case cases[] = {
      {"12.5:shot.png", true, 12.5, "shot.png"},
      {"0:/tmp/a:b.png", true, 0, "/tmp/a:b.png"},  // only the first colon splits
      {"3:", false, 0, ""},                         // no file
      {":a.png", false, 0, ""},                     // no time
      {"-1:a.png", false, 0, ""},                   // before the start
      {"1x:a.png", false, 0, ""},                   // not a number
      {"nan:a.png", false, 0, ""},
      {"a.png", false, 0, ""},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseTimedScreenshot(c.text);
    // ASSERT leaves the test on a mismatch, so the dereferences below never meet an empty result.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    // Refused rows carry filler in time and file, which must not be compared.
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(parsed->time, c.time) << c.text;
    EXPECT_EQ(parsed->file, c.file) << c.text;
  }
}

TEST(WindowedOptions, WindowSizes) {
  EXPECT_EQ(ParseWindowSize("1280x720"), (std::pair{1280, 720}));
  EXPECT_EQ(ParseWindowSize("64x64"), (std::pair{64, 64}));
  // With 64x64 accepted above, 63x720 pins the smallest width to exactly 64. The other rows lack a
  // number, use a wrong separator, carry trailing text or run out of range.
  for (const char* bad : {"1280", "1280x", "x720", "1280*720", "63x720", "1280x8193", "1280x720x", "-5x10"})
    EXPECT_FALSE(ParseWindowSize(bad)) << bad;
}

// Nearest rank picks a value that was measured and never interpolates: over 1 to 100, the 95th
// percentile is the 95th smallest value, 95.
TEST(FrameStatistics, NearestRankPercentiles) {
  std::vector<double> v;
  for (int i = 100; i >= 1; --i) v.push_back(i);  // unsorted on purpose
  const Percentiles p = PercentilesOf(v);
  EXPECT_EQ(p.p50, 50);
  EXPECT_EQ(p.p95, 95);
  EXPECT_EQ(p.p99, 99);
  EXPECT_EQ(p.max, 100);
  EXPECT_EQ(PercentilesOf({7}).p50, 7);
  // No samples give 0 and not a read past the end.
  EXPECT_EQ(PercentilesOf({}).max, 0);
}

TEST(FrameStatistics, TheFirstFrameIsLeftOutOfTheTimes) {
  FrameStats stats;
  // If this frame counted, its 900 would be the largest frame time instead of 19.
  stats.Add({900, 500, 40, 2000, 9, 1000, 1000000});  // shader compiles, uploads
  // Frame times rise from 10 to 19 while process CPU times fall from 30 to 21. The median of ten
  // by nearest rank is the fifth smallest, 14.
  for (int i = 0; i < 10; ++i) stats.Add({10.0 + i, 1, 2, 30.0 - i, 0.5, 20, 3000});
  stats.SetFirstFrameSeconds(0.4);
  const auto j = nlohmann::json::parse(stats.ToJson("test", 1280, 720, 2));
  // The frame count still includes the first frame; only the measurements leave it out.
  EXPECT_EQ(j["frames"], 11);
  EXPECT_EQ(j["frame_ms"]["max"], 19);
  EXPECT_EQ(j["frame_ms"]["p50"], 14);
  EXPECT_EQ(j["cpu_ms"]["p99"], 1);
  EXPECT_EQ(j["sim_ms"]["max"], 2);
  EXPECT_EQ(j["process_cpu_ms"]["max"], 30);
  EXPECT_EQ(j["audio_ms"]["max"], 0.5);
  EXPECT_EQ(j["draw_calls"], 20);
  EXPECT_EQ(j["triangles"], 3000);
  EXPECT_DOUBLE_EQ(j["first_frame_seconds"].get<double>(), 0.4);
}

TEST(ScreenshotFolder, NamedByTheTimeOfDayWithoutOverwriting) {
  // The process ID keeps test runs at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("velkaro-shots-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::tm t{};
  // Single digits show that each part of the name is padded to two.
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  const auto first = ScreenshotPath(folder, t);
  EXPECT_EQ(first.filename(), "velkaro-09-05-07.png");
  // The temporary stream closes at the end of the statement, so the file exists when the second
  // call looks for a free name.
  std::ofstream(first) << "x";
  EXPECT_EQ(ScreenshotPath(folder, t).filename(), "velkaro-09-05-07-2.png");
  std::filesystem::remove_all(folder);
}

TEST(ScreenshotFolder, FollowsTheXdgPicturesFolder) {
  const auto home = std::filesystem::temp_directory_path() / ("velkaro-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / ".config");
  std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const char* oldHome = std::getenv("HOME");
  // Copied because setenv may invalidate the string that getenv points to.
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  // Unset so that the user-dirs.dirs file under the temporary home is the one that decides.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_PICTURES_DIR");
  EXPECT_EQ(ScreenshotFolder(), home / "Bilder/velkaro");
  std::filesystem::remove(home / ".config/user-dirs.dirs");
  // Without the config file the folder falls back to Pictures under the home folder.
  EXPECT_EQ(ScreenshotFolder(), home / "Pictures/velkaro");
  setenv("XDG_PICTURES_DIR", "/srv/pics", 1);
  EXPECT_EQ(ScreenshotFolder(), std::filesystem::path("/srv/pics/velkaro"));
  unsetenv("XDG_PICTURES_DIR");
  setenv("HOME", savedHome.c_str(), 1);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace velkaro
