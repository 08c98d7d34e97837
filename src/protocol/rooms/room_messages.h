// The messages between the room server and its clients (docs/protocol.md): one struct per kind,
// the limits every decoder enforces, the refusal codes and which channel carries what.
//
// Sections: limits | values | client to server | server to client | the message variant
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/math.h"

namespace velkaro::rooms {

// --- limits ------------------------------------------------------------------------------------

inline constexpr std::uint16_t kProtocolVersion = 2;
inline constexpr std::uint16_t kDefaultPort = 47320;

inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;   // any message, the room snapshot included
inline constexpr std::size_t kMaxClientMessageBytes = 4096;  // what a client may send
inline constexpr std::size_t kMaxNameBytes = 32;             // display names and room codes
inline constexpr std::size_t kMaxKeyBytes = 32;              // property keys
inline constexpr std::size_t kMaxPropertiesPerTable = 64;
inline constexpr std::size_t kMaxMethodBytes = 64;
inline constexpr std::size_t kMaxTextBytes = 512;  // a call's string argument (a chat line)
inline constexpr std::size_t kMaxTemplateBytes = 64;
inline constexpr std::size_t kMaxAddressBytes = 255;      // HOST:PORT of a shard
inline constexpr std::size_t kMaxMessageTextBytes = 255;  // a refusal's message
inline constexpr int kMaxMembersPerRoom = 10;
inline constexpr std::size_t kMaxObjectsPerMember = 16;
inline constexpr std::size_t kMaxObjectsPerRoom = kMaxMembersPerRoom * kMaxObjectsPerMember;
// A member's object ids are its member number times this plus 1..kViewIdsPerMember-1, so an id
// names its owner and two members never pick the same one.
inline constexpr std::int32_t kViewIdsPerMember = 1000;

// Per peer: reliable requests (properties, calls, objects, scene) and transform batches a second,
// with a burst allowance of the same size.
inline constexpr double kRequestsPerSecond = 60;
inline constexpr double kTransformBatchesPerSecond = 40;
// Malformed, oversized or refused-as-forged messages a peer may send before it is disconnected.
inline constexpr int kMaxBadMessages = 10;

enum class Channel : std::uint8_t {
  kReliable = 0,    // ordered: membership, properties, calls, scene, objects
  kTransforms = 1,  // unreliable, sequenced: a late pose is worth nothing
};
inline constexpr std::size_t kChannelCount = 2;

// Why a request was refused: 16-bit signed, as the lobby shows it.
enum class Refusal : std::int16_t {
  kBadRequest = -2,
  kNotAllowed = -3,
  kVersionMismatch = -4,
  kNotInRoom = -5,
  kAlreadyInRoom = -6,
  kInvalidName = -7,
  kRateLimited = -8,
  kLimitReached = -9,
  kServerFull = 32762,
  kNoSuchRoom = 32758,
  kRoomClosed = 32764,
  kRoomFull = 32765,
  kRoomCodeInUse = 32766,
};

// --- values ------------------------------------------------------------------------------------

// Property tables hold 32-bit integers and floats; a call's argument may also be text.
using Value = std::variant<std::int32_t, float>;
using Properties = std::vector<std::pair<std::string, Value>>;  // in the order written
using CallArg = std::variant<std::int32_t, float, std::string>;

struct Pose {
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};
  bool operator==(const Pose&) const = default;
};

struct ObjectPose {
  std::int32_t view = 0;
  Pose pose;
  bool operator==(const ObjectPose&) const = default;
};

struct MemberInfo {
  std::int32_t number = 0;
  std::string name;
  Properties properties;
  bool operator==(const MemberInfo&) const = default;
};

struct ObjectInfo {
  std::int32_t view = 0;
  std::int32_t owner = 0;
  std::string templateName;
  Pose pose;
  bool operator==(const ObjectInfo&) const = default;
};

// --- client to server --------------------------------------------------------------------------

struct Hello {
  std::uint16_t version = kProtocolVersion;
  std::string name;
  bool operator==(const Hello&) const = default;
};
struct JoinLobby {
  bool operator==(const JoinLobby&) const = default;
};
struct CreateRoom {
  std::string room;
  std::uint8_t maxMembers = kMaxMembersPerRoom;  // 0 or above the limit: the limit
  bool open = true;
  bool visible = true;
  Properties own;  // the creator's table as it enters
  bool operator==(const CreateRoom&) const = default;
};
struct JoinRoom {
  std::string room;
  Properties own;
  bool operator==(const JoinRoom&) const = default;
};
struct LeaveRoom {
  bool becomeInactive = false;
  bool operator==(const LeaveRoom&) const = default;
};
struct SetName {
  std::string name;
  bool operator==(const SetName&) const = default;
};
// target 0 is the room's table, otherwise a member number.
struct SetProperties {
  std::int32_t target = 0;
  Properties changes;
  bool operator==(const SetProperties&) const = default;
};
struct SetRoomFlags {
  bool open = true;
  bool visible = true;
  bool operator==(const SetRoomFlags&) const = default;
};
// No sender field: the server stamps the sender it knows the peer by.
struct SendCall {
  std::int32_t view = 0;
  std::string method;
  CallArg arg;
  bool operator==(const SendCall&) const = default;
};
struct LoadScene {
  std::int32_t scene = 0;
  bool operator==(const LoadScene&) const = default;
};
struct CreateObject {
  std::int32_t view = 0;
  std::string templateName;
  Pose pose;
  bool operator==(const CreateObject&) const = default;
};
struct DestroyObject {
  std::int32_t view = 0;
  bool operator==(const DestroyObject&) const = default;
};
// `stamp` is the sender's own clock (ms); the server passes it on untouched.
struct SendTransforms {
  std::uint32_t stamp = 0;
  std::vector<ObjectPose> poses;
  bool operator==(const SendTransforms&) const = default;
};

