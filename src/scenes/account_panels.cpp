// Sections: the profile button and panel | the feedback thread | the local name panel
#include "scenes/account_panels.h"

#include <memory>
#include <string>
#include <vector>

#include "accounts/in_game_cloud_manager.h"
#include "accounts/input_name_manager.h"
#include "accounts/player_firends_manager.h"
#include "accounts/player_profile_manager.h"
#include "accounts/user_feedback_manager.h"
#include "garage/menu_navigation.h"
#include "garage/on_show.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "scenes/list_scroll.h"
#include "scenes/menu_style.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

using namespace menu;

constexpr Vec4 kFieldColor{0.13f, 0.14f, 0.19f, 1};
constexpr Vec4 kRowColor{0.20f, 0.22f, 0.28f, 1};  // a row of a third author keeps this
constexpr float kRowHeight = 136;                  // the rows stand 150 apart

// Dereferences the component without a check, so it takes only objects that carry a RectTransform,
// as UI elements do.
RectTransform& Rect(GameObject& o) { return *o.GetComponent<RectTransform>(); }

// The player search, the feedback message and the local name all use this, so a change to the look
// or to the 500-character limit reaches all three. The label is found by its child name "Text";
// without such a child the field keeps the builder's text style.
InputField& Field(World& world, const char* name, GameObject& parent, Vec2 position, Vec2 size) {
  InputField& field = CreateInputField(world, name, &parent, position, size);
  field.characterLimit = 500;
  field.gameObject().GetComponent<Image>()->color = kFieldColor;
  if (GameObject* text = field.gameObject().transform().Find("Text")) {
    Text& t = *text->GetComponent<Text>();
    t.fontSize = kLabelSize;
    t.color = kTextColor;
    t.alignment = TextAlignment::Left;
    text->GetComponent<RectTransform>()->size.x -= 28;  // the text off the field's edge
  }
  return field;
}

// The listener outlives this call, so it captures a Handle and tests it at each press instead of
// keeping a reference that could dangle.
Button& BackHome(World& world, GameObject& panel, MenuNavigation& navigation) {
  Button& back = BackButton(world, panel);
  const Handle<MenuNavigation> nav(navigation);
  back.AddListener([nav] {
    if (nav) nav->ShowHome();
  });
  return back;
}

// Both ends are held by Handle: a press does nothing once either the navigation or the panel is
// gone.
void Opens(Button& button, MenuNavigation& navigation, GameObject& panel) {
  const Handle<MenuNavigation> nav(navigation);
  const Handle<GameObject> target(panel);
  button.AddListener([nav, target] {
    if (nav && target) nav->Show(*target);
  });
}

// Both level sliders, the small one on the home button and the large one on the panel, start with
// the range 0 to kDefaultLevelDivisor.
Slider& Progress(World& world, const char* name, GameObject& parent, Vec2 position, Vec2 size) {
  Slider& s = CreateSlider(world, name, &parent, position, size, 0, kDefaultLevelDivisor, true);
  s.interactable = false;  // it shows progress; nobody drags it
  s.gameObject().GetComponent<Image>()->color = kCardColor;
  return s;
}

// --- the profile button and panel -------------------------------------------------------------

