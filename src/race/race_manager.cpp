// Sections: start and frame | countdown | finish
#include "race/race_manager.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "base/format.h"
#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"
#include "race/race_collider.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

std::string RaceManager::GameMode() const {
  return world().prefs().GetString(keys::CurrentGameType, kDefaultGameMode);
}

// Every member's scene gives the race controller's view the same number. A scene without a view
// still works offline and, consistently, online: every member then addresses view 0.
int RaceManager::ViewId() const { return netView ? netView->viewId : 0; }

// --- start and frame ---------------------------------------------------------------------------

void RaceManager::Start() {
  StartCoroutine(RaceTimer(10));
  netView = GetComponent<NetworkIdentity>();
  if (player) player->SetEnabled(false);
  if (mainCam) mainCam->SetActive(false);
  if (preRaceCam) preRaceCam->SetActive(true);

  RoomService& room = Rooms(world());
  if (GameMode() == game_mode::OnlinePrivateRace) {
    const int me = room.LocalMemberNumber();
    room.LocalWriteProperty(me, kPropFinishTime, std::int32_t{0});
    room.LocalWriteProperty(me, kPropPlayerCar, world().prefs().GetInt(keys::SelectedCar, 0));
  }

  memberWatch_.race = Handle<RaceManager>(this);
  room.AddCallbacks(memberWatch_);
  watchingMembers_ = true;

  // The calls arrive from the room service's delivery on the main loop, or at once for our own.
  Handle<RaceManager> self(this);
  rpcHandlers_.push_back(
      room.AddRpcHandler(ViewId(), kRpcTimerSetByMasterClient, [self](const RpcArg& arg, int sender) {
        if (!self) return;
        // Only the master counts down; the server refuses the call from anyone else, and so
        // does this client.
        if (RoomService& rooms = Rooms(self->world());
            rooms.InRoom() && sender != rooms.MasterClientNumber()) {
          self->world().log().Write("TimerSetByMasterClient from member " + std::to_string(sender) +
                                    " ignored: only the room's master counts down");
          return;
        }
        if (const auto* second = std::get_if<std::int32_t>(&arg))
          self->TimerSetByMasterClient(*second);
        else
          self->world().log().Write("TimerSetByMasterClient ignored: the second is not an integer");
      }));
  rpcHandlers_.push_back(
      room.AddRpcHandler(ViewId(), kRpcPlayerFinishedRace, [self](const RpcArg& arg, int sender) {
        if (!self) return;
        const auto* time = std::get_if<float>(&arg);
        if (time && std::isfinite(*time))
          self->PlayerFinishedRace(*time, sender);
        else
          self->world().log().Write("PlayerFinishedRace ignored: the finish time is not a finite float");
      }));
}

void RaceManager::OnDestroy() {
  if (RoomServiceHost* host = world().FindSystem<RoomServiceHost>()) {
    for (int id : rpcHandlers_) host->service().RemoveRpcHandler(id);
    if (watchingMembers_) host->service().RemoveCallbacks(memberWatch_);
  }
  rpcHandlers_.clear();
  watchingMembers_ = false;
}

void RaceManager::RunClock() {
  const double now = world().time().time();
  if (!clockRunning_ || raceTime != clockReading_) clockStart_ = now - raceTime;
  clockRunning_ = true;
  raceTime = clockReading_ = static_cast<float>(now - clockStart_);
}

void RaceManager::Update() {
  if (startedRace)
    RunClock();
  else
    clockRunning_ = false;
}

// --- countdown ---------------------------------------------------------------------------------

Task RaceManager::RaceTimer(int seconds) {
  for (int i = seconds; i >= -2; --i) {
    co_await Wait{1.0};
    const std::string mode = GameMode();
    if (mode == game_mode::OnlinePrivateRace) {
      // Every member runs this sequence; only the master's reaches the screens, so a new master
      // carries on from its own count.
      RoomService& room = Rooms(world());
      if (room.IsMasterClient()) {
        world().log().Write("RaceTimer as MasterClient : " + FormatInt(i));
        room.SendRpc(ViewId(), kRpcTimerSetByMasterClient, std::int32_t{i});
      }
    } else if (mode == game_mode::Practice) {
      TimerSetByMasterClient(i);
    } else if (mode == game_mode::PlayingWithBots) {
      TimerSetByMasterClient(i);
      if (i < 0) {
        // At -1 and again at -2; a started bot ignores the second start.
        for (const Handle<VehicleAIRaceTracker>& bot : playingWithBots.bots) {
          if (!bot) continue;
          world().log().Write("Starting Bots");
          bot->StartRace();
        }
      }
    }
  }
  // Online, the master's "! GO !" may never come: the master left or dropped mid-countdown, and
  // the member that took over had already counted past -1 on its own clock (it loaded the scene
  // sooner, or heard of the switch seconds late, after the server's time-out). Whoever is the
  // master once its own countdown is over starts the race for every member still waiting.
  while (!startedRace && GameMode() == game_mode::OnlinePrivateRace) {
    co_await Wait{1.0};
    RoomService& room = Rooms(world());
    if (startedRace || !room.IsMasterClient()) continue;
    world().log().Write("RaceTimer as MasterClient : -1 (no start came from the previous master)");
    room.SendRpc(ViewId(), kRpcTimerSetByMasterClient, std::int32_t{-1});
    co_await Wait{1.0};
    world().log().Write("RaceTimer as MasterClient : -2");
    Rooms(world()).SendRpc(ViewId(), kRpcTimerSetByMasterClient, std::int32_t{-2});
  }
}

