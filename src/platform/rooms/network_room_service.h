// The online room service: velkaro-rooms over ENet (docs/protocol.md). The client is polled on the
// main thread once per frame (RoomServiceHost::BeforeUpdate): it receives what arrived, delivers
// notifications and calls, keeps the other members' objects on their owners' poses and sends this
// client's poses 15 times a second. No thread of its own, so nothing it holds is shared.
//
// With no server in the settings it connects to this machine's port, and when nobody holds that
// port it first runs a room server there in-process (room_settings.h).
//
// A call from another member that finds no receiver is kept, not dropped, until one registers
// (for at most kHeldCallSeconds): a member still building the scene the master loaded gets the
// master's calls (the countdown, "! GO !") once the scene's receivers are there, however long the
// build took. A scene load, and leaving the room, drop what is kept: those calls were meant for a
// scene that is gone.
//
// Sections: connection | rooms and tables | calls | objects (network_room_objects.cpp)
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/handle.h"
#include "platform/rooms/pose_buffer.h"
#include "platform/rooms/room_service.h"
#include "platform/rooms/room_settings.h"
#include "protocol/rooms/room_messages.h"

struct _ENetEvent;  // ENet's event, kept out of this header

namespace velkaro {

class World;
namespace rooms {
class BackgroundRoomServer;
}

class NetworkRoomService : public RoomService {
 public:
  // Poses are sent this often; copies are shown this far behind the newest pose received.
  static constexpr double kSendInterval = 1.0 / 15;
  static constexpr double kInterpolationDelay = 0.1;
  // Calls kept for a receiver that is not there yet: at most this many, for at most this long.
  static constexpr std::size_t kMaxHeldCalls = 256;
  static constexpr double kHeldCallSeconds = 30;
  // How long a client going away waits for the server to take its last messages and goodbye.
  static constexpr std::chrono::milliseconds kGoodbyeWait{1000};

  NetworkRoomService(World& world, RoomSettings settings);
  ~NetworkRoomService() override;

  // --- connection ---
  bool ConnectUsingSettings() override;
  void Disconnect() override;
  ClientState State() const override { return state_; }
  bool IsConnectedAndReady() const override;
  int Ping() const override;
  void SetNickName(std::string_view name) override;
  std::string NickName() const override { return nickname_; }
  void SetAutomaticallySyncScene(bool on) override { syncScene_ = on; }

  // --- lobby, rooms, tables ---
  bool JoinLobby() override;
  bool CreateRoom(std::string_view name, const RoomOptions& options) override;
  bool JoinRoom(std::string_view name) override;
  bool InRoom() const override { return state_ == ClientState::kJoined || state_ == ClientState::kLeaving; }
  std::string RoomName() const override { return InRoom() ? roomName_ : std::string(); }
  RoomProperties RoomTable() const override { return roomTable_; }
  void PublishRoomProperties(const RoomProperties& changes) override;
  void PublishLocalProperties(const RoomProperties& changes) override;
  void LoadLevel(int scene) override;
  void SetRoomOpen(bool open) override;
  void AddCallbacks(RoomCallbacks& callbacks) override { callbacks_.push_back(&callbacks); }
  void RemoveCallbacks(RoomCallbacks& callbacks) override { std::erase(callbacks_, &callbacks); }

  bool IsMasterClient() const override { return InRoom() && master_ == me_; }
  int MasterClientNumber() const override { return InRoom() ? master_ : 0; }
  int LocalMemberNumber() const override { return InRoom() ? me_ : -1; }
  std::vector<RoomMember> Members() const override;
  void LocalWriteProperty(int memberNumber, std::string_view key, RoomValue value) override;

  // --- calls ---
  void SendRpc(int viewId, std::string_view method, RpcArg arg) override;
  int AddRpcHandler(int viewId, std::string method, RpcHandler handler) override;
  void RemoveRpcHandler(int handlerId) override;
  void LeaveRoom(bool becomeInactive) override;

