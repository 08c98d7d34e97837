// Results screens and rewards: the points, the texts, the cards, what is stored and uploaded, and
// the two progress panels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "race_test_fixture.h"

namespace velkaro::test {
namespace {

// --- arithmetic ------------------------------------------------------------------------------------

TEST(RaceReward, PointsAndCarPoints) {
  // The car column follows from the points column: 323 × 1.2 is 387.6 and pays 387, 217 × 1.2 is
  // 260.4 and pays 260.
  struct Case {
    int place;
    // RaceStats is filled as top speed, collisions, drifts, drift time.
    RaceStats stats;
    int points, carPoints;
  };
  // The addends in the first row are the first-place bonus, the whole top speed, what the
  // collisions leave of 100, the drifts and the drift time. Losing first place takes away 117, so
  // 440 becomes 323. Each collision costs one point: 99 leave 1, 100 leave 0.
  const Case cases[] = {
      {1, {123.9f, 0, 3, 4.7f}, 440, 528},  // 117 + 123 + 100 + 60 + 40
      {2, {123.9f, 0, 3, 4.7f}, 323, 387},
      {0, {123.9f, 0, 3, 4.7f}, 323, 387},  // no place found: no first-place bonus
      {2, {0, 99, 0, 0}, 1, 1},
      {2, {0, 100, 0, 0}, 0, 0},
      {2, {0, 5000, 0, 0}, 0, 0},
      {2, {5.99f, 100, 0, 0.99f}, 5, 6},  // whole parts only; 5 × 1.2 in floats is just above 6
      {1, {0, 0, 0, 0}, 217, 260},
      {2, {-500, 0, 0, 0}, 0, 0},  // a negative sum pays nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "place " << c.place << " top " << c.stats.topSpeed << " coll "
                                    << c.stats.collisions);
    EXPECT_EQ(RacePoints(c.place, c.stats), c.points);
    // Fed with the expected points rather than the computed ones, so an error in RacePoints does
    // not also show up as a car error.
    EXPECT_EQ(CarPoints(c.points), c.carPoints);
  }
}

TEST(RaceReward, CarPointsAreTakenInSinglePrecision) {
  // From 2097152 upward, floats are a quarter apart. The float product, about 2097154.88,
  // therefore rounds to 2097155.0 before the fraction is dropped, where double arithmetic would
  // give 2097154.
  struct Case {
    int points, carPoints;
  };
  // 1747629 × 1.2 is 2097154.8 exactly; in floats (1.2f is above 1.2) it reaches 2097155.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{5, 6}, Case{440, 528}, Case{1747629, 2097155}})
    EXPECT_EQ(CarPoints(c.points), c.carPoints) << c.points;
}

TEST(RaceReward, StatisticsBlockWithAndWithoutTheTimeLine) {
  const RaceStats stats{123.9f, 2, 3, 4.7f};
  EXPECT_EQ(StatisticsBlock(stats, 61.25f),
            "Time => <color=yellow>61.25s</color>\nTop Speed => <color=yellow>123.9</color>\n"
            "Collisions => <color=yellow>2</color>\nDrifts => <color=yellow>3</color>\n"
            "Drifts Time => <color=yellow>4.7</color>");
  // Without a time only the text of that line goes; its newline stays, so the block starts with an
  // empty line.
  EXPECT_EQ(StatisticsBlock(stats, std::nullopt),
            "\nTop Speed => <color=yellow>123.9</color>\nCollisions => <color=yellow>2</color>\n"
            "Drifts => <color=yellow>3</color>\nDrifts Time => <color=yellow>4.7</color>");
}

// --- a bot race to its results -----------------------------------------------------------------------

class BotRaceResults : public RaceFixture {
 protected:
  // The mode and the bot are set before the first frame because that frame is the scene start. The
  // countdown is then run out, so each test body begins with the race under way.
  explicit BotRaceResults(WorldOptions options = {}) : RaceFixture(std::move(options)) {
    SetMode(game_mode::PlayingWithBots);
    bot = AddBot("BOT-00", 1);
    world.Frame(kFrame);
    RunCountdown();
  }
  // The player finishes at `time` in `place` (1 or 2) against the one bot.
  void Race(int place, float time) {
    // The order of the finish entries alone decides the places. The bot is entered only at
    // checkpoint 3, which is enough to rank it, while the player passes all three.
    if (place == 2) Enter(3, bot);
    // Enter() calls the trigger directly and no frame runs before the panel opens, so the clock
    // still holds exactly this value when the time line is written.
    race->raceTime = time;
    DriveAllCheckpoints(player);
    if (place == 1) Enter(3, bot);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    ASSERT_TRUE(ResultsOpen());
  }
  FakeCar bot;
};

struct RewardCase {
  int place;
  std::string finalText;
  // The profile starts without any points, so the stored totals equal what this one race pays.
  int storedPoints, storedCarPoints;
};

class BotRaceReward : public BotRaceResults, public testing::WithParamInterface<RewardCase> {};

TEST_P(BotRaceReward, PaysStoresAndShows) {
  const RewardCase& c = GetParam();
  world.prefs().SetInt(keys::PlayerAvatar, 3);
  // SetStats takes drifts before collisions, the reverse of RaceStats: 3 drifts and 0 collisions
  // here are the {123.9f, 0, 3, 4.7f} expected below.
  SetStats(123.9f, 3, 0, 4.7f);
  Race(c.place, 61.25f);

  EXPECT_EQ(ui.winnerPanel.txtFinalReward->text(), c.finalText);
  EXPECT_EQ(ui.winnerPanel.txtReward->text(), StatisticsBlock({123.9f, 0, 3, 4.7f}, 61.25f));
  EXPECT_EQ(ui.winnerPanel.txtNumber->text(), "<<-- " + std::to_string(c.place) + " -->>");
  // The default of -1 tells a key that was never written from a stored 0.
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, -1), c.storedPoints);
  EXPECT_EQ(world.prefs().GetInt(CarLevelKey(kPlayerCarId), -1), c.storedCarPoints);
  EXPECT_EQ(world.prefs().GetInt(CarLevelKey(0), -1), -1) << "only the driven car is paid";

  EXPECT_EQ(ui.rewardPanel.txtRank->text(), std::to_string(c.place));
  EXPECT_EQ(ui.rewardPanel.txtUserName->text(), "Ace");
  EXPECT_EQ(ui.rewardPanel.img->picture, "avatar3");
  // Name and picture come from the VehiclePersonalization on the player's fake car, not from the
  // catalogue.
  EXPECT_EQ(ui.carRewardPanel.txtUserName->text(), "Tundra");
  EXPECT_EQ(ui.carRewardPanel.img->picture, "tundra_picture");
  EXPECT_EQ(ui.carRewardPanel.txtRank, nullptr) << "the car panel has no rank";
  // The counting uploader reads PlayerLevel at the moment it is called, so an upload made before
  // the store would leave -1 here.
  EXPECT_EQ(uploader->uploadedPoints, c.storedPoints) << "the upload follows the store";
}

