// The server over real ENet on loopback, with bare ENet clients: the channels, the relay and a
// clean stop.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/rooms/room_codec.h"
#include "server/rooms/enet_room_server.h"
#include "support/rooms/loopback_server.h"

namespace velkaro::rooms {
namespace {

// ENet does its network work only inside service and flush calls, and this client has no thread.
// Nothing arrives between calls to Wait, so a test must keep waiting to notice even a disconnect.
class BareClient {
 public:
  explicit BareClient(std::uint16_t port) {
    // A null address makes a host that only connects outward. It has one peer slot, and the two
    // zeros leave the bandwidth unlimited.
    host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    peer_ = enet_host_connect(host_, &address, kChannelCount, 0);
    ENetEvent e;
    // enet_host_connect only starts the handshake. Servicing the host for up to two seconds
    // completes it, and any other result leaves connected_ false for the test to assert on.
    connected_ = enet_host_service(host_, &e, 2000) > 0 && e.type == ENET_EVENT_TYPE_CONNECT;
  }
  ~BareClient() { enet_host_destroy(host_); }
  bool connected() const { return connected_; }

  void Send(const Message& m) {
    const Bytes b = Encode(m);
    // Both the channel and the reliable flag come from ChannelOf, so the two cannot disagree. ENet
    // copies the bytes into the packet, which lets b go out of scope here.
    enet_peer_send(peer_, static_cast<enet_uint8>(ChannelOf(m)),
                   enet_packet_create(b.data(), b.size(),
                                      ChannelOf(m) == Channel::kReliable ? ENET_PACKET_FLAG_RELIABLE : 0));
    // Without the flush the packet would stay queued until the next Wait services the host.
    enet_host_flush(host_);
  }
  // The next message of kind T within `seconds`, skipping others.
  template <class T>
  std::optional<T> Wait(double seconds = 2) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      ENetEvent e;
      // Zero means no event in this 10 ms slice and a negative value means an error. Both just go
      // round again, so the deadline is what ends the wait.
      if (enet_host_service(host_, &e, 10) <= 0) continue;
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        // An empty result can mean a timeout or a lost connection; this flag tells them apart.
        disconnected_ = true;
        return std::nullopt;
      }
      if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
      // Noted for every packet received, also for those skipped below, so the last entry belongs
      // to the message Wait has just returned.
      channels_.push_back(e.channelID);
      // The span points into the packet's own memory, so decoding must come before the packet is
      // destroyed.
      Decoded d = Decode(std::span(e.packet->data, e.packet->dataLength));
      enet_packet_destroy(e.packet);
      // A message of another kind is dropped for good and no later Wait can find it. Tests
      // therefore have to wait for messages in the order they arrive.
      if (d.message)
        if (T* m = std::get_if<T>(&*d.message)) return *m;
    }
    return std::nullopt;
  }
  bool disconnected() const { return disconnected_; }
  const std::vector<int>& channels() const { return channels_; }

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  bool disconnected_ = false;
  std::vector<int> channels_;
};

// Runs a server on a thread of its own for the life of the object. The member order matters: the
// thread starts using the server as soon as it is constructed, so it is declared last, and the
// server comes after the log it is given.
struct RunningServer {
  explicit RunningServer(double sendInterval = 0) : RunningServer(Options(sendInterval)) {}
  explicit RunningServer(ServerOptions options)
      : server(std::move(options), Quiet(log)), thread([this] { server.Run(); }) {}
  static Log& Quiet(Log& log) {
    log.SetEcho(false);
    return log;
  }
  // Joining waits for Run to return, so Stop has to come first. Without the join, destroying a
  // thread that is still joinable would terminate the whole program.
  ~RunningServer() {
    server.Stop();
    thread.join();
  }
  static ServerOptions Options(double sendInterval) {
    ServerOptions o = LoopbackServerOptions();
    o.sendInterval = sendInterval;
    return o;
  }
  Log log;
  EnetRoomServer server;
  std::thread thread;
};

// Sending after every round, and holding everything for send rounds 30 ms apart.
class EnetRoomServerAtInterval : public ::testing::TestWithParam<double> {};
// The values are seconds, so every TEST_P below runs once with 0 and once with 0.03, which is 30
// ms.
INSTANTIATE_TEST_SUITE_P(SendIntervals, EnetRoomServerAtInterval, ::testing::Values(0.0, 0.03));

