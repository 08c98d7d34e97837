/*
 * Holds the state of peers and rooms and decides who is sent what, while the actual sending is
 * left to the Outbox and the time comes in from the caller. A message passes through Received,
 * which checks and decodes it, then Handle, which applies the rate limits, then the handler for
 * its kind, which answers with SendTo, SendToRoom or Refuse. Poses take another path: OnTransforms
 * stores them and FlushPoses sends them later in batches. Members come in only through Enter and
 * go only through RemoveMember, which closes a room when it empties. There is no locking, so calls
 * must not overlap.
 */
#include "server/rooms/room_server_core.h"

#include <algorithm>
#include <cassert>

#include "base/format.h"

namespace velkaro::rooms {

namespace {

// A token bucket: `rate` a second, bursts of the same size.
struct Bucket {
  // May hold a fraction; a message costs one whole token.
  double tokens = 0;
  double last = 0;
  // Refills for the time since the last call, capped at one second's worth, then tries to spend a
  // token. At rate 10, an empty bucket asked again 0.25 s later holds 2.5 tokens, passes the
  // message and keeps 1.5. A refused call still keeps what was refilled.
  bool Take(double rate, double now) {
    tokens = std::min(rate, tokens + (now - last) * rate);
    last = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
  }
};

// Built by appending: g++ 12 warns (-Wrestrict, wrongly) on "\"" + std::string(s) + "\"" when inlined.
std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

// Replaces or appends each change; false (and nothing changed) when the table would grow past its
// limit.
bool Merge(Properties& table, const Properties& changes) {
  Properties merged = table;
  for (const auto& change : changes) {
    auto it =
        std::find_if(merged.begin(), merged.end(), [&](const auto& e) { return e.first == change.first; });
    if (it != merged.end())
      it->second = change.second;
    else
      merged.push_back(change);
  }
  // Only the final size counts, so replacing values in a table that is already at the limit
  // succeeds.
  if (merged.size() > kMaxPropertiesPerTable) return false;
  table = std::move(merged);
  return true;
}

// The last write of a key wins within one message, as it would in a sequence of messages.
Properties WithoutRepeats(const Properties& changes) {
  // Merging into an empty table folds repeats together: a=1, b=2, a=3 becomes a=3, b=2, the key
  // keeping its first position.
  Properties out;
  Merge(out, changes);
  return out;
}

// Takes unsigned char because the bytes of UTF-8 text above 0x7f would be negative as signed char
// and pass for control characters.
bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

// A peer's presence in one room. It lives in the room's vector, so pointers to it last only until
// a member enters or leaves.
struct RoomServerCore::Member {
  PeerId peer = 0;
  std::int32_t number = 0;
  // A copy of the peer's name; OnSetName has to update both.
  std::string name;
  Properties properties;
  MemberPoses newest;  // the last poses it sent, kept so a batch needs no copy
  // Tells whether `newest` has yet to go out; the poses themselves stay in place after a flush.
  bool posesWaiting = false;
};

// Exists only while it has members: OnCreate puts the creator in at once, and RemoveMember closes
// the room when the last one goes.
struct RoomServerCore::Room {
  std::string code;
  std::uint8_t maxMembers = kMaxMembersPerRoom;
  bool open = true;
  bool visible = true;
  // The number of a present member once somebody has entered; 0 only before that.
  std::int32_t master = 0;
  // Counts up and is never wound back, so a number is not reused while the room lives. It starts
  // at 1 because 0 stands for the room itself in SetProperties and for "no room" in Peer.
  std::int32_t nextNumber = 1;
  // -1 until the master loads a scene; OnLoadScene refuses negative numbers, so the two cannot be
  // confused.
  std::int32_t scene = -1;
  Properties properties;
  std::vector<Member> members;  // ascending number
  std::vector<ObjectInfo> objects;
  // Must agree with the list: it keeps a room from being queued twice and tells CloseRoom whether
  // there is an entry to remove.
  bool posesWaiting = false;  // in RoomServerCore::posesWaiting_