INSTANTIATE_TEST_SUITE_P(Places, BotRaceReward,
                         testing::Values(RewardCase{1, "Final <color=yellow>440</color>", 440, 528},
                                         RewardCase{2, "Final <color=yellow>323</color>", 323, 387}));

TEST_F(BotRaceResults, CardsShowEachCarsNameAvatarAndIcon) {
  world.prefs().SetInt(keys::PlayerAvatar, 2);
  // Differs on purpose from the driven car's ID, which is 3. The player's card takes its icon from
  // this setting and shows car5, whereas the car reward is stored under the driven car's ID.
  world.prefs().SetInt(keys::SelectedCar, 5);
  Race(2, 30.0f);
  const std::vector<GameObject*> cards = Cards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(CardText(*cards[0], "txtPlayerName"), "BOT-00");
  EXPECT_EQ(CardText(*cards[0], "txtRank"), "1");
  EXPECT_EQ(CardText(*cards[0], "txtPlayerTag"), "");
  // The bot's card shows avatar 0, and its icon follows the carID given to AddBot, here 1.
  EXPECT_EQ(CardPicture(*cards[0], "imgProfile"), "avatar0");
  EXPECT_EQ(CardPicture(*cards[0], "imgCar"), "car1");
  EXPECT_EQ(CardText(*cards[1], "txtPlayerName"), "Ace");
  EXPECT_EQ(CardText(*cards[1], "txtRank"), "2");
  EXPECT_EQ(CardText(*cards[1], "txtPlayerTag"), "");
  EXPECT_EQ(CardPicture(*cards[1], "imgProfile"), "avatar2");
  EXPECT_EQ(CardPicture(*cards[1], "imgCar"), "car5");
  for (size_t k = 0; k < cards.size(); ++k) {
    const RectTransform* rt = cards[k]->GetComponent<RectTransform>();
    ASSERT_NE(rt, nullptr);
    // Cards step down by 120 from -70: the first is at -70, the second at -190.
    EXPECT_EQ(rt->anchoredPosition, Vec2(0, -70.0f - 120.0f * k));
    EXPECT_TRUE(cards[k]->activeSelf());
  }
  EXPECT_FALSE(ui.winnerPanel.winnerCard->gameObject().activeSelf()) << "the template stays hidden";
}