void BuildProfile(World& world, GameObject& canvas, GameObject& home, MenuNavigation& navigation,
                  InGameCloudManager& cloud) {
  // The manager gets an object of its own instead of sitting on the panel, because it also serves
  // the button on the home screen, which shows while the panel is closed.
  PlayerProfileManager& profile =
      world.CreateObject("PlayerProfileManager").AddComponent<PlayerProfileManager>();
  // A reference, so each assignment below fills the manager's own set of widgets, not a copy.
  auto& ui = profile.UIElemets;

  // The layout is expected to offer an empty slot. Without one the button goes straight onto home
  // and, through slotSize, takes the size of the whole home panel.
  GameObject* slot = home.transform().Find("slotProfile");
  GameObject& holder = slot ? *slot : home;
  const Vec2 slotSize = Rect(holder).size;
  Button& button = MenuButton(world, "btnProfile", &holder, {0, 0}, slotSize, "");
  // Measured from the slot's centre: in a slot 300 wide the centre of the picture is at -150 + 48
  // = -102, and its left edge at -142, 8 inside the slot.
  ui.imgBtnAvatar =
      CreateImage(world, "imgBtnAvatar", &button.gameObject(), {-slotSize.x / 2 + 48, 0}, {80, 80});
  Text& name = CreateText(world, "txtbtnName", &button.gameObject(), {40, 18}, {250, 36}, "", kLabelSize);
  name.color = kTextColor;
  ui.txtbtnName = name;
  Caption(world, "txtbtnLevelCaption", &button.gameObject(), {-20, -22}, {120, 30}, "Level").fontSize = 20;
  Text& level = Value(world, "txtbtnLevel", &button.gameObject(), {-30, -22}, {120, 30}, "0");
  level.fontSize = 22;
  ui.txtbtnLevel = level;
  ui.sliderbtnLevel = Progress(world, "sliderbtnLevel", button.gameObject(), {100, -22}, {120, 12});

  // Below the banner at the top of the menus.
  GameObject& panel = Panel(world, "panelProfile", &canvas, {0, -40}, {900, 560});
  Title(world, panel, "Profile");
  BackHome(world, panel, navigation);
  ui.imgAvatar = CreateImage(world, "imgAvatar", &panel, {-300, 90}, {180, 180});
  Text& bigName = CreateText(world, "txtName", &panel, {80, 150}, {520, 56}, "", kTitleSize);
  bigName.color = kTextColor;
  ui.txtName = bigName;
  Caption(world, "txtLevelCaption", &panel, {-60, 90}, {120, 44}, "Level");
  Text& bigLevel = Value(world, "txtLevel", &panel, {60, 90}, {120, 44}, "0");
  bigLevel.alignment = TextAlignment::Left;
  ui.txtLevel = bigLevel;
  ui.sliderLevel = Progress(world, "sliderLevel", panel, {80, 40}, {520, 16});
  ui.txtLevelXPs = Value(world, "txtLevelXPs", &panel, {200, 5}, {280, 40}, "");

  // Unlike the profile manager this one sits on the panel, since its field and its button exist
  // only there.
  PlayerFirendsManager& friends = panel.AddComponent<PlayerFirendsManager>();
  Caption(world, "txtFindCaption", &panel, {-230, -80}, {380, 44}, "Find a player by user name");
  friends.inputField_Search = Field(world, "inputField_Search", panel, {-110, -130}, {480, 56});
  const Handle<PlayerFirendsManager> hFriends(friends);
  MenuButton(world, "btnFindPlayer", &panel, {260, -130}, {200, kButtonHeight}, "Find")
      .AddListener([hFriends] {
        if (hFriends) hFriends->FindPlayer();
      });

  // The sign-out acts on the uploader passed in, so BuildAccountPanels has to create that object
  // before it calls this function.
  const Handle<InGameCloudManager> hCloud(cloud);
  MenuButton(world, "btnSignOut", &panel, {0, -220}, {300, kButtonHeight}, "Sign out").AddListener([hCloud] {
    if (hCloud) hCloud->SignOut();
  });

  const Handle<PlayerProfileManager> hProfile(profile);
  Opens(button, navigation, panel);
  // The refresh hangs on the panel being shown, not on the button's listener, so the data is
  // brought up to date whichever way the panel is opened.
  panel.AddComponent<OnShow>().action = [hProfile] {
    if (hProfile) hProfile->UpdatePanelData();
  };
  // The profile and feedback panels join the navigation's list. The name panel stays out of it, as
  // it lies over whichever panel is open.
  navigation.panels.emplace_back(panel);
}

// --- the feedback thread ----------------------------------------------------------------------

