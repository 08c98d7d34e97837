// One sample of every message kind, with its fields away from their defaults, for the golden-byte
// table and the round trips.
#pragma once

#include <vector>

#include "protocol/rooms/room_messages.h"

namespace velkaro::rooms {

// Builds one message of each kind, in the order of the Message variant's alternatives. The codec
// tests rely on that order: a sample's position must equal its variant index, which is also the
// first byte on the wire and the row in the golden table. A new kind therefore goes at its variant
// position, together with its golden row, and changing a value here changes the expected bytes.
inline std::vector<Message> SampleMessages() {
  // These fractions are exact in binary, so they survive the round trip unchanged; the lone
  // negative rotation component shows its place on the wire.
  const Pose pose{{1.5f, -2, 0.25f}, {0.5f, 0.5f, -0.5f, 0.5f}};  // w, x, y, z
  // One integer and one float, so both type bytes appear in a single table.
  const Properties props{{"PlayerLevel", std::int32_t{25000}}, {"FinishTime", 42.5f}};
  return {
      Hello{1, "Player:1234"},
      JoinLobby{},
      CreateRoom{"QWERTY", 10, true, false, props},
      JoinRoom{"QWERTY", {{"BodyCamo", std::int32_t{3}}}},
      LeaveRoom{true},
      SetName{"Ana"},
      SetProperties{0, {{"Map", std::int32_t{1}}}},
      SetRoomFlags{false, true},
      SendCall{7, "WriteMessageFromPlayer", std::string("hi")},
      LoadScene{3},
      CreateObject{2001, "Car", pose},
      DestroyObject{2001},
      SendTransforms{0x01020304u, {{2001, pose}}},
      Welcome{1},
      Refused{2, Refusal::kRoomCodeInUse, "in use"},
      LobbyJoined{},
      RoomEntered{true,
                  "AB",
                  2,
                  1,
                  10,
                  true,
                  true,
                  4,
                  {{"Map", std::int32_t{2}}},
                  {{1, "A", {}}, {2, "B", {{"PlayerAvatar", std::int32_t{5}}}}},
                  {{1001, 1, "Car", pose}}},
      Redirect{"AB", "10.0.0.2:47320"},
      RoomLeft{},
      MemberEntered{{3, "C", {{"PlayerCar", std::int32_t{-1}}}}},
      MemberLeft{1},
      MasterChanged{2},
      MemberRenamed{2, "Bo"},
      PropertiesChanged{2, 2, {{"PlayerLevel", std::int32_t{7}}}},
      CallDelivered{1, 7, "TimerSetByMasterClient", std::int32_t{-1}},
      SceneChanged{5},
      ObjectCreated{{1001, 1, "Car", pose}},
      ObjectDestroyed{1001},
      Transforms{{{1, 99, {{1001, pose}, {1002, Pose{}}}}, {3, 7, {{3001, pose}}}}},
  };
}

}  // namespace velkaro::rooms