  // Null when nobody has that number.
  Member* Find(std::int32_t number) {
    for (Member& m : members)
      if (m.number == number) return &m;
    return nullptr;
  }
  ObjectInfo* Object(std::int32_t view) {
    for (ObjectInfo& o : objects)
      if (o.view == view) return &o;
    return nullptr;
  }
};

// One connection, from Connected to Disconnected. `room` and `number` are set and cleared
// together.
struct RoomServerCore::Peer {
  PeerId id = 0;
  double connectedAt = 0;
  bool greeted = false;
  // Set by code that wants the peer gone but still uses it; Received does the dropping once the
  // handler has returned.
  bool closing = false;
  std::string name;
  // Stays valid while the room exists, because rooms_ owns each room through a pointer and the
  // room does not move.
  Room* room = nullptr;
  std::int32_t number = 0;  // in `room`
  Bucket requests;
  Bucket transforms;
  int bad = 0;
  // Messages dropped by either rate limit, used to thin out the log.
  int rateDrops = 0;
};

RoomServerCore::RoomServerCore(CoreSettings settings, Outbox& outbox, velkaro::Log& log,
                               RoomDirectory* directory)
    : settings_(std::move(settings)), outbox_(outbox), log_(log), directory_(directory) {}

// Defined here, where Member, Room and Peer are complete types.
RoomServerCore::~RoomServerCore() = default;

// --- peers -------------------------------------------------------------------------------------

void RoomServerCore::Connected(PeerId id, double now) {
  auto peer = std::make_unique<Peer>();
  peer->id = id;
  peer->connectedAt = now;
  // Both buckets start full, so a new client may send a burst at once.
  peer->requests = {kRequestsPerSecond, now};
  peer->transforms = {kTransformBatchesPerSecond, now};
  peers_[id] = std::move(peer);
}

// Also the first half of Drop. An unknown id is ignored, so a peer that was already dropped can be
// reported as disconnected without harm.
void RoomServerCore::Disconnected(PeerId id) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  // Must come before the erase, since RemoveMember reads the peer's room, number and name.
  if (it->second->room) RemoveMember(*it->second, "dropped");
  peers_.erase(it);
}

void RoomServerCore::Drop(PeerId id) {
  Disconnected(id);
  outbox_.Disconnect(id);
}

// The checks run from cheap to specific: size before decoding, then direction, then whether the
// peer has greeted. Each failure counts as a bad message and gets no answer.
void RoomServerCore::Received(PeerId id, std::span<const std::uint8_t> bytes, double now) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  Peer& peer = *it->second;
  if (bytes.size() > kMaxClientMessageBytes) {
    Bad(peer, "a message of " + FormatInt(static_cast<int>(bytes.size())) + " bytes");
  } else if (Decoded d = Decode(bytes); !d.message) {
    Bad(peer, d.error);
  } else if (!IsClientKind(d.message->index())) {
    // Among them a CallDelivered with a sender of the peer's choosing: only the server stamps senders.
    Bad(peer, std::string("a server's message, ") + KindName(d.message->index()));
  } else if (!peer.greeted && !std::holds_alternative<Hello>(*d.message)) {
    Bad(peer, std::string(KindName(d.message->index())) + " before Hello");
  } else {
    Handle(peer, std::move(*d.message), now);
  }
  // Waits until here because Drop destroys the peer, to which Handle and Bad hold references.
  if (peer.closing) Drop(id);
}

// Counts and logs a message that was thrown away. At the limit it only marks the peer, and the
// test of `closing` keeps the final log line from repeating.
void RoomServerCore::Bad(Peer& peer, const std::string& why) {
  ++peer.bad;
  Log("peer " + FormatInt(static_cast<int>(peer.id)) + ": dropped " + why);
  if (peer.bad >= kMaxBadMessages && !peer.closing) {
    Log("peer " + FormatInt(static_cast<int>(peer.id)) + ": disconnected after " + FormatInt(peer.bad) +
        " bad messages");
    peer.closing = true;
  }
}

