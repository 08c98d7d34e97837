// The advert settings file: what it may set, and the one-line errors for what it may not.
#include "platform/ads/ad_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velkaro {
namespace {

// Writes small TOML files to disk, loads them over a set of defaults and checks the settings or
// the error text that comes back, then checks the ad unit ID rule on its own. A fixture test
// passes its text to Write, hands the returned path to LoadAdSettings, and reads the result or the
// error string. The file is deleted when the test ends.
class AdSettingsFile : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the caller loads it. Opening truncates, so a second Write replaces the first.
    std::ofstream(path_) << text;
    return path_;
  }
  // Removing a file that is already gone is no error, which the test that deletes its own file
  // relies on.
  void TearDown() override { std::filesystem::remove(path_); }
  // The process ID keeps parallel test processes apart and the test name keeps tests apart.
  // GoogleTest sets the current test before it builds the fixture, so the name is available here.
  std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                ("velkaro-ads-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml");
};

TEST_F(AdSettingsFile, AMissingFileOrTableGivesTheDefaultsAndAHeadlessRunLoadsAtOnce) {
  std::string error;
  ASSERT_TRUE(LoadAdSettings(Write("[rooms]\nport = 47320\n"), DefaultAdSettings(true), error)) << error;
  std::filesystem::remove(path_);
  const auto s = LoadAdSettings(path_, DefaultAdSettings(true), error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->units.Test_RewardedID, "house-test/rewarded");
  EXPECT_EQ(s->units.Real_BannerID, "velkaro/banner-menus");
  EXPECT_EQ(s->units.Real_RewardedID, "");
  EXPECT_EQ(s->network.fill_rate, 1.0);
  EXPECT_EQ(s->network.load_latency, 0.0);
  EXPECT_GT(DefaultAdSettings(false).network.load_latency, 0.0) << "a window waits as a network would";
}

TEST_F(AdSettingsFile, KeysOverrideTheDefaults) {
  std::string error;
  // Whole numbers are accepted where the setting is a fraction, an empty unit ID is allowed, and
  // the unrelated rooms table is passed over.
  const auto s = LoadAdSettings(
      Write("[rooms]\nport = 1\n[ads.units]\nReal_BannerID = \"studio/banner-top\"\nReal_RewardedID = \"\"\n"
            "[ads.network]\nfill_rate = 0\nload_latency = 2\nreward_amount = 10.9\n"
            "reward_type = \"Coins\"\n"),
      DefaultAdSettings(false), error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->units.Real_BannerID, "studio/banner-top");
  // A key that the file leaves out keeps its default, even when its table is present.
  EXPECT_EQ(s->units.Real_InterstitialID, "velkaro/interstitial-between-screens");
  EXPECT_EQ(s->network.fill_rate, 0.0);
  EXPECT_EQ(s->network.load_latency, 2.0);
  EXPECT_EQ(s->network.reward_amount, 10.9);
  EXPECT_EQ(s->network.reward_type, "Coins");
}

TEST_F(AdSettingsFile, AFileThatCannotBeUsedIsAnErrorNamingFileAndKey) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  for (const Case c : {
           // A syntax error has no key to name, so this looks for a piece of the file name
           // instead.
           Case{"[ads\n", "ads-"},
           Case{"ads = 3\n", "ads must be a table"},
           Case{"[ads.netwrok]\nfill_rate = 1\n", "unknown key ads.netwrok"},
           Case{"[ads]\nfill_rate = 1\n", "ads.fill_rate"},
           Case{"[ads.network]\nfill_rate = 1.5\n", "ads.network.fill_rate must be a number from 0 to 1"},
           Case{"[ads.network]\nfill_rate = \"all\"\n", "ads.network.fill_rate"},
           Case{"[ads.network]\nload_latency = -1\n", "ads.network.load_latency"},
           Case{"[ads.network]\nreward_type = \"\"\n", "ads.network.reward_type"},
           Case{"[ads.network]\nfillrate = 1\n", "unknown key ads.network.fillrate"},
           Case{"[ads.units]\nReal_BannerID = \"banner\"\n", "ads.units.Real_BannerID"},
           Case{"[ads.units]\nReal_BannerID = 3\n", "ads.units.Real_BannerID"},
           Case{"[ads.units]\nReal_BanerID = \"a/banner\"\n", "unknown key ads.units.Real_BanerID"},
       }) {
    // Fresh for each case, so a message left by an earlier one cannot satisfy the checks.
    std::string error;
    EXPECT_FALSE(LoadAdSettings(Write(c.text), DefaultAdSettings(true), error)) << c.text;
    EXPECT_NE(error.find(path_.filename().string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
}

TEST(AdUnitId, IsAccountSlashFormatWithAnOptionalName) {
  struct Case {
    const char* id;
    bool ok;
  };
  // After the slash comes a known format, then nothing or a hyphen and a name: "a/rewarded-x"
  // passes, while "a/banners" and "a/banner-" do not.
  for (const Case c :
       {Case{"house-test/banner", true}, Case{"velkaro/interstitial-between-screens", true},
        Case{"a/rewarded-x", true}, Case{"a/native", true}, Case{"a/banners", false},
        Case{"a/banner-", false}, Case{"/banner", false}, Case{"banner", false}, Case{"a/video", false},
        Case{"A/banner", false}, Case{"a/b/banner", false}, Case{"a/banner x", false}, Case{"", false}})
    EXPECT_EQ(IsAdUnitId(c.id), c.ok) << c.id;
}

}  // namespace
}  // namespace velkaro