// --- server to client --------------------------------------------------------------------------

struct Welcome {
  std::uint16_t version = kProtocolVersion;
  bool operator==(const Welcome&) const = default;
};
// `request` is the kind of the refused message.
struct Refused {
  std::uint8_t request = 0;
  Refusal code = Refusal::kBadRequest;
  std::string message;
  bool operator==(const Refused&) const = default;
};
struct LobbyJoined {
  bool operator==(const LobbyJoined&) const = default;
};
// The whole room as the entering member finds it.
struct RoomEntered {
  bool created = false;
  std::string room;
  std::int32_t you = 0;
  std::int32_t master = 0;
  std::uint8_t maxMembers = kMaxMembersPerRoom;
  bool open = true;
  bool visible = true;
  std::int32_t scene = -1;  // -1: the master has loaded none for the room
  Properties properties;
  std::vector<MemberInfo> members;  // ascending number, the entering member included
  std::vector<ObjectInfo> objects;
  bool operator==(const RoomEntered&) const = default;
};
// The room lives on another shard; connect there and ask again.
struct Redirect {
  std::string room;
  std::string address;
  bool operator==(const Redirect&) const = default;
};
struct RoomLeft {
  bool operator==(const RoomLeft&) const = default;
};
struct MemberEntered {
  MemberInfo member;
  bool operator==(const MemberEntered&) const = default;
};
struct MemberLeft {
  std::int32_t number = 0;
  bool operator==(const MemberLeft&) const = default;
};
struct MasterChanged {
  std::int32_t master = 0;
  bool operator==(const MasterChanged&) const = default;
};
struct MemberRenamed {
  std::int32_t number = 0;
  std::string name;
  bool operator==(const MemberRenamed&) const = default;
};
struct PropertiesChanged {
  std::int32_t target = 0;
  std::int32_t sender = 0;
  Properties changes;
  bool operator==(const PropertiesChanged&) const = default;
};
struct CallDelivered {
  std::int32_t sender = 0;
  std::int32_t view = 0;
  std::string method;
  CallArg arg;
  bool operator==(const CallDelivered&) const = default;
};
struct SceneChanged {
  std::int32_t scene = 0;
  bool operator==(const SceneChanged&) const = default;
};
struct ObjectCreated {
  ObjectInfo object;
  bool operator==(const ObjectCreated&) const = default;
};
struct ObjectDestroyed {
  std::int32_t view = 0;
  bool operator==(const ObjectDestroyed&) const = default;
};
// One member's newest poses as the server passes them on; `stamp` is the sender's, untouched.
struct MemberPoses {
  std::int32_t sender = 0;
  std::uint32_t stamp = 0;
  std::vector<ObjectPose> poses;
  bool operator==(const MemberPoses&) const = default;
};
// The newest poses of every room mate that moved since this member's last batch, never its own:
// one datagram per member per send round instead of one per pose, which is most of what the
// server spends.
struct Transforms {
  std::vector<MemberPoses> members;
  bool operator==(const Transforms&) const = default;
};

// --- the message variant -----------------------------------------------------------------------

// The first byte of every message is its index in this variant; append new kinds at the end.
using Message = std::variant<Hello, JoinLobby, CreateRoom, JoinRoom, LeaveRoom, SetName, SetProperties,
                             SetRoomFlags, SendCall, LoadScene, CreateObject, DestroyObject, SendTransforms,
                             Welcome, Refused, LobbyJoined, RoomEntered, Redirect, RoomLeft, MemberEntered,
                             MemberLeft, MasterChanged, MemberRenamed, PropertiesChanged, CallDelivered,
                             SceneChanged, ObjectCreated, ObjectDestroyed, Transforms>;

inline constexpr std::size_t kFirstServerKind = 13;  // Welcome: kinds below it are the client's

namespace detail {
template <class T, class... Ts>
constexpr std::size_t IndexIn(std::variant<Ts...>*) {
  constexpr bool same[] = {std::is_same_v<T, Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i)
    if (same[i]) return i;
  return sizeof...(Ts);
}
}  // namespace detail

// The kind byte of T.
template <class T>
constexpr std::uint8_t KindOf() {
  constexpr std::size_t index = detail::IndexIn<T>(static_cast<Message*>(nullptr));
  static_assert(index < std::variant_size_v<Message>, "not a message kind");
  return static_cast<std::uint8_t>(index);
}

inline bool IsClientKind(std::size_t kind) { return kind < kFirstServerKind; }

inline Channel ChannelOf(const Message& m) {
  return std::holds_alternative<SendTransforms>(m) || std::holds_alternative<Transforms>(m)
             ? Channel::kTransforms
             : Channel::kReliable;
}

// The kind's name, for log lines ("CreateRoom").
const char* KindName(std::size_t kind);

}  // namespace velkaro::rooms
