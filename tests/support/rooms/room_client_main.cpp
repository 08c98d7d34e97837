// One game's side of a room in a process of its own, for tests/platform/rooms/two_processes_test.sh:
// a World with the online room service connects to a running velkaro-rooms, creates or joins a
// room, publishes a property of its own table, says hello with a call, and (once the master has
// loaded the track) drives a car along x. It prints one line for each thing it sees of the other
// member: its entry, its table, its call, the room's table and its car moving. It exits 0 once it
// has seen all of that and kept going a few seconds for the other side, 1 when time runs out.
//
// velkaro-rooms-test-client --server HOST:PORT --name NAME (--create CODE | --join CODE)
//     --property KEY=INT [--seconds S]
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/core/world.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/network_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "support/rooms/room_scenes.h"

namespace {

using namespace velkaro;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Text(const RoomValue& v) {
  return std::holds_alternative<float>(v) ? std::to_string(std::get<float>(v))
                                          : std::to_string(std::get<std::int32_t>(v));
}

struct Printer : RoomCallbacks {
  bool refusedNoRoom = false;
  void OnJoinedRoom() override { Say("joined"); }
  void OnCreatedRoom() override { Say("created"); }
  void OnCreateRoomFailed(std::int16_t code, const std::string& m) override {
    Say("create failed " + std::to_string(code) + ": " + m);
  }
  void OnJoinRoomFailed(std::int16_t code, const std::string& m) override {
    Say("join failed " + std::to_string(code) + ": " + m);
    refusedNoRoom = code == 32758;  // the creator is not there yet: ask again
  }
  void OnPlayerEnteredRoom(const RoomMember& m) override {
    Say("entered " + std::to_string(m.number) + " " + m.nickname);
  }
  void OnDisconnected(const std::string& cause) override { Say("disconnected: " + cause); }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"one game's side of a room, for the two-process room test"};
  std::string server, name, create, join, property;
  double seconds = 20;
  app.add_option("--server", server, "HOST:PORT of velkaro-rooms")->required();
  app.add_option("--name", name, "display name")->required();
  auto* creating = app.add_option("--create", create, "room code to create");
  app.add_option("--join", join, "room code to join")->excludes(creating);
  app.add_option("--property", property, "KEY=INT published in this member's table")->required();
  app.add_option("--seconds", seconds, "give up after this long");
  CLI11_PARSE(app, argc, argv);
  const auto equals = property.find('=');
  if (create.empty() == join.empty() || equals == std::string::npos) {
    std::fprintf(stderr, "give one of --create and --join, and --property KEY=INT\n");
    return 2;
  }
  const std::string key = property.substr(0, equals);
  const std::int32_t value = std::stoi(property.substr(equals + 1));

  World world;
  world.log().SetEcho(false);
  InstallRoomScenes(world);
  auto service = std::make_unique<NetworkRoomService>(world, RoomSettings{server, 0});
  NetworkRoomService& rooms = *service;
  world.AddSystem<RoomServiceHost>(std::move(service));
  world.LoadScene(0);
  Printer printer;
  rooms.AddCallbacks(printer);
  rooms.SetNickName(name);
  rooms.SetAutomaticallySyncScene(true);
  bool sawCall = false;
  rooms.AddRpcHandler(7, "WriteMessageFromPlayer", [&](const RpcArg& arg, int sender) {
    if (sender == rooms.LocalMemberNumber()) return;
    Say("call WriteMessageFromPlayer from " + std::to_string(sender) + ": " + std::get<std::string>(arg));
    sawCall = true;
  });
  if (!rooms.ConnectUsingSettings()) return 1;

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  bool asked = false, greeted = false;
  double askAgainAt = 0, carSince = 0, doneAt = -1;
  GameObject* car = nullptr;
  std::set<std::string> seen;  // what was said once
  auto SayOnce = [&](const std::string& line) {
    if (seen.insert(line).second) Say(line);
  };
  while (elapsed() < seconds) {
    world.Frame(1.0f / 60);
    const double t = elapsed();
    if (rooms.IsConnectedAndReady() && !rooms.InRoom() &&
        (!asked || (printer.refusedNoRoom && t >= askAgainAt))) {
      printer.refusedNoRoom = false;
      asked = create.empty() ? rooms.JoinRoom(join) : rooms.CreateRoom(create, {});
      askAgainAt = t + 0.2;
    }
    if (rooms.InRoom() && rooms.Members().size() == 2 && !greeted) {
      greeted = true;
      rooms.PublishLocalProperties({{key, value}});
      rooms.SendRpc(7, "WriteMessageFromPlayer", std::string("hello from ") + name);
      if (rooms.IsMasterClient()) {
        rooms.PublishRoomProperties({{"Map", std::int32_t{1}}});
        rooms.LoadLevel(3);
      }
    }
    if (world.activeScene() == 3 && !car) {
      car = InstantiateRoomObject(world, "Car", {0, 0, 0}, IdentityQuat());
      carSince = t;
    }
    if (car) car->transform().SetPosition({static_cast<float>(std::min(t - carSince, 2.0) * 10), 0, 0});

    bool sawTable = false, sawCar = false;
    for (const RoomMember& m : rooms.Members()) {
      if (m.number == rooms.LocalMemberNumber()) continue;
      SayOnce("member " + std::to_string(m.number) + " " + m.nickname);
      for (const auto& [k, v] : m.properties) {
        SayOnce("property of " + std::to_string(m.number) + ": " + k + "=" + Text(v));
        sawTable = true;
      }
    }
    for (const auto& [k, v] : rooms.RoomTable()) SayOnce("room property " + k + "=" + Text(v));
    std::vector<NetworkIdentity*> identities;
    world.FindObjectsOfType(identities);
    for (NetworkIdentity* id : identities) {
      if (id->IsMine() || id->viewId == 0) continue;
      if (id->gameObject().transform().position().x > 5) {
        SayOnce("car " + std::to_string(id->viewId) + " of " + std::to_string(id->ownerMemberNumber) +
                " moving");
        sawCar = true;
      }
    }
    const bool sawRoomTable = rooms.RoomTable().count("Map") > 0;
    if (doneAt < 0 && sawTable && sawCar && sawCall && sawRoomTable) {
      doneAt = t;
      Say("saw everything");
    }
    // A little longer, so the other side sees this one's car and call too.
    if (doneAt >= 0 && t > doneAt + 3) {
      rooms.LeaveRoom(false);
      for (int i = 0; i < 30; ++i) {
        world.Frame(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
      rooms.RemoveCallbacks(printer);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  Say("timed out");
  rooms.RemoveCallbacks(printer);
  return 1;
}
