// What the game needs of the room service (online play): the connection and its states, the
// lobby, rooms by name, the member list with each member's property table as this client sees it,
// publishing and local writes, remote calls to every member, the master, scene following and the
// objects every member has a copy of. Everything here is called and delivered on the main thread.
//
// NetworkRoomService is the online client; LocalRoomService is the offline one and the test
// double. RoomServiceHost holds the one a World uses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkaro {

// The game stores 32-bit integers and floats in property tables, nothing else.
using RoomValue = std::variant<std::int32_t, float>;
using RoomProperties = std::map<std::string, RoomValue, std::less<>>;

// A property as a float whichever of the two types it holds.
inline float RoomValueAsFloat(const RoomValue& v) {
  return std::holds_alternative<float>(v) ? std::get<float>(v)
                                          : static_cast<float>(std::get<std::int32_t>(v));
}

struct RoomMember {
  int number = 0;  // given by the service on entering; the member list is sorted by it
  std::string nickname;
  RoomProperties properties;  // this client's view
};

// A remote call carries one argument: one of the two property types, or text (a chat line).
using RpcArg = std::variant<std::int32_t, float, std::string>;
// Runs the call on this client; `sender` is the calling member's number.
using RpcHandler = std::function<void(const RpcArg& arg, int sender)>;

// The client's states. "Connected and ready" is kConnectedToMaster, kJoinedLobby and kJoined; the
// others are on the way somewhere.
enum class ClientState {
  kDisconnected,
  kConnectingToMaster,  // the transport is being set up
  kAuthenticating,      // connected, waiting for the server to accept this client
  kConnectedToMaster,
  kJoiningLobby,
  kJoinedLobby,
  kJoining,  // creating or joining a room
  kJoined,
  kLeaving,
  kDisconnecting,
};

// The codes a create or join is refused with that the game tells apart (16-bit, as the lobby
// logs them).
namespace room_refusal {
inline constexpr std::int16_t kNoSuchRoom = 32758;
inline constexpr std::int16_t kRoomClosed = 32764;
inline constexpr std::int16_t kRoomFull = 32765;
inline constexpr std::int16_t kRoomCodeInUse = 32766;
}  // namespace room_refusal

struct RoomOptions {
  int maxPlayers = 10;
  bool isOpen = true;
  bool isVisible = true;
};

// The service's notifications; each runs on the main thread, from the frame's service poll. All
// optional. Registered with RoomService::AddCallbacks, removed before the receiver goes.
class RoomCallbacks {
 public:
  virtual ~RoomCallbacks() = default;
  virtual void OnConnected() {}
  virtual void OnConnectedToMaster() {}
  virtual void OnJoinedLobby() {}
  virtual void OnRoomListUpdate() {}
  virtual void OnCreatedRoom() {}  // before OnJoinedRoom
  virtual void OnCreateRoomFailed(std::int16_t /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRoomFailed(std::int16_t /*code*/, const std::string& /*message*/) {}
  virtual void OnPlayerEnteredRoom(const RoomMember& /*member*/) {}
  // After OnMasterClientSwitched when the master left.
  virtual void OnPlayerLeftRoom(const RoomMember& /*member*/) {}
  virtual void OnMasterClientSwitched(int /*newMasterNumber*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnDisconnected(const std::string& /*cause*/) {}
  virtual void OnRoomPropertiesUpdate(const RoomProperties& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(int /*memberNumber*/, const RoomProperties& /*changed*/) {}
};

class GameObject;
class NetworkIdentity;

class RoomService {
 public:
  virtual ~RoomService() = default;

  // --- connection ---
  // Connects with the stored settings; false, with nothing started, when already connected or
  // on the way.
  virtual bool ConnectUsingSettings() = 0;
  virtual void Disconnect() = 0;
  virtual ClientState State() const = 0;
  virtual bool IsConnectedAndReady() const = 0;
  // Round-trip time to the server in milliseconds.
  virtual int Ping() const = 0;
  virtual void SetNickName(std::string_view name) = 0;
  virtual std::string NickName() const = 0;
  // On: when the master loads a scene for the room, this client loads it too.
  virtual void SetAutomaticallySyncScene(bool on) = 0;

  // --- lobby and rooms: false when refused at once (nothing sent, no notification follows) ---
  virtual bool JoinLobby() = 0;
  virtual bool CreateRoom(std::string_view name, const RoomOptions& options) = 0;
  virtual bool JoinRoom(std::string_view name) = 0;
  virtual bool InRoom() const = 0;
  virtual std::string RoomName() const = 0;  // empty outside a room
  // This client's view of the room's table.
  virtual RoomProperties RoomTable() const = 0;
  // Sends the change to every member; each view (this client's too) changes when it arrives.
  // Master only, in a room.
  virtual void PublishRoomProperties(const RoomProperties& changes) = 0;
  // The local player's table. Outside a room this merges into this client's own view only, which
  // goes with the next room entry.
  virtual void PublishLocalProperties(const RoomProperties& changes) = 0;
  // Master only: an open room takes new members, a closed one refuses them.
  virtual void SetRoomOpen(bool open) = 0;
  // Master only: loads `scene` here and on every member that follows the master's scenes.
  virtual void LoadLevel(int scene) = 0;

  virtual void AddCallbacks(RoomCallbacks& callbacks) = 0;
  virtual void RemoveCallbacks(RoomCallbacks& callbacks) = 0;

  // --- objects every member has ---
  // Makes `object` (just built from the template `templateName`) a room object owned by this
  // client: gives `identity` its view id and owner, and creates it on every other member.
  virtual void RegisterRoomObject(GameObject& object, NetworkIdentity& identity,
                                  std::string_view templateName) = 0;

  // Once per frame, before the fixed steps (RoomServiceHost): receive, deliver, send.
  virtual void Poll() {}
  // Waits, at most `seconds` of wall time, until the answer to what this client last asked (a
  // connection, the lobby, a room, leaving) has arrived, keeping it for the next Poll. Headless
  // runs call it before each frame, so how fast the server answers never shows in a run.
  virtual void AwaitAnswer(double /*seconds*/) {}

  // --- members, tables and calls ---
  virtual bool IsMasterClient() const = 0;
  // The master's member number; 0 outside a room.
  virtual int MasterClientNumber() const = 0;
  // The local player's member number; -1 outside a room on the online service.
  virtual int LocalMemberNumber() const = 0;
  // In ascending member number.
  virtual std::vector<RoomMember> Members() const = 0;
  // Inserts or replaces a key in this client's view of a member's table; nothing is sent. A member
  // that is not in the room is ignored; LocalMemberNumber() is always this client's own view.
  virtual void LocalWriteProperty(int memberNumber, std::string_view key, RoomValue value) = 0;

  // Calls `method` on view `viewId` (a NetworkIdentity's viewId) of every member, this client included (this
  // client at once).
  virtual void SendRpc(int viewId, std::string_view method, RpcArg arg) = 0;
  // Receives calls of `method` addressed to `viewId`; returns an id for RemoveRpcHandler.
  virtual int AddRpcHandler(int viewId, std::string method, RpcHandler handler) = 0;
  // Unknown ids are ignored.
  virtual void RemoveRpcHandler(int handlerId) = 0;

  // becomeInactive asks the service to keep the member's place for a while; the room server keeps
  // none, so it is a plain leave there. Outside a room nothing happens.
  virtual void LeaveRoom(bool becomeInactive) = 0;
};

}  // namespace velkaro
