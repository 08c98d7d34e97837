// Two (and three) games on one machine meeting in a room through a real room server: creating and
// joining, seeing each other's tables, calls and moving cars, the master's scene, the master
// leaving, and the refusals the lobby reloads on.
#include <gtest/gtest.h>

#include "rooms_fixture.h"

namespace velkaro {
namespace {

// The static vector keeps the members alive after the return, but the next call overwrites it,
// whichever service it asks. Use the pointer before calling again; it is null when nobody has the
// number.
const RoomMember* Member(const RoomService& rooms, int number) {
  static std::vector<RoomMember> members;
  members = rooms.Members();
  for (const RoomMember& m : members)
    if (m.number == number) return &m;
  return nullptr;
}

// Searches the world afresh on each call and gives null while no object has the view, so it can
// serve as a wait condition and no pointer is kept across frames.
GameObject* CopyOf(World& world, int view) {
  std::vector<NetworkIdentity*> all;
  world.FindObjectsOfType(all);
  for (NetworkIdentity* id : all)
    if (id->viewId == view) return &id->gameObject();
  return nullptr;
}

class TwoClients : public RoomsTest {
 protected:
  // Ana creates QWERTY, Bo joins it.
  void SetUp() override {
    ASSERT_TRUE(Connect(ana));
    ASSERT_TRUE(Connect(bo));
    // Published before the room exists, so it is part of the entry Ana creates the room with.
    ana.rooms->PublishLocalProperties({{"PlayerLevel", std::int32_t{25000}}});
    ASSERT_TRUE(ana.rooms->CreateRoom("QWERTY", {}));
    ASSERT_TRUE(RunUntil([&] { return ana.recorder.Saw("joined"); }));
    // Must follow the wait for "joined": only the master's room properties are sent, and Ana is
    // master once she is in. Bo's receipt is not awaited here, so a test that reads "Map" on his
    // side waits for it itself.
    ana.rooms->PublishRoomProperties({{"Map", std::int32_t{1}}});
    bo.rooms->LocalWriteProperty(bo.rooms->LocalMemberNumber(), "BodyCamo", std::int32_t{3});
    ASSERT_TRUE(bo.rooms->JoinRoom("QWERTY"));
    // Waits for both sides, so each test starts with Ana as member 1, Bo as member 2, and each
    // knowing of the other.
    ASSERT_TRUE(RunUntil([&] { return bo.recorder.Saw("joined") && ana.recorder.Saw("entered Bo"); }));
  }

