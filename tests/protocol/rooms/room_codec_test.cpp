// The wire form pinned byte for byte, and the decoder's bounds at each limit and one past it.
#include "protocol/rooms/room_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "sample_messages.h"

namespace velkaro::rooms {
namespace {

// Checks the room protocol's codec from both sides. Messages from SampleMessages() are encoded,
// compared as hex text with kGolden, then decoded and compared with what went in. The refusal
// tests start from a valid encoding or a short hand-written byte array, spoil one thing, and look
// for a fragment of the decoder's error text, so a refusal for a different reason fails where the
// reason is checked. Several of them patch bytes at fixed offsets, so a change of the field layout
// must move those offsets along with the golden table.
std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) s += ' ';
    // High half first, two lowercase digits a byte and one space between bytes: 0x2a gives "2a".
    // kGolden is compared as text, so it must keep this exact spacing and case.
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

// Every kind of SampleMessages(), in kind order. A change here is a change of the wire format:
// raise kProtocolVersion with it.
const std::pair<const char*, const char*> kGolden[] = {
    {"Hello", "00 01 00 0b 00 50 6c 61 79 65 72 3a 31 32 33 34"},
    {"JoinLobby", "01"},
    {"CreateRoom",
     "02 06 00 51 57 45 52 54 59 0a 01 00 02 0b 00 50 6c 61 79 65 72 4c 65 76 65 6c 00 a8 61 00 00 0a 00 46 "
     "69 6e 69 73 68 54 69 6d 65 01 00 00 2a 42"},
    {"JoinRoom", "03 06 00 51 57 45 52 54 59 01 08 00 42 6f 64 79 43 61 6d 6f 00 03 00 00 00"},
    {"LeaveRoom", "04 01"},
    {"SetName", "05 03 00 41 6e 61"},
    {"SetProperties", "06 00 00 00 00 01 03 00 4d 61 70 00 01 00 00 00"},
    {"SetRoomFlags", "07 00 01"},
    {"SendCall",
     "08 07 00 00 00 16 00 57 72 69 74 65 4d 65 73 73 61 67 65 46 72 6f 6d 50 6c 61 79 65 72 02 02 00 68 69"},
    {"LoadScene", "09 03 00 00 00"},
    {"CreateObject",
     "0a d1 07 00 00 03 00 43 61 72 00 00 c0 3f 00 00 00 c0 00 00 80 3e 00 00 00 3f 00 00 00 bf 00 00 00 3f "
     "00 00 00 3f"},
    {"DestroyObject", "0b d1 07 00 00"},
    {"SendTransforms",
     "0c 04 03 02 01 01 d1 07 00 00 00 00 c0 3f 00 00 00 c0 00 00 80 3e 00 00 00 3f 00 00 00 bf 00 00 00 3f "
     "00 00 00 3f"},
    {"Welcome", "0d 01 00"},
    {"Refused", "0e 02 fe 7f 06 00 69 6e 20 75 73 65"},
    {"LobbyJoined", "0f"},
    {"RoomEntered",
     "10 01 02 00 41 42 02 00 00 00 01 00 00 00 0a 01 01 04 00 00 00 01 03 00 4d 61 70 00 02 00 00 00 02 01 "
     "00 00 00 01 00 41 00 02 00 00 00 01 00 42 01 0c 00 50 6c 61 79 65 72 41 76 61 74 61 72 00 05 00 00 00 "
     "01 e9 03 00 00 01 00 00 00 03 00 43 61 72 00 00 c0 3f 00 00 00 c0 00 00 80 3e 00 00 00 3f 00 00 00 bf "
     "00 00 00 3f 00 00 00 3f"},
    {"Redirect", "11 02 00 41 42 0e 00 31 30 2e 30 2e 30 2e 32 3a 34 37 33 32 30"},
    {"RoomLeft", "12"},
    {"MemberEntered", "13 03 00 00 00 01 00 43 01 09 00 50 6c 61 79 65 72 43 61 72 00 ff ff ff ff"},
    {"MemberLeft", "14 01 00 00 00"},
    {"MasterChanged", "15 02 00 00 00"},
    {"MemberRenamed", "16 02 00 00 00 02 00 42 6f"},
    {"PropertiesChanged",
     "17 02 00 00 00 02 00 00 00 01 0b 00 50 6c 61 79 65 72 4c 65 76 65 6c 00 07 00 00 00"},
    {"CallDelivered",
     "18 01 00 00 00 07 00 00 00 16 00 54 69 6d 65 72 53 65 74 42 79 4d 61 73 74 65 72 43 6c 69 65 6e 74 00 "
     "ff ff ff ff"},
    {"SceneChanged", "19 05 00 00 00"},
    {"ObjectCreated",
     "1a e9 03 00 00 01 00 00 00 03 00 43 61 72 00 00 c0 3f 00 00 00 c0 00 00 80 3e 00 00 00 3f 00 00 00 bf "
     "00 00 00 3f 00 00 00 3f"},
    {"ObjectDestroyed", "1b e9 03 00 00"},
    {"Transforms",
     "1c 02 01 00 00 00 63 00 00 00 02 e9 03 00 00 00 00 c0 3f 00 00 00 c0 00 00 80 3e 00 00 00 3f 00 00 00 "
     "bf 00 00 00 3f 00 00 00 3f ea 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 80 3f 03 00 00 00 07 00 00 00 01 b9 0b 00 00 00 00 c0 3f 00 00 00 c0 00 00 80 3e 00 00 "
     "00 3f 00 00 00 bf 00 00 00 3f 00 00 00 3f"},
};

TEST(RoomCodec, EveryKindHasItsGoldenBytes) {
  const std::vector<Message> samples = SampleMessages();
  // Both sizes are asserted before the loop because i indexes samples and kGolden alike. A kind
  // added to the variant without a sample, or without a golden row, stops here instead of reading
  // past the table.
  ASSERT_EQ(samples.size(), std::variant_size_v<Message>) << "a sample of every kind";
  ASSERT_EQ(std::size(kGolden), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(kGolden[i].first);
    // The position in the list, the variant index and the golden row must agree: sample 3 is
    // JoinRoom, whose bytes start with 03.
    EXPECT_EQ(samples[i].index(), i) << "samples in kind order";
    EXPECT_STREQ(KindName(i), kGolden[i].first);
    const Bytes bytes = Encode(samples[i]);
    EXPECT_EQ(Hex(bytes), kGolden[i].second);
    const Decoded back = Decode(bytes);
    // Asserted, not expected: the next line dereferences the message, which is empty when decoding
    // failed.
    ASSERT_TRUE(back.message) << back.error;
    EXPECT_EQ(*back.message, samples[i]);
  }
}

TEST(RoomCodec, EveryShorterPrefixAndEveryLongerMessageIsRefused) {
  for (const Message& m : SampleMessages()) {
    SCOPED_TRACE(KindName(m.index()));
    Bytes bytes = Encode(m);
    // n starts at 0, so the empty input is tried too; for a message of one byte, such as JoinLobby
    // (01), it is the only prefix.
    for (std::size_t n = 0; n < bytes.size(); ++n)
      EXPECT_FALSE(Decode(std::span(bytes.data(), n)).message) << "prefix of " << n << " bytes";
    bytes.push_back(0);
    const Decoded d = Decode(bytes);
    EXPECT_FALSE(d.message);
    // The reason matters here: "left over" means that the message itself was read to its end and
    // just the extra byte was refused.
    EXPECT_NE(d.error.find("left over"), std::string::npos) << d.error;
  }
}

TEST(RoomCodec, LimitsHoldAtTheirMaximumAndFailOnePast) {
  // A name of 32 bytes passes; 33 is refused by the decoder itself (the encoder would not send it,
  // so these are hand-built).
  Bytes ok = {0, 1, 0, 32, 0};
  // The head above is kind 0 (Hello), version 1 and length 32, both numbers as two little-endian
  // bytes. The name's bytes follow in full, here and in the case of 33, so the length limit
  // decides and not a message that ends early.
  ok.insert(ok.end(), 32, 'a');
  EXPECT_TRUE(Decode(ok).message);
  Bytes over = {0, 1, 0, 33, 0};
  over.insert(over.end(), 33, 'a');
  EXPECT_NE(Decode(over).error.find("over its limit of 32"), std::string::npos) << Decode(over).error;

  // A table of 64 properties passes, 65 does not.
  auto table = [](int n) {
    // Builds a table with n distinct keys, k0 up to k(n-1), so that no entry can replace another
    // and the encoded count is n.
    SetProperties m{0, {}};
    for (int i = 0; i < n; ++i) m.changes.emplace_back("k" + std::to_string(i), std::int32_t{i});
    return m;
  };
  EXPECT_TRUE(Decode(Encode(table(64))).message);
  Bytes big = Encode(table(64));
  // Byte 0 is the kind, bytes 1 to 4 the number 0, and byte 5 the count of entries. The bytes hold
  // just 64 entries, so the error checked next also shows that the count is tested before the
  // entries are read.
  big[5] = 65;  // the count; the 65th entry is never reached
  EXPECT_NE(Decode(big).error.find("over its limit of 64"), std::string::npos) << Decode(big).error;

  // A call's text: 512 bytes pass, 513 do not.
  EXPECT_TRUE(Decode(Encode(SendCall{1, "m", std::string(512, 'x')})).message);
  Bytes text = Encode(SendCall{1, "m", std::string(512, 'x')});
  // One more character is appended so that the text really has the 513 bytes its patched length
  // claims; otherwise the message would be refused as too short. Ahead of that length stand the
  // kind (1 byte), the call's number (4), the name "m" with its length (3) and the type byte (1),
  // which puts it at byte 9.
  text.push_back('x');
  text[9] = 0x01;  // the text's length, 513 = 0x0201, little-endian at bytes 9..10
  text[10] = 0x02;
  EXPECT_FALSE(Decode(text).message);

  // Members of a room: 10 pass, 11 do not.
  RoomEntered room{false, "R", 1, 1, 10, true, true, -1, {}, {}, {}};
  for (int i = 1; i <= 10; ++i) room.members.push_back({i, "m", {}});
  EXPECT_TRUE(Decode(Encode(room)).message);
  // Only the eleventh member is new, so the refusal must come from the number of members.
  room.members.push_back({11, "m", {}});
  EXPECT_FALSE(Decode(Encode(room)).message);

  // Room mates in one pose batch: 10 pass, 11 do not.
  Transforms batch;
  for (int i = 1; i <= 10; ++i) batch.members.push_back({i, 0, {{i * kViewIdsPerMember + 1, {}}}});
  EXPECT_TRUE(Decode(Encode(batch)).message);
  // The eleventh member has no poses, yet the error names the limit of 10, so the members are what
  // is counted.
  batch.members.push_back({11, 0, {}});
  EXPECT_NE(Decode(Encode(batch)).error.find("over its limit of 10"), std::string::npos);

  // A whole message over 64 KiB is refused before anything is read.
  Bytes huge(kMaxMessageBytes + 1, 0);
  EXPECT_NE(Decode(huge).error.find("over the limit"), std::string::npos);
}

TEST(RoomCodec, BadFieldsAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  };
  Bytes nanPose = Encode(CreateObject{2001, "Car", {}});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A pose ends this message and takes 28 bytes: three position floats, then four rotation floats.
  // Its first four bytes are therefore the position's x.
  std::memcpy(&nanPose[nanPose.size() - 28], &nan, 4);
  Bytes infPose = Encode(SendTransforms{1, {{2001, {}}}});
  const float inf = std::numeric_limits<float>::infinity();
  // The last four bytes are the rotation's w. On the wire w comes after x, y and z, although Pose
  // is initialised with w first.
  std::memcpy(&infPose[infPose.size() - 4], &inf, 4);
  // The hand-written arrays follow the golden layouts up to the bad byte. {5, 10, 0, 'a'} is a
  // SetName that promises 10 bytes and has one; in the SetProperties case, 9 stands where the type
  // byte of property "k" belongs.
  const Case cases[] = {
      {"nothing at all", {}, "empty message"},
      {"an unknown kind", {200}, "unknown message kind 200"},
      {"a flag of 2", {4, 2}, "neither 0 nor 1"},
      {"an empty display name", {0, 1, 0, 0, 0}, "empty string"},
      {"a property of unknown type", {6, 0, 0, 0, 0, 1, 1, 0, 'k', 9, 0, 0, 0, 0}, "unknown type 9"},
      {"a call argument of unknown type", {8, 1, 0, 0, 0, 1, 0, 'm', 3}, "unknown type 3"},
      {"a NaN position", nanPose, "not finite"},
      {"an infinite rotation", infPose, "not finite"},
      {"a length past the end", {5, 10, 0, 'a'}, "ends early"},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(c.bytes);
    EXPECT_FALSE(d.message) << c.what;
    // Looks for a fragment, so the decoder's wording around it may change freely.
    EXPECT_NE(d.error.find(c.error), std::string::npos) << c.what << ": " << d.error;
  }
}