// The text field is optional, but the start is not tied to it: -1 releases the car even in a scene
// without a banner.
void RaceManager::TimerSetByMasterClient(int second) {
  if (second == -1) {
    if (txtBigNumber) txtBigNumber->SetText("! GO !");
    StartRaceTrigger();
  } else if (second == -2) {
    if (txtBigNumber) txtBigNumber->SetText("");
  } else if (txtBigNumber) {
    txtBigNumber->SetText(FormatInt(second));
  }
}

void RaceManager::StartRaceTrigger() {
  if (mainCam) mainCam->SetActive(true);
  if (preRaceCam) preRaceCam->SetActive(false);
  // From this moment, on the step that released the car; a second release (a new master
  // repeating -1) lets the clock run on.
  if (!startedRace) {
    clockRunning_ = false;
    RunClock();
  }
  startedRace = true;
  if (player) player->SetEnabled(true);
}

// --- finish ------------------------------------------------------------------------------------

void RaceManager::FinishTrigger(Collider& collider) {
  // The clock as it reads at the finish, not as the last frame left it.
  if (startedRace) RunClock();
  const std::string mode = GameMode();
  if (mode == game_mode::Practice) {
    ShowPracticeWinnersPanel();
  } else if (mode == game_mode::OnlinePrivateRace) {
    RoomService& room = Rooms(world());
    const int me = room.LocalMemberNumber();
    if (!statsAtFinish_) statsAtFinish_ = PlayerStats();
    room.LocalWriteProperty(me, kPropFinishTime, raceTime);
    room.LocalWriteProperty(me, kPropPlayerCar, world().prefs().GetInt(keys::SelectedCar, 0));
    if (objFinishLine) objFinishLine->SetActive(true);
    room.SendRpc(ViewId(), kRpcPlayerFinishedRace, raceTime);
  } else if (mode == game_mode::PlayingWithBots) {
    GameObject& car = RaceCarObject(collider);
    VehicleControl* control = car.GetComponent<VehicleControl>();
    assert(control && "a car at the finish has a driving controller");
    // The spawner removes the tracker from the player's car, so its absence marks the player.
    VehicleAIRaceTracker* bot = car.GetComponent<VehicleAIRaceTracker>();
    if (botResultsOpened_) {
      // Arrived after the results closed the race: it only stops.
      if (bot) bot->StopRace();
      return;
    }
    playingWithBots.winners.emplace_back(control);
    const bool everyoneIn = playingWithBots.winners.size() >= playingWithBots.bots.size() + 1;
    if (bot) {
      bot->StopRace();
    } else {
      startedRace = false;
      statsAtFinish_ = PlayerStats();
      if (objFinishLine) objFinishLine->SetActive(true);
      if (!everyoneIn) StartCoroutine(CloseBotRace(BotRaceGrace(FirstArrivalTime())));
    }
    if (everyoneIn) ShowWinnersPanelWithBots();
  }
}

float BotRaceGrace(float winnerTime) {
  // A first arrival at 40 s would give 24 s, so the minimum of 30 s applies; at 100 s the share
  // gives 60 s. The two meet at 50 s. A negative time counts as 0.
  return std::max(kBotRaceGraceMin, kBotRaceGraceShare * std::max(winnerTime, 0.0f));
}

// Cars destroyed since they arrived are skipped, so the next one still present supplies the time.
// A bot carries its own clock; a car without a tracker is the player, whose time is this
// controller's raceTime.
float RaceManager::FirstArrivalTime() const {
  for (const Handle<VehicleControl>& car : playingWithBots.winners) {
    if (!car) continue;
    if (const VehicleAIRaceTracker* bot = car->GetComponent<VehicleAIRaceTracker>()) return bot->raceTime;
    return raceTime;
  }
  return raceTime;
}

Task RaceManager::CloseBotRace(float seconds) {
  co_await Wait{seconds};
  // The last bot may have arrived during the wait. The results are then already open, and opening
  // them again would pay the reward twice.
  if (botResultsOpened_) co_return;
  world().log().Write("Bot race closed " + FormatFloat(seconds) + " s after the player's finish");
  ShowWinnersPanelWithBots();
}

void RaceManager::PlayerFinishedRace(float finishTime, int sender) {
  if (std::find(winners.begin(), winners.end(), sender) != winners.end()) return;
  winners.push_back(sender);
  RoomService& room = Rooms(world());
  room.LocalWriteProperty(sender, kPropFinishTime, finishTime);

  const std::vector<RoomMember> members = room.Members();
  std::string nickname;
  for (const RoomMember& m : members)
    if (m.number == sender) nickname = m.nickname;
  world().log().Write(nickname + " Reaches the Final" + FormatInt(static_cast<long long>(winners.size())));
  OpenOnlineResultsWhenAllFinished();
}

bool RaceManager::EveryMemberInRoomFinished(const std::vector<RoomMember>& members) const {
  return std::all_of(members.begin(), members.end(), [&](const RoomMember& m) {
    return std::find(winners.begin(), winners.end(), m.number) != winners.end();
  });
}

// Compared with the members present now, by who they are: one who left no longer holds the
// results back, and one who finished and left does not stand in for one still racing.
void RaceManager::OpenOnlineResultsWhenAllFinished() {
  if (onlineResultsOpened_ || !EveryMemberInRoomFinished(Rooms(world()).Members())) return;
  onlineResultsOpened_ = true;
  ShowWinnersPanel();
}

void RaceManager::MemberWatch::OnPlayerLeftRoom(const RoomMember& member) {
  if (!race || race->GameMode() != game_mode::OnlinePrivateRace) return;
  race->world().log().Write(member.nickname + " left the race");
  race->OpenOnlineResultsWhenAllFinished();
}

}  // namespace velkaro
