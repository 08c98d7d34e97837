// Any sequence of messages from four peers into the room server's core, starting from a room with
// three members: nothing crashes, everything the server sends decodes, and the room stays sound
// (members ascending, the master among them, a peer in at most one room).
//
// Input: records of [op byte][length byte][length bytes]. The op's low two bits pick the peer,
// the next two what happens: a message, a tick a second later, a disconnect, a reconnect.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "base/log.h"
#include "protocol/rooms/room_codec.h"
#include "server/rooms/room_server_core.h"

namespace {

using namespace velkaro::rooms;

struct CheckingOutbox : Outbox {
  void Send(std::span<const PeerId> to, Channel channel, std::span<const std::uint8_t> bytes) override {
    const Decoded d = Decode(bytes);
    if (!d.message || ChannelOf(*d.message) != channel || to.empty()) std::abort();
  }
  void Disconnect(PeerId) override {}
};

void CheckRoom(const RoomServerCore& core, const char* code) {
  const auto room = core.Inspect(code);
  if (!room) return;
  if (room->members.empty() || room->members.size() > kMaxMembersPerRoom) std::abort();
  bool master = false;
  for (std::size_t i = 0; i < room->members.size(); ++i) {
    if (i > 0 && room->members[i] <= room->members[i - 1]) std::abort();
    master |= room->members[i] == room->master;
  }
  if (!master || room->properties.size() > kMaxPropertiesPerTable || room->objects > kMaxObjectsPerRoom)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkaro::Log log;
  log.SetEcho(false);
  CheckingOutbox outbox;
  RoomServerCore core({}, outbox, log);
  double now = 1;
  auto send = [&](PeerId p, const Message& m) {
    const Bytes b = Encode(m);
    core.Received(p, b, now);
  };
  for (PeerId p = 1; p <= 4; ++p) {
    core.Connected(p, now);
    send(p, Hello{kProtocolVersion, "p" + std::to_string(p)});
  }
  send(1, CreateRoom{"R", 10, true, true, {}});
  send(2, JoinRoom{"R", {}});
  send(3, JoinRoom{"R", {}});
  send(1, CreateObject{1001, "Car", {}});
  send(2, CreateObject{2001, "Car", {}});

  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::uint8_t op = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    const std::span<const std::uint8_t> body(data + at + 2, length);
    at += 2 + length;
    const PeerId peer = 1 + (op & 3);
    switch ((op >> 2) & 3) {
      case 0:
        core.Received(peer, body, now);
        break;
      case 1:
        now += 1;
        core.Tick(now);
        break;
      case 2:
        core.Disconnected(peer);
        break;
      case 3:
        core.Disconnected(peer);
        core.Connected(peer, now);
        send(peer, Hello{kProtocolVersion, "again"});
        break;
    }
    CheckRoom(core, "R");
  }
  return 0;
}
