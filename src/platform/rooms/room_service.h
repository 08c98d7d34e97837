// What the game needs of the room service (online play): the member list with each member's
// property table as this client sees it, local writes into those tables, remote calls to every
// member, and leaving the room. Everything here is called and delivered on the main thread.
//
// The online client implements this interface; LocalRoomService is the offline one and the test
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

// A remote call carries one argument of the same two types.
using RpcArg = RoomValue;
// Runs the call on this client; `sender` is the calling member's number.
using RpcHandler = std::function<void(const RpcArg& arg, int sender)>;

class RoomService {
 public:
  virtual ~RoomService() = default;

  virtual bool IsMasterClient() const = 0;
  virtual int LocalMemberNumber() const = 0;
  // In ascending member number.
  virtual std::vector<RoomMember> Members() const = 0;
  // Inserts or replaces a key in this client's view of a member's table; nothing is sent. A member
  // that is not in the room is ignored.
  virtual void LocalWriteProperty(int memberNumber, std::string_view key, RoomValue value) = 0;

  // Calls `method` on view `viewId` (a NetworkIdentity's viewId) of every member, this client included (this
  // client at once).
  virtual void SendRpc(int viewId, std::string_view method, RpcArg arg) = 0;
  // Receives calls of `method` addressed to `viewId`; returns an id for RemoveRpcHandler.
  virtual int AddRpcHandler(int viewId, std::string method, RpcHandler handler) = 0;
  // Unknown ids are ignored.
  virtual void RemoveRpcHandler(int handlerId) = 0;

  // becomeInactive: the service keeps the member's slot for a while so it could come back.
  virtual void LeaveRoom(bool becomeInactive) = 0;
};

}  // namespace velkaro
