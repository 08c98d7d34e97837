// The race flow: countdown, release of the car, checkpoints in sequence, the finish by game mode.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "race_test_fixture.h"
#include "support/world_with.h"

namespace velkaro::test {
namespace {

// Runs whole races in simulated time and checks what the race manager does at each stage. A test
// stores the mode, steps one frame to start the manager, runs the countdown, then sends cars
// through three checkpoints, of which the third is the finish. Results are read from the manager's
// state, the UI texts and cards, the log and the sent room calls. Remote players exist only as
// room members whose calls the test delivers by hand. Some checkpoint tests skip the countdown and
// look at the sequence alone.
class RaceFlow : public RaceFixture {};

// --- countdown -------------------------------------------------------------------------------------

// The countdown counts from the scene's start on the fixed-step grid: "10" at exactly 1 s, the
// release at exactly 12 s, at any frame rate.
TEST(RaceCountdown, ShowsEachSecondThenGoThenClearsAtWholeSecondsAtAnyFrameRate) {
  for (std::string_view mode : {game_mode::Practice, game_mode::PlayingWithBots}) {
    // The frame lengths run from shorter to longer than a typical step, and several do not divide
    // a second evenly when stepped as floating-point values, so a countdown tied to frame ends
    // would drift off the whole seconds.
    for (double frameDt : {1.0 / 30, 1.0 / 60, 1.0 / 144, 0.02, 0.04, double(kFrame)}) {
      SCOPED_TRACE(testing::Message() << mode << ", frame " << frameDt << " s");
      // Every combination gets its own world, because the expected times count from that world's
      // time zero.
      WorldWith<PhysicsWorld> fresh;
      fresh.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>("Me"));
      RaceUi freshUi = BuildRaceUi(fresh);
      fresh.prefs().SetString(keys::CurrentGameType, mode);
      RaceManager& rm = fresh.CreateObject("RaceManager").AddComponent<RaceManager>();
      WireRaceManager(rm, freshUi);
      // The recorder must be in place before the first frame, or the early changes would be
      // missed.
      TextRecorder texts(fresh, "txtBigNumber");
      fresh.SetListener(&texts);

      while (fresh.time().time() < 14) fresh.Frame(frameDt);

      // Entry k is due at k + 1 seconds: "10" at 1 s, "0" at 11 s, "! GO !" at 12 s and the empty
      // text at 13 s. Running on to 14 s leaves room for an unwanted extra change to be seen.
      const std::vector<std::string> expected = {"10", "9", "8", "7", "6",      "5", "4",
                                                 "3",  "2", "1", "0", "! GO !", ""};
      // A wrong count must end the test here, since the loop below indexes both lists by the
      // expected size.
      ASSERT_EQ(texts.changes.size(), expected.size());
      for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(texts.changes[k].text, expected[k]) << k;
        EXPECT_NEAR(texts.changes[k].time, static_cast<double>(k + 1), 1e-9) << expected[k];
      }
      EXPECT_TRUE(rm.startedRace);
      EXPECT_NEAR(rm.raceTime, fresh.time().time() - 12, 1e-4) << "the clock counts from the release";
      // The recorder is declared after the world and so is destroyed first; unhooking it keeps the
      // world from holding a pointer to a dead listener.
      fresh.SetListener(nullptr);
    }
  }
}

TEST_F(RaceFlow, CarIsHeldBehindThePreRaceCameraUntilGo) {
  SetMode(game_mode::Practice);
  world.Frame(kFrame);
  EXPECT_FALSE(player.control->enabled());
  EXPECT_FALSE(mainCam->activeSelf());
  EXPECT_TRUE(preRaceCam->activeSelf());

  // After the opening frame, 11 s more lands between "0" and the release at 12 s.
  Run(11.0);  // "0" is showing
  EXPECT_EQ(ui.txtBigNumber->text(), "0");
  EXPECT_FALSE(player.control->enabled());
  EXPECT_FALSE(race->startedRace);
  EXPECT_EQ(race->raceTime, 0.0f);

  Run(1.0);
  EXPECT_EQ(ui.txtBigNumber->text(), "! GO !");
  EXPECT_TRUE(player.control->enabled());
  EXPECT_TRUE(mainCam->activeSelf());
  EXPECT_FALSE(preRaceCam->activeSelf());
  EXPECT_TRUE(race->startedRace);

  // The clock counts frame time from the frame after "! GO !".
  const float before = race->raceTime;
  Run(2.0);
  EXPECT_NEAR(race->raceTime - before, 2.0f, 1e-4f);
}

