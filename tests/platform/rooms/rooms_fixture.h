// Games that meet in rooms over real ENet on loopback: each Player is a World with the online room
// service, and the fixture runs their frames together until something has happened.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/world.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/network_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "server/rooms/background_room_server.h"
#include "support/free_udp_port.h"
#include "support/rooms/loopback_server.h"
#include "support/rooms/room_scenes.h"

namespace velkaro {

// Every notification as a line, in the order they came.
struct Recorder : RoomCallbacks {
  // Tests compare these lines as exact strings, so changing the wording of a line below means
  // changing the tests that wait for it.
  std::vector<std::string> events;
  void OnConnectedToMaster() override { events.push_back("connected to master"); }
  void OnJoinedLobby() override { events.push_back("joined lobby"); }
  void OnCreatedRoom() override { events.push_back("created"); }
  void OnCreateRoomFailed(std::int16_t code, const std::string& m) override {
    events.push_back("create failed " + std::to_string(code) + ": " + m);
  }
  void OnJoinedRoom() override { events.push_back("joined"); }
  void OnJoinRoomFailed(std::int16_t code, const std::string& m) override {
    events.push_back("join failed " + std::to_string(code) + ": " + m);
  }
  void OnPlayerEnteredRoom(const RoomMember& m) override { events.push_back("entered " + m.nickname); }
  void OnPlayerLeftRoom(const RoomMember& m) override { events.push_back("left " + m.nickname); }
  void OnMasterClientSwitched(int n) override { events.push_back("master " + std::to_string(n)); }
  void OnLeftRoom() override { events.push_back("left room"); }
  void OnDisconnected(const std::string&) override { events.push_back("disconnected"); }
  void OnRoomPropertiesUpdate(const RoomProperties&) override { events.push_back("room properties"); }
  void OnPlayerPropertiesUpdate(int n, const RoomProperties&) override {
    events.push_back("properties of " + std::to_string(n));
  }
  // Matches a whole line anywhere in the history, so a line left from an earlier step also counts.
  // Clear `events` first when a repeat matters.
  bool Saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

struct Player {
  Player(const std::string& name, RoomSettings settings) {
    world.log().SetEcho(false);
    InstallRoomScenes(world);
    auto service = std::make_unique<NetworkRoomService>(world, std::move(settings));
    // Taken before the move below, after which `service` is empty. The world then owns the
    // service, and this pointer is good only while it does.
    rooms = service.get();
    world.AddSystem<RoomServiceHost>(std::move(service));
    world.LoadScene(0);
    rooms->AddCallbacks(recorder);
    rooms->SetNickName(name);
    rooms->SetAutomaticallySyncScene(true);
  }
  // `recorder` is declared after `world` and so is destroyed first; unregistering here keeps the
  // service from holding a callback object that is gone.
  ~Player() { rooms->RemoveCallbacks(recorder); }

  World world;
  NetworkRoomService* rooms = nullptr;
  Recorder recorder;
};

// Runs the players' frames (1/60 s) until `done` holds or `seconds` of wall time have gone.
inline bool RunPlayers(const std::vector<Player*>& players, const std::function<bool()>& done,
                       double seconds = 5) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    // Every player steps before `done` is asked, so at least one frame runs even if it already
    // holds. A round advances the worlds by about 16.7 ms but sleeps only 2 ms, so game time need
    // not match wall time.
    for (Player* p : players) p->world.Frame(1.0f / 60);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class RoomsTest : public ::testing::Test {
 protected:
  RoomsTest() : server_(Options()) {}

  static rooms::ServerOptions Options() { return LoopbackServerOptions(); }
  RoomSettings Settings() const { return {"127.0.0.1:" + std::to_string(server_.port()), 0}; }

  // Only builds the player; Connect or ConnectUsingSettings starts the connection. The reference
  // stays valid when later joins grow the vector, because the vector holds pointers.
  Player& Join(const std::string& name) {
    players_.push_back(std::make_unique<Player>(name, Settings()));
    return *players_.back();
  }
  Player& Add(std::unique_ptr<Player> p) {
    players_.push_back(std::move(p));
    return *players_.back();
  }

  // The list is rebuilt on each call, so players who joined since the last one run too.
  bool RunUntil(const std::function<bool()>& done, double seconds = 5) {
    std::vector<Player*> all;
    for (auto& p : players_) all.push_back(p.get());
    return RunPlayers(all, done, seconds);
  }
  // The condition never holds, so the full time passes. Used to give something unwanted the chance
  // to happen.
  void RunFor(double seconds) {
    RunUntil([] { return false; }, seconds);
  }
  bool Connect(Player& p) {
    EXPECT_TRUE(p.rooms->ConnectUsingSettings());
    return RunUntil([&] { return p.rooms->IsConnectedAndReady(); });
  }

  // Declared before `players_`, so the players are destroyed while the server still exists.
  rooms::BackgroundRoomServer server_;
  std::vector<std::unique_ptr<Player>> players_;
};

}  // namespace velkaro
