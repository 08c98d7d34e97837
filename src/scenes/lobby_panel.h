// The start scene's online play: the home button, the panel to create or join a room, and the room
// lobby over it once in a room (code, map, roster, start and leave, chat).
//
//   Canvas/panelHome/slotOnline/btnOnline
//   Canvas/panelOnline/{btnBack, btnCreateRoom, inputField_Code (InputFieldUperCase), btnJoinRoom,
//     txtOnlineUsers}
//   Canvas/panelOnline/panelLobby/{txtRoomCode, txtMap, btnMap0..btnMap4 (LobbySetMapButton),
//     objOnlineUserParent, btnStartRace, btnLeaveRoom, chatView/objMessageParent, inputField_MSG,
//     btnSend}
//   Canvas/panelOnline/templates (hidden)/{rowPlayer: txtName, txtTag, Master, Profile;
//     lineMessage: Profile, txtName, txtText}
#pragma once

#include "platform/core/world.h"

namespace velkaro {

class MenuNavigation;
class NetworkManager;
class NetworkConnectionMonitor;

void BuildOnlinePanel(World& world, GameObject& canvas, GameObject& home, MenuNavigation& navigation,
                      NetworkManager& lobby);

// The connection indicator, bottom left of `canvas`, and its strip over the top of the screen:
//   Canvas/NetworkConnectionMonitor/imgConnection, Canvas/objConnectingPanel/txtConnecting
NetworkConnectionMonitor& BuildConnectionMonitor(World& world, GameObject& canvas);

}  // namespace velkaro
