// Sections: home | avatar | bot race | practice
#include "scenes/menu_panels.h"

#include <array>
#include <memory>
#include <string>

#include "content/map_list.h"
#include "garage/menu_navigation.h"
#include "garage/on_show.h"
#include "garage/print_game_version_on_screen.h"
#include "garage/ui_avatar_select_button.h"
#include "online/lobby_set_map_button.h"
#include "online/network_manager.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "race/start_scene_play_with_ai.h"
#include "scenes/menu_style.h"
#include "settings/text_by_slider.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

using namespace menu;

constexpr Vec2 kHomeButton{360, kButtonHeight};
// Row pitch: a button is 72 high, so 84 leaves a gap of 12 between rows.
constexpr float kHomeRow = 84;

// A home button that opens the panel named `panel` of the navigation.
void OpenButton(World& world, GameObject& home, const char* name, int row, const char* label,
                const char* panel, MenuNavigation& navigation, bool primary = false) {
  // Measured from the top left corner, downwards: row 0 sits at y = -200 and row 5 at -200 - 84 ×
  // 5 = -620.
  Button& b = MenuButton(world, name, &home, {220, -200 - kHomeRow * static_cast<float>(row)}, kHomeButton,
                         label, primary, kTopLeft);
  const Handle<MenuNavigation> nav(navigation);
  // An owned copy, because the listener runs long after this call has returned. The panel is
  // looked up by name at the press, not here, since the start scene builds the home screen before
  // the panels it opens. A name that matches no panel makes the button do nothing.
  const std::string target = panel;
  b.AddListener([nav, target] {
    if (!nav) return;
    for (const Handle<GameObject>& p : nav->panels)
      if (p && p->name == target) nav->Show(*p);
  });
}

Text& MapLabelText(World& world, GameObject& panel, float y) {
  Caption(world, "txtMapCaption", &panel, {-250, y}, {200, 48}, "Map");
  // The label starts on map 0, or empty if the list has no such map. The returned text goes to
  // whichever component handles the map choice, so that it can be rewritten there.
  const MapEntry* first = FindMap(0);
  Text& map = Value(world, "txtMap", &panel, {200, y}, {300, 48}, first ? first->name : "");
  map.fontSize = 30;
  return map;
}

// The map buttons in a row, one per map of the map list; each calls `choose` with its map id.
template <class OnMap>
void MapButtons(World& world, GameObject& panel, float y, OnMap&& onMap) {
  for (const MapEntry& entry : MapList()) {
    const int map = entry.id;
    // The place follows from the map's id, not from its position in the list: ids 0 to 4 give x =
    // -340, -170, 0, 170 and 340, a centred row with gaps of 10 between the 160 wide buttons. Two
    // entries with the same id would lie on top of each other, and ids above 4 run on to the
    // right.
    const float x = -340.0f + 170.0f * static_cast<float>(map);
    Button& button =
        MenuButton(world, "btnMap" + std::to_string(map), &panel, {x, y}, {160, kButtonHeight}, entry.name);
    // Runs once per map while the panel is being built, not on a press; the callback has to add
    // the press listener itself.
    onMap(button, map);
  }
}

Button& BackHome(World& world, GameObject& panel, MenuNavigation& navigation) {
  Button& back = BackButton(world, panel);
  const Handle<MenuNavigation> nav(navigation);
  back.AddListener([nav] {
    if (nav) nav->ShowHome();
  });
  return back;
}

}  // namespace

// --- home --------------------------------------------------------------------------------------

