// Rooms from creation to closing: codes, joins and their refusals, member numbers, the master's
// succession, what a late joiner finds, and peers that break the protocol.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace velkaro::rooms {
namespace {

// Plays a room core through CoreFixture: a test connects peers, sends protocol messages in their
// names, then checks what each peer was sent or what Inspect and the counters report. The clock is
// a number the tests move, so timeouts and rates need no waiting. Last and All look back over
// everything a peer was sent, so ClearAll comes before a step whose effect must stand alone. Peer
// ids belong to connections, while member numbers are dealt out per room from 1.
TEST(RoomLife, ACodeInUseIsRefusedWithCodeAndMessage) {
  CoreFixture f;
  const PeerId a = f.Connect("a"), b = f.Connect("b");
  f.Send(a, CreateRoom{"QWERTY", 10, true, true, {}});
  f.Send(b, CreateRoom{"QWERTY", 10, true, true, {}});
  auto refused = f.Last<Refused>(b);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->request, KindOf<CreateRoom>());
  EXPECT_EQ(refused->code, Refusal::kRoomCodeInUse);
  // Pins the number as well, since the enum comparison would survive a renumbering; the client's
  // room callbacks hand this code on as a plain 16-bit integer.
  EXPECT_EQ(static_cast<int>(refused->code), 32766);
  EXPECT_EQ(refused->message, "A room with the code QWERTY already exists");
  EXPECT_FALSE(f.Last<RoomEntered>(b));
  EXPECT_EQ(f.core.Inspect("QWERTY")->members, std::vector<std::int32_t>{1}) << "the first room is untouched";
}

TEST(RoomLife, JoinsAreRefusedForNoRoomAFullRoomAndAClosedOne) {
  CoreFixture f;
  const PeerId master = f.Connect("m");
  f.Room("FULL", master);
  // Starts at 2 because the master is already member 1, so nine more joins bring the room to its
  // limit of ten.
  for (int i = 2; i <= kMaxMembersPerRoom; ++i) {
    const PeerId p = f.Connect("p" + std::to_string(i));
    f.Send(p, JoinRoom{"FULL", {}});
    ASSERT_TRUE(f.Last<RoomEntered>(p)) << "member " << i;
  }
  const PeerId shut = f.Connect("s");
  f.Room("SHUT", shut);
  f.Send(shut, SetRoomFlags{false, true});

  struct Case {
    const char* room;
    Refusal code;
    const char* message;
  };
  const Case cases[] = {
      {"NOSUCH", Refusal::kNoSuchRoom, "The room NOSUCH does not exist"},
      {"FULL", Refusal::kRoomFull, "The room FULL is full"},
      {"SHUT", Refusal::kRoomClosed, "The room SHUT is closed"},
      {"full", Refusal::kNoSuchRoom, "The room full does not exist"},  // codes are taken as typed
  };
  // A new peer for each case, so the Refused that Last finds belongs to this join and not to an
  // earlier case.
  for (const Case& c : cases) {
    const PeerId p = f.Connect("late");
    f.Send(p, JoinRoom{c.room, {}});
    auto refused = f.Last<Refused>(p);
    ASSERT_TRUE(refused) << c.room;
    EXPECT_EQ(refused->code, c.code) << c.room;
    EXPECT_EQ(refused->message, c.message);
  }
  EXPECT_EQ(f.core.Inspect("FULL")->members.size(), 10u);
}

// The room starts as 1, 2, 3. When 2 leaves, d gets 4 and not the free 2, and b comes back as 5,
// so a number seen earlier can't come to mean another member.
TEST(RoomLife, MembersAreNumberedInJoiningOrderAndNumbersAreNeverReused) {
  CoreFixture f;
  const PeerId a = f.Connect("a"), b = f.Connect("b"), c = f.Connect("c"), d = f.Connect("d");
  f.Room("R", a, {b, c});
  f.Send(b, LeaveRoom{false});
  f.Send(d, JoinRoom{"R", {}});
  EXPECT_EQ(f.Last<RoomEntered>(d)->you, 4);
  EXPECT_EQ(f.core.Inspect("R")->members, (std::vector<std::int32_t>{1, 3, 4}));
  f.Send(b, JoinRoom{"R", {}});
  EXPECT_EQ(f.Last<RoomEntered>(b)->you, 5) << "a member coming back gets a new number";
}