// Housekeeping that depends on time and not on messages; it has to be called regularly for the
// hello timeout and the renewals to work.
void RoomServerCore::Tick(double now) {
  // Every peer is looked at, so not every round: a hello a fraction of a second late does no harm.
  if (now >= nextHelloCheck_) {
    // Looks at least four times within the timeout: a timeout of 0.4 s is checked every 0.1 s, one
    // of 10 s every 0.25 s.
    nextHelloCheck_ = now + std::min(0.25, settings_.helloTimeout / 4);
    // Collected first because Drop erases from peers_, which would upset the loop over it.
    std::vector<PeerId> late;
    for (const auto& [id, peer] : peers_)
      if (!peer->greeted && now - peer->connectedAt > settings_.helloTimeout) late.push_back(id);
    for (PeerId id : late) {
      Log("peer " + FormatInt(static_cast<int>(id)) + ": no hello in time, disconnected");
      Drop(id);
    }
  }
  // Renewal must come round well within the directory's time to live, or the codes of living rooms
  // run out.
  if (directory_ && now >= nextRenew_) {
    nextRenew_ = now + settings_.renewEvery;
    std::vector<std::string> codes;
    codes.reserve(rooms_.size());
    for (const auto& [code, room] : rooms_) codes.push_back(code);
    if (!codes.empty()) directory_->Renew(codes);
  }
}

// Sends every member one message with the newest poses of the others in its room. If 3 members of
// a room of 10 have moved, those 3 get two entries each and the other 7 get three. batch_ holds
// pointers into the members, so the member lists must not change during the loop.
void RoomServerCore::FlushPoses() {
  for (Room* room : posesWaiting_) {
    for (const Member& to : room->members) {
      batch_.clear();
      for (const Member& from : room->members)
        if (from.posesWaiting && from.number != to.number) batch_.push_back(&from.newest);
      // Happens to a member who was the only one to send.
      if (batch_.empty()) continue;
      buffer_.clear();
      EncodeTransformsInto(batch_, buffer_);
      outbox_.Send(std::span<const PeerId>(&to.peer, 1), Channel::kTransforms, buffer_);
    }
    // Cleared only after every recipient is served, because each of them reads the same flags.
    for (Member& m : room->members) m.posesWaiting = false;
    room->posesWaiting = false;
  }
  posesWaiting_.clear();
}

// Gives the codes back to the directory but leaves the rooms and their members as they are.
void RoomServerCore::ReleaseAll() {
  if (!directory_) return;
  for (const auto& [code, room] : rooms_) directory_->Release(code);
}

// --- sending -----------------------------------------------------------------------------------

void RoomServerCore::SendTo(PeerId peer, const Message& m) {
  // buffer_ is shared by every send to save allocations, so its bytes hold only until the next
  // one.
  buffer_.clear();
  EncodeInto(m, buffer_);
  outbox_.Send(std::span<const PeerId>(&peer, 1), ChannelOf(m), buffer_);
}

// Encodes the message once for all recipients. Callers pass the sender as `except` when it already
// knows the news and leave it out when the sender must hear it too.
void RoomServerCore::SendToRoom(const Room& room, const Message& m, PeerId except) {
  recipients_.clear();
  for (const Member& member : room.members)
    if (member.peer != except) recipients_.push_back(member.peer);
  if (recipients_.empty()) return;
  buffer_.clear();
  EncodeInto(m, buffer_);
  outbox_.Send(recipients_, ChannelOf(m), buffer_);
}

// `request` is the kind of the refused message, so the client can tell which request failed.
void RoomServerCore::Refuse(Peer& peer, std::uint8_t request, Refusal code, std::string message) {
  SendTo(peer.id, Refused{request, code, std::move(message)});
}

// --- requests ----------------------------------------------------------------------------------