TEST_F(RaceFlow, BotsStartAtTheActOfGoAndAreLoggedEachTime) {
  SetMode(game_mode::PlayingWithBots);
  // The bots join before the first frame, so they are already there when the countdown reaches the
  // release.
  FakeCar a = AddBot("BOT-00", 1);
  FakeCar b = AddBot("BOT-01", 2);
  world.Frame(kFrame);
  while (ui.txtBigNumber->text() != "0") world.Frame(kFrame);
  // The countdown is stepped frame by frame around the change from "0", so the bots' start is tied
  // to the very frame that shows "! GO !".
  EXPECT_FALSE(a.tracker->isStarted);
  while (ui.txtBigNumber->text() == "0") world.Frame(kFrame);
  ASSERT_EQ(ui.txtBigNumber->text(), "! GO !");
  EXPECT_TRUE(a.tracker->isStarted);
  EXPECT_TRUE(b.tracker->isStarted);

  Run(2.0);
  int starting = 0;
  // The comparison yields 0 or 1, so the sum counts the matching lines. Two bots logged at -1 and
  // at -2 make 4.
  for (const std::string& line : log.lines()) starting += line == "Starting Bots";
  EXPECT_EQ(starting, 4) << "once per bot at -1 and again at -2";
}

TEST_F(RaceFlow, OnlineMasterSendsEverySecondToAllAndSeesItsOwnCalls) {
  SetMode(game_mode::OnlinePrivateRace);
  world.Frame(kFrame);
  Run(12.0);
  EXPECT_EQ(ui.txtBigNumber->text(), "! GO !") << "the master's own calls reach it at once";
  EXPECT_TRUE(player.control->enabled());
  // The release came at 12 s; another 1.5 s passes 13 s, when the last call, -2, is sent and
  // clears the text.
  Run(1.5);

  std::vector<int> sentSeconds;
  for (const auto& call : rooms->sent()) {
    EXPECT_EQ(call.method, "TimerSetByMasterClient");
    EXPECT_EQ(call.viewId, kRaceManagerViewId);
    // std::get throws if the argument is not an integer, so the type on the wire is checked along
    // with the value.
    sentSeconds.push_back(std::get<std::int32_t>(call.arg));
  }
  EXPECT_EQ(sentSeconds, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2}));
  EXPECT_TRUE(log.Contains("RaceTimer as MasterClient : 10"));
  EXPECT_TRUE(log.Contains("RaceTimer as MasterClient : -2"));
  EXPECT_EQ(ui.txtBigNumber->text(), "");
}

TEST_F(RaceFlow, OnlineClientOnlyFollowsTheMastersCalls) {
  SetMode(game_mode::OnlinePrivateRace);
  // With the local player no longer master, member 2 takes that role: its calls are accepted
  // below, while those of member 3 are refused.
  rooms->AddMember({2, "Host", {}});
  rooms->SetMasterClient(false);
  world.Frame(kFrame);
  RunCountdown();
  // A whole countdown's worth of time passes without a call, a text or a release, so a client's
  // own clock drives nothing.
  EXPECT_TRUE(rooms->sent().empty());
  EXPECT_EQ(ui.txtBigNumber->text(), "");
  EXPECT_FALSE(player.control->enabled());

  // A member that is not the master cannot count down for the room.
  rooms->AddMember({3, "Mallory", {}});
  rooms->Deliver(kRaceManagerViewId, "TimerSetByMasterClient", std::int32_t{-1}, 3);
  EXPECT_EQ(ui.txtBigNumber->text(), "");
  EXPECT_FALSE(race->startedRace);
  EXPECT_TRUE(log.Contains("TimerSetByMasterClient from member 3 ignored: only the room's master counts down"));

  // The client shows whatever second arrives, without needing the earlier ones. The next call can
  // therefore jump from 4 straight to the release at -1.
  rooms->Deliver(kRaceManagerViewId, "TimerSetByMasterClient", std::int32_t{4}, 2);
  EXPECT_EQ(ui.txtBigNumber->text(), "4");
  rooms->Deliver(kRaceManagerViewId, "TimerSetByMasterClient", std::int32_t{-1}, 2);
  EXPECT_EQ(ui.txtBigNumber->text(), "! GO !");
  EXPECT_TRUE(player.control->enabled());
  EXPECT_TRUE(race->startedRace);
}

