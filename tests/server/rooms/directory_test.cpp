// Shards sharing a directory: a code is one shard's, a join at the wrong shard is sent to the
// right one, and a dead shard's codes run out. First on an in-memory directory through the core,
// then the Redis directory against a real redis-server.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "server/rooms/redis_directory.h"
#include "support/redis_server.h"

namespace velkaro::rooms {
namespace {

// Two cores run in one process and meet only through the shared directory. Each handle is made
// with the same address its shard advertises, so the holder stored for a code is also the address
// a redirect names. The handles are declared before the fixtures because each core is given a bare
// pointer to its own.
TEST(RoomDirectory, AJoinAtTheWrongShardIsRedirectedAndACodeIsOneShardsOnly) {
  SharedMemoryDirectory shared;
  auto dirA = shared.For("a.example:47320"), dirB = shared.For("b.example:47320");
  CoreSettings a, b;
  a.advertise = "a.example:47320";
  b.advertise = "b.example:47320";
  CoreFixture shardA(a, dirA.get()), shardB(b, dirB.get());
  const PeerId host = shardA.Connect("host");
  shardA.Room("SHARED", host);
  EXPECT_EQ(shared.entries().at("SHARED"), "a.example:47320");

  const PeerId guest = shardB.Connect("guest");
  shardB.Send(guest, JoinRoom{"SHARED", {}});
  auto redirect = shardB.Last<Redirect>(guest);
  ASSERT_TRUE(redirect);
  EXPECT_EQ(*redirect, (Redirect{"SHARED", "a.example:47320"}));

  // The redirect left the guest connected to shard B and in no room, so it can go on to create
  // one, and the refusal comes from shard A's claim alone.
  shardB.Send(guest, CreateRoom{"SHARED", 10, true, true, {}});
  EXPECT_EQ(shardB.Last<Refused>(guest)->code, Refusal::kRoomCodeInUse) << "taken on another shard";

  // The host is the room's only member, so leaving empties it and the entry goes. The CreateRoom
  // refused a moment ago then succeeds unchanged.
  shardA.Send(host, LeaveRoom{false});
  EXPECT_TRUE(shared.entries().empty()) << "the last one out gives the code back";
  shardB.Send(guest, CreateRoom{"SHARED", 10, true, true, {}});
  EXPECT_TRUE(shardB.Last<RoomEntered>(guest));
  EXPECT_EQ(shared.entries().at("SHARED"), "b.example:47320");
}

// Shard A has no core here: a claim made straight through its handle stands for its room. Once
// that claim has expired, the guest must get a refusal, not a redirect to an address where nobody
// answers.
TEST(RoomDirectory, ADeadShardsRoomsAreNotFound) {
  SharedMemoryDirectory shared;
  auto dirA = shared.For("a:1"), dirB = shared.For("b:1");
  CoreSettings b;
  b.advertise = "b:1";
  CoreFixture shardB(b, dirB.get());
  ASSERT_EQ(dirA->ClaimCode("GONE"), Claim::kClaimed);
  shared.Expire("a:1");
  const PeerId guest = shardB.Connect("guest");
  shardB.Send(guest, JoinRoom{"GONE", {}});
  EXPECT_EQ(shardB.Last<Refused>(guest)->code, Refusal::kNoSuchRoom);
}

// The same host and port variables serve every call. Port still holds 7000 when the URL without a
// port is read, so finding 6379 proves that the default is written and not merely left over.
TEST(RedisDirectoryTest, UrlsAreReadStrictly) {
  std::string host;
  int port = 0;
  EXPECT_TRUE(ParseRedisUrl("redis://10.0.0.5:7000", host, port));
  EXPECT_EQ(host, "10.0.0.5");
  EXPECT_EQ(port, 7000);
  EXPECT_TRUE(ParseRedisUrl("redis://cache", host, port));
  EXPECT_EQ(port, 6379);
  // In order: no scheme, no host, port zero, a port above 65535, a letter after the digits, and
  // another scheme.
  for (const char* bad :
       {"cache:6379", "redis://", "redis://h:0", "redis://h:99999", "redis://h:6x", "http://h:1"})
    EXPECT_FALSE(ParseRedisUrl(bad, host, port)) << bad;
}

// Two directories with different addresses on one server act as two shards. The final 1 is how
// many seconds a claim lives without renewal.
TEST(RedisDirectoryTest, ClaimsFindsReleasesAndExpiryOnARealRedis) {
  RedisServer redis;
  ASSERT_TRUE(redis.running()) << "redis-server did not start (is it installed? scripts/setup installs it)";
  Log log;
  log.SetEcho(false);
  RedisDirectory a(redis.url(), "10.0.0.1:47320", log, 1), b(redis.url(), "10.0.0.2:47320", log, 1);
  ASSERT_TRUE(a.connected());
  EXPECT_EQ(a.ClaimCode("QWERTY"), Claim::kClaimed);
  EXPECT_EQ(a.ClaimCode("QWERTY"), Claim::kClaimed) << "claiming one's own code again is fine";
  EXPECT_EQ(b.ClaimCode("QWERTY"), Claim::kHeldElsewhere);
  EXPECT_EQ(b.Find("QWERTY"), "10.0.0.1:47320");
  EXPECT_EQ(b.Find("NOSUCH"), std::nullopt);
  b.Release("QWERTY");
  EXPECT_EQ(a.Find("QWERTY"), "10.0.0.1:47320") << "only the holder releases a code";
  a.Release("QWERTY");
  EXPECT_EQ(b.Find("QWERTY"), std::nullopt);

  // A code with a strange spelling is a key like any other, not a command.
  EXPECT_EQ(a.ClaimCode("A B\"*?"), Claim::kClaimed);
  EXPECT_EQ(b.Find("A B\"*?"), "10.0.0.1:47320");

  // Renewed codes stay; a shard that stops renewing loses them when their second runs out.
  EXPECT_EQ(a.ClaimCode("KEPT"), Claim::kClaimed);
  EXPECT_EQ(a.ClaimCode("LOST"), Claim::kClaimed);
  // Six rounds of 300 ms take at least 1.8 seconds, well past the one-second life. KEPT is renewed
  // about every 0.3 seconds and lasts, while LOST is never in the list and runs out.
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    a.Renew({"KEPT"});
  }
  EXPECT_EQ(b.Find("KEPT"), "10.0.0.1:47320");
  EXPECT_EQ(b.Find("LOST"), std::nullopt);
  EXPECT_EQ(b.ClaimCode("LOST"), Claim::kClaimed);
}

TEST(RedisDirectoryTest, NoRedisMeansUnavailableNotACrash) {
  Log log;
  log.SetEcho(false);
  // Attached before the directory is built, so that messages logged by its constructor are caught
  // too.
  LogCapture capture(log);
  RedisDirectory d("redis://127.0.0.1:1", "me:1", log);
  EXPECT_FALSE(d.connected());
  EXPECT_EQ(d.ClaimCode("X"), Claim::kUnavailable);
  EXPECT_EQ(d.Find("X"), std::nullopt);
  // Neither call has a result to check: getting past them without an exception is the test.
  d.Renew({"X"});
  d.Release("X");
  EXPECT_TRUE(capture.Contains("room directory: cannot reach redis at 127.0.0.1:1"));
}

}  // namespace
}  // namespace velkaro::rooms
