// The server core with no sockets: peers are numbers, what the core sends is decoded and kept per
// peer, so a test reads each peer's inbox like a client would.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "protocol/rooms/room_codec.h"
#include "server/rooms/room_server_core.h"

namespace velkaro::rooms {

struct RecordingOutbox : Outbox {
  struct Received {
    Channel channel;
    Message message;
  };
  std::map<PeerId, std::vector<Received>> inbox;
  std::set<PeerId> disconnected;

  void Send(std::span<const PeerId> to, Channel channel, std::span<const std::uint8_t> bytes) override {
    Decoded d = Decode(bytes);
    EXPECT_TRUE(d.message) << "the server sent bytes its own decoder refuses: " << d.error;
    if (!d.message) return;
    EXPECT_EQ(ChannelOf(*d.message), channel);
    for (PeerId p : to) inbox[p].push_back({channel, *d.message});
  }
  void Disconnect(PeerId peer) override { disconnected.insert(peer); }
};

class CoreFixture {
 public:
  explicit CoreFixture(CoreSettings settings = {}, RoomDirectory* directory = nullptr)
      : core(settings, outbox, log, directory) {
    log.SetEcho(false);
  }

  // A greeted peer.
  PeerId Connect(const std::string& name) {
    const PeerId p = nextPeer++;
    core.Connected(p, now);
    Send(p, Hello{kProtocolVersion, name});
    EXPECT_TRUE(Last<Welcome>(p)) << name << " is welcomed";
    Clear(p);
    return p;
  }
  // One message in a round of its own, as the ENet loop would see it at a send interval of 0.
  void Send(PeerId p, const Message& m) {
    Arrive(p, m);
    core.FlushPoses();
  }
  void SendBytes(PeerId p, const Bytes& bytes) {
    core.Received(p, bytes, now);
    core.FlushPoses();
  }
  // One message of a round that goes on: nothing batched is sent before FlushPoses.
  void Arrive(PeerId p, const Message& m) {
    const Bytes bytes = Encode(m);
    core.Received(p, bytes, now);
  }

  // Creates room `code` with `creator` and lets `others` join it, in order; inboxes cleared.
  void Room(const std::string& code, PeerId creator, std::initializer_list<PeerId> others = {}) {
    Send(creator, CreateRoom{code, 10, true, true, {}});
    EXPECT_TRUE(Last<RoomEntered>(creator));
    for (PeerId p : others) {
      Send(p, JoinRoom{code, {}});
      EXPECT_TRUE(Last<RoomEntered>(p));
    }
    ClearAll();
  }

  template <class T>
  std::vector<T> All(PeerId p) {
    std::vector<T> out;
    for (const auto& r : outbox.inbox[p])
      if (const T* m = std::get_if<T>(&r.message)) out.push_back(*m);
    return out;
  }
  template <class T>
  std::optional<T> Last(PeerId p) {
    auto all = All<T>(p);
    if (all.empty()) return std::nullopt;
    return all.back();
  }
  std::vector<Message> Messages(PeerId p) {
    std::vector<Message> out;
    for (const auto& r : outbox.inbox[p]) out.push_back(r.message);
    return out;
  }
  void Clear(PeerId p) { outbox.inbox[p].clear(); }
  void ClearAll() { outbox.inbox.clear(); }

  Log log;
  RecordingOutbox outbox;
  RoomServerCore core;
  double now = 100;
  PeerId nextPeer = 1;
};

}  // namespace velkaro::rooms
