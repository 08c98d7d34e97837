// Games whose start scenes meet in rooms: each Game is a World with the real start scene and the
// online room client, all on one room server that the fixture runs on a free loopback port. Map
// scenes are stand-ins; what matters here is who loads which.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "content/map_list.h"
#include "online/network_manager.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/render_settings.h"
#include "platform/rooms/network_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"
#include "scenes/race_car.h"
#include "scenes/start_scene.h"
#include "server/rooms/background_room_server.h"
#include "support/rooms/loopback_server.h"
#include "vocabulary/profile_keys.h"

namespace velkaro::testing {

inline constexpr float kFrame = 1.0f / 60;

struct Game {
  Game(const std::string& name, const RoomSettings& settings, std::uint64_t seed,
       const std::function<void(PrefsStore&)>& profile = {})
      : world(WorldOptions{.seed = seed, .headless = true, .echoLog = false, .profileFolder = {}}),
        log(world.log()) {
    world.AddSystem<UiSystem>();
    world.AddSystem<PhysicsWorld>();
    auto service = std::make_unique<NetworkRoomService>(world, settings);
    rooms = service.get();
    world.AddSystem<RoomServiceHost>(std::move(service));
    world.AddSystem<RenderSettings>();
    RegisterRaceCarTemplates(world);
    world.scenes().Add(kStartScene, "Start", BuildStartScene);
    for (const MapEntry& map : MapList())
      world.scenes().Add(SceneForMap(map.id), map.name, [](World& w) { w.CreateObject("Map"); });
    world.prefs().SetString(keys::PlayerName, name);
    if (profile) profile(world.prefs());
    world.LoadScene(kStartScene);
  }

  NetworkManager& lobby() { return *world.Instance<NetworkManager>().get(); }
  GameObject* Find(std::string_view target) const {
    auto found = ui.Resolve(target);
    return std::holds_alternative<GameObject*>(found) ? std::get<GameObject*>(found) : nullptr;
  }
  bool Shown(std::string_view target) const {
    GameObject* o = Find(target);
    return o && o->activeInHierarchy();
  }
  std::string TextOf(std::string_view target) const {
    GameObject* o = Find(target);
    const Text* t = o ? o->GetComponent<Text>() : nullptr;
    return t ? t->text() : "<no text at " + std::string(target) + ">";
  }
  // The roster rows in order of their places, each "name|level|master?".
  std::vector<std::string> Roster() const {
    std::vector<std::string> rows;
    GameObject* parent = Find("objOnlineUserParent");
    if (!parent) return rows;
    std::vector<std::pair<float, std::string>> byPlace;
    for (GameObject* row : parent->transform().children()) {
      const auto text = [&](const char* child) {
        return row->transform().Find(child)->GetComponent<Text>()->text();
      };
      byPlace.emplace_back(-row->GetComponent<RectTransform>()->anchoredPosition.y,
                           text("txtName") + "|" + text("txtTag") + "|" +
                               (row->transform().Find("Master")->activeSelf() ? "master" : "-"));
    }
    std::sort(byPlace.begin(), byPlace.end());
    for (auto& [place, row] : byPlace) rows.push_back(row);
    return rows;
  }
  // Clicks a control; fails the test with the reason when it cannot.
  void Click(std::string_view target) {
    const auto error = ui.Click(target);
    ASSERT_EQ(error, std::nullopt) << *error;
  }
  void Type(std::string_view target, std::string_view text) {
    const auto error = ui.Type(target, text);
    ASSERT_EQ(error, std::nullopt) << *error;
  }
  // The online panel opened from home.
  void OpenOnline() { Click("btnOnline"); }

  World world;
  LogCapture log;
  UiScriptActions ui{world};
  NetworkRoomService* rooms = nullptr;
};

class LobbyTest : public ::testing::Test {
 protected:
  LobbyTest() : server_(Options()) {}

  static rooms::ServerOptions Options() { return LoopbackServerOptions(); }
  RoomSettings Settings() const { return {"127.0.0.1:" + std::to_string(server_.port()), 0}; }

  // A game in the start scene, connected and in the lobby. Seeds differ, so room codes do.
  Game& Start(const std::string& name, const std::function<void(PrefsStore&)>& profile = {}) {
    games_.push_back(std::make_unique<Game>(name, Settings(), 1000 + games_.size(), profile));
    Game& g = *games_.back();
    EXPECT_TRUE(RunUntil([&] { return g.rooms->State() == ClientState::kJoinedLobby; }))
        << name << " never reached the lobby";
    return g;
  }

  // Frames of every game until `done` holds, or 5 s of wall time.
  bool RunUntil(const std::function<bool()>& done, double seconds = 5) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      for (auto& g : games_) g->world.Frame(kFrame);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Frames for a while, for what must not happen.
  void RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
  }

  // `host` creates a room; returns its code once `host` is in it.
  std::string Create(Game& host) {
    host.OpenOnline();
    host.Click("btnCreateRoom");
    EXPECT_TRUE(RunUntil([&] { return host.rooms->InRoom(); })) << "the room was not created";
    return host.rooms->RoomName();
  }
  // `guest` types `code` and joins; true once it is in the room and everyone sees it.
  bool Join(Game& guest, const std::string& code) {
    guest.OpenOnline();
    guest.Type("inputField_Code", code);
    guest.Click("btnJoinRoom");
    return RunUntil([&] {
      if (!guest.rooms->InRoom()) return false;
      const size_t n = guest.rooms->Members().size();
      for (auto& g : games_)
        if (g->rooms->InRoom() && g->rooms->RoomName() == guest.rooms->RoomName() &&
            g->rooms->Members().size() != n)
          return false;
      return true;
    });
  }

  rooms::BackgroundRoomServer server_;
  std::vector<std::unique_ptr<Game>> games_;
};

}  // namespace velkaro::testing