TEST(RoomLife, TheMasterMovesToTheLowestNumberAndIsNamedBeforeTheDeparture) {
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "the master's connection drops" : "the master leaves");
    CoreFixture f;
    const PeerId a = f.Connect("a"), b = f.Connect("b"), c = f.Connect("c");
    f.Room("R", a, {b, c});
    f.Send(a, CreateObject{1001, "Car", {}});
    // Drops the traffic of the set-up, so that the exact count of three messages below covers the
    // departure alone.
    f.ClearAll();
    if (drop) {
      f.core.Disconnected(a);
    } else {
      f.Send(a, LeaveRoom{true});
    }
    for (PeerId p : {b, c}) {
      const std::vector<Message> seen = f.Messages(p);
      // An assertion, because the lines below index the list; std::get then throws if a message is
      // of another kind, which is how the order is checked.
      ASSERT_EQ(seen.size(), 3u);
      EXPECT_EQ(std::get<ObjectDestroyed>(seen[0]).view, 1001) << "the leaver's objects go with it";
      EXPECT_EQ(std::get<MasterChanged>(seen[1]).master, 2);
      EXPECT_EQ(std::get<MemberLeft>(seen[2]).number, 1);
    }
    if (!drop) {
      EXPECT_TRUE(f.Last<RoomLeft>(a)) << "become-inactive is a plain leave";
    }
    EXPECT_EQ(f.core.Inspect("R")->master, 2);
    f.ClearAll();
    // Number 0 addresses the room's own table; a member's number, as in the late joiner test,
    // addresses that member's.
    f.Send(b, SetProperties{0, {{"Map", std::int32_t{4}}}});
    EXPECT_TRUE(f.Last<PropertiesChanged>(c)) << "the new master publishes room properties";
    f.Send(c, LeaveRoom{false});
    EXPECT_FALSE(f.Last<MasterChanged>(b)) << "a member who is not master leaves without a change";
  }
}

// Everything is set up before c connects, so c can only know it from its RoomEntered. That one
// message has to carry both kinds of table, the objects, the master and the scene.
TEST(RoomLife, ALateJoinerFindsTablesObjectsPosesAndTheScene) {
  CoreFixture f;
  const PeerId a = f.Connect("a"), b = f.Connect("b");
  f.Send(a, CreateRoom{"R", 10, true, true, {{"PlayerLevel", std::int32_t{25000}}}});
  f.Send(b, JoinRoom{"R", {{"BodyCamo", std::int32_t{2}}}});
  f.Send(a, SetProperties{0, {{"Map", std::int32_t{1}}}});
  // Changes merge into the table b joined with: BodyCamo goes from 2 to 3 and PlayerAvatar is
  // added, which gives the two entries expected of members[1].
  f.Send(b, SetProperties{2, {{"PlayerAvatar", std::int32_t{4}}, {"BodyCamo", std::int32_t{3}}}});
  const Pose start{{1, 0, 1}, {1, 0, 0, 0}}, later{{20, 1, -3}, {0, 0, 1, 0}};
  f.Send(b, CreateObject{2001, "Car_B", start});
  f.Send(b, SendTransforms{1, {{2001, later}}});
  f.Send(a, LoadScene{3});

  const PeerId c = f.Connect("c");
  f.Send(c, JoinRoom{"R", {}});
  auto room = f.Last<RoomEntered>(c);
  ASSERT_TRUE(room);
  EXPECT_FALSE(room->created);
  EXPECT_EQ(room->you, 3);
  EXPECT_EQ(room->master, 1);
  EXPECT_EQ(room->scene, 3);
  EXPECT_EQ(room->properties, (Properties{{"Map", std::int32_t{1}}}));
  // The list includes the joiner itself, as its last entry.
  ASSERT_EQ(room->members.size(), 3u);
  EXPECT_EQ(room->members[0], (MemberInfo{1, "a", {{"PlayerLevel", std::int32_t{25000}}}}));
  EXPECT_EQ(room->members[1],
            (MemberInfo{2, "b", {{"BodyCamo", std::int32_t{3}}, {"PlayerAvatar", std::int32_t{4}}}}));
  EXPECT_EQ(room->members[2].name, "c");
  ASSERT_EQ(room->objects.size(), 1u);
  EXPECT_EQ(room->objects[0], (ObjectInfo{2001, 2, "Car_B", later}))
      << "at its last pose, not where it started";
  // Those already inside hear of c through MemberEntered. For a the number also tells this message
  // from the earlier one about b, which carried 2.
  for (PeerId p : {a, b}) EXPECT_EQ(f.Last<MemberEntered>(p)->member.number, 3);
}

