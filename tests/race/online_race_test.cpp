// Online races between games in one room of a real room server (in-process, on loopback): the
// results wait for every member still in the room and no longer, whoever leaves and how; and a
// countdown whose master leaves still starts the race for the members left.
//
// Each member is a World of its own with the online room service; a member's "map scene" is the
// race's parts built into its World when its race starts (see race_test_fixture.h), so a test
// chooses when each member's race begins.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rooms/network_room_service.h"
#include "race/pause_menu.h"
#include "race_test_fixture.h"
#include "server/rooms/background_room_server.h"
#include "support/rooms/loopback_server.h"

namespace velkaro::test {
namespace {

struct Member {
  Member(const std::string& name, std::uint16_t port) : nickname(name) {
    world.log().SetEcho(false);
    // Where the pause menu's way home leads.
    world.scenes().Add(kStartScene, "Start", [](World& w) { w.CreateObject("start"); });
    auto service =
        std::make_unique<NetworkRoomService>(world, RoomSettings{"127.0.0.1:" + std::to_string(port), 0});
    rooms = service.get();
    world.AddSystem<RoomServiceHost>(std::move(service));
    world.prefs().SetString(keys::PlayerName, name);
    world.prefs().SetString(keys::PlayerType, player_type::Player);  // whose results upload
    rooms->SetNickName(name);
  }

  // The map scene starting on this member: the race's parts in online mode, and its pause menu.
  void StartRace() {
    world.prefs().SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
    parts = BuildTestRace(world, uploader);
    pause = &world.CreateObject("PauseMenu").AddComponent<PauseMenu>();
  }
  // The player's car through every checkpoint, which the race counts once the car is released.
  void Finish() {
    for (RaceCollider* checkpoint : parts->checkpoints) checkpoint->OnTriggerEnter(*parts->player.collider);
  }
  bool Started() const { return parts && parts->race->startedRace; }
  bool ResultsOpen() const { return parts && parts->ui.winnerPanel.winnerPanel->activeSelf(); }
  std::vector<std::string> CardNames() const {
    std::vector<std::string> names;
    for (GameObject* c : parts->ui.winnerPanel.winnerCardParent->gameObject().transform().children()) {
      const GameObject* name = c->isBeingDestroyed() ? nullptr : c->transform().FindDeep("txtPlayerName");
      if (name) names.push_back(name->GetComponent<Text>()->text());
    }
    return names;
  }
  bool Sees(int number) const {
    for (const RoomMember& m : rooms->Members())
      if (m.number == number) return true;
    return false;
  }
  bool Recorded(int number) const {
    return parts && std::find(parts->race->winners.begin(), parts->race->winners.end(), number) !=
                        parts->race->winners.end();
  }

  std::string nickname;
  WorldWith<PhysicsWorld, HouseAdNetwork> world;
  LogCapture log{world.log()};
  NetworkRoomService* rooms = nullptr;
  std::shared_ptr<CountingUploader> uploader = std::make_shared<CountingUploader>();
  std::optional<TestRace> parts;
  PauseMenu* pause = nullptr;
  int number = 0;  // member number in the room
};

class OnlineRace : public ::testing::Test {
 protected:
  static rooms::ServerOptions ServerOnLoopback() { return LoopbackServerOptions(); }

  // Every member's frames, kFrame of game time each, until `done` holds or `seconds` of game time
  // have passed. A short sleep per round lets the server's thread relay what the frames sent.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame); i < n; ++i) {
      for (auto& m : members)
        if (m) m->world.Frame(kFrame);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
  }
  void Run(double seconds) {
    RunUntil([] { return false; }, seconds);
  }