TEST_F(RaceFlow, OnlineStartWritesTheLocalPlayersFinishTimeAndCar) {
  SetMode(game_mode::OnlinePrivateRace);
  world.prefs().SetInt(keys::SelectedCar, 4);
  world.Frame(kFrame);
  // This is a copy taken after the first frame, so it shows what the start alone wrote, well
  // before the countdown ends.
  const RoomProperties mine = rooms->Members().at(0).properties;
  ASSERT_TRUE(mine.contains("FinishTime"));
  EXPECT_EQ(std::get<std::int32_t>(mine.at("FinishTime")), 0) << "an integer 0, not a float";
  EXPECT_EQ(std::get<std::int32_t>(mine.at("PlayerCar")), 4);
}

TEST_F(RaceFlow, UnknownModeCountsSilentlyAndNeverReleasesTheCar) {
  SetMode("Tournament");
  world.Frame(kFrame);
  RunCountdown();
  EXPECT_EQ(ui.txtBigNumber->text(), "");
  EXPECT_FALSE(player.control->enabled());
  EXPECT_FALSE(race->startedRace);
  // All three checkpoints are passed in the right order, so a result could not be missing because
  // of a broken sequence.
  Enter(1, player);
  Enter(2, player);
  Enter(3, player);
  EXPECT_FALSE(ResultsOpen());
  EXPECT_FALSE(ui.winnerPanelPractice.winnerPanel->activeSelf());
}

// --- checkpoints -----------------------------------------------------------------------------------

TEST_F(RaceFlow, AnOutOfOrderCheckpointNeverCountsLater) {
  SetMode(game_mode::Practice);
  world.Frame(kFrame);
  RunCountdown();
  // Checkpoint 1 moves the sequence from 0 to 1. Passing 3 then does not match the next number, 2,
  // but checkpoint 3 still stores the collider. After 2 has counted, the second pass of 3 is
  // dropped as already seen, and the race stays unfinished.
  Enter(1, player);
  Enter(3, player);  // skipped 2: remembered, not counted
  EXPECT_EQ(race->currentColliderID, 1);
  Enter(2, player);
  EXPECT_EQ(race->currentColliderID, 2);
  Enter(3, player);  // in sequence now, but this checkpoint has seen the collider
  EXPECT_EQ(race->currentColliderID, 2);
  EXPECT_FALSE(ui.winnerPanelPractice.winnerPanel->activeSelf());
}

TEST_F(RaceFlow, ACheckpointTouchedByADisabledCarIsNeverCounted) {
  // Practice and online test the controller; a bot race counts the player's sequence regardless.
  struct Case {
    std::string_view mode;
    int counted;
  };
  for (const Case& c : {Case{game_mode::Practice, 0}, Case{game_mode::OnlinePrivateRace, 0},
                        Case{game_mode::PlayingWithBots, 1}}) {
    SCOPED_TRACE(std::string(c.mode));
    SetMode(c.mode);
    // The sequence and the checkpoint's memory carry over between cases, so both are reset before
    // each one.
    race->currentColliderID = 0;
    checkpoints[0]->colliders.clear();
    player.control->SetEnabled(false);
    // The pass with the controller off is remembered, so the second pass, with it on, comes too
    // late. In practice and online that leaves the count at 0; in a bot race the first pass has
    // already counted.
    Enter(1, player);
    player.control->SetEnabled(true);
    Enter(1, player);
    EXPECT_EQ(race->currentColliderID, c.counted);
    // One entry after two passes shows that a collider is stored once.
    EXPECT_EQ(checkpoints[0]->colliders.size(), 1u);
  }
}