// The player's place is the player's own row: a bot with the player's name further down the
// results takes nothing from it.
TEST_F(BotRaceResults, APlayerNamedLikeABotTakesItsOwnPlace) {
  world.prefs().SetString(keys::PlayerName, "BOT-01");
  FakeCar namesake = AddBot("BOT-01", 2);
  race->raceTime = 40.0f;
  Enter(3, bot);
  DriveAllCheckpoints(player);  // second
  Enter(3, namesake);           // third, named as the player
  ASSERT_TRUE(ResultsOpen());
  // The namesake finishes last, so a search by name that kept the last match would show 3 here.
  EXPECT_EQ(ui.winnerPanel.txtNumber->text(), "<<-- 2 -->>");
  EXPECT_EQ(ui.rewardPanel.txtRank->text(), "2");
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), RacePoints(2, {}));
}

// What the car does after its finish, while the others are still racing, earns nothing.
TEST_F(BotRaceResults, ThePlayerIsPaidForTheStatisticsAtItsOwnFinish) {
  // A third car keeps the race open after the player and the first bot are in, which leaves time
  // for the player's record to change.
  FakeCar last = AddBot("BOT-01", 2);
  SetStats(100.5f, 2, 1, 3.5f);
  race->raceTime = 40.0f;
  DriveAllCheckpoints(player);
  // These figures would be paid if the record were read when the panel opens instead of at the
  // player's finish.
  SetStats(150.0f, 5, 4, 9.0f);  // driving on while the bots arrive
  Enter(3, bot);
  Enter(3, last);
  ASSERT_TRUE(ResultsOpen());
  // The same record as the first SetStats call, in RaceStats order: 1 collision, then 2 drifts.
  const RaceStats atFinish{100.5f, 1, 2, 3.5f};
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), RacePoints(1, atFinish));
  EXPECT_EQ(ui.winnerPanel.txtReward->text(), StatisticsBlock(atFinish, 40.0f));
}

TEST_F(BotRaceResults, EveryRankedOpeningRemovesTheBannerAndUploadsOnce) {
  PutUpBanner();
  Race(1, 30.0f);
  EXPECT_FALSE(BannerOnScreen());
  EXPECT_EQ(uploader->uploads, 1);

  // The first opening took the banner down, so it needs to be up again for the second check to
  // prove anything.
  PutUpBanner();
  race->ShowWinnersPanelWithBots();  // opened again: old cards go, the reward is paid again
  world.Frame(kFrame);
  EXPECT_FALSE(BannerOnScreen());
  EXPECT_EQ(uploader->uploads, 2);
  EXPECT_EQ(Cards().size(), 2u);
  // The second payment is added to the first: 217 for first place with an all-zero record, so 434
  // in total.
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), 2 * RacePoints(1, {}));
}

TEST_F(BotRaceResults, AGuestIsPaidButNotUploaded) {
  // Replaces the Player type set by the fixture. Only the upload depends on it; the banner still
  // goes and the 217 points are still stored.
  world.prefs().SetString(keys::PlayerType, player_type::Guest);
  PutUpBanner();
  Race(1, 30.0f);
  EXPECT_FALSE(BannerOnScreen());
  EXPECT_EQ(uploader->uploads, 0);
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), RacePoints(1, {}));
}

