/*
 * Turns room messages into bytes and back through one field list per message. Each Fields overload
 * runs with either a Writer, which appends, or a Reader, which fills the same members in the same
 * order, so changing a list changes both directions together. Encoding writes the variant index as
 * the kind byte and then visits the fields; Decode reads the kind, builds that alternative and
 * runs its list. The Reader remembers its first error and makes later reads harmless, so the lists
 * need no checks between fields. Limits are reported as errors when reading but only asserted when
 * writing.
 */
#include "protocol/rooms/room_codec.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace velkaro::rooms {

namespace {

// --- the two visitors: every message lists its fields once (Fields below) for both ------------

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}

  void U8(const std::uint8_t& v) { out_.push_back(v); }
  void Bool(const bool& v) { out_.push_back(v ? 1 : 0); }
  void U16(const std::uint16_t& v) { Raw(v, 2); }
  void U32(const std::uint32_t& v) { Raw(v, 4); }
  void I32(const std::int32_t& v) { Raw(static_cast<std::uint32_t>(v), 4); }
  // Going through the unsigned 16-bit form keeps the two's complement bits: -2 becomes 0xFFFE and
  // is sent as FE FF.
  void Code(const Refusal& v) { Raw(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2); }
  void F32(const float& v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Raw(bits, 4);
  }
  // The caller must have checked the length, because the prefix holds only 16 bits. The unnamed
  // flag matches the Reader's mayBeEmpty; an empty string is written either way, though the Reader
  // refuses it where the flag is false.
  void Str(const std::string& s, [[maybe_unused]] std::size_t max, bool = false) {
    assert(s.size() <= max && "validate a string against its limit before sending it");
    U16(static_cast<std::uint16_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  // The count is a single byte, so no list limit may exceed 255; the largest used here is 160
  // objects in a room. The const_cast lets the callbacks be shared with the Reader, which needs
  // mutable items.
  template <class T, class F>
  void List(const std::vector<T>& items, [[maybe_unused]] std::size_t max, F&& each) {
    assert(items.size() <= max && "validate a list against its limit before sending it");
    U8(static_cast<std::uint8_t>(items.size()));
    for (const T& item : items) each(const_cast<T&>(item));
  }
  bool ok() const { return true; }

 private:
  // Shifting sends the lowest byte first whatever the host's byte order: 0x1234 in two bytes is 34
  // 12.
  void Raw(std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  Bytes& out_;
};

// A cursor over bytes it does not own, which must outlive it. The position moves only after Need
// has confirmed the bytes are there, so it cannot pass the end. After the first failure, reads
// consume nothing more.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  void U8(std::uint8_t& v) {
    if (Need(1)) v = bytes_[at_++];
  }
  // If the byte cannot be read, b stays 0 and the flag becomes false, leaving the early-end error
  // as the one reported.
  void Bool(bool& v) {
    std::uint8_t b = 0;
    U8(b);
    if (b > 1) Fail("a flag is neither 0 nor 1");
    v = b == 1;
  }
  void U16(std::uint16_t& v) { v = static_cast<std::uint16_t>(Raw(2)); }
  void U32(std::uint32_t& v) { v = Raw(4); }
  void I32(std::int32_t& v) { v = static_cast<std::int32_t>(Raw(4)); }
  // A value outside the listed refusals also decodes without error, so code that switches on it
  // needs a default case. The cast to 16-bit signed restores the sign.
  void Code(Refusal& v) { v = static_cast<Refusal>(static_cast<std::int16_t>(Raw(2))); }
  void F32(float& v) {
    const std::uint32_t bits = Raw(4);
    std::memcpy(&v, &bits, 4);
  }
  void Str(std::string& s, std::size_t max, bool mayBeEmpty = false) {
    std::uint16_t n = 0;
    U16(n);
    if (!ok()) return;
    // The limit is tested before anything is allocated, so a prefix claiming 65535 bytes costs
    // nothing.
    if (n > max)
      return Fail("a string of " + std::to_string(n) + " bytes, over its limit of " + std::to_string(max));
    if (n == 0 && !mayBeEmpty) return Fail("an empty string where one is needed");
    if (!Need(n)) return;
    s.assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
  }
  template <class T, class F>
  void List(std::vector<T>& items, std::size_t max, F&& each) {
    std::uint8_t n = 0;
    U8(n);
    if (!ok()) return;
    if (n > max)
      return Fail("a list of " + std::to_string(n) + " items, over its limit of " + std::to_string(max));
    // The count is already within max here, so the resize is bounded even when the message is too
    // short to hold that many items.
    items.resize(n);
    for (T& item : items) {
      each(item);
      if (!ok()) return;
    }
  }

  bool ok() const { return error_.empty(); }
  bool atEnd() const { return at_ == bytes_.size(); }
  std::size_t at() const { return at_; }
  const std::string& error() const { return error_; }
  // Keeps only the first reason, the one nearest the cause. The offset is the cursor at that
  // moment: a number cut short reports where it starts, while a bad flag at byte 5 reports byte 6
  // because it was already consumed.
  void Fail(std::string why) {
    if (ok()) error_ = std::move(why) + " at byte " + std::to_string(at_);
  }

 private:
  bool Need(std::size_t n) {
    if (!ok()) return false;
    // Compares with what remains instead of adding n to the position, so the test cannot overflow.
    if (bytes_.size() - at_ < n) {
      Fail("the message ends early");
      return false;
    }
    return true;
  }
  std::uint32_t Raw(int n) {
    // A failed read yields 0 and leaves the cursor in place, so callers always store a defined
    // value.
    if (!Need(static_cast<std::size_t>(n))) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint32_t{bytes_[at_++]} << (8 * i);
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::string error_;
};

// --- shared pieces -----------------------------------------------------------------------------

template <class V>
void ValueField(V& v, Value& value) {
  // When writing, the tag comes from the held type; when reading, the byte replaces it and the
  // value is reset to the matching alternative. The get_if below then picks the right read for
  // both directions.
  std::uint8_t tag = std::holds_alternative<float>(value) ? 1 : 0;
  v.U8(tag);
  if constexpr (std::is_same_v<V, Reader>) {
    if (tag == 0)
      value = std::int32_t{0};
    else if (tag == 1)
      value = 0.0f;
    else
      return v.Fail("a property value of unknown type " + std::to_string(tag));
  }
  if (auto* i = std::get_if<std::int32_t>(&value))
    v.I32(*i);
  else
    v.F32(std::get<float>(value));
}

// Keys must not be empty when read; duplicate keys are kept in order. A full table takes 1 + 64 *
// (2 + 32 + 1 + 4) = 2497 bytes.
template <class V>
void PropertiesField(V& v, Properties& props) {
  v.List(props, kMaxPropertiesPerTable, [&](auto& entry) {
    v.Str(entry.first, kMaxKeyBytes);
    ValueField(v, entry.second);
  });
}

template <class V>
void ArgField(V& v, CallArg& arg) {
  // The tag is the variant's index, so the order of the types in CallArg is part of the wire
  // format and must agree with the branches below.
  std::uint8_t tag = static_cast<std::uint8_t>(arg.index());
  v.U8(tag);
  if constexpr (std::is_same_v<V, Reader>) {
    if (tag == 0)
      arg = std::int32_t{0};
    else if (tag == 1)
      arg = 0.0f;
    else if (tag == 2)
      arg = std::string();
    else
      return v.Fail("a call argument of unknown type " + std::to_string(tag));
  }
  if (auto* i = std::get_if<std::int32_t>(&arg))
    v.I32(*i);
  else if (auto* f = std::get_if<float>(&arg))
    v.F32(*f);
  else
    v.Str(std::get<std::string>(arg), kMaxTextBytes, true);
}

template <class V>
void PoseField(V& v, Pose& p) {
  float* parts[] = {&p.position.x, &p.position.y, &p.position.z, &p.rotation.x,
                    &p.rotation.y, &p.rotation.z, &p.rotation.w};
  for (float* f : parts) {
    v.F32(*f);
    // NaN and infinity are valid float bit patterns that F32 accepts, so each part is checked as
    // it arrives. The Writer sends the pose as given.
    if constexpr (std::is_same_v<V, Reader>)
      if (!std::isfinite(*f)) return v.Fail("a pose that is not finite");
  }
}

template <class V>
void PosesField(V& v, std::vector<ObjectPose>& poses) {
  v.List(poses, kMaxObjectsPerMember, [&](ObjectPose& p) {
    v.I32(p.view);
    PoseField(v, p.pose);
  });
}

template <class V>
void MemberField(V& v, MemberInfo& m) {
  v.I32(m.number);
  v.Str(m.name, kMaxNameBytes);
  PropertiesField(v, m.properties);
}

template <class V>
void ObjectField(V& v, ObjectInfo& o) {
  v.I32(o.view);
  v.I32(o.owner);
  v.Str(o.templateName, kMaxTemplateBytes);
  PoseField(v, o.pose);
}

// --- every kind's fields, in declaration order -------------------------------------------------

template <class V>
void Fields(V& v, Hello& m) {
  v.U16(m.version);
  v.Str(m.name, kMaxNameBytes);
}
// With no fields, the whole message is its kind byte.
template <class V>
void Fields(V&, JoinLobby&) {}
// Only the shape is checked here: a maxMembers of 0 or 200 decodes unchanged, and applying the
// room limit is left to the receiver.
template <class V>
void Fields(V& v, CreateRoom& m) {
  v.Str(m.room, kMaxNameBytes);
  v.U8(m.maxMembers);
  v.Bool(m.open);
  v.Bool(m.visible);
  PropertiesField(v, m.own);
}
template <class V>
void Fields(V& v, JoinRoom& m) {
  v.Str(m.room, kMaxNameBytes);
  PropertiesField(v, m.own);
}
template <class V>
void Fields(V& v, LeaveRoom& m) {
  v.Bool(m.becomeInactive);
}
template <class V>
void Fields(V& v, SetName& m) {
  v.Str(m.name, kMaxNameBytes);
}
template <class V>
void Fields(V& v, SetProperties& m) {
  v.I32(m.target);
  PropertiesField(v, m.changes);
}
template <class V>
void Fields(V& v, SetRoomFlags& m) {
  v.Bool(m.open);
  v.Bool(m.visible);
}
template <class V>
void Fields(V& v, SendCall& m) {
  v.I32(m.view);
  v.Str(m.method, kMaxMethodBytes);
  ArgField(v, m.arg);
}
template <class V>
void Fields(V& v, LoadScene& m) {
  v.I32(m.scene);
}
template <class V>
void Fields(V& v, CreateObject& m) {
  v.I32(m.view);
  v.Str(m.templateName, kMaxTemplateBytes);
  PoseField(v, m.pose);
}
template <class V>
void Fields(V& v, DestroyObject& m) {
  v.I32(m.view);
}
// Each pose takes 32 bytes, 4 for the view and 28 for seven floats, so a full batch of 16 is 1 + 4
// + 1 + 512 = 518 bytes with its kind byte.
template <class V>
void Fields(V& v, SendTransforms& m) {
  v.U32(m.stamp);
  PosesField(v, m.poses);
}
template <class V>
void Fields(V& v, Welcome& m) {
  v.U16(m.version);
}
template <class V>
void Fields(V& v, Refused& m) {
  v.U8(m.request);
  v.Code(m.code);
  v.Str(m.message, kMaxMessageTextBytes, true);
}
template <class V>
void Fields(V&, LobbyJoined&) {}
// The largest message: with every table, name and list full it comes to 44220 bytes, under the
// 65536 allowed. Recheck that sum when raising a limit or adding a field, because encoding does
// not test the total and Decode refuses anything larger.
template <class V>
void Fields(V& v, RoomEntered& m) {
  v.Bool(m.created);
  v.Str(m.room, kMaxNameBytes);
  v.I32(m.you);
  v.I32(m.master);
  v.U8(m.maxMembers);
  v.Bool(m.open);
  v.Bool(m.visible);
  v.I32(m.scene);
  PropertiesField(v, m.properties);
  v.List(m.members, kMaxMembersPerRoom, [&](MemberInfo& i) { MemberField(v, i); });
  v.List(m.objects, kMaxObjectsPerRoom, [&](ObjectInfo& o) { ObjectField(v, o); });
}
template <class V>
void Fields(V& v, Redirect& m) {
  v.Str(m.room, kMaxNameBytes);
  v.Str(m.address, kMaxAddressBytes);
}
template <class V>
void Fields(V&, RoomLeft&) {}
template <class V>
void Fields(V& v, MemberEntered& m) {
  MemberField(v, m.member);
}
template <class V>
void Fields(V& v, MemberLeft& m) {
  v.I32(m.number);
}
template <class V>
void Fields(V& v, MasterChanged& m) {
  v.I32(m.master);
}
template <class V>
void Fields(V& v, MemberRenamed& m) {
  v.I32(m.number);
  v.Str(m.name, kMaxNameBytes);
}
template <class V>
void Fields(V& v, PropertiesChanged& m) {
  v.I32(m.target);
  v.I32(m.sender);
  PropertiesField(v, m.changes);
}
template <class V>
void Fields(V& v, CallDelivered& m) {
  v.I32(m.sender);
  v.I32(m.view);
  v.Str(m.method, kMaxMethodBytes);
  ArgField(v, m.arg);
}
template <class V>
void Fields(V& v, SceneChanged& m) {
  v.I32(m.scene);
}
template <class V>
void Fields(V& v, ObjectCreated& m) {
  ObjectField(v, m.object);
}
template <class V>
void Fields(V& v, ObjectDestroyed& m) {
  v.I32(m.view);
}
// Shared by the Transforms field list and EncodeTransformsInto, which keeps the layout of an entry
// the same on both paths.
template <class V>
void MemberPosesField(V& v, MemberPoses& m) {
  v.I32(m.sender);
  v.U32(m.stamp);
  PosesField(v, m.poses);
}
template <class V>
void Fields(V& v, Transforms& m) {
  v.List(m.members, kMaxMembersPerRoom, [&](MemberPoses& p) { MemberPosesField(v, p); });
}

// The fold tries each index in turn and stops at the match: kind 3 emplaces a JoinRoom, fills it
// and skips the rest. It returns true for a known kind even if its fields failed to read, so the
// caller must still check the Reader; false means only that no index matched.
template <std::size_t... I>
bool DecodeKind(std::size_t kind, Reader& r, std::optional<Message>& out, std::index_sequence<I...>) {
  return ((kind == I ? (out.emplace(std::in_place_index<I>), Fields(r, std::get<I>(*out)), true) : false) ||
          ...);
}

}  // namespace