void RoomServerCore::Handle(Peer& peer, Message&& message, double now) {
  // The position in the Message variant serves as the kind number in refusals.
  const std::uint8_t kind = static_cast<std::uint8_t>(message.index());
  if (std::holds_alternative<SendTransforms>(message)) {
    // Poses have a bucket of their own, so a steady stream of them cannot use up the allowance for
    // requests. Those over the rate vanish without an answer, whereas other requests get a
    // refusal. Hello is charged to neither, as a second one already counts as a bad message.
    if (!peer.transforms.Take(kTransformBatchesPerSecond, now)) {
      // The old value is tested, so drops 1, 101, 201 and so on are logged.
      if (peer.rateDrops++ % 100 == 0)
        Log("peer " + FormatInt(static_cast<int>(peer.id)) + ": over its transform rate, dropping");
      return;
    }
  } else if (!std::holds_alternative<Hello>(message) && !peer.requests.Take(kRequestsPerSecond, now)) {
    if (peer.rateDrops++ % 100 == 0)
      Log("peer " + FormatInt(static_cast<int>(peer.id)) + ": over its request rate, dropping");
    return Refuse(peer, kind, Refusal::kRateLimited, "Too many requests; slow down");
  }
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Hello>)
          OnHello(peer, m);
        else if constexpr (std::is_same_v<T, JoinLobby>) {
          // The lobby has no state here: any peer outside a room gets the confirmation and nothing
          // is recorded.
          if (peer.room)
            return Refuse(peer, kind, Refusal::kAlreadyInRoom, "Leave the room to join the lobby");
          SendTo(peer.id, LobbyJoined{});
        } else if constexpr (std::is_same_v<T, CreateRoom>)
          OnCreate(peer, m);
        else if constexpr (std::is_same_v<T, JoinRoom>)
          OnJoin(peer, m);
        else if constexpr (std::is_same_v<T, LeaveRoom>)
          OnLeave(peer, m.becomeInactive);
        else if constexpr (std::is_same_v<T, SetName>)
          OnSetName(peer, m);
        else if constexpr (std::is_same_v<T, SetProperties>)
          OnSetProperties(peer, m);
        else if constexpr (std::is_same_v<T, SetRoomFlags>)
          OnSetRoomFlags(peer, m);
        else if constexpr (std::is_same_v<T, SendCall>)
          OnCall(peer, m);
        else if constexpr (std::is_same_v<T, LoadScene>)
          OnLoadScene(peer, m);
        else if constexpr (std::is_same_v<T, CreateObject>)
          OnCreateObject(peer, m);
        else if constexpr (std::is_same_v<T, DestroyObject>)
          OnDestroyObject(peer, m);
        else if constexpr (std::is_same_v<T, SendTransforms>)
          OnTransforms(peer, m);
        else
          assert(false && "Received lets only client kinds through");
      },
      message);
}

// A wrong version ends the connection, but a refused name does not: the peer stays ungreeted and
// may send another Hello before the timeout, which still runs from when it connected.
void RoomServerCore::OnHello(Peer& peer, Hello& m) {
  constexpr std::uint8_t kind = KindOf<Hello>();
  if (peer.greeted) return Bad(peer, "a second Hello");
  if (m.version != kProtocolVersion) {
    Refuse(peer, kind, Refusal::kVersionMismatch,
           "This server speaks protocol version " + FormatInt(kProtocolVersion) + ", not " +
               FormatInt(m.version));
    Log("peer " + FormatInt(static_cast<int>(peer.id)) + ": protocol version " + FormatInt(m.version) +
        " refused");
    // Received drops the peer after this returns, so the refusal is handed to the outbox before
    // the disconnect.
    peer.closing = true;
    return;
  }
  if (const char* problem = NameProblem(m.name))
    return Refuse(peer, kind, Refusal::kInvalidName, std::string("Display name refused: ") + problem);
  peer.greeted = true;
  peer.name = std::move(m.name);
  SendTo(peer.id, Welcome{});
}