TEST_F(BotRaceResults, WithoutAdManagerOrUploaderTheResultsStillOpen) {
  world.Destroy(world.Instance<StandardAdsManager>()->gameObject());
  world.Destroy(world.Instance<InGameCloudManager>()->gameObject());
  // Lets the destruction complete, so the race finds neither singleton when it opens the results.
  world.Frame(kFrame);
  Race(1, 30.0f);
  // The fixture shares ownership of the uploader, so its count can still be read after the manager
  // is gone.
  EXPECT_EQ(uploader->uploads, 0);
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), RacePoints(1, {}));
}

// --- progress panels -----------------------------------------------------------------------------------

TEST_F(BotRaceResults, ALevelUpFillsTheBarAndPlaysWhenItFinishes) {
  // A level spans 10000 points. 9800 + 440 = 10240 crosses into level 1, yet the panel is labelled
  // with the level before the reward, 0, and the next one, 1.
  world.prefs().SetInt(keys::PlayerLevel, 9800);
  SetStats(123.9f, 3, 0, 4.7f);
  Race(1, 30.0f);  // +440 player, +528 car

  const RaceManager::RM_RewardPanel& p = ui.rewardPanel;
  EXPECT_EQ(p.txtCurrentLevel->text(), "0");
  EXPECT_EQ(p.txtAnimCurrentLevel->text(), "0");
  EXPECT_EQ(p.txtNextLevel->text(), "1");
  EXPECT_EQ(p.txtAnimNextLevel->text(), "1");
  EXPECT_EQ(p.slider->slider->maxValue(), 10000.0f);
  EXPECT_EQ(p.slider->firstValue, 9800.0f);
  EXPECT_EQ(p.slider->secondValue, 10240.0f);
  EXPECT_FALSE(p.slider->isEnabled) << "the bars wait for their panel";

  ASSERT_TRUE(ui.btnResultsContinue->Click());
  EXPECT_TRUE(ui.rewardPanelObject->activeSelf());
  Run(1.0);
  EXPECT_FALSE(p.levelUpAnimator->activeSelf()) << "not before the bar finishes";
  // The two runs bracket the finish: the bar is still moving 1 second after the click and done by
  // 2.5 seconds.
  Run(1.5);
  // The target of 10240 lies past the slider's maximum, so both the slider and its text stop at
  // 10000.
  EXPECT_EQ(p.slider->slider->value(), 10000.0f);
  EXPECT_EQ(p.slider->txtValue->text(), "10000/10000");
  EXPECT_TRUE(p.levelUpAnimator->activeSelf());

  // The car went from 0 to 528 points: no level, no animation.
  const RaceManager::RM_RewardPanel& car = ui.carRewardPanel;
  EXPECT_EQ(car.txtCurrentLevel->text(), "0");
  EXPECT_EQ(car.txtNextLevel->text(), "1");
  EXPECT_EQ(car.slider->secondValue, 528.0f);
  ASSERT_TRUE(ui.btnRewardContinue->Click());
  Run(2.5);
  EXPECT_EQ(car.slider->txtValue->text(), "528/10000");
  // This bar has finished too, so finishing alone does not play the animation; the points must
  // also cross a level.
  EXPECT_FALSE(car.levelUpAnimator->activeSelf());
}

TEST_F(BotRaceResults, EarningNothingFillsTheBarWithoutALevelUp) {
  world.prefs().SetInt(keys::PlayerLevel, 5000);
  // 150 collisions in second place sum to 100 - 150 = -50, which pays 0.
  SetStats(0, 0, 150, 0);
  Race(2, 30.0f);
  EXPECT_EQ(ui.winnerPanel.txtFinalReward->text(), "Final <color=yellow>0</color>");
  const RaceManager::RM_RewardPanel& p = ui.rewardPanel;
  EXPECT_EQ(p.slider->firstValue, 5000.0f);
  // With nothing earned the target is a whole level further on, 5000 + 10000, so the bar sweeps to
  // its end while the stored points stay at 5000.
  EXPECT_EQ(p.slider->secondValue, 15000.0f);
  ASSERT_TRUE(ui.btnResultsContinue->Click());
  Run(2.5);
  EXPECT_EQ(p.slider->slider->value(), 10000.0f);
  EXPECT_FALSE(p.levelUpAnimator->activeSelf());
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), 5000);
}

// --- stored on disk ------------------------------------------------------------------------------------

