// Profile keys and the rules on top of them: level arithmetic, car power, map scenes, the default car.
#include "vocabulary/profile_keys.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace velkaro {
namespace {

TEST(ProfileLevel, LevelAndProgressFromPoints) {
  struct Case {
    int points, divisor, level, progress;
  };
  const Case cases[] = {
      {23456, 10000, 2, 3456},
      {9999, 10000, 0, 9999},
      {10000, 10000, 1, 0},
      {0, 10000, 0, 0},
      {19999, 10000, 1, 9999},
      {INT_MAX, 10000, 214748, 3647},
      // Truncation toward zero: negative points give a negative level and progress.
      {-1, 10000, 0, -1},
      {-23456, 10000, -2, -3456},
      {-10000, 10000, -1, 0},
      {23456, -10000, -2, 3456},
      // No levels at all.
      {23456, 0, 0, 23456},
      {-5, 0, 0, -5},
      {INT_MIN, 0, 0, INT_MIN},
      // INT_MIN / -1 does not fit: the level saturates and the remainder is 0.
      {INT_MIN, -1, INT_MAX, 0},
      {INT_MIN + 1, -1, INT_MAX, 0},
      {5, -1, -5, 0},
      {INT_MIN, 1, INT_MIN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " / " << c.divisor);
    EXPECT_EQ(LevelOf(c.points, c.divisor), c.level);
    EXPECT_EQ(ProgressOf(c.points, c.divisor), c.progress);
  }
}

TEST(ProfileLevel, PlayerAndCarLevelsReadTheProfile) {
  Log log;
  log.SetEcho(false);
  PrefsStore prefs(log);
  // A fresh profile: no points, the default divisor.
  EXPECT_EQ(PlayerLevel(prefs), 0);
  EXPECT_EQ(PlayerProgress(prefs), 0);
  EXPECT_EQ(CarLevel(prefs, 3), 0);

  prefs.SetInt(keys::PlayerLevel, 23456);
  EXPECT_EQ(PlayerLevel(prefs), 2);
  EXPECT_EQ(PlayerProgress(prefs), 3456);
  prefs.SetInt(keys::PlayerLevelDevition, 5000);
  EXPECT_EQ(PlayerLevel(prefs), 4);
  EXPECT_EQ(PlayerProgress(prefs), 3456);
  prefs.SetInt(keys::PlayerLevelDevition, 0);
  EXPECT_EQ(PlayerLevel(prefs), 0);
  EXPECT_EQ(PlayerProgress(prefs), 23456);

  prefs.SetInt("CarLevel3", 31000);
  prefs.SetInt("CarLevel4", 999);
  EXPECT_EQ(CarLevel(prefs, 3), 3);
  EXPECT_EQ(CarLevel(prefs, 4), 0);
  prefs.SetInt(keys::CarLevelDevition, 1000);
  EXPECT_EQ(CarLevel(prefs, 3), 31);
  // The car divisor is its own key, separate from the player's.
  EXPECT_EQ(PlayerLevel(prefs), 0);

  // A divisor stored with the wrong type reads as the default.
  prefs.SetString(keys::PlayerLevelDevition, "10");
  EXPECT_EQ(PlayerLevel(prefs), 2);
}

TEST(ProfileCarPower, OneStepPerQuarterLevelUpToTheCap) {
  struct Case {
    int base, max, points, divisor, power;
  };
  const Case cases[] = {
      {10, 20, 0, 10000, 10},
      {10, 20, 2499, 10000, 10},
      {10, 20, 2500, 10000, 11},
      {10, 20, 23456, 10000, 19},
      {10, 20, 25000, 10000, 20},
      {10, 20, 1000000, 10000, 20},  // capped
      {10, 20, INT_MAX, 4, 20},
      {10, 9, 0, 10000, 9},  // the cap wins over the base as well
      {10, 20, -2500, 10000, 9},
      {10, 20, 5000, 3, 10},  // step 0 adds nothing
      {10, 20, 5000, 0, 10},
      {0, INT_MAX, INT_MIN, -4, INT_MAX},  // step -1: no INT_MIN / -1 overflow
      {INT_MAX, INT_MAX, INT_MAX, 4, INT_MAX},
      {INT_MIN, 0, -10, 4, INT_MIN},  // no wrap below int either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " max " << c.max << " points " << c.points << " divisor "
                                    << c.divisor);
    EXPECT_EQ(CarPower(c.base, c.max, c.points, c.divisor), c.power);
  }
}

TEST(ProfileKeys, PerCarKeysAppendTheDecimalId) {
  struct Case {
    int id;
    const char* camo;
    const char* level;
  };
  const Case cases[] = {
      {0, "CarCamo0", "CarLevel0"},
      {7, "CarCamo7", "CarLevel7"},
      {12, "CarCamo12", "CarLevel12"},
      {100, "CarCamo100", "CarLevel100"},
      {INT_MAX, "CarCamo2147483647", "CarLevel2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CarCamoKey(c.id), c.camo);
    EXPECT_EQ(CarLevelKey(c.id), c.level);
  }
}

// The saved profile format is these exact strings; a "fix" to any spelling loses players' data.
TEST(ProfileKeys, StringsMatchSavedProfiles) {
  EXPECT_EQ(keys::PlayerLevelDevition, "PlayerLevelDevition");
  EXPECT_EQ(keys::CarLevelDevition, "CarLevelDevition");
  EXPECT_EQ(keys::SelectedCarID, "SelectedCarID");
  EXPECT_EQ(keys::SettingsMaxFPS, "SettingsMaxFPS");
  EXPECT_EQ(keys::SettingsGraphicsRenderScale, "SettingsGraphicsRenderScale");
  EXPECT_EQ(kDefaultGameMode, "Practice");
  EXPECT_EQ(game_mode::PlayingWithBots, "PlayingWithBots");
  EXPECT_EQ(game_mode::OnlinePrivateRace, "OnlinePrivateRace");
  EXPECT_EQ(player_type::None, "");
  EXPECT_EQ(kDefaultCarTemplate, "Kestrel");
}

TEST(ProfileScenes, MapsFollowTheTwoMenuScenes) {
  for (int map = 0; map < 5; ++map) {
    EXPECT_EQ(SceneForMap(map), map + 2);
    EXPECT_FALSE(IsMenuScene(SceneForMap(map)));
  }
  EXPECT_EQ(SceneForMap(7), 9);
  EXPECT_EQ(SceneForMap(-2), 0);
  EXPECT_EQ(SceneForMap(INT_MAX), INT_MAX);
  EXPECT_TRUE(IsMenuScene(kLoginScene));
  EXPECT_TRUE(IsMenuScene(kStartScene));
  EXPECT_FALSE(IsMenuScene(2));
}

}  // namespace
}  // namespace velkaro