GameObject& BuildHomePanel(World& world, GameObject& canvas, MenuNavigation& navigation) {
  GameObject& home = CreateUiElement(world, "panelHome", &canvas, {0, 0}, {1280, 720});
  Text& name =
      CreateText(world, "txtGameName", &home, {250, -70}, {420, 80}, "VELKARO", 64, TextAlignment::Left);
  // The text builder takes no anchor, so it is set afterwards; the position given above then
  // counts from the top left corner.
  name.gameObject().GetComponent<RectTransform>()->anchor = kTopLeft;
  name.color = kAccentColor;
  Text& tagline = CreateText(world, "txtTagline", &home, {250, -128}, {420, 36}, "drift racing", kLabelSize,
                             TextAlignment::Left);
  tagline.gameObject().GetComponent<RectTransform>()->anchor = kTopLeft;
  tagline.color = kDimTextColor;

  OpenButton(world, home, "btnBotRace", 0, "Race bots", "panelBotRace", navigation, true);
  OpenButton(world, home, "btnPractice", 1, "Practice", "panelPractice", navigation);
  // The room lobby's way in ("btnOnline") goes here, in the column.
  Slot(world, "slotOnline", &home, {220, -200 - kHomeRow * 2}, kHomeButton, kTopLeft);
  // Row 3, because the empty slot above holds row 2 at y = -200 - 84 × 2 = -368.
  OpenButton(world, home, "btnGarage", 3, "Garage", "panelGarage", navigation);
  OpenButton(world, home, "btnAvatar", 4, "Avatar", "panelAvatar", navigation);
  OpenButton(world, home, "btnSettings", 5, "Settings", "panelSettings", navigation);

  // The player's profile and friends ("btnProfile" and its panel), top right; the feedback
  // thread's way in ("btnFeedback"), bottom right; the rewarded-experience offer, right.
  Slot(world, "slotProfile", &home, {-200, -165}, {360, 96}, kTopRight);  // under the banner
  Slot(world, "slotFeedback", &home, {-200, 90}, kHomeButton, kBottomRight);
  // The start scene finds this place by its name under the home panel and builds the offer only if
  // it is there, so a rename here has to be made there too.
  Slot(world, "slotRewardedOffer", &home, {-200, 40}, {360, 200}, kMidRight);

  Text& version = CreateText(world, "txtVersion", &home, {-80, 24}, {140, 28}, "", 18, TextAlignment::Right);
  version.gameObject().GetComponent<RectTransform>()->anchor = kBottomRight;
  version.color = kDimTextColor;
  version.gameObject().AddComponent<PrintGameVersionOnScreen>().txtVersion = version;

  // Home is stored apart from navigation.panels: the start scene ends by hiding every panel in
  // that list, and home has to stay visible.
  navigation.home = home;
  return home;
}

// --- avatar ------------------------------------------------------------------------------------

int AvatarRequiredLevel(int avatar) {
  // Indexed by avatar id. Too many values for kAvatarButtonCount fail to compile, but too few
  // compile and leave the remaining avatars at level 0.
  constexpr std::array<int, kAvatarButtonCount> kLevels = {0, 0, 0, 0, 1, 1, 2, 3, 4, 5, 7, 10};
  // An id outside the table gives 0, the same answer as an avatar without a level requirement. The
  // range test comes before the cast, so a negative id never becomes a huge index.
  return avatar >= 0 && avatar < kAvatarButtonCount ? kLevels[static_cast<size_t>(avatar)] : 0;
}

void BuildAvatarPanel(World& world, GameObject& canvas, MenuNavigation& navigation) {
  GameObject& panel = Panel(world, "panelAvatar", &canvas, {0, -10}, {900, 520});
  Title(world, panel, "Avatar");
  BackHome(world, panel, navigation);

  Image& frame = CreateImage(world, "imgAvatarSelected", &panel, {0, 0}, {132, 132});
  frame.color = kAccentColor;
  frame.raycastTarget = false;
  const Handle<GameObject> frameRef(frame.gameObject());
  // Filled in id order, so that a button's index equals its avatar id; the frame lookup below
  // depends on this.
  std::vector<Handle<GameObject>> buttons;
  // The frame marks the stored avatar; it follows each press that stores one.
  auto mark = std::make_shared<std::function<void()>>();

  for (int i = 0; i < kAvatarButtonCount; ++i) {
    // Six columns, with integer division choosing the row. Avatar 7 falls in column 1, row 1: x =
    // -325 + 130 = -195, y = 80 - 150 = -70.
    const Vec2 at{-325.0f + 130.0f * static_cast<float>(i % 6), 80.0f - 150.0f * static_cast<float>(i / 6)};
    Button& button = CreateButton(world, "btnAvatar" + std::to_string(i), &panel, at, {120, 120}, "");
    button.gameObject().GetComponent<Image>()->color = kButtonColor;
    CreateImage(world, "RawImage", &button.gameObject(), {0, 0}, {104, 104}).raycastTarget = false;
    UIAvatarSelectButton& avatar = button.gameObject().AddComponent<UIAvatarSelectButton>();
    avatar.avatarID = i;
    avatar.RequiredLevel = AvatarRequiredLevel(i);
    GameObject& lock = LockOverlay(world, button.gameObject());
    if (avatar.RequiredLevel > 0) {
      // A child of the lock, so the level text shows and hides together with it.
      Text& level = CreateText(world, "txtLevel", &lock, {0, -40}, {110, 28},
                               "Level " + std::to_string(avatar.RequiredLevel), 18);
      level.color = kValueColor;
    }
    avatar.objLock = lock;
    const Handle<UIAvatarSelectButton> ref(avatar);
    // The avatar is set first, since the marker reads the stored id back; the other way round, the
    // frame would stay on the previous choice. The marker function is still empty here and is
    // assigned after the loop, once the button list it copies is complete.
    button.AddListener([ref, mark] {
      if (ref) ref->SetAvatar();
      (*mark)();
    });
    buttons.emplace_back(button.gameObject());
  }
  *mark = [&world, frameRef, buttons] {
    if (!frameRef) return;
    const int stored = world.prefs().GetInt(keys::PlayerAvatar, 0);
    // A stored id below 0, past the last button, or whose button is gone hides the frame instead
    // of indexing outside the list.
    const bool known = stored >= 0 && static_cast<size_t>(stored) < buttons.size() && buttons[stored];
    frameRef->SetActive(known);
    if (known)
      frameRef->GetComponent<RectTransform>()->anchoredPosition =
          buttons[static_cast<size_t>(stored)]->GetComponent<RectTransform>()->anchoredPosition;
  };
  // Places the frame when the panel is shown. Without it the frame would stay at the panel's
  // centre until the first press.
  world.CreateObject("AvatarFrameRefresh", &panel).AddComponent<OnShow>().action = [mark] { (*mark)(); };
  // Joining this list is what lets a home button find the panel by name and the start scene hide
  // it at the end of the build.
  navigation.panels.emplace_back(panel);
}