  // These initializers run after the base class has built its server, whose port Join needs. The
  // base owns the players.
  Player& ana = Join("Ana");
  Player& bo = Join("Bo");
};

TEST_F(TwoClients, CreatingAndJoiningShowsBothMembersWithTheTablesTheyEnteredWith) {
  // A missing "created" would give end(), which is not before "joined", so the comparison below
  // fails in that case too.
  const auto created = std::find(ana.recorder.events.begin(), ana.recorder.events.end(), "created");
  const auto joined = std::find(ana.recorder.events.begin(), ana.recorder.events.end(), "joined");
  EXPECT_LT(created, joined) << "the creator hears of the creation before the join";
  EXPECT_FALSE(bo.recorder.Saw("created"));
  for (Player* p : {&ana, &bo}) {
    ASSERT_EQ(p->rooms->Members().size(), 2u);
    EXPECT_EQ(p->rooms->RoomName(), "QWERTY");
    EXPECT_EQ(Member(*p->rooms, 1)->nickname, "Ana");
    EXPECT_EQ(Member(*p->rooms, 2)->nickname, "Bo");
    EXPECT_EQ(Member(*p->rooms, 1)->properties.at("PlayerLevel"), RoomValue(std::int32_t{25000}));
    EXPECT_EQ(Member(*p->rooms, 2)->properties.at("BodyCamo"), RoomValue(std::int32_t{3}))
        << "a local write before entering travels with the entry";
  }
  EXPECT_TRUE(ana.rooms->IsMasterClient());
  EXPECT_FALSE(bo.rooms->IsMasterClient());
  EXPECT_EQ(ana.rooms->LocalMemberNumber(), 1);
  EXPECT_EQ(bo.rooms->LocalMemberNumber(), 2);
  ASSERT_TRUE(RunUntil([&] { return bo.rooms->RoomTable().count("Map"); }));
  EXPECT_EQ(bo.rooms->RoomTable().at("Map"), RoomValue(std::int32_t{1}));
  EXPECT_GE(bo.rooms->Ping(), 0);
  EXPECT_EQ(bo.rooms->State(), ClientState::kJoined);
}

TEST_F(TwoClients, PublishedPropertiesReachEveryViewAndLocalWritesStayLocal) {
  bo.rooms->PublishLocalProperties({{"PlayerAvatar", std::int32_t{4}}, {"FinishTime", 12.5f}});
  ASSERT_TRUE(RunUntil([&] { return ana.recorder.Saw("properties of 2"); }));
  EXPECT_EQ(Member(*ana.rooms, 2)->properties.at("PlayerAvatar"), RoomValue(std::int32_t{4}));
  EXPECT_EQ(Member(*ana.rooms, 2)->properties.at("FinishTime"), RoomValue(12.5f));
  ASSERT_TRUE(RunUntil([&] { return Member(*bo.rooms, 2)->properties.count("PlayerAvatar"); }))
      << "the publisher's own view changes when the change comes back";

  // Ana overwrites Bo's entry in her own view only: it reads 99 there while Bo's stays at 12.5.
  ana.rooms->LocalWriteProperty(2, "FinishTime", 99.0f);
  RunFor(0.2);
  EXPECT_EQ(Member(*ana.rooms, 2)->properties.at("FinishTime"), RoomValue(99.0f));
  EXPECT_EQ(Member(*bo.rooms, 2)->properties.at("FinishTime"), RoomValue(12.5f))
      << "a local write sends nothing";

  bo.rooms->PublishRoomProperties({{"Map", std::int32_t{4}}});  // not the master: nothing is sent
  RunFor(0.2);
  EXPECT_EQ(ana.rooms->RoomTable().at("Map"), RoomValue(std::int32_t{1}));
}

TEST_F(TwoClients, CallsRunAtOnceOnTheSenderAndOnArrivalElsewhereWithTheSender) {
  struct Got {
    RpcArg arg;
    int sender;
  };
  std::vector<Got> onAna, onBo;
  ana.rooms->AddRpcHandler(7, "SetMap", [&](const RpcArg& a, int s) { onAna.push_back({a, s}); });
  bo.rooms->AddRpcHandler(7, "SetMap", [&](const RpcArg& a, int s) { onBo.push_back({a, s}); });
  // Only Ana registers this one, so Bo's own send of it adds nothing to `onBo`.
  ana.rooms->AddRpcHandler(7, "WriteMessageFromPlayer", [&](const RpcArg& a, int s) {
    onAna.push_back({a, s});
  });

  ana.rooms->SendRpc(7, "SetMap", std::int32_t{2});
  // No frame has run since SendRpc, so the handler must have been called inside it.
  ASSERT_EQ(onAna.size(), 1u) << "at once on the sender";
  EXPECT_EQ(onAna[0].sender, 1);
  ASSERT_TRUE(RunUntil([&] { return onBo.size() == 1; }));
  EXPECT_EQ(onBo[0].arg, RpcArg(std::int32_t{2}));
  EXPECT_EQ(onBo[0].sender, 1);

  bo.rooms->SendRpc(7, "WriteMessageFromPlayer", std::string("hello, Ana"));
  ASSERT_TRUE(RunUntil([&] { return onAna.size() == 2; }));
  EXPECT_EQ(onAna[1].arg, RpcArg(std::string("hello, Ana")));
  EXPECT_EQ(onAna[1].sender, 2);

  // A member who is not the master cannot move the map: the server refuses the call.
  bo.rooms->SendRpc(7, "SetMap", std::int32_t{4});
  // One from Ana's SetMap and one from Bo's own call just now.
  EXPECT_EQ(onBo.size(), 2u) << "it still runs on the sender";
  RunFor(0.3);
  // Still her own SetMap and Bo's message; a refused call that got through would make it three.
  EXPECT_EQ(onAna.size(), 2u);
}

TEST_F(TwoClients, ACallBeforeItsReceiverIsThereWaitsForItButNotForASceneLoad) {
  // The master's countdown reaches a member still building the race's scene: kept, then run in
  // the order sent once the receiver registers, with the sender, once.
  std::vector<std::pair<int, int>> got;  // second, sender
  ana.rooms->SendRpc(2, "TimerSetByMasterClient", std::int32_t{10});
  ana.rooms->SendRpc(2, "TimerSetByMasterClient", std::int32_t{9});
  // Lets both calls reach Bo while he has no handler, so what follows tests the keeping and not
  // plain delivery.
  RunFor(0.3);
  bo.rooms->AddRpcHandler(2, "TimerSetByMasterClient", [&](const RpcArg& a, int sender) {
    got.emplace_back(std::get<std::int32_t>(a), sender);
  });
  ASSERT_TRUE(RunUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{10, 1}, {9, 1}}));
  ana.rooms->SendRpc(2, "TimerSetByMasterClient", std::int32_t{8});
  ASSERT_TRUE(RunUntil([&] { return got.size() == 3; }));
  RunFor(0.2);
  EXPECT_EQ(got.size(), 3u) << "each call runs once";