// Makes a room and puts its creator in as the first member. The directory is asked last, because a
// claim takes the code, and a refusal after it would leave the code held with no room behind it.
void RoomServerCore::OnCreate(Peer& peer, CreateRoom& m) {
  constexpr std::uint8_t kind = KindOf<CreateRoom>();
  if (peer.room) return Refuse(peer, kind, Refusal::kAlreadyInRoom, "Already in room " + peer.room->code);
  if (const char* problem = NameProblem(m.room))
    return Refuse(peer, kind, Refusal::kInvalidName, std::string("Room code refused: ") + problem);
  if (rooms_.count(m.room))
    return Refuse(peer, kind, Refusal::kRoomCodeInUse, "A room with the code " + m.room + " already exists");
  if (static_cast<int>(rooms_.size()) >= settings_.maxRooms)
    return Refuse(peer, kind, Refusal::kServerFull, "This server holds as many rooms as it may");
  if (directory_) {
    const Claim claim = directory_->ClaimCode(m.room);
    if (claim == Claim::kHeldElsewhere)
      return Refuse(peer, kind, Refusal::kRoomCodeInUse,
                    "A room with the code " + m.room + " already exists");
    if (claim == Claim::kUnavailable)
      Log("room " + m.room + ": the directory did not answer; only this server will find the room");
  }
  auto room = std::make_unique<Room>();
  room->code = m.room;
  // 0 asks for the default, which is the server's limit; larger wishes are cut to that limit.
  room->maxMembers =
      m.maxMembers == 0 || m.maxMembers > kMaxMembersPerRoom ? kMaxMembersPerRoom : m.maxMembers;
  room->open = m.open;
  room->visible = m.visible;
  // Remains valid after the move, which hands over the pointer and leaves the room where it is.
  Room& ref = *room;
  rooms_[m.room] = std::move(room);
  Log("room " + ref.code + ": created by " + Quoted(peer.name) + " (" + FormatInt(ref.maxMembers) +
      " members at most)");
  Enter(peer, ref, WithoutRepeats(m.own), true);
}

// Looks among this server's rooms first and asks the directory only about a code it does not have.
void RoomServerCore::OnJoin(Peer& peer, JoinRoom& m) {
  constexpr std::uint8_t kind = KindOf<JoinRoom>();
  if (peer.room) return Refuse(peer, kind, Refusal::kAlreadyInRoom, "Already in room " + peer.room->code);
  auto it = rooms_.find(m.room);
  if (it == rooms_.end()) {
    // A code that breaks the naming rules cannot belong to a room, so it is not worth a lookup. An
    // entry naming this very shard is not followed either: the room is not here, and a redirect
    // would send the client round in a circle.
    if (directory_ && NameProblem(m.room) == nullptr)
      if (auto holder = directory_->Find(m.room); holder && *holder != settings_.advertise) {
        Log("room " + m.room + ": " + Quoted(peer.name) + " sent to " + *holder);
        return SendTo(peer.id, Redirect{m.room, *holder});
      }
    return Refuse(peer, kind, Refusal::kNoSuchRoom, "The room " + m.room + " does not exist");
  }
  Room& room = *it->second;
  // Only `open` keeps newcomers out; an invisible room can still be joined by its code.
  if (!room.open) return Refuse(peer, kind, Refusal::kRoomClosed, "The room " + room.code + " is closed");
  if (room.members.size() >= room.maxMembers)
    return Refuse(peer, kind, Refusal::kRoomFull, "The room " + room.code + " is full");
  Enter(peer, room, WithoutRepeats(m.own), false);
}

