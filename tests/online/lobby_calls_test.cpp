// What the lobby controller does with calls whose sender the room's rules do not allow. The server
// refuses them already; a client that leaned on that alone would follow any server that did not.
// The offline room service stands in for the network here, as it can deliver a call from anyone.
#include <gtest/gtest.h>

#include "base/log.h"
#include "online/network_manager.h"
#include "platform/core/world.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_builders.h"
#include "vocabulary/room_traffic.h"

namespace velkaro {
namespace {

TEST(LobbyCalls, SetMapCountsOnlyFromTheMaster) {
  World world;
  LogCapture log(world.log());
  auto service = std::make_unique<LocalRoomService>("Me");
  LocalRoomService& rooms = *service;
  world.AddSystem<RoomServiceHost>(std::move(service));
  rooms.AddMember({2, "Host", {}});
  rooms.AddMember({3, "Other", {}});
  rooms.SetMasterClient(false);  // member 2 is the master
  world.scenes().Add(1, "Start", [](World& w) {
    GameObject& canvas = CreateCanvas(w).gameObject();
    GameObject& o = w.CreateObject("NetworkManager");
    o.AddComponent<NetworkIdentity>().viewId = kNetworkManagerViewId;
    NetworkManager& lobby = o.AddComponent<NetworkManager>();
    lobby.lobbyFields.txtMap = CreateText(w, "txtMap", &canvas, {0, 0}, {100, 40}, "Desert");
  });
  world.LoadScene(1);
  world.Frame(1.0f / 60);
  NetworkManager& lobby = *world.Instance<NetworkManager>().get();

  struct Case {
    int sender;
    int map;
    const char* shown;
    int scene;
  };
  const Case cases[] = {
      {3, 1, "Desert", 2},  // another member: ignored
      {1, 1, "Desert", 2},  // this client, not the master: ignored too
      {2, 1, "Hills", 3},   // the master
      {2, 7, "Hills", 9},   // the master with an id past the maps: the name stays
  };
  for (const Case& c : cases) {
    rooms.Deliver(kNetworkManagerViewId, room_traffic::SetMap, std::int32_t{c.map}, c.sender);
    EXPECT_EQ(lobby.lobbyFields.txtMap->text(), c.shown) << c.sender;
    EXPECT_EQ(lobby.lobbyFields.selectedMap, c.scene) << c.sender;
  }
  EXPECT_TRUE(log.Contains("SetMap from member 3 ignored: only the room's master sets the map"));
  EXPECT_TRUE(log.Contains("SetMap from member 1 ignored: only the room's master sets the map"));
  rooms.Deliver(kNetworkManagerViewId, room_traffic::SetMap, 2.0f, 2);
  EXPECT_TRUE(log.Contains("SetMap ignored: the map is not an integer"));
  EXPECT_EQ(lobby.lobbyFields.selectedMap, 9);
}

}  // namespace
}  // namespace velkaro