  // One kept from before a scene load was meant for the scene that went: dropped with it.
  std::vector<float> finishes;
  ana.rooms->SendRpc(2, "PlayerFinishedRace", 12.5f);
  // The call has to arrive before the scene change, or there would be nothing kept to drop.
  RunFor(0.3);
  ana.rooms->LoadLevel(3);
  // The second call is sent only once Bo is in scene 3, which puts the two calls clearly on either
  // side of the load.
  ASSERT_TRUE(RunUntil([&] { return bo.world.activeScene() == 3; }));
  ana.rooms->SendRpc(2, "PlayerFinishedRace", 20.0f);
  RunFor(0.3);
  bo.rooms->AddRpcHandler(2, "PlayerFinishedRace",
                          [&](const RpcArg& a, int) { finishes.push_back(std::get<float>(a)); });
  ASSERT_TRUE(RunUntil([&] { return !finishes.empty(); }));
  RunFor(0.2);
  EXPECT_EQ(finishes, std::vector<float>{20.0f}) << "only the call sent into the new scene";
}

TEST_F(TwoClients, TheMastersSceneAndCarReachTheMemberAndTheCarMovesThere) {
  ana.rooms->LoadLevel(3);
  ASSERT_TRUE(RunUntil([&] { return bo.world.activeScene() == 3 && ana.world.activeScene() == 3; }));
  GameObject* car = InstantiateRoomObject(ana.world, "Car", {0, 0, 0}, IdentityQuat());
  ASSERT_TRUE(car);
  const NetworkIdentity* mine = car->GetComponent<NetworkIdentity>();
  // Member 1's first object has view 1001; in the late joiner test Bo, member 2, gets 2001 for
  // his.
  EXPECT_EQ(mine->viewId, 1001);
  EXPECT_TRUE(mine->IsMine());
  ASSERT_TRUE(RunUntil([&] { return CopyOf(bo.world, 1001) != nullptr; }));
  const NetworkIdentity* copy = CopyOf(bo.world, 1001)->GetComponent<NetworkIdentity>();
  EXPECT_EQ(copy->ownerMemberNumber, 1);
  EXPECT_FALSE(copy->IsMine());

  // Ana drives along x at 20 m/s for a second; Bo's copy follows, smoothly and a little behind.
  const auto start = std::chrono::steady_clock::now();
  float lastSeen = 0;
  bool wentBack = false;
  RunUntil(
      [&] {
        // The condition does the driving: it is asked after every round of frames, moves the car
        // by wall time and returns false to keep going. At t = 0.5 the car is at x = 10; from t =
        // 1 it stands at 20, which leaves 0.6 s of the 1.6 for the copy to catch up.
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        car->transform().SetPosition({static_cast<float>(std::min(t, 1.0) * 20), 0, 0});
        const float seen = CopyOf(bo.world, 1001)->transform().position().x;
        wentBack |= seen < lastSeen - 1e-4f;
        lastSeen = seen;
        return false;
      },
      1.6);
  EXPECT_FALSE(wentBack) << "the copy never jumps back";
  EXPECT_NEAR(CopyOf(bo.world, 1001)->transform().position().x, 20.0f, 1e-3f)
      << "at rest, on the owner's pose";
}