// The common end of creating and joining. The caller has checked that the peer is in no room and
// that there is a place free.
void RoomServerCore::Enter(Peer& peer, Room& room, Properties own, bool created) {
  if (own.size() > kMaxPropertiesPerTable) own.resize(kMaxPropertiesPerTable);
  Member member{peer.id, room.nextNumber++, peer.name, std::move(own), {}, false};
  peer.room = &room;
  peer.number = member.number;
  // Only the creator finds the room empty, so the creator becomes the first master.
  if (room.members.empty()) room.master = member.number;
  room.members.push_back(member);  // numbers only grow, so the list stays ascending
  ++members_;

  RoomEntered entered;
  entered.created = created;
  entered.room = room.code;
  entered.you = member.number;
  entered.master = room.master;
  entered.maxMembers = room.maxMembers;
  entered.open = room.open;
  entered.visible = room.visible;
  entered.scene = room.scene;
  entered.properties = room.properties;
  // Built after the push_back, so the newcomer finds itself in the list and recognises itself by
  // `you`.
  for (const Member& m : room.members) entered.members.push_back({m.number, m.name, m.properties});
  entered.objects = room.objects;
  // The newcomer gets the whole state of the room, the others only the new member.
  SendTo(peer.id, entered);
  SendToRoom(room, MemberEntered{{member.number, member.name, member.properties}}, peer.id);
  Log("room " + room.code + ": member " + FormatInt(member.number) + " " + Quoted(member.name) +
      " entered (" + FormatInt(static_cast<int>(room.members.size())) + " members)");
}

void RoomServerCore::OnLeave(Peer& peer, bool becomeInactive) {
  constexpr std::uint8_t kind = KindOf<LeaveRoom>();
  if (!peer.room) return Refuse(peer, kind, Refusal::kNotInRoom, "Not in a room");
  // Nobody keeps an inactive member's place: a member who asks for it leaves like any other.
  RemoveMember(peer, becomeInactive ? "left (asked to stay inactive)" : "left");
  SendTo(peer.id, RoomLeft{});
}

// Takes a peer out of its room, whether it left or its connection went. It does not write to the
// peer, which may be gone already; OnLeave sends its own confirmation.
void RoomServerCore::RemoveMember(Peer& peer, const char* how) {
  // Taken before peer.room is cleared, since the rest of the work needs the room.
  Room& room = *peer.room;
  const std::int32_t number = peer.number;
  peer.room = nullptr;
  peer.number = 0;
  std::erase_if(room.members, [&](const Member& m) { return m.number == number; });
  --members_;
  // Noted before the objects are erased, because their ids are still needed to tell the others.
  std::vector<std::int32_t> gone;
  for (const ObjectInfo& o : room.objects)
    if (o.owner == number) gone.push_back(o.view);
  std::erase_if(room.objects, [&](const ObjectInfo& o) { return o.owner == number; });
  Log("room " + room.code + ": member " + FormatInt(number) + " " + Quoted(peer.name) + " " + how + " (" +
      FormatInt(static_cast<int>(room.members.size())) + " members)");
  // CloseRoom destroys the room, so nothing after this may touch `room`. With nobody left there is
  // also nobody to tell.
  if (room.members.empty()) return CloseRoom(room);
  for (std::int32_t view : gone) SendToRoom(room, ObjectDestroyed{view});
  // The new master is named before the departure, so the departure's handlers see it.
  if (room.master == number) {
    // The list is in ascending order, so the one who has been in longest takes over: when master 2
    // leaves members 2, 5 and 7, member 5 follows.
    room.master = room.members.front().number;
    SendToRoom(room, MasterChanged{room.master});
    Log("room " + room.code + ": member " + FormatInt(room.master) + " is the master now");
  }
  SendToRoom(room, MemberLeft{number});
}

void RoomServerCore::CloseRoom(Room& room) {
  // Copied because the erase destroys the room and its own string with it.
  const std::string code = room.code;
  // An entry left in the list would have FlushPoses follow a pointer to a destroyed room.
  if (room.posesWaiting) std::erase(posesWaiting_, &room);
  if (directory_) directory_->Release(code);
  rooms_.erase(code);
  Log("room " + code + ": closed");
}

// Works outside a room too, where the new name is simply kept for the next Enter.
void RoomServerCore::OnSetName(Peer& peer, SetName& m) {
  if (const char* problem = NameProblem(m.name))
    return Refuse(peer, KindOf<SetName>(), Refusal::kInvalidName,
                  std::string("Display name refused: ") + problem);
  peer.name = m.name;
  if (!peer.room) return;
  if (Member* member = peer.room->Find(peer.number)) member->name = m.name;
  SendToRoom(*peer.room, MemberRenamed{peer.number, m.name}, peer.id);
}