void EncodeInto(const Message& message, Bytes& out) {
  Writer w(out);
  w.U8(static_cast<std::uint8_t>(message.index()));
  // The writer only reads the fields; Fields takes them by reference so one list serves both ways.
  std::visit([&](const auto& m) { Fields(w, const_cast<std::remove_cvref_t<decltype(m)>&>(m)); }, message);
}

// Writes by hand what Fields for Transforms would: kind byte 28, a one-byte count, then the
// entries. A change to that message must be repeated here. The pointers must not be null.
void EncodeTransformsInto(std::span<const MemberPoses* const> members, Bytes& out) {
  assert(members.size() <= kMaxMembersPerRoom && "a room holds no more members than this");
  Writer w(out);
  w.U8(KindOf<Transforms>());
  w.U8(static_cast<std::uint8_t>(members.size()));
  for (const MemberPoses* m : members) MemberPosesField(w, const_cast<MemberPoses&>(*m));
}

Bytes Encode(const Message& message) {
  Bytes out;
  EncodeInto(message, out);
  return out;
}

Decoded Decode(std::span<const std::uint8_t> bytes) {
  Decoded d;
  if (bytes.empty()) {
    d.error = "an empty message";
    return d;
  }
  if (bytes.size() > kMaxMessageBytes) {
    d.error = "a message of " + std::to_string(bytes.size()) + " bytes, over the limit of " +
              std::to_string(kMaxMessageBytes);
    return d;
  }
  Reader r(bytes);
  std::uint8_t kind = 0;
  r.U8(kind);
  std::optional<Message> message;
  if (!DecodeKind(kind, r, message, std::make_index_sequence<std::variant_size_v<Message>>{})) {
    d.error = "unknown message kind " + std::to_string(kind);
    return d;
  }
  // Leftover bytes are checked only after a good read, so they cannot hide an earlier error. A
  // JoinLobby followed by one extra byte gives "JoinLobby: 1 bytes left over at byte 1".
  if (r.ok() && !r.atEnd()) r.Fail(std::to_string(bytes.size() - r.at()) + " bytes left over");
  if (!r.ok()) {
    d.error = std::string(KindName(kind)) + ": " + r.error();
    return d;
  }
  // Set only once every check has passed, so a partly filled message is never handed out.
  d.message = std::move(message);
  return d;
}

