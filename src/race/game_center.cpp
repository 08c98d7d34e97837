// Sections: helpers | start | the three modes | attaching the player
#include "race/game_center.h"

#include <algorithm>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "platform/core/world.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/room_service_host.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

template <class T>
void RemoveComponent(GameObject& car) {
  // A template that lacks the component is left as it is, so the strip steps work on car templates
  // with different sets of parts.
  if (T* c = car.GetComponent<T>()) car.world().Destroy(*c);
}

template <class T>
void DisableComponent(GameObject& car) {
  // The component stays on the car and GetComponent still finds it. That matters where other code
  // tells cars apart by the presence of a part, as the bot race does.
  if (T* c = car.GetComponent<T>()) c->SetEnabled(false);
}

// Disabling is enough in practice and online, because RaceCollider and RaceManager look for AI
// parts on a car in bot races alone.
void DisableAiParts(GameObject& car) {
  DisableComponent<VahicleControllerAI>(car);
  DisableComponent<VehicleAIRaceTracker>(car);
  DisableComponent<WaypointProgressTracker>(car);
}

// Used for cars that exist on this client only. An online car must keep both parts, since
// SpawnOnline asks its NetworkIdentity who owns it.
void RemoveRoomParts(GameObject& car) {
  RemoveComponent<NetworkIdentity>(car);
  RemoveComponent<NetworkTransformSync>(car);
}

std::string SelectedTemplate(const PrefsStore& prefs) {
  return prefs.GetString(keys::SelectedCarName, kDefaultCarTemplate);
}

}  // namespace

// --- start -----------------------------------------------------------------------------------

void GameCenter::Start() { SpawnPlayer(); }

void GameCenter::SpawnPlayer() {
  // With no stored mode the default one is used. The mode strings are compared exactly, so a new
  // mode needs its own branch here or it ends in the log line below.
  const std::string mode = world().prefs().GetString(keys::CurrentGameType, kDefaultGameMode);
  if (mode == game_mode::OnlinePrivateRace) {
    SpawnOnline();
  } else if (mode == game_mode::Practice) {
    SpawnPractice();
  } else if (mode == game_mode::PlayingWithBots) {
    SpawnBotRace();
  } else {
    world().log().Write("GameCenter: unknown game mode \"" + mode + "\"; no cars are created");
  }
}

void GameCenter::Refuse(const std::string& reason) {
  world().log().Write("GameCenter: the race cannot be set up: " + reason);
}

// Runs before the player's car is created, and AttachPlayer relies on it: that method uses
// vehicleCamera and raceManager without testing them. The first failed check logs its reason and
// ends the test, so one call writes one line at most.
bool GameCenter::CanSetUp(const std::string& playerTemplate, size_t gridNeeded) {
  if (!vehicleCamera) {
    Refuse("no VehicleCamera is set");
    return false;
  }
  if (!raceManager) {
    Refuse("no RaceManager is set");
    return false;
  }
  if (!world().templates().Has(playerTemplate)) {
    Refuse("\"SelectedCarName\" names no car template (\"" + playerTemplate + "\")");
    return false;
  }
  // gridNeeded is a number of points, not an index. Three bots and the player need 4: indices 0 to
  // 2 for the bots and 3 for the player.
  if (spawnPositions.size() < gridNeeded) {
    Refuse("the grid has " + std::to_string(spawnPositions.size()) + " points, the race needs " +
           std::to_string(gridNeeded));
    return false;
  }
  return true;
}

// --- the three modes -------------------------------------------------------------------------

void GameCenter::SpawnPractice() {
  const std::string name = SelectedTemplate(world().prefs());
  if (!CanSetUp(name, 1)) return;
  GameObject* car = world().Instantiate(name, spawnPositions[0].position, spawnPositions[0].rotation);
  // When AttachPlayer fails it has already asked for the car to be destroyed, so the strip steps
  // below must not run on it.
  if (!car || !AttachPlayer(*car)) return;
  RemoveRoomParts(*car);
  DisableAiParts(*car);
}