TEST_F(RaceFlow, OnlyCarsTaggedPlayerAreLookedAtAndRemembered) {
  SetMode(game_mode::Practice);
  // The tag is tested before anything is stored, which is why the same collider can still count
  // once the tag is back.
  player.object->tag = "Untagged";
  Enter(1, player);
  EXPECT_TRUE(checkpoints[0]->colliders.empty());
  player.object->tag = kRaceCarTag;
  Enter(1, player);
  EXPECT_EQ(race->currentColliderID, 1) << "the untagged pass was not remembered";
}

TEST_F(RaceFlow, ABotCountsOnlyAtTheFinalCheckpoint) {
  SetMode(game_mode::PlayingWithBots);
  FakeCar bot = AddBot("BOT-00", 1);
  world.Frame(kFrame);
  RunCountdown();
  Enter(1, bot);
  Enter(2, bot);
  // The bot passed 1 and 2 in order, exactly as would advance the player, yet the shared sequence
  // stays at 0.
  EXPECT_EQ(race->currentColliderID, 0) << "a bot never moves the player's sequence";
  EXPECT_TRUE(race->playingWithBots.winners.empty());

  FakeCar shortcut = AddBot("BOT-01", 2);
  // This bot joins after the release, so the test starts its clock itself; otherwise the last
  // check could not show a stop.
  shortcut.tracker->StartRace();
  Enter(3, shortcut);  // never passed 1 or 2
  ASSERT_EQ(race->playingWithBots.winners.size(), 1u);
  EXPECT_EQ(race->playingWithBots.winners[0].get(), shortcut.control);
  EXPECT_FALSE(shortcut.tracker->isStarted) << "its clock stops at the finish";
}

TEST_F(RaceFlow, TheCarOfAColliderIsItsBodysObject) {
  // A collider on a body part of a car belongs to the car: its rigid body sits on the car's root.
  WorldWith<PhysicsWorld> w;
  GameObject& root = w.CreateObject("car");
  root.tag = kRaceCarTag;
  root.AddComponent<Rigidbody>();
  GameObject& part = w.CreateObject("door", &root);
  BoxCollider& partCollider = part.AddComponent<BoxCollider>();
  GameObject& scenery = w.CreateObject("rock");
  BoxCollider& rockCollider = scenery.AddComponent<BoxCollider>();
  w.Frame(0.02f);
  // With a rigid body above it, the door resolves to the car's root; the rock has none and
  // resolves to its own object.
  EXPECT_EQ(&RaceCarObject(partCollider), &root);
  EXPECT_EQ(&RaceCarObject(rockCollider), &scenery);

  // So the tag that counts is the root's, not the part's.
  w.prefs().SetString(keys::CurrentGameType, game_mode::PlayingWithBots);
  // This car has no controller component, and a bot race is the mode that counts the player's
  // sequence without looking at one.
  RaceManager& rm = w.CreateObject("RaceManager").AddComponent<RaceManager>();
  RaceCollider& cp = w.CreateObject("checkpoint1").AddComponent<RaceCollider>();
  cp.raceManager = rm;
  cp.colliderID = 1;
  ASSERT_EQ(part.tag, "Untagged");
  cp.OnTriggerEnter(partCollider);
  EXPECT_EQ(rm.currentColliderID, 1);

  // A second checkpoint is needed because the first has already stored this collider. Its ID of 2
  // is next in the sequence, so only the tags can keep the count at 1.
  RaceCollider& cp2 = w.CreateObject("checkpoint2").AddComponent<RaceCollider>();
  cp2.raceManager = rm;
  cp2.colliderID = 2;
  root.tag = "Untagged";
  part.tag = kRaceCarTag;
  cp2.OnTriggerEnter(partCollider);
  EXPECT_EQ(rm.currentColliderID, 1) << "a tagged part of an untagged car is not a car";
}

// --- finish ----------------------------------------------------------------------------------------