// Target 0 is the room's table, which only the master writes; any other target must be the
// sender's own number.
void RoomServerCore::OnSetProperties(Peer& peer, SetProperties& m) {
  constexpr std::uint8_t kind = KindOf<SetProperties>();
  if (!peer.room) return Refuse(peer, kind, Refusal::kNotInRoom, "Not in a room");
  Room& room = *peer.room;
  Properties* table = nullptr;
  if (m.target == 0) {
    if (room.master != peer.number)
      return Refuse(peer, kind, Refusal::kNotAllowed, "Only the master may publish room properties");
    table = &room.properties;
  } else if (m.target == peer.number) {
    table = &room.Find(peer.number)->properties;
  } else {
    return Refuse(peer, kind, Refusal::kNotAllowed, "A member writes only its own properties");
  }
  // All or nothing: one change too many refuses the whole message.
  if (!Merge(*table, m.changes))
    return Refuse(peer, kind, Refusal::kLimitReached, "A table holds at most 64 properties");
  // Goes to the sender as well, so every member, the writer included, hears of a write from the
  // server.
  SendToRoom(room, PropertiesChanged{m.target, peer.number, std::move(m.changes)});
}

// The other members are not notified. The flags take effect in OnJoin and appear in the
// RoomEntered of those who come later.
void RoomServerCore::OnSetRoomFlags(Peer& peer, const SetRoomFlags& m) {
  constexpr std::uint8_t kind = KindOf<SetRoomFlags>();
  if (!peer.room) return Refuse(peer, kind, Refusal::kNotInRoom, "Not in a room");
  if (peer.room->master != peer.number)
    return Refuse(peer, kind, Refusal::kNotAllowed, "Only the master may open or close the room");
  peer.room->open = m.open;
  peer.room->visible = m.visible;
  Log("room " + peer.room->code + ": " + (m.open ? "open" : "closed to new members"));
}

void RoomServerCore::OnCall(Peer& peer, SendCall& m) {
  constexpr std::uint8_t kind = KindOf<SendCall>();
  if (!peer.room) return Refuse(peer, kind, Refusal::kNotInRoom, "Not in a room");
  // The method name alone decides whether the call is reserved for the master.
  const bool masterOnly = std::find(std::begin(kMasterOnlyCalls), std::end(kMasterOnlyCalls), m.method) !=
                          std::end(kMasterOnlyCalls);
  if (masterOnly && peer.room->master != peer.number)
    return Refuse(peer, kind, Refusal::kNotAllowed, "Only the master may call " + m.method);
  // The sender ran the call itself when it sent it.
  SendToRoom(*peer.room, CallDelivered{peer.number, m.view, std::move(m.method), std::move(m.arg)}, peer.id);
}

void RoomServerCore::OnLoadScene(Peer& peer, const LoadScene& m) {
  constexpr std::uint8_t kind = KindOf<LoadScene>();
  if (!peer.room) return Refuse(peer, kind, Refusal::kNotInRoom, "Not in a room");
  if (peer.room->master != peer.number)
    return Refuse(peer, kind, Refusal::kNotAllowed, "Only the master loads a scene for the room");
  if (m.scene < 0) return Refuse(peer, kind, Refusal::kBadRequest, "No scene has a negative number");
  // Kept so that a member entering later learns the scene from RoomEntered.
  peer.room->scene = m.scene;
  SendToRoom(*peer.room, SceneChanged{m.scene}, peer.id);
  Log("room " + peer.room->code + ": scene " + FormatInt(m.scene) + " loaded by the master");
}