TEST(RoomLife, TheCreatorIsToldItCreatedTheRoomAndTheLastOneOutClosesIt) {
  CoreFixture f;
  const PeerId a = f.Connect("a");
  f.Send(a, CreateRoom{"R", 4, true, false, {}});
  auto room = f.Last<RoomEntered>(a);
  ASSERT_TRUE(room);
  EXPECT_TRUE(room->created);
  EXPECT_EQ(room->you, 1);
  EXPECT_EQ(room->master, 1);
  EXPECT_EQ(room->maxMembers, 4);
  EXPECT_FALSE(room->visible);
  EXPECT_EQ(f.core.roomCount(), 1u);
  f.Send(a, LeaveRoom{true});
  EXPECT_EQ(f.core.roomCount(), 0u);
  EXPECT_TRUE(f.Last<RoomLeft>(a));
  // The code is free again once its room has closed. Were this refused, Last would still find the
  // first RoomEntered, with its maximum of 4, and the check would fail.
  f.Send(a, CreateRoom{"R", 0, true, true, {}});
  EXPECT_EQ(f.Last<RoomEntered>(a)->maxMembers, kMaxMembersPerRoom) << "0 asks for the most";
}

TEST(RoomLife, OneLogLinePerRoomEvent) {
  CoreFixture f;
  LogCapture capture(f.log);
  const PeerId a = f.Connect("Ana"), b = f.Connect("Bo");
  f.Room("R", a, {b});
  f.Send(a, SendCall{7, "SetMap", std::int32_t{1}});  // traffic is not an event
  f.Send(a, LeaveRoom{false});
  f.Send(b, LeaveRoom{false});
  // Compared as a whole, so an extra line fails too, such as one for connecting. Counts are those
  // after the change. The log names the new master after the departure, whereas members are sent
  // MasterChanged before MemberLeft.
  const std::vector<std::string> expected = {
      "room R: created by \"Ana\" (10 members at most)",
      "room R: member 1 \"Ana\" entered (1 members)",
      "room R: member 2 \"Bo\" entered (2 members)",
      "room R: member 1 \"Ana\" left (1 members)",
      "room R: member 2 is the master now",
      "room R: member 2 \"Bo\" left (0 members)",
      "room R: closed",
  };
  EXPECT_EQ(capture.lines(), expected);
}

TEST(RoomLife, NamesWithControlCharactersAreRefused) {
  CoreFixture f;
  // Connected by hand instead of with Connect, so the test can choose the Hello itself.
  const PeerId p = f.nextPeer++;
  f.core.Connected(p, f.now);
  // Written to the log as it is, this name would break the line and leave one that reads just like
  // a real room closing.
  f.Send(p, Hello{kProtocolVersion, "evil\nroom R: closed"});
  auto refused = f.Last<Refused>(p);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, Refusal::kInvalidName);
  // A refused name does not cost the peer its connection: it may greet again with a better one.
  f.Send(p, Hello{kProtocolVersion, "fine"});
  EXPECT_TRUE(f.Last<Welcome>(p));
  f.Send(p, CreateRoom{"A\tB", 10, true, true, {}});
  EXPECT_EQ(f.Last<Refused>(p)->code, Refusal::kInvalidName);
  // The hex escape ends at the bracket, which is no hex digit, so the name holds the single byte
  // 0x1b followed by "[31m", a terminal colour sequence.
  f.Send(p, SetName{std::string("x\x1b[31m")});
  EXPECT_EQ(f.Last<Refused>(p)->code, Refusal::kInvalidName);
}

TEST(RoomLife, AnotherProtocolVersionIsRefusedAndDisconnected) {
  CoreFixture f;
  const PeerId p = f.nextPeer++;
  f.core.Connected(p, f.now);
  f.Send(p, Hello{kProtocolVersion + 1, "future"});
  auto refused = f.Last<Refused>(p);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, Refusal::kVersionMismatch);
  EXPECT_TRUE(f.outbox.disconnected.count(p));
  // The test never reports a disconnection, so the core has to forget the peer on its own when it
  // turns it away.
  EXPECT_EQ(f.core.peerCount(), 0u);
}

