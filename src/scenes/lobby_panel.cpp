// Sections: templates | entry | room lobby | chat
#include "scenes/lobby_panel.h"

#include <string>

#include "content/map_list.h"
#include "garage/input_field_uper_case.h"
#include "garage/menu_navigation.h"
#include "garage/widgets/avatars_static.h"
#include "online/lobby_set_map_button.h"
#include "online/network_connection_monitor.h"
#include "online/network_manager.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/ui_builders.h"
#include "scenes/menu_style.h"

namespace velkaro {

namespace {

using namespace menu;

constexpr Vec2 kPanelSize{1220, 580};
// Ten rows 60 px apart do not fit under the banner at full size: the roster is drawn at this scale.
constexpr float kRosterScale = 0.8f;
constexpr Vec2 kRowSize{400, 56};
constexpr Vec2 kLineSize{660, 74};
constexpr int kCodeLength = 6;
constexpr int kChatLimit = 200;  // characters; well inside what one call may carry

// A handle to a component, for a listener that may outlive it.
template <class T, class F>
void OnClick(Button& button, T& target, F&& call) {
  button.AddListener([ref = Handle<T>(target), call] {
    if (ref) call(*ref);
  });
}

// --- templates ---------------------------------------------------------------------------------

// One roster row: the avatar, the car, the name, the master's badge and the level.
RectTransform& RowTemplate(World& world, GameObject& holder) {
  GameObject& row = CreateImage(world, "rowPlayer", &holder, {0, 0}, kRowSize).gameObject();
  row.GetComponent<Image>()->color = kCardColor;
  auto& rect = *row.GetComponent<RectTransform>();
  rect.anchor = kTop;
  CreateImage(world, "Profile", &row, {-172, 0}, {48, 48}, std::string(kPlaceholderPicture)).raycastTarget =
      false;
  CreateImage(world, "Car", &row, {-114, 0}, {60, 40}, std::string(kPlaceholderPicture)).raycastTarget =
      false;
  Text& name = CreateText(world, "txtName", &row, {5, 0}, {140, 40}, "", 20, TextAlignment::Left);
  name.color = kTextColor;
  GameObject& badge = CreateImage(world, "Master", &row, {124, 0}, {70, 32}).gameObject();
  badge.GetComponent<Image>()->color = kAccentColor;
  badge.GetComponent<Image>()->raycastTarget = false;
  Text& host = CreateText(world, "txtMaster", &badge, {0, 0}, {70, 32}, "HOST", 15);
  host.color = Vec4{0.08f, 0.06f, 0.02f, 1};
  Text& level = CreateText(world, "txtTag", &row, {180, 0}, {36, 40}, "0", 20, TextAlignment::Right);
  level.color = kValueColor;
  row.GetComponent<Image>()->raycastTarget = false;
  return rect;
}

// One chat line: a tinted strip with the sender's avatar and name over the text.
RectTransform& LineTemplate(World& world, GameObject& holder) {
  GameObject& line = CreateImage(world, "lineMessage", &holder, {0, 0}, kLineSize).gameObject();
  line.GetComponent<Image>()->raycastTarget = false;
  auto& rect = *line.GetComponent<RectTransform>();
  // Lines hang from the container's top by their bottom edge, so line n sits n steps down.
  rect.anchor = kTop;
  rect.pivot = {0.5f, 0};
  CreateImage(world, "Profile", &line, {-296, 0}, {56, 56}, std::string(kPlaceholderPicture)).raycastTarget =
      false;
  Text& name = CreateText(world, "txtName", &line, {-20, 18}, {500, 30}, "", 20, TextAlignment::Left);
  name.color = Vec4{0.10f, 0.08f, 0.05f, 1};
  Text& text = CreateText(world, "txtText", &line, {-20, -12}, {500, 34}, "", 24, TextAlignment::Left);
  text.color = Vec4{0.05f, 0.04f, 0.03f, 1};
  return rect;
}

// --- entry -------------------------------------------------------------------------------------

void BuildEntry(World& world, GameObject& panel, NetworkManager& lobby) {
  Caption(world, "txtCreateCaption", &panel, {-200, 170}, {600, 40},
          "Start a private room and share its code");
  Button& create =
      MenuButton(world, "btnCreateRoom", &panel, {-340, 100}, {320, kButtonHeight}, "Create room", true);
  OnClick(create, lobby, [](NetworkManager& m) {
    // The roster and chat read these, so they go with the room entry.
    m.UpdatePlayerData();
    m.CreateRoom();
  });

  Caption(world, "txtJoinCaption", &panel, {-200, -10}, {600, 40}, "Or join a friend's room by its code");
  InputField& code = CreateInputField(world, "inputField_Code", &panel, {-380, -80}, {240, kButtonHeight});
  code.characterLimit = kCodeLength;
  code.gameObject().GetComponent<Image>()->color = kCardColor;
  InputFieldUperCase& upper = code.gameObject().AddComponent<InputFieldUperCase>();
  code.onValueChanged.push_back(
      [u = Handle<InputFieldUperCase>(upper), f = Handle<InputField>(code)](const std::string&) {
        if (u && f) u->CheckText(*f);
      });
  lobby.lobbyFields.inputField_Code = code;
  Button& join = MenuButton(world, "btnJoinRoom", &panel, {-160, -80}, {180, kButtonHeight}, "Join");
  OnClick(join, lobby, [](NetworkManager& m) {
    m.UpdatePlayerData();
    m.JoinRoom();
  });

  Text& users =
      CreateText(world, "txtOnlineUsers", &panel, {300, 100}, {400, 40}, "", 22, TextAlignment::Left);
  users.color = kDimTextColor;
  lobby.lobbyFields.txtOnlineUsers = users;
}

// --- room lobby --------------------------------------------------------------------------------

void BuildRoomLobby(World& world, GameObject& lobbyPanel, NetworkManager& lobby) {
  NM_LobbyFields& f = lobby.lobbyFields;
  Caption(world, "txtRoomCaption", &lobbyPanel, {-480, 245}, {200, 48}, "Room");
  Text& code =
      CreateText(world, "txtRoomCode", &lobbyPanel, {-300, 245}, {260, 56}, "", 40, TextAlignment::Left);
  code.color = kValueColor;
  f.txtRoomCode = code;
  Button& leave = MenuButton(world, "btnLeaveRoom", &lobbyPanel, {510, 245}, {160, kSmallButton}, "Leave");
  OnClick(leave, lobby, [](NetworkManager& m) { m.LeaveRoom(); });

  // The roster, left: rows hang from the top of the container.
  GameObject& rosterBox =
      CreateImage(world, "imgRoster", &lobbyPanel, {-370, -35}, {420, 600 * kRosterScale}).gameObject();
  rosterBox.GetComponent<Image>()->color = Vec4{0, 0, 0, 0.25f};
  rosterBox.GetComponent<Image>()->raycastTarget = false;
  GameObject& roster =
      CreateUiElement(world, "objOnlineUserParent", &lobbyPanel, {-370, -35}, {420 / kRosterScale, 600});
  roster.GetComponent<RectTransform>()->scale = {kRosterScale, kRosterScale};
  f.objOnlineUserParent = *roster.GetComponent<RectTransform>();

  // The map, right.
  Caption(world, "txtMapCaption", &lobbyPanel, {-40, 175}, {200, 48}, "Map");
  const MapEntry* first = FindMap(0);
  Text& map = CreateText(world, "txtMap", &lobbyPanel, {200, 175}, {300, 48}, first ? first->name : "", 30,
                         TextAlignment::Left);
  map.color = kValueColor;
  f.txtMap = map;
  for (const MapEntry& entry : MapList()) {
    const float x = -50.0f + 140.0f * static_cast<float>(entry.id);
    Button& button =
        MenuButton(world, "btnMap" + std::to_string(entry.id), &lobbyPanel, {x, 110}, {132, 60}, entry.name);
    LobbySetMapButton& setter = button.gameObject().AddComponent<LobbySetMapButton>();
    setter.MapID = entry.id;
    button.AddListener([ref = Handle<LobbySetMapButton>(setter)] {
      if (ref) ref->SetMap();
    });
  }
  Button& start =
      MenuButton(world, "btnStartRace", &lobbyPanel, {270, 245}, {280, kSmallButton}, "Start race", true);
  OnClick(start, lobby, [](NetworkManager& m) { m.StartTheRace(); });
  f.btnStartRace = start.gameObject();
  start.gameObject().SetActive(false);
}

// --- chat --------------------------------------------------------------------------------------

void BuildChat(World& world, GameObject& lobbyPanel, NetworkManager& lobby) {
  // The view clips the lines; the container moves up as lines come, so the newest shows.
  GameObject& view = CreateImage(world, "chatView", &lobbyPanel, {230, -75}, {700, 260}).gameObject();
  view.GetComponent<Image>()->color = Vec4{0, 0, 0, 0.25f};
  view.AddComponent<RectMask>();
  GameObject& messages = CreateUiElement(world, "objMessageParent", &view, {0, 0}, {700, 80});
  auto& rect = *messages.GetComponent<RectTransform>();
  rect.anchor = kBottom;
  rect.pivot = {0.5f, 1};
  lobby.chatFields.objMessageParent = rect;

  InputField& input = CreateInputField(world, "inputField_MSG", &lobbyPanel, {140, -245}, {520, 60});
  input.characterLimit = kChatLimit;
  input.gameObject().GetComponent<Image>()->color = kCardColor;
  lobby.chatFields.inputField_MSG = input;
  Button& send = MenuButton(world, "btnSend", &lobbyPanel, {490, -245}, {160, 60}, "Send");
  OnClick(send, lobby, [](NetworkManager& m) { m.SendMessageToPlayers(); });
}

}  // namespace

void BuildOnlinePanel(World& world, GameObject& canvas, GameObject& home, MenuNavigation& navigation,
                      NetworkManager& lobby) {
  GameObject& panel = Panel(world, "panelOnline", &canvas, {0, -60}, kPanelSize);
  Title(world, panel, "Play online");
  Button& back = BackButton(world, panel);
  back.AddListener([nav = Handle<MenuNavigation>(navigation)] {
    if (nav) nav->ShowHome();
  });

  GameObject& templates = CreateUiElement(world, "templates", &panel, {0, 0}, {0, 0});
  lobby.lobbyFields.objOnlineUserPrefab = RowTemplate(world, templates);
  lobby.chatFields.objMessagePrefab = LineTemplate(world, templates);
  templates.SetActive(false);

  BuildEntry(world, panel, lobby);

  // Over the whole panel once in a room (its own background hides the entry); "Leave" goes back
  // to the entry, Escape home while staying in the room.
  GameObject& lobbyPanel =
      Panel(world, "panelLobby", &panel, {0, 0}, kPanelSize, kCentre, Vec4{0.05f, 0.06f, 0.09f, 1});
  lobby.lobbyFields.panelLobby = lobbyPanel;
  BuildRoomLobby(world, lobbyPanel, lobby);
  BuildChat(world, lobbyPanel, lobby);
  lobbyPanel.SetActive(false);

  if (GameObject* slot = home.transform().Find("slotOnline")) {
    Button& open = MenuButton(world, "btnOnline", slot, {0, 0}, {360, kButtonHeight}, "Play online");
    open.AddListener([nav = Handle<MenuNavigation>(navigation), p = Handle<GameObject>(panel)] {
      if (nav && p) nav->Show(*p);
    });
  }
  navigation.panels.emplace_back(panel);
}

NetworkConnectionMonitor& BuildConnectionMonitor(World& world, GameObject& canvas) {
  GameObject& holder =
      CreateUiElement(world, "NetworkConnectionMonitor", &canvas, {36, 36}, {44, 44}, kBottomLeft);
  Image& indicator = CreateImage(world, "imgConnection", &holder, {0, 0}, {44, 44}, "icon_signal_connecting");
  indicator.raycastTarget = false;
  // A strip beside the indicator rather than a cover: the menus and a race stay usable while the
  // game finds its room server again, and the banner keeps the top of the screen.
  GameObject& panel =
      Panel(world, "objConnectingPanel", &canvas, {310, 36}, {500, 44}, kBottomLeft, kLockColor);
  panel.transform().Find("imgBackground")->GetComponent<Image>()->raycastTarget = false;
  Text& text =
      CreateText(world, "txtConnecting", &panel, {0, 0}, {480, 40}, "Connecting to the room server...", 22);
  text.color = kTextColor;
  panel.SetActive(false);

  NetworkConnectionMonitor& monitor = holder.AddComponent<NetworkConnectionMonitor>();
  monitor.image = indicator;
  monitor.objConnectingPanel = panel;
  monitor.texInternet = "icon_signal";
  monitor.texInternetConnecting = "icon_signal_connecting";
  monitor.texInternetDisconnected = "icon_signal_off";
  return monitor;
}

}  // namespace velkaro
