// Who may do what in a room, as the server enforces it: one row per member and action.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace velkaro::rooms {
namespace {

enum class Who { kMaster, kMember };
enum class Outcome { kAllowed, kRefused };

// One action by one actor, with the outcome the server must give it. The message is sent exactly
// as written and may be of a kind that normally only the server sends, which is how the forging
// rows work.
struct Row {
  const char* action;
  Who who;
  Message message;
  Outcome outcome;
};

// The master is member 1 (object 1001), the other member 2 (object 2001).
const Pose kMoved{{5, 0, 5}, {1, 0, 0, 0}};
// In SetProperties the first number is the table written: 0 for the room, otherwise a member's
// number. Object ids follow the member too, so 2002 lies in member 2's range and 1002 in member
// 1's. Being master gives rights over the room itself, but not over another member's table or
// objects, as the refused master rows show.
const Row kRows[] = {
    {"publish a room property", Who::kMaster, SetProperties{0, {{"Map", std::int32_t{3}}}},
     Outcome::kAllowed},
    {"publish a room property", Who::kMember, SetProperties{0, {{"Map", std::int32_t{3}}}},
     Outcome::kRefused},
    {"write its own table", Who::kMember, SetProperties{2, {{"PlayerLevel", std::int32_t{9}}}},
     Outcome::kAllowed},
    {"write its own table", Who::kMaster, SetProperties{1, {{"PlayerLevel", std::int32_t{9}}}},
     Outcome::kAllowed},
    {"write the master's table", Who::kMember, SetProperties{1, {{"PlayerLevel", std::int32_t{9}}}},
     Outcome::kRefused},
    {"write another member's table", Who::kMaster, SetProperties{2, {{"PlayerLevel", std::int32_t{9}}}},
     Outcome::kRefused},
    {"call TimerSetByMasterClient", Who::kMaster, SendCall{5, "TimerSetByMasterClient", std::int32_t{10}},
     Outcome::kAllowed},
    {"call TimerSetByMasterClient", Who::kMember, SendCall{5, "TimerSetByMasterClient", std::int32_t{-1}},
     Outcome::kRefused},
    {"call SetMap", Who::kMaster, SendCall{7, "SetMap", std::int32_t{2}}, Outcome::kAllowed},
    {"call SetMap", Who::kMember, SendCall{7, "SetMap", std::int32_t{2}}, Outcome::kRefused},
    {"call PlayerFinishedRace", Who::kMember, SendCall{5, "PlayerFinishedRace", 42.5f}, Outcome::kAllowed},
    {"chat", Who::kMember, SendCall{7, "WriteMessageFromPlayer", std::string("hi")}, Outcome::kAllowed},
    {"forge a call from the master", Who::kMember,
     CallDelivered{1, 5, "TimerSetByMasterClient", std::int32_t{-1}}, Outcome::kRefused},
    {"forge a property change", Who::kMember, PropertiesChanged{0, 1, {{"Map", std::int32_t{4}}}},
     Outcome::kRefused},
    {"load a scene for the room", Who::kMaster, LoadScene{3}, Outcome::kAllowed},
    {"load a scene for the room", Who::kMember, LoadScene{3}, Outcome::kRefused},
    {"move its own object", Who::kMember, SendTransforms{1, {{2001, kMoved}}}, Outcome::kAllowed},
    {"move another's object", Who::kMember, SendTransforms{1, {{1001, kMoved}}}, Outcome::kRefused},
    {"move another's object", Who::kMaster, SendTransforms{1, {{2001, kMoved}}}, Outcome::kRefused},
    {"create an object in its own range", Who::kMember, CreateObject{2002, "Car", {}}, Outcome::kAllowed},
    {"create an object in another's range", Who::kMember, CreateObject{1002, "Car", {}}, Outcome::kRefused},
    {"destroy its own object", Who::kMember, DestroyObject{2001}, Outcome::kAllowed},
    {"destroy another's object", Who::kMember, DestroyObject{1001}, Outcome::kRefused},
    {"destroy another's object", Who::kMaster, DestroyObject{2001}, Outcome::kRefused},
    {"close the room", Who::kMaster, SetRoomFlags{false, true}, Outcome::kAllowed},
    {"close the room", Who::kMember, SetRoomFlags{false, true}, Outcome::kRefused},
};

// What the other member sees when the action takes effect; for closing the room, a third peer's
// refused join.
bool TookEffect(CoreFixture& f, const Row& row, PeerId other) {
  // A copy, so the extra peer connected further down cannot disturb it. It holds only what arrived
  // after the test last cleared the inboxes.
  const std::vector<Message> seen = f.Messages(other);
  return std::visit(
      [&](const auto& m) -> bool {
        using T = std::decay_t<decltype(m)>;
        // The type of the sent message picks the branch, and so the kind of server message
        // searched for. Nearly every branch decides on the first message of that kind, so an older
        // one left in the inbox would settle the answer wrongly.
        for (const Message& s : seen) {
          if constexpr (std::is_same_v<T, SetProperties>) {
            if (auto* c = std::get_if<PropertiesChanged>(&s))
              return c->target == m.target && c->changes == m.changes;
          } else if constexpr (std::is_same_v<T, SendCall> || std::is_same_v<T, CallDelivered>) {
            // Calls and forged deliveries are matched by method name alone; the sender and the
            // argument are left to the test of stamped calls below.
            if (auto* c = std::get_if<CallDelivered>(&s)) return c->method == m.method;
          } else if constexpr (std::is_same_v<T, PropertiesChanged>) {
            // For a forged change any PropertiesChanged counts as an effect, whatever it holds,
            // because none at all should arrive.
            if (std::holds_alternative<PropertiesChanged>(s)) return true;
          } else if constexpr (std::is_same_v<T, LoadScene>) {
            if (auto* c = std::get_if<SceneChanged>(&s)) return c->scene == m.scene;
          } else if constexpr (std::is_same_v<T, SendTransforms>) {
            // A Transforms message with no members in it moves nothing, so it does not count as an
            // effect.
            if (auto* c = std::get_if<Transforms>(&s)) return !c->members.empty();
          } else if constexpr (std::is_same_v<T, CreateObject>) {
            if (auto* c = std::get_if<ObjectCreated>(&s)) return c->object.view == m.view;
          } else if constexpr (std::is_same_v<T, DestroyObject>) {
            if (auto* c = std::get_if<ObjectDestroyed>(&s)) return c->view == m.view;
          }
        }
        // Closing is judged by what a newcomer meets, not by the other member's inbox. If the
        // request was refused, the late peer simply gets in, no refusal is found and the result is
        // false. The code R must match the room made by the test.
        if constexpr (std::is_same_v<T, SetRoomFlags>) {
          const PeerId late = f.Connect("late");
          f.Send(late, JoinRoom{"R", {}});
          auto refused = f.Last<Refused>(late);
          return refused && refused->code == Refusal::kRoomClosed;
        }
        return false;
      },
      row.message);
}

TEST(RoomPermissions, EachMemberAndActionIsAllowedOrRefusedAsTheTableSays) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.who == Who::kMaster ? "the master: " : "a member: ") + row.action);
    // A new fixture for every row, so a closed room, a destroyed object or the late peer never
    // carries over into the next.
    CoreFixture f;
    const PeerId master = f.Connect("master");
    const PeerId member = f.Connect("member");
    // The order of joining gives the numbers the table relies on: the master becomes member 1 and
    // the other member 2.
    f.Room("R", master, {member});
    f.Send(master, CreateObject{1001, "Car", {}});
    f.Send(member, CreateObject{2001, "Car", {}});
    // The two creations above must not be taken for the effect of the row. For the row that
    // creates 2002, the master's inbox would still start with the creation of 2001, and TookEffect
    // would compare 2001 with 2002 and answer false for an allowed action.
    f.ClearAll();

    const PeerId actor = row.who == Who::kMaster ? master : member;
    const PeerId other = row.who == Who::kMaster ? member : master;
    f.Send(actor, row.message);
    const bool effect = TookEffect(f, row, other);
    if (row.outcome == Outcome::kAllowed) {
      EXPECT_TRUE(effect) << "the other member sees it";
      EXPECT_FALSE(f.Last<Refused>(actor));
    } else {
      EXPECT_FALSE(effect) << "nothing reaches the other member";
      // Reliable requests are answered with the reason; forged and unreliable ones are dropped.
      const bool answered = IsClientKind(row.message.index()) && ChannelOf(row.message) == Channel::kReliable;
      if (answered) {
        auto refused = f.Last<Refused>(actor);
        EXPECT_TRUE(refused) << "the sender is told why";
        if (refused) {
          // A refusal names the request by its index in the Message variant, the same number that
          // index() gives for the message sent.
          EXPECT_EQ(refused->request, row.message.index());
          EXPECT_EQ(refused->code, Refusal::kNotAllowed) << refused->message;
        }
      }
    }
  }
}