TEST_F(RaceFlow, BotRaceResultsWaitForEveryCarAndThePlayersClockStopsAtItsFinish) {
  SetMode(game_mode::PlayingWithBots);
  FakeCar first = AddBot("BOT-00", 1);
  FakeCar last = AddBot("BOT-01", 2);
  world.Frame(kFrame);
  RunCountdown();
  Run(5.0);
  // A bot needs only the final checkpoint. One arrival out of three cars does not open the
  // results.
  Enter(3, first);
  EXPECT_FALSE(ResultsOpen());

  // The player is second in, which stops its clock and shows the finish line, but one bot is still
  // out. The 3 s that follow are far below the grace period of at least 30 s, so the results stay
  // closed.
  DriveAllCheckpoints(player);
  EXPECT_FALSE(race->startedRace);
  EXPECT_TRUE(ui.objFinishLine->activeSelf());
  const float finish = race->raceTime;
  Run(3.0);
  EXPECT_EQ(race->raceTime, finish) << "the player's clock stopped at the finish";
  EXPECT_FALSE(ResultsOpen());

  Enter(3, last);
  EXPECT_TRUE(ResultsOpen());
  // One frame runs after the results open, before the cards are read.
  world.Frame(kFrame);
  const std::vector<GameObject*> cards = Cards();
  ASSERT_EQ(cards.size(), 3u);
  // The cards follow the order of arrival: bot, player, bot. The number panel shows the player's
  // own place, 2.
  EXPECT_EQ(CardText(*cards[0], "txtPlayerName"), "BOT-00");
  EXPECT_EQ(CardText(*cards[1], "txtPlayerName"), "Ace");
  EXPECT_EQ(CardText(*cards[2], "txtPlayerName"), "BOT-01");
  EXPECT_EQ(ui.winnerPanel.txtNumber->text(), "<<-- 2 -->>");
}

TEST(BotRaceGrace, AtLeastHalfAMinuteAndEnoughForABotWithinTheSpread) {
  struct Case {
    float winnerTime;
    float grace;
    const char* why;
  };
  // The grace is 0.6 of the winner's time but never under 30 s. A time of 45 gives 27 and is
  // raised to 30, 50 gives exactly 30, and 100 gives 60.
  const Case cases[] = {
      {0, 30, "nobody's time yet counts as 0"}, {45, 30, "a short race gets the half minute"},
      {50, 30, "the share equals the minimum"}, {100, 60, "a long race gets 0.6 of the winner's time"},
      {-5, 30, "a damaged time counts as 0"},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(BotRaceGrace(c.winnerTime), c.grace) << c.why;
}

// After the player's finish the bots get BotRaceGrace(winner's time); then the results open with
// the bots still racing after the arrivals, furthest along the route first, their clocks stopped.
// A bot arriving later opens nothing and pays nothing again.
TEST_F(RaceFlow, ABotRaceClosesAfterThePlayersFinishWithTheBotsStillRacingListedLast) {
  SetMode(game_mode::PlayingWithBots);
  FakeCar winner = AddBot("BOT-00", 1);
  FakeCar behind = AddBot("BOT-01", 2);
  FakeCar ahead = AddBot("BOT-02", 3);
  world.Frame(kFrame);
  RunCountdown();
  winner.tracker->raceTime = 100;  // a fake car's clock does not run: the test sets it
  Enter(3, winner);
  // The player's time of 110 differs from the winner's 100 on purpose: 0.6 of it would be 66 s,
  // and the results would still be closed when they are checked after 60.25 s.
  race->raceTime = 110;
  DriveAllCheckpoints(player);
  // The bot added first is put further back, so listing by creation order would give the wrong
  // result.
  behind.tracker->routeProgress = 300;
  ahead.tracker->routeProgress = 900;
  behind.tracker->raceTime = ahead.tracker->raceTime = 110;

  // The grace for a winner's time of 100 is 60 s. The results are closed after 59.75 s and open
  // after 60.25 s.
  Run(BotRaceGrace(100) - 0.25);
  EXPECT_FALSE(ResultsOpen()) << "the bots still have time";
  EXPECT_TRUE(behind.tracker->isStarted);
  Run(0.5);
  ASSERT_TRUE(ResultsOpen());
  world.Frame(kFrame);
  const std::vector<GameObject*> cards = Cards();
  ASSERT_EQ(cards.size(), 4u);
  // The arrivals come first in finishing order, then the unfinished bots by route progress, 900
  // before 300. Only those two carry the not-finished tag, while ranks run on from 1 to 4.
  const char* names[] = {"BOT-00", "Ace", "BOT-02", "BOT-01"};
  const char* tags[] = {"", "", kNotFinishedTag, kNotFinishedTag};
  for (size_t k = 0; k < cards.size(); ++k) {
    EXPECT_EQ(CardText(*cards[k], "txtPlayerName"), names[k]) << k;
    EXPECT_EQ(CardText(*cards[k], "txtRank"), std::to_string(k + 1));
    EXPECT_EQ(CardText(*cards[k], "txtPlayerTag"), tags[k]) << k;
  }
  EXPECT_EQ(ui.winnerPanel.txtNumber->text(), "<<-- 2 -->>");
  EXPECT_FALSE(behind.tracker->isStarted) << "the race is over for the bots still racing";
  EXPECT_FALSE(ahead.tracker->isStarted);
  ASSERT_EQ(race->playingWithBots.unfinished.size(), 2u);
  EXPECT_EQ(race->playingWithBots.unfinished[0].get(), ahead.control);
  EXPECT_EQ(race->playingWithBots.unfinished[1].get(), behind.control);
  // The player's points are kept here so that the late arrival below can be shown to add nothing.
  const int paid = world.prefs().GetInt(keys::PlayerLevel, 0);
  EXPECT_GT(paid, 0);

  // This bot is already listed as unfinished. Its arrival must leave the payment, the single
  // upload, the four cards and the two winners as they are.
  Enter(3, ahead);
  Run(1.0);
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerLevel, 0), paid);
  EXPECT_EQ(uploader->uploads, 1);
  EXPECT_EQ(Cards().size(), 4u);
  EXPECT_EQ(race->playingWithBots.winners.size(), 2u) << "arrivals after the results are not listed";
}

