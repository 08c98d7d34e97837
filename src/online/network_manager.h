// The lobby controller of the start scene. This part holds what needs no room: the practice run
// (its map choice and its start) and the newest-controller-wins rule the map buttons rely on.
//
// Room play joins it here: the connection at start, creating and joining rooms by code, the room
// map ("ChangeMap", "SetMap"), the master's race start, the roster and chat, and the survival across
// scene loads. Their fields (netView, chatFields, messageCounts) and operations slot in beside these
// in the order the class keeps.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class VehicleSelector;

// The scene references of a lobby panel. The practice panel uses only txtMap and selectedMap.
struct NM_LobbyFields {
  int selectedMap = 2;  // scene build number of the chosen map (map id + 2)
  Handle<Text> txtOnlineUsers;
  Handle<Text> txtRoomCode;
  Handle<InputField> inputField_Code;
  Handle<GameObject> panelLobby;
  Handle<GameObject> btnStartRace;
  Handle<RectTransform> objOnlineUserParent;
  Handle<RectTransform> objOnlineUserPrefab;
  Handle<Text> txtMap;
};

class NetworkManager : public Component {
 public:
  Handle<VehicleSelector> vehicleSelector;  // whose car on show the room hears about
  Handle<GameObject> panelHome;             // scene data, not read here
  NM_LobbyFields lobbyFields;               // the room lobby panel
  NM_LobbyFields lobbyPracticeFields;       // the practice panel

  // The newest controller wins: an older one (the start scene loaded again) is destroyed, and
  // this one becomes world.Instance<NetworkManager>().
  void Start() override;

  // Stores "Practice", saves, and loads the practice map's scene; no room is involved.
  void StartPractice();
  // The practice panel's map: its name for ids 0..4 (any other id keeps the shown name), and its
  // scene (map id + 2) for every id.
  void SetPracticeMap(int map);
};

}  // namespace velkaro