void BuildFeedback(World& world, GameObject& canvas, GameObject& home, MenuNavigation& navigation) {
  // The same fallback as for the profile button: without the slot, home itself holds the button
  // and gives it its size.
  GameObject* slot = home.transform().Find("slotFeedback");
  GameObject& holder = slot ? *slot : home;
  Button& button = MenuButton(world, "btnFeedback", &holder, {0, 0}, Rect(holder).size, "Feedback");

  // Below the banner at the top of the menus.
  GameObject& panel = Panel(world, "panelFeedback", &canvas, {0, -45}, {1000, 580});
  Title(world, panel, "Feedback to the developers");
  BackHome(world, panel, navigation);
  UserFeedbackManager& feedback = panel.AddComponent<UserFeedbackManager>();
  const Handle<UserFeedbackManager> hFeedback(feedback);
  Button& refresh = MenuButton(world, "btnRefresh", &panel, {400, 242}, {150, kSmallButton}, "Refresh");
  refresh.AddListener([hFeedback] {
    if (hFeedback) hFeedback->RefreshData();
  });

  // The rows hang from the top of the list; the list grows downwards as rows are added and
  // scrolls in its viewport, the newest rows in view.
  GameObject& viewport = CreateUiElement(world, "viewport", &panel, {-45, -100}, {860, 330}, kTop);
  // With the pivot on the top edge, y = -100 places that edge and not the centre. The panel is 580
  // high, so its top is at 290 and the viewport runs from 190 down to -140. Its right edge is at
  // -45 + 430 = 385, which leaves room for the Older and Newer buttons, whose left edges are at
  // 400.
  Rect(viewport).pivot = {0.5f, 1};
  GameObject& list = CreateUiElement(world, "objMessageParent", &viewport, {0, 0}, {860, 0}, kTop);
  // The list starts with height 0. Its pivot is on the top edge too, so added height extends it
  // downwards only and the rows already there keep their distance from the top.
  Rect(list).pivot = {0.5f, 1};
  feedback.objMessageParent = list;
  ListScroll& scroll = viewport.AddComponent<ListScroll>();
  scroll.viewport = viewport;
  scroll.list = list;
  // The step is the distance from one row to the next, not kRowHeight, which leaves out the gap
  // between rows.
  scroll.step = kFeedbackRowStep;
  const Handle<ListScroll> hScroll(scroll);
  Button& older = MenuButton(world, "btnOlder", &panel, {445, 100}, {90, kSmallButton}, "Older");
  older.AddListener([hScroll] {
    if (hScroll) hScroll->Older();
  });
  Button& newer = MenuButton(world, "btnNewer", &panel, {445, -90}, {90, kSmallButton}, "Newer");
  newer.AddListener([hScroll] {
    if (hScroll) hScroll->Newer();
  });

  // This row is the pattern for the thread's rows and is itself never meant to be seen, so it is
  // switched off once its children are in place. Its top anchor matches the list, which is laid
  // out from its top edge.
  Image& row = CreateImage(world, "objMessagePrefab", &panel, {0, 0}, {840, kRowHeight});
  row.color = kRowColor;
  Rect(row.gameObject()).anchor = kTop;
  Text& author = CreateText(world, "Author", &row.gameObject(), {-250, 44}, {300, 36}, "Player", 22,
                            TextAlignment::Left);
  author.color = {0.05f, 0.05f, 0.07f, 1};
  Text& message =
      CreateText(world, "MSG", &row.gameObject(), {0, -10}, {800, 80}, "", kLabelSize, TextAlignment::Left);
  message.color = {0.05f, 0.05f, 0.07f, 1};
  Text& read =
      CreateText(world, "Read", &row.gameObject(), {330, 44}, {140, 36}, "Read", 22, TextAlignment::Right);
  read.color = {0.05f, 0.35f, 0.10f, 1};
  // Hidden unless the redraw shows it: only the player's own messages are marked as read.
  read.gameObject().SetActive(false);
  row.gameObject().SetActive(false);
  feedback.objMessagePrefab = row.gameObject();

  InputField& input = Field(world, "inputField_Message", panel, {-120, -200}, {700, 64});
  feedback.inputField_Message = input;
  Button& send = MenuButton(world, "btnSend", &panel, {360, -200}, {200, kButtonHeight}, "Send", true);
  send.AddListener([hFeedback] {
    if (hFeedback) hFeedback->SendFeedback();
  });
  Text& failed = CreateText(world, "objMessageFailed", &panel, {-250, -262}, {460, 32},
                            "Not sent: the cloud could not be reached", 20);
  failed.color = {1, 0.35f, 0.3f, 1};
  // Both result lines start hidden and are handed to the manager. The failure line spans x from
  // -480 to -20 and the success line from 50 to 450, so they would not overlap even if both were
  // on.
  failed.gameObject().SetActive(false);
  feedback.objMessageFailed = failed.gameObject();
  Text& sent = CreateText(world, "objMessageSuccess", &panel, {250, -262}, {400, 32}, "Sent", 20);
  sent.color = kValueColor;
  sent.gameObject().SetActive(false);
  feedback.objMessageSuccess = sent.gameObject();

  Text& guest =
      CreateText(world, "txtFeedbackGuest", &panel, {0, 0}, {800, 44},
                 "Sign in with an account to write to the developers.", kLabelSize, TextAlignment::Center);
  guest.color = kDimTextColor;
  // A guest has no thread: only the line saying why shows.
  const std::vector<Handle<GameObject>> accountOnly = {
      refresh.gameObject(), older.gameObject(), newer.gameObject(), input.gameObject(), send.gameObject()};
  const Handle<GameObject> hGuest(guest.gameObject());
  Opens(button, navigation, panel);
  // The vector is a local of this function, so the action captures it by value; a reference would
  // dangle by the first showing. The player type is read at each showing and not once at build
  // time, so a change of account between two openings is picked up. The widgets are switched
  // before the thread is refreshed, and the refresh runs for a guest as well.
  panel.AddComponent<OnShow>().action = [hFeedback, hGuest, accountOnly] {
    if (!hFeedback) return;
    const bool player = hFeedback->world().prefs().GetString(keys::PlayerType, "") == player_type::Player;
    if (hGuest) hGuest->SetActive(!player);
    for (const Handle<GameObject>& o : accountOnly)
      if (o) o->SetActive(player);
    hFeedback->RefreshData();
  };
  navigation.panels.emplace_back(panel);
}