TEST(RoomLife, RepeatedBadMessagesDisconnectThePeerAndItLeavesItsRoom) {
  CoreFixture f;
  LogCapture capture(f.log);
  const PeerId a = f.Connect("a"), b = f.Connect("b");
  f.Room("R", a, {b});
  // Counts from 1 to stay one short of the limit. The first byte is the message kind, so 0xff
  // shows up in the log as 255.
  for (int i = 1; i < kMaxBadMessages; ++i) f.SendBytes(b, Bytes{0xff, 1, 2});
  EXPECT_FALSE(f.outbox.disconnected.count(b)) << "a few are dropped and logged";
  EXPECT_TRUE(capture.Contains("peer 2: dropped unknown message kind 255"));
  f.SendBytes(b, Bytes(kMaxClientMessageBytes + 1, 8));  // oversized counts too
  EXPECT_TRUE(f.outbox.disconnected.count(b));
  // The core takes b out of the room as it drops it, without waiting for the transport to report
  // the connection gone.
  EXPECT_EQ(f.Last<MemberLeft>(a)->number, 2);
  EXPECT_EQ(f.core.Inspect("R")->members, std::vector<std::int32_t>{1});
  f.SendBytes(b, Encode(SendCall{1, "x", std::int32_t{1}}));  // late packets of a dropped peer
  EXPECT_FALSE(f.Last<CallDelivered>(a));
}

TEST(RoomLife, PeersThatNeverSayHelloTimeOutAndRequestsBeforeHelloAreBad) {
  CoreFixture f;
  const PeerId quiet = f.nextPeer++, eager = f.nextPeer++;
  f.core.Connected(quiet, f.now);
  f.core.Connected(eager, f.now);
  // Asking for a room does not count as a greeting: no room appears, and eager still runs out of
  // time along with quiet.
  f.Send(eager, CreateRoom{"R", 10, true, true, {}});
  EXPECT_FALSE(f.Last<RoomEntered>(eager));
  EXPECT_EQ(f.core.roomCount(), 0u);
  const PeerId greeted = f.Connect("ok");
  // The time goes straight to Tick and f.now stays put, so all three peers are equally old. At 5
  // nobody is dropped, at 11 the two without a Hello are, and greeted stays although it was just
  // as silent since.
  f.core.Tick(f.now + 5);
  EXPECT_TRUE(f.outbox.disconnected.empty());
  f.core.Tick(f.now + 11);
  EXPECT_TRUE(f.outbox.disconnected.count(quiet));
  EXPECT_TRUE(f.outbox.disconnected.count(eager));
  EXPECT_FALSE(f.outbox.disconnected.count(greeted));
}

TEST(RoomLife, RequestsOverTheRateAreRefusedUntilTheBucketRefills) {
  CoreFixture f;
  const PeerId a = f.Connect("a"), b = f.Connect("b");
  f.Room("R", a, {b});
  f.now += 10;  // a full bucket
  // The clock stands still during the loop, so nothing refills. Exactly one second's worth gets
  // through even after ten idle seconds, which shows that the bucket does not save up more than
  // that.
  for (int i = 0; i < 200; ++i) f.Send(a, SendCall{7, "WriteMessageFromPlayer", std::string("spam")});
  const std::size_t relayed = f.All<CallDelivered>(b).size();
  EXPECT_EQ(relayed, static_cast<std::size_t>(kRequestsPerSecond));
  EXPECT_EQ(f.Last<Refused>(a)->code, Refusal::kRateLimited);
  f.ClearAll();
  f.now += 1;
  f.Send(a, SendCall{7, "WriteMessageFromPlayer", std::string("later")});
  EXPECT_TRUE(f.Last<CallDelivered>(b));
}