// When every car is in before the grace ends, the results open at the last arrival; the end of
// the grace opens nothing again.
TEST_F(RaceFlow, ABotRaceWhoseCarsAllArriveOpensItsResultsOnce) {
  SetMode(game_mode::PlayingWithBots);
  // The banner goes up before the race so that its absence at the end means something.
  PutUpBanner();
  FakeCar last = AddBot("BOT-00", 1);
  world.Frame(kFrame);
  RunCountdown();
  DriveAllCheckpoints(player);
  // Five seconds is well inside the 30 s minimum, so it is the last arrival and not the timer that
  // opens the results.
  Run(5.0);
  Enter(3, last);
  ASSERT_TRUE(ResultsOpen());
  // Runs past the whole grace period, so a timer still pending would have fired by now. A second
  // opening would show as a second upload.
  Run(BotRaceGrace(race->raceTime) + 1);
  EXPECT_EQ(uploader->uploads, 1);
  EXPECT_FALSE(BannerOnScreen());
  EXPECT_TRUE(race->playingWithBots.unfinished.empty());
}

TEST_F(RaceFlow, PracticeFinishOpensItsPanelAtOnceAndTheClockRunsOn) {
  SetMode(game_mode::Practice);
  world.Frame(kFrame);
  RunCountdown();
  DriveAllCheckpoints(player);
  EXPECT_TRUE(ui.winnerPanelPractice.winnerPanel->activeSelf());
  EXPECT_FALSE(ResultsOpen());
  // Unlike in a bot race, the practice finish does not stop the clock, so one more second must
  // raise it.
  const float atFinish = race->raceTime;
  Run(1.0);
  EXPECT_GT(race->raceTime, atFinish);
}

// --- online finish ---------------------------------------------------------------------------------