// --- the local name panel -------------------------------------------------------------------

void BuildNamePanel(World& world, GameObject& canvas) {
  // The manager must not sit on the panel: the panel is switched off at the end of this function
  // and would take the manager with it.
  InputNameManager& names = world.CreateObject("InputNameManager").AddComponent<InputNameManager>();
  // Covers the whole default screen at 94% opacity, so the menus behind are barely visible while a
  // name is asked for.
  GameObject& panel = Panel(world, "inputNamePanel", &canvas, {0, 0}, kDefaultScreenSize, kCentre,
                            {0.03f, 0.035f, 0.05f, 0.94f});
  GameObject& card = Panel(world, "card", &panel, {0, 0}, {720, 360});
  Title(world, card, "Your name");
  names.inputNamePanel = panel;
  names.inputFieldName = Field(world, "inputFieldName", card, {0, 30}, {520, 60});
  const Handle<InputNameManager> h(names);
  // OK and Cancel only pass the press on; what happens to the typed name and to the panel is
  // decided in the manager, which already holds both.
  MenuButton(world, "btnOK", &card, {120, -90}, {220, kButtonHeight}, "OK", true).AddListener([h] {
    if (h) h->btnOK();
  });
  MenuButton(world, "btnCancel", &card, {-120, -90}, {220, kButtonHeight}, "Cancel").AddListener([h] {
    if (h) h->btnCancel();
  });
  panel.SetActive(false);
}

}  // namespace

// The uploader comes first because the profile panel's sign-out button keeps a handle to it. The
// car count is set right after its creation, so it is in place before a button can be pressed.
void BuildAccountPanels(World& world, GameObject& canvas, GameObject& home, MenuNavigation& navigation,
                        int garageCars) {
  InGameCloudManager& cloud = world.CreateObject("InGameCloudManager").AddComponent<InGameCloudManager>();
  cloud.vehicleSelector.cars = garageCars;
  BuildProfile(world, canvas, home, navigation, cloud);
  BuildFeedback(world, canvas, home, navigation);
  BuildNamePanel(world, canvas);
}

}  // namespace velkaro