// Returns string literals, so nothing is to be freed. The length counts bytes, not characters, and
// the 32 in the text must follow kMaxNameBytes.
const char* NameProblem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > kMaxNameBytes) return "the name is longer than 32 bytes";
  // Reading bytes as unsigned keeps UTF-8 bytes of 0x80 and up from turning negative, and so
  // counting as below 0x20, where char is signed.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return "the name holds a control character";
  return nullptr;
}

// The names must follow the order of the Message variant. The assertion compares only the counts,
// so two swapped names would still compile. An index past the end gives "unknown".
const char* KindName(std::size_t kind) {
  static const char* const names[] = {
      "Hello",        "JoinLobby",     "CreateRoom",      "JoinRoom",          "LeaveRoom",
      "SetName",      "SetProperties", "SetRoomFlags",    "SendCall",          "LoadScene",
      "CreateObject", "DestroyObject", "SendTransforms",  "Welcome",           "Refused",
      "LobbyJoined",  "RoomEntered",   "Redirect",        "RoomLeft",          "MemberEntered",
      "MemberLeft",   "MasterChanged", "MemberRenamed",   "PropertiesChanged", "CallDelivered",
      "SceneChanged", "ObjectCreated", "ObjectDestroyed", "Transforms"};
  static_assert(std::size(names) == std::variant_size_v<Message>, "a name for every kind");
  return kind < std::size(names) ? names[kind] : "unknown";
}

}  // namespace velkaro::rooms
