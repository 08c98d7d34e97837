// The lobby controller of the start scene, the game's one client of the room service outside a
// race. It connects when the start scene starts, creates private rooms under six-letter codes and
// joins them by code, keeps the room's map (the room property "Map" and the call "SetMap"), lets
// the master start the race for the whole room, and keeps the roster and the chat. It survives
// scene loads, so calls and member notifications still reach it during a race; a newer controller
// (the start scene loaded again) replaces it.
//
// What the start scene's controls call:
//   CreateRoom()   a fresh code; the room starts on map 0 ("Desert")
//   JoinRoom()     the code typed into lobbyFields.inputField_Code; stores "OnlinePrivateRace"
//   LeaveRoom()    back to the lobby
//   StartTheRace() the master only: every member loads lobbyFields.selectedMap
//   ChangeMap(id)  the map buttons (through LobbySetMapButton)
//   UpdatePlayerData(), SendMessageToPlayers()
// The room service answers a frame or more later, through the RoomCallbacks below.
//
// Sections: fields | start and rooms | maps | roster and chat | notifications
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/handle.h"
#include "base/random.h"
#include "platform/core/object.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/room_service.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class VehicleSelector;

// The lobby controller's view id, the same on every member, so "SetMap" and the chat reach the
// lobby controller everywhere (the race controller has its own).
inline constexpr int kNetworkManagerViewId = 1;

// Rooms hold this many players.
inline constexpr int kRoomMaxPlayers = 10;

// Where roster rows and chat lines go in their containers (pixels, y up).
inline constexpr float kRosterFirstRowY = -30;
inline constexpr float kRosterRowStep = 60;
inline constexpr float kChatLineStep = 80;

// The chat line's background: the local player's own lines, everyone else's.
inline constexpr Vec4 kOwnChatColor{1, 0.9215686f, 0.0156863f, 1};
inline constexpr Vec4 kOtherChatColor{1, 0, 0, 1};

// The scene references of a lobby panel. The practice panel uses only txtMap and selectedMap.
struct NM_LobbyFields {
  int selectedMap = 2;  // scene build number of the chosen map (map id + 2)
  Handle<Text> txtOnlineUsers;
  Handle<Text> txtRoomCode;
  Handle<InputField> inputField_Code;
  Handle<GameObject> panelLobby;
  Handle<GameObject> btnStartRace;
  Handle<RectTransform> objOnlineUserParent;
  Handle<RectTransform> objOnlineUserPrefab;  // children "txtName", "txtTag", "Master", "Profile"
  Handle<Text> txtMap;
};

// The chat panel's references.
struct NM_ChatFields {
  Handle<InputField> inputField_MSG;
  Handle<RectTransform> objMessagePrefab;  // a tinted Image with "Profile", "txtName", "txtText"
  Handle<RectTransform> objMessageParent;
};

// A six-letter room code, each letter drawn uniformly from A..Z.
std::string MakeRoomCode(Random& random);

class NetworkManager : public Component, public RoomCallbacks {
 public:
  // --- fields ---
  Handle<VehicleSelector> vehicleSelector;  // whose car on show gives "BodyCamo"
  Handle<GameObject> panelHome;             // scene data, not read here
  Handle<NetworkIdentity> netView;          // taken from this object at start
  NM_LobbyFields lobbyFields;               // the room lobby panel
  NM_LobbyFields lobbyPracticeFields;       // the practice panel
  NM_ChatFields chatFields;                 // the chat panel
  int messageCounts = 0;                    // chat lines shown so far

  // A create refused because the code is taken is tried again under fresh codes this many times
  // before it is reported like any other refusal.
  static constexpr int kCodeRetries = 5;

  // The newest controller wins; then the display name, scene following, the connection, and this
  // object kept across scene loads.
  void Start() override;
  void OnDestroy() override;

  // --- start and rooms ---
  void Connect();
  void CreateRoom();
  void JoinRoom();
  void LeaveRoom();
  void StartTheRace();
  void StartPractice();

  // --- maps ---
  // The room's map: here at once, and, on the master, published as "Map" and sent as "SetMap".
  void ChangeMap(int map);
  // The receiver of "SetMap": the lobby panel's map name for ids 0..4 (any other id keeps the
  // shown name) and its scene (map id + 2) for every id.
  void SetMap(int map);
  // The same on the practice panel; purely local.
  void SetPracticeMap(int map);

  // --- roster and chat ---
  // Publishes "PlayerLevel", "PlayerAvatar", "PlayerCar" and "BodyCamo" from the profile.
  void UpdatePlayerData();
  // Rebuilds the roster rows and shows the start button to a master with company.
  void RefreshOnlinePlayers();
  // Sends the typed line to every member (nothing when empty) and empties the field.
  void SendMessageToPlayers();
  // The receiver of "WriteMessageFromPlayer": one chat line from `sender` (a member number).
  void WriteMessageFromPlayer(const std::string& message, int sender);

  // --- notifications from the room service ---
  void OnConnected() override;
  void OnConnectedToMaster() override;
  void OnCreatedRoom() override;
  void OnCreateRoomFailed(std::int16_t code, const std::string& message) override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(std::int16_t code, const std::string& message) override;
  void OnPlayerEnteredRoom(const RoomMember& member) override;
  void OnPlayerLeftRoom(const RoomMember& member) override;
  void OnLeftRoom() override;

  // The code of the last create asked for (a test reads it; the room's name once created).
  const std::string& requestedCode() const { return requestedCode_; }

 private:
  RoomService& room();
  // Hooks into the room service (callbacks and call receivers), and unhooks.
  void Hook();
  void Unhook();
  // Asks for a room under a fresh code.
  bool RequestRoom();

  bool hooked_ = false;
  std::vector<int> rpcHandlers_;
  std::string requestedCode_;
  int codeRetries_ = 0;
};

}  // namespace velkaro