void GameCenter::SpawnBotRace() {
  PrefsStore& prefs = world().prefs();
  const std::string name = SelectedTemplate(prefs);
  const int count = prefs.GetInt(keys::PlayingWithBotsCount, kDefaultBotsCount);
  // This has to come before the cast to size_t below. A count of -1 would become the largest
  // size_t, adding 1 would wrap it to 0, and the grid check would then pass.
  if (count < 0) {
    Refuse("\"PlayingWithBotsCount\" is " + std::to_string(count));
    return;
  }
  if (!CanSetUp(name, static_cast<size_t>(count) + 1)) return;
  // With a count of 0 neither templates nor a route are needed: the player drives alone, and its
  // own arrival completes the race.
  if (count > 0) {
    if (AICars.empty()) {
      Refuse("AICars holds no bot template");
      return;
    }
    // Every name is tested before the first bot is placed. The draw below is random, so a bad name
    // would otherwise show up in some races and not in others, with part of the grid already
    // filled.
    for (const std::string& bot : AICars) {
      if (!world().templates().Has(bot)) {
        Refuse("AICars names no car template (\"" + bot + "\")");
        return;
      }
    }
    if (!waypointAI) {
      Refuse("no waypoint route is set for the bots");
      return;
    }
  }

  // The count is read afresh at every loop test. Nothing in the loop writes it, so the checks above
  // hold; the grid is still checked at every step, so a changed count cannot index past it.
  for (int i = 0; i < prefs.GetInt(keys::PlayingWithBotsCount, kDefaultBotsCount); ++i) {
    const auto slot = static_cast<size_t>(i);
    // The extra 1 keeps a point free for the player behind the bots. On a grid of 4 points, slot 2
    // is the last a bot may take and slot 3 is refused.
    if (slot + 1 >= spawnPositions.size()) {
      Refuse("the bot count changed while the bots were placed");
      return;
    }
    // Each bot draws on its own, so several bots can share a template.
    const std::string& templateName =
        AICars[static_cast<size_t>(world().random().Range(0, static_cast<int>(AICars.size())))];
    GameObject* bot =
        world().Instantiate(templateName, spawnPositions[slot].position, spawnPositions[slot].rotation);
    if (!bot) return;  // Instantiate has said why
    VehicleControl* control = bot->GetComponent<VehicleControl>();
    WaypointProgressTracker* route = bot->GetComponent<WaypointProgressTracker>();
    VehicleAIRaceTracker* tracker = bot->GetComponent<VehicleAIRaceTracker>();
    // The three parts are used without further tests below. A bot refused here has not been added
    // to the race controller's list yet, so it is not counted among the arrivals to wait for.
    if (!control || !route || !tracker) {
      Refuse("bot template \"" + templateName +
             "\" lacks a VehicleControl, a WaypointProgressTracker or a VehicleAIRaceTracker");
      world().Destroy(*bot);
      return;
    }
    // Unlike the player's, a bot's controller is enabled from the start. What holds the bot until
    // the countdown ends is its tracker, which RaceTimer starts through StartRace.
    control->controlMode = ControlMode::ai;
    control->SetEnabled(true);
    route->SetCircuit(*waypointAI);
    // Numbering starts at 0: the first bot is BOT-00 and the third BOT-02.
    tracker->botName = "BOT-0" + std::to_string(i);
    // The length of this list tells FinishTrigger how many bot arrivals make the race complete, so
    // each placed bot must be added exactly once.
    raceManager->playingWithBots.bots.emplace_back(tracker);
  }

  const int n = prefs.GetInt(keys::PlayingWithBotsCount, kDefaultBotsCount);
  if (n < 0 || static_cast<size_t>(n) >= spawnPositions.size()) {
    Refuse("the bot count changed while the bots were placed");
    return;
  }
  // The player takes the point right after the bots: with 3 bots that is index 3, the fourth
  // point.
  const SpawnPosition& point = spawnPositions[static_cast<size_t>(n)];
  GameObject* car = world().Instantiate(name, point.position, point.rotation);
  if (!car || !AttachPlayer(*car)) return;
  RemoveRoomParts(*car);
  // RaceCollider looks for VahicleControllerAI and FinishTrigger for VehicleAIRaceTracker. If
  // either stayed on this car, the player's checkpoints or finish would be handled as a bot's.
  RemoveComponent<VahicleControllerAI>(*car);
  RemoveComponent<VehicleAIRaceTracker>(*car);
  RemoveComponent<WaypointProgressTracker>(*car);
}

void GameCenter::SpawnOnline() {
  const std::string name = SelectedTemplate(world().prefs());
  RoomService& rooms = Rooms(world());
  const std::vector<RoomMember> members = rooms.Members();
  const int self = rooms.LocalMemberNumber();
  // The grid point comes from this client's position in the member list, not from its member
  // number, which may have gaps. With members 2, 5 and 7, member 5 takes index 1. Clients get
  // different points as long as they see the list in the same order.
  const auto it =
      std::find_if(members.begin(), members.end(), [self](const RoomMember& m) { return m.number == self; });
  if (it == members.end()) {
    Refuse("this client (member " + std::to_string(self) + ") is not in the room's member list");
    return;
  }
  const auto k = static_cast<size_t>(it - members.begin());
  // Only the points up to this client's own are required here, so index 1 needs a grid of at least
  // 2.
  if (!CanSetUp(name, k + 1)) return;
  GameObject* car =
      InstantiateRoomObject(world(), name, spawnPositions[k].position, spawnPositions[k].rotation);
  if (!car) return;
  const NetworkIdentity* identity = car->GetComponent<NetworkIdentity>();
  // Only a car owned by this client goes to the camera and the race controller. If attaching fails
  // the car is being destroyed, hence the return before its AI parts are touched.
  if (identity && identity->IsMine() && !AttachPlayer(*car)) return;
  DisableAiParts(*car);
}

// --- attaching the player --------------------------------------------------------------------

bool GameCenter::AttachPlayer(GameObject& car) {
  // A car without a controller cannot be raced, so it is destroyed here and callers must drop
  // their pointer when this returns false. The test comes first so that neither the camera nor the
  // race controller is given such a car.
  VehicleControl* control = car.GetComponent<VehicleControl>();
  if (!control) {
    Refuse("car template \"" + car.name + "\" has no VehicleControl");
    world().Destroy(car);
    return false;
  }
  vehicleCamera->SetTarget(car);
  raceManager->player = control;
  control->SetEnabled(false);  // the race controller releases it at "! GO !"
  // A missing setting reads as 0 and gives the simple scheme; any other number selects touch.
  control->controlMode =
      world().prefs().GetInt(keys::SettingsControl, 0) != 0 ? ControlMode::touch : ControlMode::simple;
  return true;
}

}  // namespace velkaro