// SendCall has no field for a sender, so the 3 can only come from the server, which knows c as the
// third to enter. Both other members must see the same number and the unchanged argument.
TEST(RoomPermissions, TheServerStampsTheSenderOfEveryCall) {
  CoreFixture f;
  const PeerId a = f.Connect("a"), b = f.Connect("b"), c = f.Connect("c");
  f.Room("R", a, {b, c});
  f.Send(c, SendCall{5, "PlayerFinishedRace", 30.0f});
  for (PeerId p : {a, b}) {
    auto call = f.Last<CallDelivered>(p);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->sender, 3);
    EXPECT_EQ(call->arg, CallArg(30.0f));
  }
  EXPECT_FALSE(f.Last<CallDelivered>(c)) << "the sender ran it itself";
}

// The batch is filtered object by object, not refused as a whole: the pose for 1001, which belongs
// to a, is dropped, while 2001 goes through with the sender's number 2 and the batch's stamp 7.
TEST(RoomPermissions, AMixedBatchPassesOnOnlyTheSendersOwnObjects) {
  CoreFixture f;
  const PeerId a = f.Connect("a"), b = f.Connect("b");
  f.Room("R", a, {b});
  f.Send(a, CreateObject{1001, "Car", {}});
  f.Send(b, CreateObject{2001, "Car", {}});
  f.Send(b, SendTransforms{7, {{1001, {{9, 9, 9}, {1, 0, 0, 0}}}, {2001, {{1, 2, 3}, {1, 0, 0, 0}}}}});
  auto t = f.Last<Transforms>(a);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->members.size(), 1u);
  ASSERT_EQ(t->members[0].poses.size(), 1u);
  EXPECT_EQ(t->members[0].poses[0].view, 2001);
  EXPECT_EQ(t->members[0].sender, 2);
  EXPECT_EQ(t->members[0].stamp, 7u);
}

TEST(RoomPermissions, NothingAMemberSendsReachesAnotherRoom) {
  CoreFixture f;
  const PeerId a = f.Connect("a"), b = f.Connect("b"), x = f.Connect("x"), y = f.Connect("y");
  f.Room("ONE", a, {b});
  f.Room("TWO", x, {y});
  // These are all actions the table allows a master, so each takes effect in room ONE and could
  // leak from there.
  f.Send(a, SendCall{7, "SetMap", std::int32_t{1}});
  f.Send(a, SetProperties{0, {{"Map", std::int32_t{1}}}});
  f.Send(a, CreateObject{1001, "Car", {}});
  f.Send(a, LoadScene{2});
  // Creating room TWO cleared every inbox, so anything found here would have come from the actions
  // above.
  EXPECT_TRUE(f.Messages(x).empty());
  EXPECT_TRUE(f.Messages(y).empty());
  // The stored state is checked as well as the inboxes, since a property written to the wrong room
  // need not have produced a message.
  EXPECT_TRUE(f.core.Inspect("TWO")->properties.empty());
}

}  // namespace
}  // namespace velkaro::rooms