  // --- objects ---
  void RegisterRoomObject(GameObject& object, NetworkIdentity& identity,
                          std::string_view templateName) override;

  void Poll() override;
  void AwaitAnswer(double seconds) override;

  // The in-process server, when this client started one (for tests and the log).
  bool hostsServer() const { return embedded_ != nullptr; }
  // Where the client connects (or last connected): HOST:PORT.
  const std::string& serverAddress() const { return address_; }

 private:
  struct Transport;
  struct Owned {
    int view = 0;
    velkaro::Handle<GameObject> object;
  };
  struct Remote {
    rooms::ObjectInfo info;
    velkaro::Handle<GameObject> object;
    bool built = false;  // built once; a copy that a scene load destroyed is not built again
    PoseBuffer poses;
  };

  // The clock poses and held calls are timed by, s.
  static double SteadySeconds();

  // connection
  bool StartConnect(const std::string& address);
  void OnTransportUp();
  void OnTransportDown(const std::string& cause);
  void Send(const rooms::Message& m);
  void OnEvent(const ::_ENetEvent& event);
  // Into the inbox, counting off the answer it is.
  void Gather(const ::_ENetEvent& event);
  void OnMessage(rooms::Message&& m);
  void OnRefused(const rooms::Refused& r);
  void OnRedirect(const rooms::Redirect& r);
  void OnEntered(rooms::RoomEntered& r);
  void ClearRoom();
  template <class F>
  void Notify(F&& f);

  // tables
  RoomMember* FindMember(int number);
  static RoomProperties ToTable(const rooms::Properties& p);
  bool ToWire(const RoomProperties& table, rooms::Properties& out, const char* what);
  // Runs the call's handlers; false when there is none.
  bool Deliver(int viewId, const std::string& method, const RpcArg& arg, int sender);
  void Hold(int viewId, const std::string& method, const RpcArg& arg, int sender);
  void DeliverHeld();

  // objects (network_room_objects.cpp)
  void OnObjectCreated(const rooms::ObjectInfo& info);
  void OnObjectDestroyed(int view);
  void OnTransforms(const rooms::Transforms& t);
  void BuildCopies();
  void MoveCopies();
  void SendPoses();
  void DestroyCopies();

  World& world_;
  RoomSettings settings_;
  std::unique_ptr<rooms::BackgroundRoomServer> embedded_;
  std::unique_ptr<Transport> transport_;
  std::string address_;
  ClientState state_ = ClientState::kDisconnected;
  std::string nickname_;
  bool syncScene_ = false;
  // Answers still to come for what this client sent (AwaitAnswer waits for them); paced once
  // AwaitAnswer has been used, and then Poll delivers only what it gathered.
  int awaiting_ = 0;
  bool paced_ = false;

  enum class Pending { kNone, kCreate, kJoin };
  Pending pending_ = Pending::kNone;
  rooms::Message pendingRequest_;  // the create or join, kept to repeat it after a redirect
  bool redirecting_ = false;

  std::string roomName_;
  int me_ = -1;
  int master_ = 0;
  RoomProperties roomTable_;
  std::vector<RoomMember> members_;  // ascending number, this client included
  RoomProperties ownTable_;          // this client's view of its own table outside a room

  struct HandlerEntry {
    int id;
    int viewId;
    std::string method;
    RpcHandler handler;
  };
  std::vector<HandlerEntry> handlers_;
  struct HeldCall {
    int viewId;
    std::string method;
    RpcArg arg;
    int sender;
    double arrived;  // steady clock, s
  };
  std::deque<HeldCall> held_;
  int nextHandlerId_ = 1;
  std::vector<RoomCallbacks*> callbacks_;

  std::vector<Owned> owned_;
  std::map<int, Remote> remote_;
  int nextLocalView_ = 1;
  double nextPoseSend_ = 0;
  std::uint64_t loadFrame_ = 0;  // the frame a scene load was asked for: copies wait for the load
  bool loadPending_ = false;
};

}  // namespace velkaro
