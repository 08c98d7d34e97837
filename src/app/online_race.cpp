// Sections: pacing | the room
#include "app/online_race.h"

#include <memory>
#include <random>
#include <thread>

#include "app/race_command.h"
#include "base/format.h"
#include "platform/core/world.h"
#include "platform/rooms/network_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "protocol/rooms/room_messages.h"
#include "race/race_manager.h"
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

std::string FreshRoomCode() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device entropy;
  std::mt19937 pick(entropy());
  std::uniform_int_distribution<int> letter(0, 25);
  std::string code;
  for (int i = 0; i < 6; ++i) code += kLetters[letter(pick)];
  return code;
}

namespace {

// A code already taken on the server: another room was made under it.
constexpr std::int16_t kRoomCodeTaken = 32766;
constexpr int kCreateAttempts = 5;

// What the room service said about the member's requests.
struct LobbyWatch : RoomCallbacks {
  std::optional<std::string> refused;
  std::int16_t refusedCode = 0;
  std::optional<std::string> disconnected;
  void OnCreateRoomFailed(std::int16_t code, const std::string& message) override {
    refusedCode = code;
    refused = "(" + FormatInt(code) + "): " + message;
  }
  void OnJoinRoomFailed(std::int16_t code, const std::string& message) override {
    refusedCode = code;
    refused = "(" + FormatInt(code) + "): " + message;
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
  void ShowYourself();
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

// What the lobby publishes of a player before it enters a room: level, avatar, car and its paint,
// which go with the entry to every member.
void Lobby::ShowYourself() {
  const PrefsStore& prefs = world_.prefs();
  const int car = prefs.GetInt(keys::SelectedCar, 0);
  rooms_->PublishLocalProperties({{kPropPlayerLevel, prefs.GetInt(keys::PlayerLevel, 0)},
                                  {kPropPlayerAvatar, prefs.GetInt(keys::PlayerAvatar, 0)},
                                  {kPropPlayerCar, car},
                                  {"BodyCamo", prefs.GetInt(CarCamoKey(car), 0)}});
}

std::optional<std::string> Lobby::Enter(std::string& room) {
  rooms_ = &world_.System<RoomServiceHost>().Install(
      std::make_unique<NetworkRoomService>(world_, RoomSettings{options_.online.server, 0}));
  rooms_->AddCallbacks(watch_);
  std::string name = options_.online.name;
  if (name.empty()) name = world_.prefs().GetString(keys::PlayerName, "");
  if (name.empty()) name = "Player:" + FormatInt(std::random_device{}() % 4000 + 1000);
  rooms_->SetNickName(name);
  rooms_->SetAutomaticallySyncScene(true);
  ShowYourself();
  if (!rooms_->ConnectUsingSettings()) return "cannot reach the room server at " + options_.online.server;
  if (!RunUntil([&] { return rooms_->IsConnectedAndReady(); }, "the room server")) return error_;
  return options_.online.create ? Create(room) : Join(room);
}

std::optional<std::string> Lobby::Create(std::string& room) {
  for (int attempt = 1;; ++attempt) {
    room = FreshRoomCode();
    watch_.refused.reset();
    RoomOptions options;
    options.maxPlayers = rooms::kMaxMembersPerRoom;
    if (!rooms_->CreateRoom(room, options)) return "the room server refused to make room " + room;
    if (!RunUntil([&] { return rooms_->InRoom() || watch_.refused; }, "room " + room)) return error_;
    if (rooms_->InRoom()) break;
    if (watch_.refusedCode != kRoomCodeTaken || attempt == kCreateAttempts)
      return "the room server refused to make room " + room + " " + *watch_.refused;
  }
  if (options_.online.onRoomCode) options_.online.onRoomCode(room);
  PrefsStore& prefs = world_.prefs();
  prefs.SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
  if (!prefs.Save())
    world_.log().Write("velkaro race: the profile could not be saved; racing on unsaved values");
  rooms_->PublishRoomProperties({{"Map", std::int32_t{options_.map}}});
  const auto wanted = static_cast<size_t>(options_.online.members);
  if (!RunUntil([&] { return rooms_->Members().size() >= wanted; },
                FormatInt(options_.online.members) + " members in room " + room))
    return error_;
  // As the master's start does: every member follows into the map's scene.
  rooms_->LoadLevel(SceneForMap(options_.map));
  return std::nullopt;
}

std::optional<std::string> Lobby::Join(std::string& room) {
  room = options_.online.join;
  if (!rooms_->JoinRoom(room)) return "the room server refused to join room " + room;
  // As the lobby does: the mode is stored at the request, before the answer.
  PrefsStore& prefs = world_.prefs();
  prefs.SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
  if (!prefs.Save())
    world_.log().Write("velkaro race: the profile could not be saved; racing on unsaved values");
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
