// The room service without a network: this client alone in a room of its own, as master. Remote
// calls reach this client at once. Tests use it as a double: they add members, deliver calls as
// if another member had sent them, and read what was sent and whether the room was left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rooms/room_service.h"

namespace velkaro {

class LocalRoomService : public RoomService {
 public:
  // One member, number 1, this client, master.
  explicit LocalRoomService(std::string nickname = {});

  bool ConnectUsingSettings() override { return false; }  // there is nothing to connect to
  void Disconnect() override {}
  ClientState State() const override {
    return inRoom_ ? ClientState::kJoined : ClientState::kConnectedToMaster;
  }
  bool IsConnectedAndReady() const override { return true; }
  int Ping() const override { return 0; }
  void SetNickName(std::string_view name) override;
  std::string NickName() const override;
  void SetAutomaticallySyncScene(bool on) override { syncScene_ = on; }
  bool JoinLobby() override { return false; }
  // Recorded (roomRequests()) and refused: the offline room is the only one.
  bool CreateRoom(std::string_view name, const RoomOptions& options) override;
  bool JoinRoom(std::string_view name) override;
  bool InRoom() const override { return inRoom_; }
  std::string RoomName() const override { return inRoom_ ? "local" : ""; }
  RoomProperties RoomTable() const override { return roomTable_; }
  void PublishRoomProperties(const RoomProperties& changes) override;
  void PublishLocalProperties(const RoomProperties& changes) override;
  void SetRoomOpen(bool open) override { open_ = open; }
  bool open() const { return open_; }
  // Recorded (sceneRequests()); the offline service has no World to load it in.
  void LoadLevel(int scene) override { sceneRequests_.push_back(scene); }
  void AddCallbacks(RoomCallbacks& callbacks) override { callbacks_.push_back(&callbacks); }
  void RemoveCallbacks(RoomCallbacks& callbacks) override { std::erase(callbacks_, &callbacks); }
  // View ids from 1000 up, above every one in the World; this client owns the object.
  void RegisterRoomObject(GameObject& object, NetworkIdentity& identity,
                          std::string_view templateName) override;

  bool IsMasterClient() const override { return inRoom_ && master_; }
  // This client while it is master; otherwise the lowest other member, as the server would pick.
  int MasterClientNumber() const override;
  int LocalMemberNumber() const override { return localNumber_; }
  std::vector<RoomMember> Members() const override;
  void LocalWriteProperty(int memberNumber, std::string_view key, RoomValue value) override;
  void SendRpc(int viewId, std::string_view method, RpcArg arg) override;
  int AddRpcHandler(int viewId, std::string method, RpcHandler handler) override;
  void RemoveRpcHandler(int handlerId) override;
  void LeaveRoom(bool becomeInactive) override;

  // --- as a double ---
  // Adds a member (or replaces the one with its number).
  void AddMember(RoomMember member);
  void RemoveMember(int number);
  void SetMasterClient(bool master) { master_ = master; }
  // A call arriving from `sender`, as another member's SendRpc would deliver it here.
  void Deliver(int viewId, std::string_view method, RpcArg arg, int sender);

  struct SentRpc {
    int viewId;
    std::string method;
    RpcArg arg;
  };
  const std::vector<SentRpc>& sent() const { return sent_; }
  // The becomeInactive flag of every LeaveRoom call, in order.
  const std::vector<bool>& leaveRequests() const { return leaveRequests_; }
  bool inRoom() const { return inRoom_; }
  const std::vector<std::string>& roomRequests() const { return roomRequests_; }
  const std::vector<int>& sceneRequests() const { return sceneRequests_; }
  bool syncScene() const { return syncScene_; }
  // Runs `notify` on every registered receiver, as the online service would.
  template <class F>
  void Notify(F&& notify) {
    for (RoomCallbacks* c : std::vector<RoomCallbacks*>(callbacks_)) notify(*c);
  }

 private:
  struct Entry {
    int id;
    int viewId;
    std::string method;
    RpcHandler handler;
  };
  std::vector<RoomMember> members_;  // ascending number
  std::vector<Entry> handlers_;
  std::vector<SentRpc> sent_;
  std::vector<bool> leaveRequests_;
  std::vector<std::string> roomRequests_;
  std::vector<int> sceneRequests_;
  std::vector<RoomCallbacks*> callbacks_;
  RoomProperties roomTable_;
  bool syncScene_ = false;
  int localNumber_ = 1;
  int nextHandlerId_ = 1;
  bool master_ = true;
  bool inRoom_ = true;
  bool open_ = true;
};

}  // namespace velkaro
