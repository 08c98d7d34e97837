/*
 * Acts as a room within one process: an RPC is recorded and handed straight to the handlers
 * registered here, and property changes go into local tables before callbacks hear of them.
 * Requests to create or join a room are only noted and refused. The member list exists from
 * construction and outlives LeaveRoom, which just clears the flag that Members and
 * MasterClientNumber check first.
 */
#include "platform/rooms/local_room_service.h"

#include <algorithm>
#include <utility>

#include "platform/core/world.h"
#include "platform/rooms/network_identity.h"

namespace velkaro {

namespace {
// View ids the offline service hands out; scene objects use small fixed ones, so start well above.
constexpr int kFirstLocalViewId = 1000;
}  // namespace

LocalRoomService::LocalRoomService(std::string nickname) {
  members_.push_back(RoomMember{localNumber_, std::move(nickname), {}});
}

std::vector<RoomMember> LocalRoomService::Members() const {
  if (!inRoom_) return {};
  return members_;
}

// A number that matches no member is ignored. No callback runs from here; PublishLocalProperties
// does that after its writes.
void LocalRoomService::LocalWriteProperty(int memberNumber, std::string_view key, RoomValue value) {
  for (RoomMember& m : members_)
    if (m.number == memberNumber) {
      m.properties.insert_or_assign(std::string(key), value);
      return;
    }
}

// Recorded before delivery, so if a handler sends another RPC, the log still lists the outer call
// first. Handlers have run by the time this returns.
void LocalRoomService::SendRpc(int viewId, std::string_view method, RpcArg arg) {
  sent_.push_back({viewId, std::string(method), arg});
  Deliver(viewId, method, arg, localNumber_);
}

// Handlers run in the order they were added. One added during the delivery misses this call, and
// one removed before its turn is skipped.
void LocalRoomService::Deliver(int viewId, std::string_view method, RpcArg arg, int sender) {
  // A handler may add or remove handlers (a results panel closing a scene): walk a snapshot of
  // ids and look each one up again before calling it.
  std::vector<int> ids;
  for (const Entry& e : handlers_)
    if (e.viewId == viewId && e.method == method) ids.push_back(e.id);
  for (int id : ids) {
    auto it = std::find_if(handlers_.begin(), handlers_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == handlers_.end()) continue;
    RpcHandler handler = it->handler;  // the call may remove the entry
    handler(arg, sender);
  }
}

// Ids count upwards and are not handed out again, which lets Deliver look one up without hitting a
// newer handler.
int LocalRoomService::AddRpcHandler(int viewId, std::string method, RpcHandler handler) {
  const int id = nextHandlerId_++;
  handlers_.push_back({id, viewId, std::move(method), std::move(handler)});
  return id;
}

void LocalRoomService::RemoveRpcHandler(int handlerId) {
  std::erase_if(handlers_, [handlerId](const Entry& e) { return e.id == handlerId; });
}

void LocalRoomService::LeaveRoom(bool becomeInactive) {
  leaveRequests_.push_back(becomeInactive);
  inRoom_ = false;
}

void LocalRoomService::SetNickName(std::string_view name) {
  for (RoomMember& m : members_)
    if (m.number == localNumber_) m.nickname = std::string(name);
}

std::string LocalRoomService::NickName() const {
  for (const RoomMember& m : members_)
    if (m.number == localNumber_) return m.nickname;
  return {};
}

bool LocalRoomService::CreateRoom(std::string_view name, const RoomOptions&) {
  roomRequests_.emplace_back(name);
  return false;
}

bool LocalRoomService::JoinRoom(std::string_view name) {
  roomRequests_.emplace_back(name);
  return false;
}

// The table is updated first, so a callback that reads it sees the new values; it is passed only
// the changes.
void LocalRoomService::PublishRoomProperties(const RoomProperties& changes) {
  for (const auto& [key, value] : changes) roomTable_.insert_or_assign(key, value);
  Notify([&](RoomCallbacks& c) { c.OnRoomPropertiesUpdate(changes); });
}

// Outside a room the properties are still stored, but no callback runs.
void LocalRoomService::PublishLocalProperties(const RoomProperties& changes) {
  for (const auto& [key, value] : changes) LocalWriteProperty(localNumber_, key, value);
  if (inRoom_) Notify([&](RoomCallbacks& c) { c.OnPlayerPropertiesUpdate(localNumber_, changes); });
}

// Takes one more than the highest view id in the world, with a floor of 1000: ids 3 and 12 give
// 1000, while 1000 and 1003 give 1004, leaving the gap unused. The object's own old id is not
// counted.
void LocalRoomService::RegisterRoomObject(GameObject&, NetworkIdentity& identity, std::string_view) {
  int highest = kFirstLocalViewId - 1;
  std::vector<NetworkIdentity*> all;
  identity.world().FindObjectsOfType(all);
  for (const NetworkIdentity* other : all)
    if (other != &identity && other->viewId > highest) highest = other->viewId;
  identity.viewId = highest + 1;
  identity.ownerMemberNumber = LocalMemberNumber();
}

// When the local player is not master, the first other member is, which is the lowest number
// because AddMember keeps the list sorted. With members 1, 2 and 3 and local number 1, that is 2;
// with nobody else it is 0.
int LocalRoomService::MasterClientNumber() const {
  if (!inRoom_) return 0;
  if (master_) return localNumber_;
  for (const RoomMember& m : members_)
    if (m.number != localNumber_) return m.number;
  return 0;
}

// Removing the same number first makes this a replacement, so numbers stay unique. Inserting
// before the first larger number keeps the order: 2 goes between 1 and 3.
void LocalRoomService::AddMember(RoomMember member) {
  RemoveMember(member.number);
  auto at = std::find_if(members_.begin(), members_.end(),
                         [&](const RoomMember& m) { return m.number > member.number; });
  members_.insert(at, std::move(member));
}

void LocalRoomService::RemoveMember(int number) {
  std::erase_if(members_, [number](const RoomMember& m) { return m.number == number; });
}

}  // namespace velkaro