class OnlineFinish : public RaceFixture {
 protected:
  // The countdown is finished before each test body, so its calls are already in the sent list and
  // members added by a test join a running race.
  OnlineFinish() {
    SetMode(game_mode::OnlinePrivateRace);
    world.Frame(kFrame);
    RunCountdown();
  }
  // Sets the clock and finishes without a frame of its own in between, which lets tests compare
  // the published time exactly.
  void FinishAt(float time) {
    race->raceTime = time;
    DriveAllCheckpoints(player);
  }
  // Delivers the call as if the given member had sent it. The argument is a float, the kind the
  // handler accepts.
  void Remote(int member, float time) {
    rooms->Deliver(kRaceManagerViewId, "PlayerFinishedRace", time, member);
  }
};

TEST_F(OnlineFinish, TheOnlyMembersOwnFinishOpensTheResults) {
  FinishAt(42.5f);
  EXPECT_TRUE(ui.objFinishLine->activeSelf());
  // The countdown's calls come earlier in the list, so the finish is its last entry.
  ASSERT_EQ(rooms->sent().back().method, "PlayerFinishedRace");
  EXPECT_EQ(std::get<float>(rooms->sent().back().arg), 42.5f);
  EXPECT_EQ(std::get<float>(rooms->Members().at(0).properties.at("FinishTime")), 42.5f);
  // With one member in the room, its own finish is the last one needed.
  EXPECT_TRUE(ResultsOpen());
  EXPECT_TRUE(log.Contains("Me Reaches the Final1"));
  EXPECT_TRUE(race->startedRace) << "the online clock keeps running after the finish";
}

TEST_F(OnlineFinish, ASecondFinishMessageFromTheSameMemberIsIgnored) {
  rooms->AddMember({2, "Bob", {}});
  Remote(2, 20.0f);
  Remote(2, 25.0f);
  // The first time, 20, stands and the later 25 changes neither the list of finishers nor the
  // property. A repeat must not count as a second finisher, or Bob alone would fill a room of two.
  EXPECT_EQ(race->winners, std::vector<int>{2});
  EXPECT_EQ(std::get<float>(rooms->Members().at(1).properties.at("FinishTime")), 20.0f);
  int lines = 0;
  for (const std::string& line : log.lines()) lines += line.find("Reaches the Final") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_FALSE(ResultsOpen());
  FinishAt(30.0f);
  EXPECT_TRUE(ResultsOpen());
}

TEST_F(OnlineFinish, ResultsSortByFinishTimeKeepingMemberOrderOnTies) {
  rooms->AddMember({2,
                    "Bob",
                    {{"PlayerLevel", std::int32_t{25000}},
                     {"PlayerAvatar", std::int32_t{2}},
                     {"PlayerCar", std::int32_t{4}}}});
  // The tag shows PlayerLevel divided by 10000 in whole numbers: Bob's 25000 becomes 2 and Cara's
  // 9999 becomes 0.
  rooms->AddMember({3, "Cara", {{"PlayerLevel", std::int32_t{9999}}}});
  // Stored after the race start has already written a car, so seeing car 5 on the card proves that
  // the finish writes it again.
  world.prefs().SetInt(keys::SelectedCar, 5);
  // Cara arrives first with the same time as ours: member order, not arrival, breaks the tie.
  Remote(3, 30.5f);
  Remote(2, 20.25f);
  // The number at the end of the log line is the count of finishers so far, here the second after
  // Cara.
  EXPECT_TRUE(log.Contains("Bob Reaches the Final2"));
  FinishAt(30.5f);
  ASSERT_TRUE(ResultsOpen());

  const std::vector<GameObject*> cards = Cards();
  ASSERT_EQ(cards.size(), 3u);
  // Bob's 20.25 s leads. Cara and the local player tie at 30.5 s; she arrived first, but the local
  // player's place in the member list is earlier, so "Me" gets rank 2.
  EXPECT_EQ(CardText(*cards[0], "txtPlayerName"), "Bob");
  EXPECT_EQ(CardText(*cards[1], "txtPlayerName"), "Me");
  EXPECT_EQ(CardText(*cards[2], "txtPlayerName"), "Cara");
  EXPECT_EQ(CardText(*cards[0], "txtPlayerTag"), "20.25s | <color=yellow>2</color>");
  EXPECT_EQ(CardText(*cards[2], "txtPlayerTag"), "30.5s | <color=yellow>0</color>");
  EXPECT_EQ(CardPicture(*cards[0], "imgProfile"), "avatar2");
  EXPECT_EQ(CardPicture(*cards[0], "imgCar"), "car4");
  EXPECT_EQ(CardPicture(*cards[1], "imgCar"), "car5") << "our car as written at the finish";
  EXPECT_EQ(CardText(*cards[1], "txtRank"), "2");
  EXPECT_EQ(ui.winnerPanel.txtNumber->text(), "<<-- 2 -->>");
}

