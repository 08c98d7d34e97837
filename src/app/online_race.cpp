// Sections: pacing | the room
#include "app/online_race.h"

#include <memory>
#include <thread>

#include "app/race_command.h"
#include "base/format.h"
#include "online/network_manager.h"
#include "platform/core/world.h"
#include "platform/rooms/network_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

// --- pacing ------------------------------------------------------------------------------------

namespace {

// How far behind the wall clock a member may fall and still catch up by running frames back to back.
constexpr std::chrono::milliseconds kMaxCatchUp{250};

}  // namespace

FramePacer::FramePacer(double pace) : pace_(pace) {}

void FramePacer::Frame(World& world, double dt) {
  using Clock = std::chrono::steady_clock;
  if (pace_ > 0) {
    const Clock::time_point now = Clock::now();
    if (!started_ || now - due_ > kMaxCatchUp) due_ = now;
    started_ = true;
    std::this_thread::sleep_until(due_);
    due_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt / pace_));
  }
  world.Frame(dt);
}

// --- the room ----------------------------------------------------------------------------------

namespace {

// Built by appends: g++ 12 warns -Wrestrict (wrongly) on a chain of + that starts from a literal.
std::string RefusalText(std::int16_t code, const std::string& message) {
  std::string text = "(";
  text += FormatInt(code);
  text += "): ";
  text += message;
  return text;
}

// What the room service said about the member's requests.
struct LobbyWatch : RoomCallbacks {
  std::optional<std::string> refused;
  int codesTaken = 0;  // creates refused because the code was in use
  std::optional<std::string> disconnected;
  void OnCreateRoomFailed(std::int16_t code, const std::string& message) override {
    // The lobby controller draws another code for these, up to its retries.
    if (code == room_refusal::kRoomCodeInUse && ++codesTaken <= NetworkManager::kCodeRetries) return;
    refused = RefusalText(code, message);
  }
  void OnJoinRoomFailed(std::int16_t code, const std::string& message) override {
    refused = RefusalText(code, message);
  }
  void OnDisconnected(const std::string& cause) override { disconnected = cause; }
};

class Lobby {
 public:
  Lobby(World& world, const RaceOptions& options, FramePacer& pacer, long long& budget)
      : world_(world), options_(options), pacer_(pacer), budget_(budget) {}
  ~Lobby() {
    if (rooms_) rooms_->RemoveCallbacks(watch_);
  }
  Lobby(const Lobby&) = delete;
  Lobby& operator=(const Lobby&) = delete;

  std::optional<std::string> Enter(std::string& room);

 private:
  // Runs frames until `done` holds; false when the connection went or the budget ran out (`error_`
  // says which).
  template <class Done>
  bool RunUntil(Done done, const std::string& waitingFor) {
    while (!done()) {
      if (watch_.disconnected) {
        error_ = "lost the room server at " + options_.online.server + " (" + *watch_.disconnected + ")";
        return false;
      }
      if (budget_-- <= 0) {
        error_ = "--max-seconds ran out waiting for " + waitingFor;
        return false;
      }
      pacer_.Frame(world_, options_.frameDt);
    }
    return true;
  }
  // The start scene's lobby controller (a newer one replaces it when the scene reloads).
  NetworkManager* Manager() { return world_.Instance<NetworkManager>().get(); }
  std::optional<std::string> Create(std::string& room);
  std::optional<std::string> Join(std::string& room);

  World& world_;
  const RaceOptions& options_;
  FramePacer& pacer_;
  long long& budget_;
  NetworkRoomService* rooms_ = nullptr;
  LobbyWatch watch_;
  std::string error_;
};

std::optional<std::string> Lobby::Enter(std::string& room) {
  rooms_ = &world_.System<RoomServiceHost>().Install(
      std::make_unique<NetworkRoomService>(world_, RoomSettings{options_.online.server, 0}));
  rooms_->AddCallbacks(watch_);
  // The start scene, as a player meets a room: its lobby controller connects as it starts.
  world_.LoadScene(kStartScene);
  pacer_.Frame(world_, options_.frameDt);
  if (!Manager()) return "the start scene has no lobby controller";
  // Over the name the controller took from the profile: a member of a headless room is named
  // by its command line.
  if (!options_.online.name.empty()) rooms_->SetNickName(options_.online.name);
  if (!RunUntil([&] { return rooms_->IsConnectedAndReady(); }, "the room server")) return error_;
  // As the start scene's create and join controls do: the profile's level, avatar, car and paint
  // first, so they go with the entry.
  Manager()->UpdatePlayerData();
  return options_.online.create ? Create(room) : Join(room);
}

std::optional<std::string> Lobby::Create(std::string& room) {
  Manager()->CreateRoom();
  // A taken code is drawn again by the controller; any other refusal ends it.
  if (!RunUntil([&] { return rooms_->InRoom() || watch_.refused; }, "a room")) return error_;
  if (!rooms_->InRoom()) return "the room server refused to make a room " + *watch_.refused;
  room = rooms_->RoomName();
  if (options_.online.onRoomCode) options_.online.onRoomCode(room);
  // The map buttons' way: the room's map, and the practice panel's.
  Manager()->ChangeMap(options_.map);
  Manager()->SetPracticeMap(options_.map);
  const auto wanted = static_cast<size_t>(options_.online.members);
  if (!RunUntil([&] { return rooms_->Members().size() >= wanted; },
                FormatInt(options_.online.members) + " members in room " + room))
    return error_;
  // The start button: every member follows into the map's scene.
  Manager()->StartTheRace();
  if (world_.activeScene() != SceneForMap(options_.map)) return "the race did not start";
  return std::nullopt;
}

std::optional<std::string> Lobby::Join(std::string& room) {
  room = options_.online.join;
  NetworkManager& manager = *Manager();
  if (!manager.lobbyFields.inputField_Code) return "the start scene has no field for the room code";
  manager.lobbyFields.inputField_Code->SetText(room);
  manager.JoinRoom();
  if (!RunUntil([&] { return rooms_->InRoom() || watch_.refused; }, "room " + room)) return error_;
  if (!rooms_->InRoom()) return "the room server refused to join room " + room + " " + *watch_.refused;
  if (!RunUntil([&] { return world_.activeScene() >= kFirstMapScene; }, "the master to start the race"))
    return error_;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> EnterOnlineRace(World& world, const RaceOptions& options, FramePacer& pacer,
                                           long long& frameBudget, std::string& room) {
  Lobby lobby(world, options, pacer, frameBudget);
  return lobby.Enter(room);
}

}  // namespace velkaro