TEST(RoomLife, TablesStopAtTheirLimitAndALeaverIsNotInAnyRoom) {
  CoreFixture f;
  const PeerId a = f.Connect("a");
  f.Room("R", a);
  SetProperties many{1, {}};
  // Sixty-four keys in one message fill a's own table exactly; the 65th, sent further down, is the
  // first to be refused.
  for (int i = 0; i < 64; ++i) many.changes.emplace_back("k" + std::to_string(i), std::int32_t{i});
  f.Send(a, many);
  EXPECT_TRUE(f.Last<PropertiesChanged>(a));
  // The new value is a float where an int was, so replacing may change the type as well.
  f.Send(a, SetProperties{1, {{"k0", 5.0f}}});
  EXPECT_FALSE(f.Last<Refused>(a)) << "replacing a key in a full table is fine";
  f.Send(a, SetProperties{1, {{"one-more", std::int32_t{1}}}});
  EXPECT_EQ(f.Last<Refused>(a)->code, Refusal::kLimitReached);
  f.Send(a, LeaveRoom{false});
  f.Send(a, SendCall{1, "x", std::int32_t{1}});
  EXPECT_EQ(f.Last<Refused>(a)->code, Refusal::kNotInRoom);
}

TEST(RoomLife, ARoundsPosesReachEachMemberInOneBatchOfItsRoomMatesNewest) {
  CoreFixture f;
  const PeerId a = f.Connect("a"), b = f.Connect("b"), c = f.Connect("c");
  f.Room("R", a, {b, c});
  f.Send(a, CreateObject{1001, "Car", {}});
  f.Send(b, CreateObject{2001, "Car", {}});
  f.Send(c, CreateObject{3001, "Car", {}});
  f.ClearAll();
  const Pose early{{1, 0, 0}, {1, 0, 0, 0}}, late{{2, 0, 0}, {1, 0, 0, 0}};
  // Arrive delivers a message without a send round, so poses pile up until FlushPoses is called.
  f.Arrive(a, SendTransforms{10, {{1001, early}}});
  f.Arrive(b, SendTransforms{20, {{2001, early}}});
  f.Arrive(a, SendTransforms{11, {{1001, late}}});
  EXPECT_TRUE(f.All<Transforms>(c).empty()) << "nothing leaves before the send round";
  f.core.FlushPoses();
  // Of a's two messages only the later is left, with its number 11 and its pose; number 10 was
  // overwritten while it waited.
  const MemberPoses newestOfA{1, 11, {{1001, late}}}, ofB{2, 20, {{2001, early}}};
  struct Case {
    PeerId to;
    std::vector<MemberPoses> expected;
  };
  // Nobody gets its own poses back, so a sees only b's and b only a's. c, which sent none, gets
  // both in a single batch, in order of member number.
  for (const Case& want : {Case{a, {ofB}}, Case{b, {newestOfA}}, Case{c, {newestOfA, ofB}}}) {
    const auto got = f.All<Transforms>(want.to);
    ASSERT_EQ(got.size(), 1u) << "one batch for peer " << want.to;
    EXPECT_EQ(got[0].members, want.expected) << "peer " << want.to;
  }
  f.ClearAll();
  f.core.FlushPoses();
  for (PeerId p : {a, b, c}) EXPECT_TRUE(f.All<Transforms>(p).empty()) << "a batch goes once";

  // A member who leaves during the round takes its poses with it.
  f.Arrive(b, SendTransforms{21, {{2001, late}}});
  f.Arrive(c, SendTransforms{30, {{3001, late}}});
  f.Arrive(b, LeaveRoom{false});
  f.core.FlushPoses();
  const auto forA = f.All<Transforms>(a);
  ASSERT_EQ(forA.size(), 1u);
  EXPECT_EQ(forA[0].members, (std::vector<MemberPoses>{{3, 30, {{3001, late}}}}));

  // A room that closes during the round leaves nothing behind to send (the sanitizers watch).
  const PeerId d = f.Connect("d"), e = f.Connect("e");
  f.Room("S", d, {e});
  f.Send(d, CreateObject{1001, "Car", {}});
  f.Arrive(d, SendTransforms{1, {{1001, late}}});
  f.Arrive(e, LeaveRoom{false});
  // The last member leaves while d's pose is still waiting, so the flush below runs after the room
  // itself is gone.
  f.Arrive(d, LeaveRoom{false});
  f.ClearAll();
  f.core.FlushPoses();
  for (PeerId p : {d, e}) EXPECT_TRUE(f.All<Transforms>(p).empty());
}

}  // namespace
}  // namespace velkaro::rooms