TEST(RoomCodec, PoseBatchesFromKeptPosesMatchTheMessageEncoding) {
  const Pose moved{{3, 0, 1}, {1, 0, 0, 0}};
  const MemberPoses a{1, 10, {{1001, moved}}};
  const MemberPoses b{2, 0xfffffffeu, {{2001, moved}, {2002, {}}}};
  const MemberPoses none{3, 5, {}};
  // No member at all, one member, two out of number order, and a member without poses between two
  // others. The output must follow the order of the pointers, and the member without poses must
  // still be written.
  const std::vector<std::vector<const MemberPoses*>> batches = {{}, {&a}, {&b, &a}, {&a, &none, &b}};
  for (const auto& batch : batches) {
    Transforms message;
    for (const MemberPoses* m : batch) message.members.push_back(*m);
    // The marker byte must survive in front: an encoder that cleared the buffer or wrote from its
    // start would differ from the expected bytes.
    Bytes kept = {0xaa};  // appended to what the buffer already holds, as EncodeInto does
    EncodeTransformsInto(batch, kept);
    Bytes expected = {0xaa};
    EncodeInto(message, expected);
    EXPECT_EQ(Hex(kept), Hex(expected)) << batch.size() << " members";
    // Skips the 0xaa marker, which is not part of the message.
    const Decoded back = Decode(std::span(kept).subspan(1));
    ASSERT_TRUE(back.message) << back.error;
    EXPECT_EQ(*back.message, Message(message));
  }
}