TEST_P(EnetRoomServerAtInterval, TwoClientsShareARoomOverLoopback) {
  RunningServer running(GetParam());
  BareClient a(running.server.port()), b(running.server.port());
  ASSERT_TRUE(a.connected());
  ASSERT_TRUE(b.connected());
  a.Send(Hello{kProtocolVersion, "a"});
  b.Send(Hello{kProtocolVersion, "b"});
  ASSERT_TRUE(a.Wait<Welcome>());
  ASSERT_TRUE(b.Wait<Welcome>());
  a.Send(CreateRoom{"LOOP", 10, true, true, {}});
  ASSERT_TRUE(a.Wait<RoomEntered>());
  // Sent only after the creator has its RoomEntered. The two connections have no order between
  // them, so a join sent earlier could reach the server before the room exists.
  b.Send(JoinRoom{"LOOP", {}});
  auto entered = b.Wait<RoomEntered>();
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->you, 2);
  ASSERT_TRUE(a.Wait<MemberEntered>());

  a.Send(SendCall{7, "SetMap", std::int32_t{3}});
  auto call = b.Wait<CallDelivered>();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->sender, 1);

  a.Send(CreateObject{1001, "Car", {}});
  // Waiting here also keeps the order: ENet orders each channel separately, so poses sent at once
  // could overtake the creation of their object.
  ASSERT_TRUE(b.Wait<ObjectCreated>());
  // The creation was the last packet read, so it sits at index before - 1. The transforms, read
  // next, end up at the back.
  const std::size_t before = b.channels().size();
  a.Send(SendTransforms{5, {{1001, {{1, 2, 3}, {1, 0, 0, 0}}}}});
  auto moved = b.Wait<Transforms>();
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->members.size(), 1u);
  EXPECT_EQ(moved->members[0].sender, 1);
  EXPECT_EQ(moved->members[0].poses[0].pose.position, Vec3(1, 2, 3));
  EXPECT_EQ(b.channels().back(), 1) << "poses come on the unreliable channel";
  EXPECT_EQ(b.channels()[before - 1], 0) << "the object's creation on the reliable one";
  EXPECT_EQ(running.server.members(), 2);
}

TEST_P(EnetRoomServerAtInterval, ARefusalThatEndsTheConnectionStillArrives) {
  RunningServer running(GetParam());
  BareClient a(running.server.port());
  ASSERT_TRUE(a.connected());
  a.Send(Hello{static_cast<std::uint16_t>(kProtocolVersion + 1), "a"});
  auto refused = a.Wait<Refused>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, Refusal::kVersionMismatch);
  // This wait does two jobs: it shows that no welcome follows, and it services the connection
  // until the disconnect arrives. The disconnect ends it early, so four seconds is only the upper
  // limit.
  EXPECT_FALSE(a.Wait<Welcome>(4));
  EXPECT_TRUE(a.disconnected());
}

// Three hosts give three ports, and the clients take the first and the last. The call travels from
// the second member to the first and the object and poses go the other way, so both directions
// between hosts are covered.
TEST_P(EnetRoomServerAtInterval, MembersOnDifferentHostsShareARoom) {
  ServerOptions o = RunningServer::Options(GetParam());
  o.hosts = 3;
  RunningServer running(o);
  ASSERT_EQ(running.server.ports().size(), 3u);
  BareClient a(running.server.ports()[0]), b(running.server.ports()[2]);
  ASSERT_TRUE(a.connected());
  ASSERT_TRUE(b.connected());
  a.Send(Hello{kProtocolVersion, "a"});
  b.Send(Hello{kProtocolVersion, "b"});
  ASSERT_TRUE(a.Wait<Welcome>());
  ASSERT_TRUE(b.Wait<Welcome>());
  a.Send(CreateRoom{"SPAN", 10, true, true, {}});
  ASSERT_TRUE(a.Wait<RoomEntered>());
  b.Send(JoinRoom{"SPAN", {}});
  ASSERT_TRUE(b.Wait<RoomEntered>());
  ASSERT_TRUE(a.Wait<MemberEntered>());
  b.Send(SendCall{7, "WriteMessageFromPlayer", std::string("hi")});
  auto call = a.Wait<CallDelivered>();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->sender, 2);
  a.Send(CreateObject{1001, "Car", {}});
  ASSERT_TRUE(b.Wait<ObjectCreated>());
  a.Send(SendTransforms{5, {{1001, {{1, 2, 3}, {1, 0, 0, 0}}}}});
  auto moved = b.Wait<Transforms>();
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->members.size(), 1u);
  EXPECT_EQ(moved->members[0].sender, 1);
  EXPECT_EQ(running.server.members(), 2);
}

// The server is held by pointer so that it can be destroyed while the client lives on. By the time
// reset returns, its thread has been joined, so the goodbye must already have been sent. ENet's
// own timeout is longer than the one second waited here and could not pass for it.
TEST(EnetRoomServer, AStopSaysGoodbyeToEveryPeer) {
  auto running = std::make_unique<RunningServer>();
  BareClient a(running->server.port());
  ASSERT_TRUE(a.connected());
  a.Send(Hello{kProtocolVersion, "a"});
  ASSERT_TRUE(a.Wait<Welcome>());
  running.reset();
  EXPECT_FALSE(a.Wait<Welcome>(1));
  EXPECT_TRUE(a.disconnected());
}

TEST(EnetRoomServer, ABusyPortIsAClearError) {
  RunningServer first;
  ServerOptions o = RunningServer::Options(0);
  o.port = first.server.port();
  Log log;
  try {
    // Run is never called on the second server, so the error has to come from its constructor.
    // FAIL records a failure and returns without throwing, so the catch below cannot swallow it.
    EnetRoomServer second(o, log);
    FAIL() << "two servers on one port";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot listen on 127.0.0.1:" + std::to_string(o.port)),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace velkaro::rooms
