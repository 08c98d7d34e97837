// Two room servers sharing a Redis directory: a room created on one is joined through the other,
// the game's client following the redirect on its own.
#include <gtest/gtest.h>

#include "rooms_fixture.h"
#include "server/rooms/redis_directory.h"
#include "support/redis_server.h"
#include "support/rooms/loopback_server.h"

namespace velkaro {
namespace {

// The order of the members matters: the address is built from the port, the directory takes the
// address and the server takes a pointer to the directory. Destruction runs in reverse, so the
// server goes before the directory it points to.
struct Shard {
  Shard(const std::string& redisUrl, Log& log)
      : port(FreeUdpPort()),
        address("127.0.0.1:" + std::to_string(port)),
        directory(redisUrl, address, log),
        server(Options(port, address), {}, &directory) {}
  static rooms::ServerOptions Options(std::uint16_t port, const std::string& address) {
    rooms::ServerOptions o = LoopbackServerOptions(port);
    // The same address the directory is given, and the one Bo must end up on after the redirect.
    o.core.advertise = address;
    return o;
  }
  std::uint16_t port;
  std::string address;
  rooms::RedisDirectory directory;
  rooms::BackgroundRoomServer server;
};

TEST(Sharding, ARoomCreatedOnOneShardIsJoinedThroughTheOther) {
  RedisServer redis;
  ASSERT_TRUE(redis.running()) << "redis-server did not start (scripts/setup installs it)";
  Log log;
  log.SetEcho(false);
  Shard a(redis.url(), log), b(redis.url(), log);

  Player ana("Ana", {a.address, 0}), bo("Bo", {b.address, 0}), cy("Cy", {b.address, 0});
  std::vector<Player*> all = {&ana, &bo, &cy};
  for (Player* p : all) ASSERT_TRUE(p->rooms->ConnectUsingSettings());
  // Requests made before the connection is ready are refused at once, so CreateRoom has to wait
  // for this.
  RunPlayers(all, [&] {
    return ana.rooms->IsConnectedAndReady() && bo.rooms->IsConnectedAndReady() &&
           cy.rooms->IsConnectedAndReady();
  });
  ASSERT_TRUE(ana.rooms->CreateRoom("SHARD", {}));
  RunPlayers(all, [&] { return ana.rooms->InRoom(); });
  ASSERT_TRUE(ana.rooms->InRoom());

  ASSERT_TRUE(bo.rooms->JoinRoom("SHARD"));
  // Waits for both ends: Bo's own entry, and Ana on the other shard hearing of it.
  RunPlayers(all, [&] { return bo.rooms->InRoom() && ana.recorder.Saw("entered Bo"); });
  EXPECT_TRUE(bo.rooms->InRoom()) << "Bo followed the redirect";
  EXPECT_EQ(bo.rooms->serverAddress(), a.address);
  EXPECT_EQ(bo.rooms->Members().size(), 2u);
  EXPECT_EQ(bo.rooms->LocalMemberNumber(), 2);

  // Cy is connected to b while the room lives on a, so b can refuse the code only by knowing what
  // a holds. True here means just that the request went out.
  ASSERT_TRUE(cy.rooms->CreateRoom("SHARD", {}));
  RunPlayers(
      all, [&] { return cy.recorder.Saw("create failed 32766: A room with the code SHARD already exists"); });
  EXPECT_TRUE(cy.recorder.Saw("create failed 32766: A room with the code SHARD already exists"))
      << "a code held by another shard is in use";
}

}  // namespace
}  // namespace velkaro