  // `names[0]` creates the room, the others join it; every member then sees all of them.
  void MeetInRoom(const std::vector<std::string>& names) {
    for (const std::string& name : names) members.push_back(std::make_unique<Member>(name, server.port()));
    for (auto& m : members) ASSERT_TRUE(m->rooms->ConnectUsingSettings());
    ASSERT_TRUE(RunUntil([&] {
      return std::all_of(members.begin(), members.end(),
                         [](auto& m) { return m->rooms->IsConnectedAndReady(); });
    }));
    // A fresh code for every room: the previous case's room may not be gone yet.
    const std::string code = "RACE" + std::to_string(++rooms_);
    ASSERT_TRUE(members[0]->rooms->CreateRoom(code, {}));
    ASSERT_TRUE(RunUntil([&] { return members[0]->rooms->InRoom(); }));
    for (size_t i = 1; i < members.size(); ++i) {
      ASSERT_TRUE(members[i]->rooms->JoinRoom(code));
      ASSERT_TRUE(RunUntil([&] { return members[i]->rooms->InRoom(); }));
    }
    ASSERT_TRUE(RunUntil([&] {
      return std::all_of(members.begin(), members.end(),
                         [&](auto& m) { return m->rooms->Members().size() == names.size(); });
    }));
    for (auto& m : members) m->number = m->rooms->LocalMemberNumber();
  }

  Member& M(size_t i) { return *members[i]; }
  std::vector<Member*> Present() {
    std::vector<Member*> present;
    for (auto& m : members)
      if (m && m->rooms->InRoom()) present.push_back(m.get());
    return present;
  }

