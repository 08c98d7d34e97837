// The wire form of the room messages: one kind byte, then the fields in declaration order,
// little-endian; strings and lists are length-prefixed and every length is bounded by the limits in
// room_messages.h. docs/protocol.md has the table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/rooms/room_messages.h"

namespace velkaro::rooms {

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const Message& message);
// Appends to `out`, so a caller can reuse one buffer.
void EncodeInto(const Message& message, Bytes& out);

// The bytes of Transforms{members}, from poses the caller keeps: the server builds one batch per
// member per send round from what its room mates sent, and copying them into a message first
// would cost an allocation per batch.
void EncodeTransformsInto(std::span<const MemberPoses* const> members, Bytes& out);

struct Decoded {
  std::optional<Message> message;
  std::string error;  // empty on success; otherwise what was wrong and at which byte
};

// Never reads outside `bytes` and never allocates more than the limits allow: a message longer
// than kMaxMessageBytes, an unknown kind, a length over its bound, a bool other than 0 or 1, a
// non-finite pose or bytes left over are errors.
Decoded Decode(std::span<const std::uint8_t> bytes);

// Why a display name or room code cannot be used, or null: empty, longer than kMaxNameBytes, or
// holding a control character (they would break log lines and labels).
const char* NameProblem(std::string_view name);

}  // namespace velkaro::rooms
