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

  bool IsMasterClient() const override { return inRoom_ && master_; }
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
  int localNumber_ = 1;
  int nextHandlerId_ = 1;
  bool master_ = true;
  bool inRoom_ = true;
};

}  // namespace velkaro
