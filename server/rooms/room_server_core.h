// The room server without its sockets: bytes from a peer in, bytes to peers out. The ENet loop
// (enet_room_server.h) feeds it; tests feed it directly. It holds the peers, the rooms and their
// members, tables and objects, and checks who may do what: only the master publishes room
// properties, loads the room's scene and sends the master's calls; a member writes only its own
// table and moves only its own objects; the server stamps every call's sender.
//
// Single-threaded: the caller serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/log.h"
#include "protocol/rooms/room_codec.h"
#include "server/rooms/room_directory.h"

namespace velkaro::rooms {

using PeerId = std::uint32_t;

// Where the core's output goes.
class Outbox {
 public:
  virtual ~Outbox() = default;
  // The same bytes to every peer of `to` on `channel`.
  virtual void Send(std::span<const PeerId> to, Channel channel, std::span<const std::uint8_t> bytes) = 0;
  // Ends the peer's connection; the core has already forgotten it.
  virtual void Disconnect(PeerId peer) = 0;
};

struct CoreSettings {
  int maxRooms = 10000;
  std::string advertise;     // this shard's address as the directory gives it to clients
  double helloTimeout = 10;  // seconds a new peer has to say who it is
  double renewEvery = 10;    // seconds between directory renewals
};

// The calls that only the room's master may send.
inline constexpr std::string_view kMasterOnlyCalls[] = {"TimerSetByMasterClient", "SetMap"};

class RoomServerCore {
 public:
  // `directory` may be null (a single shard); it must outlive the core.
  RoomServerCore(CoreSettings settings, Outbox& outbox, Log& log, RoomDirectory* directory = nullptr);
  ~RoomServerCore();

  // `now` is seconds on any steady clock.
  void Connected(PeerId peer, double now);
  void Received(PeerId peer, std::span<const std::uint8_t> bytes, double now);
  // The peer is gone (a drop or its own disconnect): it leaves its room. Unknown peers are ignored.
  void Disconnected(PeerId peer);
  // Peers that never said hello time out; the directory is renewed.
  void Tick(double now);
  // Sends every member one batch with the newest poses its room mates sent since the last call
  // (room_messages.h, Transforms). The ENet loop calls it once per send round, so poses that
  // arrive together leave together.
  void FlushPoses();

  std::size_t peerCount() const { return peers_.size(); }
  std::size_t roomCount() const { return rooms_.size(); }
  std::size_t memberCount() const { return members_; }
  // Releases every room code from the directory (a clean stop).
  void ReleaseAll();

  // --- what tests look at ---
  struct RoomView {
    std::string code;
    std::int32_t master = 0;
    std::int32_t scene = -1;
    std::vector<std::int32_t> members;  // ascending
    Properties properties;
    std::size_t objects = 0;
  };
  std::optional<RoomView> Inspect(std::string_view code) const;

 private:
  struct Peer;
  struct Room;
  struct Member;

  void Handle(Peer& peer, Message&& message, double now);
  void OnHello(Peer& peer, Hello& m);
  void OnCreate(Peer& peer, CreateRoom& m);
  void OnJoin(Peer& peer, JoinRoom& m);
  void OnLeave(Peer& peer, bool becomeInactive);
  void OnSetName(Peer& peer, SetName& m);
  void OnSetProperties(Peer& peer, SetProperties& m);
  void OnSetRoomFlags(Peer& peer, const SetRoomFlags& m);
  void OnCall(Peer& peer, SendCall& m);
  void OnLoadScene(Peer& peer, const LoadScene& m);
  void OnCreateObject(Peer& peer, CreateObject& m);
  void OnDestroyObject(Peer& peer, const DestroyObject& m);
  void OnTransforms(Peer& peer, SendTransforms& m);

  void Enter(Peer& peer, Room& room, Properties own, bool created);
  void RemoveMember(Peer& peer, const char* how);
  void CloseRoom(Room& room);
  void Refuse(Peer& peer, std::uint8_t request, Refusal code, std::string message);
  // A message that breaks the protocol: logged; kMaxBadMessages of them end the connection.
  void Bad(Peer& peer, const std::string& why);
  void Drop(PeerId id);

  void SendTo(PeerId peer, const Message& m);
  // To every member of `room` but `except` (0: to all).
  void SendToRoom(const Room& room, const Message& m, PeerId except = 0);
  void Log(const std::string& line) { log_.Write(line); }

  CoreSettings settings_;
  Outbox& outbox_;
  velkaro::Log& log_;
  RoomDirectory* directory_;
  std::unordered_map<PeerId, std::unique_ptr<Peer>> peers_;
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
  double nextRenew_ = 0;
  std::size_t members_ = 0;  // in every room: read by the ENet loop each round
  double nextHelloCheck_ = 0;
  std::vector<Room*> posesWaiting_;        // rooms with poses for the next FlushPoses
  std::vector<const MemberPoses*> batch_;  // reused for every member's batch
  Bytes buffer_;                           // reused for every encoding
  std::vector<PeerId> recipients_;         // reused for every room send
};

}  // namespace velkaro::rooms