  rooms::BackgroundRoomServer server{ServerOnLoopback()};
  std::vector<std::unique_ptr<Member>> members;
  int rooms_ = 0;
};

// --- the results wait for every member still in the room, and no longer ------------------------

enum class Act { finish, pauseMenuHome, gameCloses };
struct Step {
  Act act;
  size_t who;        // index in the room: 0 Ana (master), 1 Bo, 2 Cy
  bool resultsOpen;  // on every member still in the room, after the step has reached them
};

TEST_F(OnlineRace, ResultsOpenOnceEveryMemberStillInTheRoomHasFinished) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> cards;  // who the results list, on every member left
  };
  const Case cases[] = {
      {"everyone finishes",
       {{Act::finish, 1, false}, {Act::finish, 0, false}, {Act::finish, 2, true}},
       {"Ana", "Bo", "Cy"}},
      {"the last racer leaves by the pause menu after the others finished",
       {{Act::finish, 0, false}, {Act::finish, 2, false}, {Act::pauseMenuHome, 1, true}},
       {"Ana", "Cy"}},
      {"the last racer's game closes after the others finished",
       {{Act::finish, 2, false}, {Act::finish, 0, false}, {Act::gameCloses, 1, true}},
       {"Ana", "Cy"}},
      {"a racer leaves before anyone finishes",
       {{Act::pauseMenuHome, 2, false}, {Act::finish, 0, false}, {Act::finish, 1, true}},
       {"Ana", "Bo"}},
      {"a finisher who left does not stand in for a member still racing",
       {{Act::finish, 2, false},
        {Act::pauseMenuHome, 2, false},
        {Act::finish, 0, false},
        {Act::finish, 1, true}},
       {"Ana", "Bo"}},
      {"the master finishes and leaves, the others finish",
       {{Act::finish, 0, false},
        {Act::gameCloses, 0, false},
        {Act::finish, 2, false},
        {Act::finish, 1, true}},
       {"Bo", "Cy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    members.clear();
    MeetInRoom({"Ana", "Bo", "Cy"});
    for (auto& m : members) m->StartRace();
    ASSERT_TRUE(RunUntil([&] { return M(0).Started() && M(1).Started() && M(2).Started(); }));
    Run(0.5);  // each step at a later race time than the one before

    std::vector<std::pair<float, std::string>> finishes;  // each finisher's own clock at its finish
    for (size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE("step " + std::to_string(s + 1));
      const Step& step = c.steps[s];
      const int number = M(step.who).number;
      switch (step.act) {
        case Act::finish:
          M(step.who).Finish();
          finishes.emplace_back(M(step.who).parts->race->raceTime, M(step.who).nickname);
          ASSERT_TRUE(RunUntil([&] {
            const auto present = Present();
            return std::all_of(present.begin(), present.end(),
                               [&](Member* m) { return m->Recorded(number); });
          }));
          break;
        case Act::pauseMenuHome:
        case Act::gameCloses:
          if (step.act == Act::gameCloses)
            members[step.who].reset();
          else
            M(step.who).pause->GoBackToHome();
          ASSERT_TRUE(RunUntil([&] {
            const auto present = Present();
            return std::none_of(present.begin(), present.end(), [&](Member* m) { return m->Sees(number); });
          }));
          break;
      }
      Run(0.2);
      for (Member* m : Present()) EXPECT_EQ(m->ResultsOpen(), step.resultsOpen) << m->nickname;
    }
    // Ranked by the finishers' own race times, which their finish messages carried, whatever
    // order the messages came in.
    std::sort(finishes.begin(), finishes.end());
    std::vector<std::string> ranked;
    for (const auto& [time, name] : finishes)
      if (std::find(c.cards.begin(), c.cards.end(), name) != c.cards.end()) ranked.push_back(name);
    std::vector<std::string> expected = c.cards;
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> listed = ranked;
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(listed, expected) << "every member left has finished";
    for (Member* m : Present()) {
      EXPECT_EQ(m->CardNames(), ranked) << m->nickname;
      EXPECT_EQ(m->uploader->uploads, 1) << m->nickname << ": paid and uploaded once";
    }
  }
}

// --- a countdown whose master leaves -------------------------------------------------------------

TEST_F(OnlineRace, ACountdownWhoseMasterLeavesStillStartsTheRaceForTheOthers) {
  struct Case {
    const char* what;
    double othersAhead;   // s of game time the others' races started before the master's
    std::string leaveAt;  // the master's countdown text when it goes
    Act how;
  };
  const Case cases[] = {
      {"the others behind the master, which leaves at 5", -0.5, "5", Act::pauseMenuHome},
      {"the others behind the master, whose game closes at 1", -0.5, "1", Act::gameCloses},
      // The new master had counted past -1 before the old one went: its countdown is over, and
      // without a start from it nobody would ever race.
      {"the others 3 s ahead of the master, which leaves at 0", 3.0, "0", Act::pauseMenuHome},
      {"the others 3 s ahead of the master, whose game closes at 0", 3.0, "0", Act::gameCloses},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    members.clear();
    MeetInRoom({"Ana", "Bo", "Cy"});
    auto startOthers = [&] {
      M(1).StartRace();
      M(2).StartRace();
    };
    if (c.othersAhead > 0) {
      startOthers();
      Run(c.othersAhead);
      M(0).StartRace();
    } else {
      M(0).StartRace();
      Run(-c.othersAhead);
      startOthers();
    }
    ASSERT_TRUE(RunUntil([&] { return M(0).parts->ui.txtBigNumber->text() == c.leaveAt; }));
    ASSERT_FALSE(M(1).Started());
    if (c.how == Act::gameCloses)
      members[0].reset();
    else
      M(0).pause->GoBackToHome();

    ASSERT_TRUE(RunUntil([&] { return M(1).Started() && M(2).Started(); }, 10));
    for (size_t i : {1u, 2u}) {
      EXPECT_TRUE(M(i).parts->player.control->enabled()) << M(i).nickname;
      EXPECT_EQ(M(i).parts->ui.txtBigNumber->text(), "! GO !") << M(i).nickname;
    }
    EXPECT_TRUE(M(1).rooms->IsMasterClient());
    // And the race runs to its results as any other.
    M(2).Finish();
    M(1).Finish();
    ASSERT_TRUE(RunUntil([&] { return M(1).ResultsOpen() && M(2).ResultsOpen(); }));
  }
}

}  // namespace
}  // namespace velkaro::test