TEST(RoomCodec, NamesWithControlCharactersOrOutsideTheLengthAreRefused) {
  // NameProblem returns null for a usable name and something else for a refused one.
  EXPECT_EQ(NameProblem("Player:1234"), nullptr);
  EXPECT_EQ(NameProblem(std::string(32, 'x')), nullptr);
  EXPECT_EQ(NameProblem("Zoë"), nullptr) << "UTF-8 beyond ASCII is a name like any other";
  EXPECT_NE(NameProblem(""), nullptr);
  EXPECT_NE(NameProblem(std::string(33, 'x')), nullptr);
  EXPECT_NE(NameProblem("a\nb"), nullptr);
  // The length is passed because a string built from the bare literal would end at the zero byte
  // and be "a", a valid name.
  EXPECT_NE(NameProblem(std::string("a\0b", 3)), nullptr);
  // 0x7f is a control character too, though it lies above the printable ASCII range, so a test for
  // bytes below 0x20 alone would let it through.
  EXPECT_NE(NameProblem("a\x7f"), nullptr);
}

TEST(RoomCodec, ChannelsCarryTransformsUnreliablyAndTheRestInOrder) {
  for (const Message& m : SampleMessages()) {
    // The two pose messages, one for each direction, are the exceptions. A new kind falls under
    // kReliable here unless it is added to this condition.
    const bool transforms =
        std::holds_alternative<SendTransforms>(m) || std::holds_alternative<Transforms>(m);
    EXPECT_EQ(ChannelOf(m), transforms ? Channel::kTransforms : Channel::kReliable) << KindName(m.index());
  }
  // One kind from each side: SendTransforms is sent by a client, Welcome is not.
  EXPECT_TRUE(IsClientKind(KindOf<SendTransforms>()));
  EXPECT_FALSE(IsClientKind(KindOf<Welcome>()));
}

}  // namespace
}  // namespace velkaro::rooms