// --- bot race ----------------------------------------------------------------------------------

void BuildBotRacePanel(World& world, GameObject& canvas, MenuNavigation& navigation) {
  GameObject& panel = Panel(world, "panelBotRace", &canvas, {0, -10}, {900, 480});
  Title(world, panel, "Race against bots");
  BackHome(world, panel, navigation);

  StartScenePlayWithAI& launcher = panel.AddComponent<StartScenePlayWithAI>();
  launcher.txtMap = MapLabelText(world, panel, 120);
  const Handle<StartScenePlayWithAI> ref(launcher);
  MapButtons(world, panel, 40, [ref](Button& button, int map) {
    button.AddListener([ref, map] {
      if (ref) ref->SetMap(map);
    });
  });

  Caption(world, "txtBots", &panel, {-250, -60}, {200, 48}, "Bots");
  // At most nine bots: the grids hold ten cars with the player.
  Slider& bots = CreateSlider(world, "sliderBots", &panel, {60, -60}, {360, 40}, 1, 9, true);
  bots.gameObject().GetComponent<Image>()->color = kButtonColor;
  // Sets the starting count without calling listeners.
  bots.SetValueWithoutNotify(static_cast<float>(kDefaultBotsCount));
  launcher.numBotsSlider = bots;
  Text& count = Value(world, "txtBotsCount", &panel, {320, -60}, {80, 48}, "");
  TextBySlider& label = count.gameObject().AddComponent<TextBySlider>();
  label.text = count;
  label.slider = bots;
  const Handle<TextBySlider> labelRef(label);
  // The passed value is ignored: the label component holds its own handle to the slider, which is
  // why text and slider are assigned before this.
  bots.AddListener([labelRef](float) {
    if (labelRef) labelRef->UpdateValue();
  });

  MenuButton(world, "btnStartRace", &panel, {0, -170}, {320, kButtonHeight}, "Start race", true)
      .AddListener([ref] {
        if (ref) ref->StartRace();
      });
  navigation.panels.emplace_back(panel);
}

// --- practice ----------------------------------------------------------------------------------

void BuildPracticePanel(World& world, GameObject& canvas, MenuNavigation& navigation, NetworkManager& lobby) {
  GameObject& panel = Panel(world, "panelPractice", &canvas, {0, -10}, {900, 400});
  Title(world, panel, "Practice");
  BackHome(world, panel, navigation);

  // The map label belongs to the lobby controller here, so that object has to exist before this
  // panel is built.
  lobby.lobbyPracticeFields.txtMap = MapLabelText(world, panel, 80);
  MapButtons(world, panel, 0, [](Button& button, int map) {
    // Each button carries its own map id in a component, so the listener needs only a handle to
    // that component and no reference to the lobby.
    LobbySetMapButton& setter = button.gameObject().AddComponent<LobbySetMapButton>();
    setter.MapID = map;
    const Handle<LobbySetMapButton> ref(setter);
    button.AddListener([ref] {
      if (ref) ref->SetMap();
    });
  });

  const Handle<NetworkManager> lobbyRef(lobby);
  MenuButton(world, "btnStartPractice", &panel, {0, -120}, {320, kButtonHeight}, "Start practice", true)
      .AddListener([lobbyRef] {
        if (lobbyRef) lobbyRef->StartPractice();
      });
  navigation.panels.emplace_back(panel);
}

}  // namespace velkaro