std::filesystem::path ScratchFolder() {
  // The process id keeps test programs running side by side apart, and the counter does so for
  // tests within one process.
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         ("velkaro_race_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
}

class SavedReward : public BotRaceResults {
 protected:
  static WorldOptions Options(const std::filesystem::path& folder) {
    WorldOptions o;
    o.profileFolder = folder;
    return o;
  }
  // The base class is built before folder_, so it cannot read that member. Delegating picks the
  // folder once and hands the same path to both.
  SavedReward() : SavedReward(ScratchFolder()) {}
  explicit SavedReward(std::filesystem::path folder) : BotRaceResults(Options(folder)), folder_(folder) {}
  ~SavedReward() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(SavedReward, TheRewardIsOnDiskWhenThePanelOpens) {
  SetStats(123.9f, 3, 0, 4.7f);
  Race(1, 30.0f);
  Log other;
  other.SetEcho(false);
  // A second store opened on the same folder sees only what has reached the disk, not the values
  // the running world holds in memory.
  const PrefsStore reread = PrefsStore::Open(folder_, other);
  EXPECT_EQ(reread.GetInt(keys::PlayerLevel, -1), 440);
  EXPECT_EQ(reread.GetInt(CarLevelKey(kPlayerCarId), -1), 528);
}

// --- practice and online ---------------------------------------------------------------------------------

TEST_F(RaceFixture, PracticeShowsTimeNameAndStatisticsAndStoresNothing) {
  // Has to come before PutUpBanner(), which runs a frame, and the first frame starts the scene.
  SetMode(game_mode::Practice);
  PutUpBanner();
  // Values other than zero make an unwanted store visible, whether it adds to them or overwrites
  // them.
  world.prefs().SetInt(keys::PlayerLevel, 1234);
  world.prefs().SetInt(CarLevelKey(kPlayerCarId), 77);
  world.prefs().SetInt(keys::PlayerAvatar, 1);
  SetStats(123.9f, 3, 2, 4.7f);
  world.Frame(kFrame);
  RunCountdown();
  race->raceTime = 48.5f;
  DriveAllCheckpoints(player);

  const RaceManager::RM_WinnerPanel& p = ui.winnerPanelPractice;
  ASSERT_TRUE(p.winnerPanel->activeSelf());
  // The practice panel uses the same fields for other things: the number shows the time, the
  // reward line the player's name and the final line the statistics, which therefore leave the
  // time out.
  EXPECT_EQ(p.txtNumber->text(), "48.5s");
  EXPECT_EQ(p.txtReward->text(), "Ace");
  EXPECT_EQ(p.txtFinalReward->text(), StatisticsBlock({123.9f, 2, 3, 4.7f}, std::nullopt));
  EXPECT_EQ(p.winnerCard->GetComponent<Image>()->picture, "avatar1");
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), 1234);
  EXPECT_EQ(world.prefs().GetInt(CarLevelKey(kPlayerCarId), 0), 77);
  EXPECT_EQ(uploader->uploads, 0);
  EXPECT_FALSE(BannerOnScreen());
  EXPECT_FALSE(ResultsOpen());
}

TEST_F(RaceFixture, OnlineResultsPayRemoveTheBannerAndUploadOnce) {
  SetMode(game_mode::OnlinePrivateRace);
  PutUpBanner();
  SetStats(123.9f, 3, 0, 4.7f);
  world.Frame(kFrame);
  RunCountdown();
  // Here the clock runs by itself instead of being set. No frame follows the opening, so
  // race->raceTime still equals the time shown when the texts are compared.
  Run(3.0);
  // No bot was added, so the player's own finish is enough to open the results.
  DriveAllCheckpoints(player);
  ASSERT_TRUE(ResultsOpen());
  EXPECT_EQ(ui.winnerPanel.txtNumber->text(), "<<-- 1 -->>");
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), 440);
  EXPECT_FALSE(BannerOnScreen());
  EXPECT_EQ(uploader->uploads, 1);
  // The time line shows the clock when the panel opened.
  EXPECT_EQ(ui.winnerPanel.txtReward->text(), StatisticsBlock({123.9f, 0, 3, 4.7f}, race->raceTime));
}

}  // namespace
}  // namespace velkaro::test