TEST_F(TwoClients, ALateJoinerFindsTheRoomTableTheSceneAndTheCarWhereItIs) {
  ana.rooms->LoadLevel(3);
  ASSERT_TRUE(RunUntil([&] { return bo.world.activeScene() == 3; }));
  GameObject* car = InstantiateRoomObject(bo.world, "Car", {1, 0, 1}, IdentityQuat());
  // Moved away from where it was created, so a joiner who was given only the creation pose would
  // show (1, 0, 1) and fail the last check.
  car->transform().SetPosition({30, 0, -5});
  RunFor(0.3);  // a few poses go out

  Player& cy = Join("Cy");
  ASSERT_TRUE(Connect(cy));
  ASSERT_TRUE(cy.rooms->JoinRoom("QWERTY"));
  ASSERT_TRUE(RunUntil([&] { return cy.recorder.Saw("joined") && CopyOf(cy.world, 2001); }));
  EXPECT_EQ(cy.world.activeScene(), 3) << "the joiner follows the master into the race's scene";
  EXPECT_EQ(cy.rooms->RoomTable().at("Map"), RoomValue(std::int32_t{1}));
  EXPECT_EQ(cy.rooms->LocalMemberNumber(), 3);
  EXPECT_EQ(CopyOf(cy.world, 2001)->transform().position(), Vec3(30, 0, -5));
}

TEST_F(TwoClients, WhenTheMasterLeavesTheOtherBecomesMasterAndItsCarGoes) {
  ana.rooms->LoadLevel(3);
  ASSERT_TRUE(RunUntil([&] { return bo.world.activeScene() == 3; }));
  InstantiateRoomObject(ana.world, "Car", {}, IdentityQuat());
  ASSERT_TRUE(RunUntil([&] { return CopyOf(bo.world, 1001) != nullptr; }));
  // Drops the lines from SetUp, so the exact comparison below sees only what the departure caused.
  bo.recorder.events.clear();

  ana.rooms->LeaveRoom(true);
  ASSERT_TRUE(RunUntil([&] { return bo.recorder.Saw("left Ana") && ana.recorder.Saw("left room"); }));
  EXPECT_EQ(bo.recorder.events, (std::vector<std::string>{"master 2", "left Ana"}))
      << "the new master is named before the departure";
  EXPECT_TRUE(bo.rooms->IsMasterClient());
  EXPECT_EQ(CopyOf(bo.world, 1001), nullptr) << "the leaver's car is gone";
  // Leaving ends the room but not the connection: the member list empties and the number goes back
  // to -1.
  EXPECT_EQ(ana.rooms->State(), ClientState::kConnectedToMaster);
  EXPECT_FALSE(ana.rooms->InRoom());
  EXPECT_TRUE(ana.rooms->Members().empty());
  EXPECT_EQ(ana.rooms->LocalMemberNumber(), -1);
}

