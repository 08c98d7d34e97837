// The lobby as players meet it: real start scenes on a real room server, two or more games in one
// process. Rooms by code, refusals, the room's map, the master's start, the roster and the chat.
#include <gtest/gtest.h>

#include <string>

#include "garage/widgets/avatars_static.h"
#include "lobby_fixture.h"
#include "platform/rooms/local_room_service.h"
#include "support/world_with.h"
#include "vocabulary/room_traffic.h"

namespace velkaro::testing {
namespace {

// Six capitals.
bool IsRoomCode(const std::string& code) {
  return code.size() == 6 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool Logged(const Game& g, const std::string& line) {
  for (const std::string& l : g.log.lines())
    if (l == line) return true;
  return false;
}

TEST_F(LobbyTest, AFriendJoinsByTheCodeAndBothSeeEachOtherInTheRoster) {
  Game& host = Start("Ada");
  // The friend's garage shows its stored car, the third, in paint 7.
  Game& friendGame = Start("Bo", [](PrefsStore& p) {
    p.SetInt(keys::SelectedCar, 2);
    p.SetInt(CarCamoKey(2), 7);
    p.SetInt(keys::PlayerAvatar, 5);
  });
  const std::string code = Create(host);
  EXPECT_TRUE(IsRoomCode(code)) << code;
  EXPECT_EQ(host.TextOf("txtRoomCode"), code);
  EXPECT_TRUE(Logged(host, "Created Room"));
  EXPECT_TRUE(Logged(host, "Joined Room"));
  // The creator does not store a mode; only joining and the start do.
  EXPECT_EQ(host.world.prefs().GetString(keys::CurrentGameType, "none"), "none");
  EXPECT_FALSE(host.Shown("panelLobby/btnStartRace")) << "alone in the room";

  // Typed in small letters: the field upper-cases it, as codes are taken as typed.
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
  ASSERT_TRUE(Join(friendGame, lower));
  EXPECT_EQ(friendGame.TextOf("txtRoomCode"), code);
  EXPECT_EQ(friendGame.world.prefs().GetString(keys::CurrentGameType, ""), "OnlinePrivateRace");
  ASSERT_TRUE(RunUntil([&] { return host.Roster().size() == 2; }));
  const std::vector<std::string> both{"Ada|0|master", "Bo|0|-"};
  EXPECT_EQ(host.Roster(), both);
  EXPECT_EQ(friendGame.Roster(), both);
  EXPECT_TRUE(host.Shown("panelLobby/btnStartRace"));
  EXPECT_FALSE(friendGame.Shown("panelLobby/btnStartRace"));

  // What the friend published on the way in, as the host sees it, and its row's pictures.
  const RoomMember bo = host.rooms->Members().at(1);
  const auto value = [&](std::string_view key) {
    auto it = bo.properties.find(key);
    return it == bo.properties.end() ? -1 : std::get<std::int32_t>(it->second);
  };
  EXPECT_EQ(value(room_traffic::PlayerCar), 2);
  EXPECT_EQ(value(room_traffic::BodyCamo), 7) << "the paint of the car on show";
  EXPECT_EQ(value(room_traffic::PlayerAvatar), 5);
  EXPECT_EQ(value(room_traffic::PlayerLevel), 0);
  GameObject* rows = host.Find("objOnlineUserParent");
  ASSERT_EQ(rows->transform().children().size(), 2u);
  GameObject& boRow = *rows->transform().children()[1];
  EXPECT_EQ(boRow.transform().Find("Profile")->GetComponent<Image>()->picture, AvatarPicture(host.world, 5));
  EXPECT_EQ(boRow.transform().Find("Car")->GetComponent<Image>()->picture, CarIconPicture(host.world, 2));
  EXPECT_NE(CarIconPicture(host.world, 2), std::string(kPlaceholderPicture));
}

// Each refusal is logged with the service's code and reloads the scene; the stored mode stays.
TEST_F(LobbyTest, RefusedJoinsAreLoggedAndReloadTheScene) {
  Game& host = Start("Host");
  const std::string code = Create(host);
  struct Case {
    const char* what;
    std::function<std::string()> prepare;  // returns the code to type
    std::int16_t refusal;
  };
  const Case cases[] = {
      {"no such room", [] { return std::string("QQQQQQ"); }, room_refusal::kNoSuchRoom},
      {"a closed room",
       [&] {
         Game& closer = Start("Closer");
         const std::string closed = Create(closer);
         closer.rooms->SetRoomOpen(false);
         RunFor(0.2);
         return closed;
       },
       room_refusal::kRoomClosed},
      {"a room that is full",
       [&] {
         // Nine more members fill the ten places.
         for (int i = 0; i < 9; ++i) EXPECT_TRUE(Join(Start("Filler" + std::to_string(i)), code));
         return code;
       },
       room_refusal::kRoomFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string typed = c.prepare();
    Game& late = Start(std::string("Late ") + c.what);
    const NetworkManager* before = &late.lobby();
    late.OpenOnline();
    late.Type("inputField_Code", typed);
    late.Click("btnJoinRoom");
    const std::string prefix = "\nJoin Room Failed (" + std::to_string(c.refusal) + "): ";
    ASSERT_TRUE(RunUntil([&] {
      for (const std::string& l : late.log.lines())
        if (l.rfind(prefix, 0) == 0) return true;
      return false;
    })) << "no refusal line";
    RunFor(0.1);
    EXPECT_FALSE(late.rooms->InRoom());
    // Reloaded: a fresh controller on a fresh start scene, home showing again.
    EXPECT_NE(&late.lobby(), before);
    EXPECT_FALSE(late.Shown("panelOnline"));
    EXPECT_EQ(late.world.prefs().GetString(keys::CurrentGameType, ""), "OnlinePrivateRace");
  }
}

TEST_F(LobbyTest, AnEmptyCodeSendsNothingButStoresTheMode) {
  Game& g = Start("Solo");
  const NetworkManager* before = &g.lobby();
  g.OpenOnline();
  g.Click("btnJoinRoom");
  RunFor(0.3);
  EXPECT_FALSE(g.rooms->InRoom());
  EXPECT_EQ(&g.lobby(), before) << "no refusal, no reload";
  EXPECT_TRUE(g.Shown("panelOnline"));
  EXPECT_EQ(g.world.prefs().GetString(keys::CurrentGameType, ""), "OnlinePrivateRace");
}

TEST_F(LobbyTest, ATakenCodeIsDrawnAgain) {
  Game& host = Start("Host");
  // The code the host will draw next, taken first by someone else.
  Random copy = host.world.random();
  const std::string taken = MakeRoomCode(copy);
  Game& squatter = Start("Squatter");
  ASSERT_TRUE(squatter.rooms->CreateRoom(taken, {}));
  ASSERT_TRUE(RunUntil([&] { return squatter.rooms->InRoom(); }));

  const std::string code = Create(host);
  EXPECT_NE(code, taken);
  EXPECT_TRUE(IsRoomCode(code)) << code;
  EXPECT_TRUE(Logged(host, "Room code " + taken + " is taken; trying " + code));
  EXPECT_FALSE(Logged(host, "\nCreate Room Failed (32766): a room with that code already exists"));
}

// The master's map reaches members at once by "SetMap" and late joiners by the "Map" property.
TEST_F(LobbyTest, TheMastersMapReachesMembersAndLateJoiners) {
  Game& host = Start("Host");
  Game& member = Start("Member");
  const std::string code = Create(host);
  ASSERT_TRUE(Join(member, code));
  EXPECT_EQ(member.TextOf("panelLobby/txtMap"), "Desert");

  struct Step {
    const char* presses;  // map buttons pressed by the master in one frame
    const char* shown;
    int scene;
  };
  for (const Step s : {Step{"1", "Hills", 3}, Step{"34", "Arizona", 6}, Step{"0", "Desert", 2}}) {
    SCOPED_TRACE(s.presses);
    for (const char* p = s.presses; *p; ++p) host.Click(std::string("panelLobby/btnMap") + *p);
    ASSERT_TRUE(RunUntil([&] { return member.lobby().lobbyFields.selectedMap == s.scene; }));
    EXPECT_EQ(member.TextOf("panelLobby/txtMap"), s.shown);
    EXPECT_EQ(host.TextOf("panelLobby/txtMap"), s.shown);
    EXPECT_EQ(host.lobby().lobbyFields.selectedMap, s.scene);
  }

  host.Click("panelLobby/btnMap1");
  ASSERT_TRUE(RunUntil([&] { return member.lobby().lobbyFields.selectedMap == 3; }));
  Game& late = Start("Late");
  ASSERT_TRUE(Join(late, code));
  EXPECT_EQ(late.TextOf("panelLobby/txtMap"), "Hills") << "from the room property, not the default";
  EXPECT_EQ(late.lobby().lobbyFields.selectedMap, 3);

  // A member's own press changes only its own screen.
  member.Click("panelLobby/btnMap4");
  RunFor(0.3);
  EXPECT_EQ(member.TextOf("panelLobby/txtMap"), "Arizona");
  EXPECT_EQ(host.TextOf("panelLobby/txtMap"), "Hills");
  EXPECT_EQ(late.TextOf("panelLobby/txtMap"), "Hills");
}

TEST_F(LobbyTest, OnlyTheMasterStartsTheRaceAndEveryoneLoadsItsMap) {
  Game& host = Start("Host");
  Game& member = Start("Member");
  ASSERT_TRUE(Join(member, Create(host)));
  host.Click("panelLobby/btnMap2");
  ASSERT_TRUE(RunUntil([&] { return member.lobby().lobbyFields.selectedMap == 4; }));
  member.Click("panelLobby/btnMap4");  // its own choice, which does not count

  member.lobby().StartTheRace();
  RunFor(0.5);
  EXPECT_EQ(member.world.activeScene(), kStartScene);
  EXPECT_EQ(host.world.activeScene(), kStartScene);
  EXPECT_EQ(member.world.prefs().GetString(keys::CurrentGameType, ""), "OnlinePrivateRace")
      << "stored by joining, not by the refused start";

  host.Click("panelLobby/btnStartRace");
  ASSERT_TRUE(RunUntil([&] { return member.world.activeScene() == 4 && host.world.activeScene() == 4; }));
  EXPECT_EQ(host.world.prefs().GetString(keys::CurrentGameType, ""), "OnlinePrivateRace");
  // The controllers came along, and still hear the room.
  ASSERT_NE(host.world.Instance<NetworkManager>().get(), nullptr);
  ASSERT_NE(member.world.Instance<NetworkManager>().get(), nullptr);
  host.lobby().ChangeMap(3);
  ASSERT_TRUE(RunUntil([&] { return member.lobby().lobbyFields.selectedMap == 5; }));
}

// The start scene loaded again: a new controller takes over at once (the old one hears nothing
// more), the connection and the room stay, and the room shows again.
TEST_F(LobbyTest, TheNewestControllerWinsAndTheRoomStays) {
  Game& a = Start("Ann");
  Game& b = Start("Ben");
  const std::string code = Create(a);
  ASSERT_TRUE(Join(b, code));
  NetworkManager* old = &a.lobby();
  Handle<NetworkManager> oldRef(*old);
  a.world.LoadScene(kStartScene);
  RunFor(0.1);
  EXPECT_FALSE(oldRef) << "the older controller is destroyed";
  ASSERT_NE(&a.lobby(), old);
  EXPECT_TRUE(a.rooms->InRoom());
  a.OpenOnline();  // home first, as always; the online panel opens on the room
  EXPECT_TRUE(a.Shown("panelLobby"));
  EXPECT_EQ(a.TextOf("txtRoomCode"), code);
  EXPECT_EQ(a.Roster().size(), 2u);

  b.Type("inputField_MSG", "still there?");
  b.Click("panelLobby/btnSend");
  ASSERT_TRUE(RunUntil([&] { return a.lobby().messageCounts == 1; }));
  RunFor(0.2);
  EXPECT_EQ(a.lobby().messageCounts, 1) << "one controller, one line";
  EXPECT_EQ(a.Find("chatView/objMessageParent")->transform().children().size(), 1u);
}

TEST_F(LobbyTest, TheRosterIsRebuiltWhenMembersComeAndGo) {
  Game& a = Start("Ann");
  Game& b = Start("Ben");
  Game& c = Start("Cy");
  a.world.prefs().SetInt(keys::PlayerLevel, 25000);
  b.world.prefs().SetInt(keys::PlayerLevel, 9999);
  c.world.prefs().SetInt(keys::PlayerLevel, 10000);
  const std::string code = Create(a);
  ASSERT_TRUE(Join(b, code));
  ASSERT_TRUE(Join(c, code));
  const std::vector<std::string> three{"Ann|2|master", "Ben|0|-", "Cy|1|-"};
  ASSERT_TRUE(RunUntil([&] { return a.Roster() == three && b.Roster() == three && c.Roster() == three; }))
      << a.Roster().size();

  // The master leaves: the next member is master, with its badge and the start button.
  a.Click("btnLeaveRoom");
  const std::vector<std::string> two{"Ben|0|master", "Cy|1|-"};
  ASSERT_TRUE(RunUntil([&] { return b.Roster() == two && c.Roster() == two && !a.rooms->InRoom(); }))
      << b.Roster().size();
  EXPECT_TRUE(b.Shown("panelLobby/btnStartRace"));
  EXPECT_FALSE(c.Shown("panelLobby/btnStartRace"));
  EXPECT_FALSE(a.Shown("panelLobby")) << "out of the room, back to the entry";

  // Down to one: the master alone gets no start button.
  c.Click("btnLeaveRoom");
  ASSERT_TRUE(RunUntil([&] { return b.Roster().size() == 1; }));
  EXPECT_FALSE(b.Shown("panelLobby/btnStartRace"));
}

// What a garage car wrote into the player's own table before the room (its paint, the points)
// goes with the entry, with no UpdatePlayerData; a member who never published an avatar shows the
// placeholder picture, and the rest of the roster is built as usual.
TEST_F(LobbyTest, PropertiesWrittenBeforeEnteringTravelWithTheEntry) {
  Game& host = Start("Host");
  const std::string code = Create(host);
  Game& quiet = Start("Quiet", [](PrefsStore& p) { p.SetInt(keys::PlayerLevel, 30000); });
  RunFor(0.3);  // the garage cars load their paint 0.1 s after the scene starts
  ASSERT_TRUE(quiet.rooms->JoinRoom(code));
  ASSERT_TRUE(RunUntil([&] { return host.Roster().size() == 2; }));
  const std::vector<std::string> rows{"Host|0|master", "Quiet|3|-"};
  EXPECT_EQ(host.Roster(), rows);
  const std::vector<RoomMember> members = host.rooms->Members();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].properties.count(std::string(room_traffic::PlayerAvatar)), 0u);
  // (Which paint: the garage car that loaded last; joining through the panel publishes the paint
  // of the car on show.)
  EXPECT_EQ(members[1].properties.count(std::string(room_traffic::BodyCamo)), 1u);
  GameObject* parent = host.Find("objOnlineUserParent");
  std::vector<std::string> pictures;
  for (GameObject* row : parent->transform().children())
    pictures.push_back(row->transform().Find("Profile")->GetComponent<Image>()->picture);
  EXPECT_EQ(std::count(pictures.begin(), pictures.end(), std::string(kPlaceholderPicture)), 1);
}

// Chat lines: the sender's name and picture, the text as sent, the local player's own lines yellow
// and shown at once; the container grows and moves so the newest line shows.
TEST_F(LobbyTest, ChatLinesCarryTheSenderAndTheText) {
  Game& a = Start("Ann");
  Game& b = Start("Ben");
  a.world.prefs().SetInt(keys::PlayerAvatar, 3);
  ASSERT_TRUE(Join(b, Create(a)));

  struct Line {
    Game* from;
    const char* text;
  };
  const Line lines[] = {{&a, "hello"}, {&b, "hi Ann"}, {&a, "   "}, {&b, "<color=red>not a tag</color>"}};
  int sent = 0;
  for (const Line& l : lines) {
    l.from->Type("inputField_MSG", l.text);
    l.from->Click("panelLobby/btnSend");
    ++sent;
    EXPECT_EQ(l.from->lobby().messageCounts, sent) << "the sender's own line shows at once";
    EXPECT_EQ(l.from->Find("inputField_MSG")->GetComponent<InputField>()->text(), "");
    ASSERT_TRUE(RunUntil([&] { return a.lobby().messageCounts == sent && b.lobby().messageCounts == sent; }));
  }
  // An empty field sends nothing.
  a.Click("panelLobby/btnSend");
  RunFor(0.2);
  for (Game* viewer : {&a, &b}) {
    SCOPED_TRACE(viewer->rooms->NickName());
    EXPECT_EQ(viewer->lobby().messageCounts, 4);
    GameObject* parent = viewer->Find("chatView/objMessageParent");
    ASSERT_EQ(parent->transform().children().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      GameObject& line = *parent->transform().children()[i];
      const Line& sent = lines[i];
      const bool own = sent.from == viewer;
      EXPECT_EQ(line.transform().Find("txtText")->GetComponent<Text>()->text(), sent.text);
      EXPECT_EQ(line.transform().Find("txtName")->GetComponent<Text>()->text(),
                sent.from == &a ? "Ann" : "Ben");
      EXPECT_EQ(line.transform().Find("Profile")->GetComponent<Image>()->picture,
                sent.from == &a ? "avatar_3" : "avatar_0");
      EXPECT_EQ(line.GetComponent<Image>()->color, own ? kOwnChatColor : kOtherChatColor) << i;
      EXPECT_EQ(line.GetComponent<RectTransform>()->anchoredPosition,
                Vec2(0, -80.0f * static_cast<float>(i + 1)));
    }
    EXPECT_EQ(parent->GetComponent<RectTransform>()->size.y, 400);
    EXPECT_EQ(parent->GetComponent<RectTransform>()->anchoredPosition, Vec2(0, 320));
  }
}

}  // namespace
}  // namespace velkaro::testing