// The client picks the object's id, and the range check keeps members from colliding without
// asking the server first.
void RoomServerCore::OnCreateObject(Peer& peer, CreateObject& m) {
  constexpr std::uint8_t kind = KindOf<CreateObject>();
  if (!peer.room) return Refuse(peer, kind, Refusal::kNotInRoom, "Not in a room");
  Room& room = *peer.room;
  // With K ids per member, member 3 may use 3K+1 to 4K-1: the division must give its own number,
  // and multiples of K are left out.
  if (m.view <= 0 || m.view / kViewIdsPerMember != peer.number || m.view % kViewIdsPerMember == 0)
    return Refuse(peer, kind, Refusal::kNotAllowed,
                  "Object " + FormatInt(m.view) + " is not in member " + FormatInt(peer.number) + "'s range");
  if (room.Object(m.view))
    return Refuse(peer, kind, Refusal::kBadRequest, "Object " + FormatInt(m.view) + " exists");
  if (HasControl(m.templateName))
    return Refuse(peer, kind, Refusal::kBadRequest, "A template name holds a control character");
  // Counted afresh on each request, so there is no separate counter to keep right when objects go.
  const auto owned = std::count_if(room.objects.begin(), room.objects.end(),
                                   [&](const ObjectInfo& o) { return o.owner == peer.number; });
  if (static_cast<std::size_t>(owned) >= kMaxObjectsPerMember)
    return Refuse(peer, kind, Refusal::kLimitReached, "A member owns at most 16 objects");
  room.objects.push_back({m.view, peer.number, std::move(m.templateName), m.pose});
  // Sends the stored entry, because the template name has been moved out of the message.
  SendToRoom(room, ObjectCreated{room.objects.back()}, peer.id);
}

void RoomServerCore::OnDestroyObject(Peer& peer, const DestroyObject& m) {
  constexpr std::uint8_t kind = KindOf<DestroyObject>();
  if (!peer.room) return Refuse(peer, kind, Refusal::kNotInRoom, "Not in a room");
  ObjectInfo* object = peer.room->Object(m.view);
  if (!object) return Refuse(peer, kind, Refusal::kBadRequest, "No object " + FormatInt(m.view));
  if (object->owner != peer.number)
    return Refuse(peer, kind, Refusal::kNotAllowed, "Only its owner destroys object " + FormatInt(m.view));
  // `object` points into this vector and must not be used after the erase.
  std::erase_if(peer.room->objects, [&](const ObjectInfo& o) { return o.view == m.view; });
  SendToRoom(*peer.room, ObjectDestroyed{m.view}, peer.id);
}

void RoomServerCore::OnTransforms(Peer& peer, SendTransforms& m) {
  // Unreliable traffic gets no answer: a pose that may not be sent is simply not passed on.
  if (!peer.room) return;
  Room& room = *peer.room;
  // Throws out poses for objects that do not exist or belong to someone else, and records the rest
  // in the room on the way. One bad pose does not cost the sender the others.
  std::erase_if(m.poses, [&](const ObjectPose& p) {
    ObjectInfo* object = room.Object(p.view);
    if (!object || object->owner != peer.number) return true;
    object->pose = p.pose;  // what a member entering later starts from
    return false;
  });
  // Somebody alone in a room has no receiver, but the poses were still recorded above.
  if (m.poses.empty() || room.members.size() < 2) return;
  Member* member = room.Find(peer.number);
  assert(member && "a peer in a room is one of its members");
  // A second batch in the same round replaces the first: only the newest pose is worth sending.
  member->newest.sender = peer.number;
  // The sender's stamp is passed on unchanged.
  member->newest.stamp = m.stamp;
  member->newest.poses.assign(m.poses.begin(), m.poses.end());
  member->posesWaiting = true;
  // However many members send in a round, the room is queued once.
  if (!room.posesWaiting) {
    room.posesWaiting = true;
    posesWaiting_.push_back(&room);
  }
}

// --- inspection --------------------------------------------------------------------------------

std::optional<RoomServerCore::RoomView> RoomServerCore::Inspect(std::string_view code) const {
  auto it = rooms_.find(std::string(code));
  if (it == rooms_.end()) return std::nullopt;
  const Room& room = *it->second;
  // Members are given by number only, in ascending order, and objects only as a count.
  RoomView view{room.code, room.master, room.scene, {}, room.properties, room.objects.size()};
  for (const Member& m : room.members) view.members.push_back(m.number);
  return view;
}

}  // namespace velkaro::rooms