TEST_F(OnlineFinish, AMemberWhoLeftHoldsNothingBackOnceTheNextFinishArrives) {
  rooms->AddMember({2, "Bob", {}});
  rooms->AddMember({3, "Cara", {}});
  Remote(2, 20.0f);
  // Cara leaves when Bob has finished and the local player has not. The check for open results
  // runs on a finish message, and at the next one only the members still present are required.
  rooms->RemoveMember(3);
  EXPECT_FALSE(ResultsOpen()) << "nothing happens until a finish message arrives";
  FinishAt(25.0f);
  EXPECT_TRUE(ResultsOpen());
  EXPECT_EQ(Cards().size(), 2u);
}

TEST_F(OnlineFinish, AFinisherWhoLeftDoesNotStandInForOneStillRacing) {
  // Bob finishes and leaves; our finish makes as many finishers as members, but Cara still races.
  rooms->AddMember({2, "Bob", {}});
  rooms->AddMember({3, "Cara", {}});
  Remote(2, 20.0f);
  rooms->RemoveMember(2);
  // The finishers are now Bob and the local player, and the members are the local player and Cara:
  // two of each. Comparing the counts would open the results, so each present member must be found
  // among the finishers.
  FinishAt(25.0f);
  EXPECT_FALSE(ResultsOpen());
  Remote(3, 27.5f);
  ASSERT_TRUE(ResultsOpen());
  const std::vector<GameObject*> cards = Cards();
  // Bob finished but is no longer a member, so he gets no card.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(CardText(*cards[0], "txtPlayerName"), "Me");
  EXPECT_EQ(CardText(*cards[1], "txtPlayerName"), "Cara");
  EXPECT_EQ(CardText(*cards[1], "txtPlayerTag"), "27.5s | <color=yellow>0</color>");
  // A member who came in during the race and finishes afterwards opens nothing again.
  rooms->AddMember({4, "Dan", {}});
  Remote(4, 40.0f);
  EXPECT_EQ(uploader->uploads, 1) << "the results open, and pay, once";
  EXPECT_EQ(Cards().size(), 2u);
}

TEST_F(OnlineFinish, CallsWithArgumentsOfTheWrongKindAreIgnoredAndLogged) {
  rooms->AddMember({2, "Bob", {}});
  // The call comes from the real master, so only the kind of its argument can be the reason for
  // refusing it.
  rooms->Deliver(kRaceManagerViewId, "TimerSetByMasterClient", 3.0f, rooms->MasterClientNumber());
  rooms->Deliver(kRaceManagerViewId, "PlayerFinishedRace", std::int32_t{20}, 2);
  // NaN has the right type but cannot be put in order with other times, so the handler also
  // requires a finite value.
  rooms->Deliver(kRaceManagerViewId, "PlayerFinishedRace", std::numeric_limits<float>::quiet_NaN(), 2);
  EXPECT_EQ(ui.txtBigNumber->text(), "");
  EXPECT_TRUE(race->winners.empty());
  EXPECT_TRUE(log.Contains("TimerSetByMasterClient ignored: the second is not an integer"));
  EXPECT_TRUE(log.Contains("PlayerFinishedRace ignored: the finish time is not a finite float"));
  // The method and argument are valid here; only the view ID differs, which keeps the call from
  // reaching the race manager.
  rooms->Deliver(kRaceManagerViewId + 1, "PlayerFinishedRace", 20.0f, 2);
  EXPECT_TRUE(race->winners.empty()) << "a call to another view is not ours";
}

}  // namespace
}  // namespace velkaro::test