TEST_F(TwoClients, RefusedCreatesAndJoinsComeBackWithCodeAndMessage) {
  Player& cy = Join("Cy");
  ASSERT_TRUE(Connect(cy));
  ASSERT_TRUE(cy.rooms->CreateRoom("QWERTY", {}));
  // No frame has run since CreateRoom, so its answer cannot have been handled and the request is
  // still pending.
  ASSERT_TRUE(cy.rooms->JoinRoom("NOPE") == false) << "one request at a time";
  // Cy's history already holds "connected to master", so the wait is for a different last line,
  // whatever the answer turns out to be.
  ASSERT_TRUE(RunUntil(
      [&] { return !cy.recorder.events.empty() && cy.recorder.events.back() != "connected to master"; }));
  EXPECT_EQ(cy.recorder.events.back(), "create failed 32766: A room with the code QWERTY already exists");
  // Accepted now, because the refusal has ended the earlier request and left the client connected.
  ASSERT_TRUE(cy.rooms->JoinRoom("NOPE"));
  ASSERT_TRUE(RunUntil([&] { return cy.recorder.Saw("join failed 32758: The room NOPE does not exist"); }));
  EXPECT_EQ(cy.rooms->State(), ClientState::kConnectedToMaster);
  EXPECT_FALSE(cy.rooms->JoinRoom("")) << "an empty code is refused at once";
}

TEST_F(RoomsTest, RequestsBeforeTheConnectionIsReadyAreRefusedAtOnce) {
  Player& p = Join("early");
  EXPECT_FALSE(p.rooms->CreateRoom("ROOM", {}));
  EXPECT_FALSE(p.rooms->JoinRoom("ROOM"));
  EXPECT_FALSE(p.rooms->JoinLobby());
  EXPECT_TRUE(p.rooms->ConnectUsingSettings());
  EXPECT_FALSE(p.rooms->ConnectUsingSettings()) << "a second connect while on the way changes nothing";
  EXPECT_EQ(p.rooms->State(), ClientState::kConnectingToMaster);
  // Connecting is not enough: no frame has run yet, so requests are still refused.
  EXPECT_FALSE(p.rooms->CreateRoom("ROOM", {}));
  ASSERT_TRUE(RunUntil([&] { return p.rooms->IsConnectedAndReady(); }));
  EXPECT_TRUE(p.rooms->JoinLobby());
  ASSERT_TRUE(RunUntil([&] { return p.recorder.Saw("joined lobby"); }));
  EXPECT_EQ(p.rooms->State(), ClientState::kJoinedLobby);
  // A room can be created from the lobby as well as straight after connecting.
  EXPECT_TRUE(p.rooms->CreateRoom("ROOM", {}));
  ASSERT_TRUE(RunUntil([&] { return p.rooms->InRoom(); }));
}

TEST_F(RoomsTest, ADroppedConnectionIsReportedAndAReconnectWorks) {
  Player& p = Join("p");
  ASSERT_TRUE(Connect(p));
  ASSERT_TRUE(p.rooms->CreateRoom("R", {}));
  ASSERT_TRUE(RunUntil([&] { return p.rooms->InRoom(); }));
  p.rooms->Disconnect();
  ASSERT_TRUE(RunUntil([&] { return p.recorder.Saw("disconnected"); }));
  EXPECT_EQ(p.rooms->State(), ClientState::kDisconnected);
  EXPECT_FALSE(p.rooms->InRoom());
  // Waits on the service's state and not on the recorder, which still holds "connected to master"
  // from the first time.
  ASSERT_TRUE(Connect(p));
  EXPECT_TRUE(p.rooms->CreateRoom("R", {})) << "the room closed with its last member";
  // The real proof that the code is free again: CreateRoom also returns true for a code in use,
  // and the refusal comes later.
  ASSERT_TRUE(RunUntil([&] { return p.rooms->InRoom(); }));
}

TEST(RoomsWithoutAServer, NoServerAnsweringIsADisconnectWithinSeconds) {
  Player p("alone", {"127.0.0.1:" + std::to_string(FreeUdpPort()), 0});
  ASSERT_TRUE(p.rooms->ConnectUsingSettings());
  // An upper bound in wall time, so a client that never gives up fails the test instead of hanging
  // it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!p.recorder.Saw("disconnected") && std::chrono::steady_clock::now() < until) {
    p.world.Frame(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(p.recorder.Saw("disconnected"));
  EXPECT_EQ(p.rooms->State(), ClientState::kDisconnected);
  EXPECT_TRUE(p.rooms->ConnectUsingSettings()) << "and the next attempt may start";
}

}  // namespace
}  // namespace velkaro
