// Sections: layout helpers | the panels | the controller and the start-up check
#include "scenes/login_scene.h"

#include <array>
#include <string>
#include <vector>

#include "accounts/login_manager.h"
#include "accounts/services_init.h"
#include "content/car_catalogue.h"
#include "platform/cloud/cloud_host.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "scenes/menu_style.h"

namespace velkaro {

namespace {

using namespace menu;

constexpr Vec2 kPanelSize{720, 520};
// Centred here, the panel spans y 188 down to -332. That leaves 8 px under the tab strip, which
// ends at 196, and just touches the services line, whose top is at -332; a taller panel would
// overlap both.
constexpr Vec2 kPanelPosition{0, -72};
constexpr Vec2 kFieldSize{440, 56};
// The box runs from x -130 to 310 and its caption from -340 to -160, so 30 px lie between them and
// both stay inside the panel's half width of 360.
constexpr float kFieldX = 90;
constexpr float kFieldPadding = 14;
constexpr float kCaptionX = -250;
constexpr Vec2 kCaptionSize{180, 48};
constexpr Vec4 kFieldColor{0.13f, 0.14f, 0.19f, 1};
constexpr Vec4 kOverlayColor{0.03f, 0.035f, 0.05f, 0.94f};

// --- layout helpers ------------------------------------------------------------------------------

float RowY(int row) { return 130 - 72.0f * static_cast<float>(row); }

// Puts a caption and its input box on one row and returns the box, for the caller to hand to the
// controller. Rows are 72 px apart: row 0 is at y 130, row 1 at 58 and row 2 at -14, so buttons
// under the last row have to start below that.
InputField& Field(World& world, GameObject& panel, const char* name, const char* caption, int row,
                  ContentType type = ContentType::Standard) {
  Caption(world, std::string("txt") + name + "Caption", &panel, {kCaptionX, RowY(row)}, kCaptionSize,
          caption);
  InputField& field = CreateInputField(world, name, &panel, {kFieldX, RowY(row)}, kFieldSize, type);
  field.characterLimit = 128;
  field.gameObject().GetComponent<Image>()->color = kFieldColor;
  // The builder's text child is found by its name; if there is none, the field keeps the builder's
  // own text style.
  if (GameObject* text = field.gameObject().transform().Find("Text")) {
    Text& t = *text->GetComponent<Text>();
    t.fontSize = kLabelSize;
    t.color = kTextColor;
    t.alignment = TextAlignment::Left;
    text->GetComponent<RectTransform>()->size.x -= 2 * kFieldPadding;  // the text off the field's edge
  }
  return field;
}

// The panel's message line, under its buttons.
Text& InfoLine(World& world, GameObject& panel, const char* name, float y = -195) {
  Text& t = CreateText(world, name, &panel, {0, y}, {kPanelSize.x - 60, 56}, "", 22, TextAlignment::Center);
  t.color = kValueColor;
  return t;
}

// Shows one of the login panels and hides the others; the tab of the way in that the panel
// belongs to is underlined (the reset panel is reached from sign-in).
struct PanelSwitch {
  // Runs parallel to underlines: entry i of one belongs to entry i of the other, so both need the
  // same length and order.
  std::vector<Handle<GameObject>> panels;
  std::vector<Handle<GameObject>> underlines;  // per panel
  // Two panels may share an underline. Showing the reset panel picks the sign-in line, and the
  // comparison keeps the loop from turning that same line off when it passes the sign-in panel's
  // entry. Showing sign-up turns it off, as its own line differs.
  void Show(const Handle<GameObject>& shown) const {
    for (std::size_t i = 0; i < panels.size(); ++i) {
      if (panels[i]) panels[i]->SetActive(panels[i] == shown);
      if (underlines[i] && underlines[i] != underlines[Index(shown)]) underlines[i]->SetActive(false);
    }
    if (const Handle<GameObject>& line = underlines[Index(shown)]) line->SetActive(true);
  }
  // An unlisted panel falls back to entry 0, so Show would light the first underline with no panel
  // open. The lists must not be empty, because Show indexes underlines with this result.
  std::size_t Index(const Handle<GameObject>& panel) const {
    for (std::size_t i = 0; i < panels.size(); ++i)
      if (panels[i] == panel) return i;
    return 0;
  }
};

// The line is a child of the tab's button and takes no pointer hits, so a click on it still counts
// for the tab.
GameObject& Underline(World& world, Button& tab) {
  Image& line = CreateImage(world, "imgSelected", &tab.gameObject(), {0, -33}, {200, 6});
  line.color = kAccentColor;
  line.raycastTarget = false;
  return line.gameObject();
}

// Adds a line only when a cloud host runs in this world and has an outbox folder; otherwise the
// panel gets no text and no gap is reserved for one.
void OutboxHint(World& world, GameObject& panel, float y) {
  const CloudHost* cloud = world.FindSystem<CloudHost>();
  const auto outbox = cloud ? cloud->outbox() : std::nullopt;
  if (!outbox) return;
  Text& t =
      CreateText(world, "txtOutbox", &panel, {0, y}, {kPanelSize.x - 60, 52},
                 "Mails from this game's own cloud are in " + outbox->string(), 18, TextAlignment::Center);
  t.color = kDimTextColor;
}

}  // namespace

// --- the panels -----------------------------------------------------------------------------------

void BuildLoginScene(World& world) {
  // Siblings on the canvas draw in the order they are created, so the background comes first and
  // whatever must cover the rest comes last.
  GameObject& canvas = CreateCanvas(world).gameObject();
  CreateImage(world, "imgBackground", &canvas, {0, 0}, kDefaultScreenSize).color = {0.07f, 0.08f, 0.11f, 1};
  Text& name =
      CreateText(world, "txtGameName", &canvas, {0, 305}, {800, 72}, "VELKARO", 60, TextAlignment::Center);
  name.color = kAccentColor;
  Text& services =
      CreateText(world, "txtServices", &canvas, {0, -346}, {1200, 28}, "", 20, TextAlignment::Center);
  services.color = kDimTextColor;

  // The controller first: the controls below are bound to it.
  GameObject& controller = world.CreateObject("LoginManager");
  LoginManager& login = controller.AddComponent<LoginManager>();
  // No cars are built in this scene, so the count is taken from the catalogue.
  login.garageCars = static_cast<int>(CarCatalogue().size());
  // Listeners copy this handle and test it on each click, so a button that outlives the controller
  // does nothing.
  const Handle<LoginManager> lm(login);

  // Tabs between the three ways in; the reset panel opens from the sign-in panel.
  GameObject& tabs = CreateUiElement(world, "tabs", &canvas, {0, 232}, {720, 72});
  // The tabs are 232 px wide at a 240 px step, which leaves 8 px between them. Their listeners are
  // added further down, since they need the panels to exist.
  Button& goSignIn = MenuButton(world, "btnGoSignIn", &tabs, {-240, 0}, {232, kButtonHeight}, "Sign in");
  Button& goSignUp = MenuButton(world, "btnGoSignUp", &tabs, {0, 0}, {232, kButtonHeight}, "Sign up");
  Button& goGuest = MenuButton(world, "btnGoGuest", &tabs, {240, 0}, {232, kButtonHeight}, "Play as guest");

  GameObject& signIn = Panel(world, "panelSignIn", &canvas, kPanelPosition, kPanelSize);
  Title(world, signIn, "Sign in");
  // The controller receives the fields themselves rather than looking them up; the sign-up panel
  // has an Email and a Password of its own, so a search by name alone would be ambiguous.
  login.signInFields.Email = Field(world, signIn, "Email", "E-mail", 0, ContentType::Email);
  login.signInFields.Password = Field(world, signIn, "Password", "Password", 1, ContentType::Password);
  MenuButton(world, "btnSignIn", &signIn, {-160, -60}, {300, kButtonHeight}, "Sign in", true)
      .AddListener([lm] {
        if (lm) lm->SignIn();
      });
  Button& goReset =
      MenuButton(world, "btnGoResetPassword", &signIn, {160, -60}, {300, kButtonHeight}, "Forgot password?");
  login.signInFields.txtInfo = InfoLine(world, signIn, "txtInfo", -150);

  GameObject& signUp = Panel(world, "panelSignUp", &canvas, kPanelPosition, kPanelSize);
  Title(world, signUp, "Create an account");
  login.signUpFields.Email = Field(world, signUp, "Email", "E-mail", 0, ContentType::Email);
  login.signUpFields.Password = Field(world, signUp, "Password", "Password", 1, ContentType::Password);
  login.signUpFields.PasswordConfirm =
      Field(world, signUp, "PasswordConfirm", "Again", 2, ContentType::Password);
  MenuButton(world, "btnSignUp", &signUp, {0, -100}, {300, kButtonHeight}, "Sign up", true).AddListener([lm] {
    if (lm) lm->SignUp();
  });
  // Three field rows push everything lower here. This line covers y -142 to -198 and the outbox
  // hint below it -200 to -252, still inside the panel's edge at -260, so another row would need a
  // taller panel.
  login.signUpFields.txtInfo = InfoLine(world, signUp, "txtInfo", -170);
  OutboxHint(world, signUp, -226);

  GameObject& guest = Panel(world, "panelGuest", &canvas, kPanelPosition, kPanelSize);
  Title(world, guest, "Play as a guest");
  // The guest's name and message line live in the sign-up fields, although guests have a panel of
  // their own.
  login.signUpFields.GuestUserName = Field(world, guest, "GuestUserName", "Your name", 0);
  MenuButton(world, "btnGuest", &guest, {0, -10}, {300, kButtonHeight}, "Play", true).AddListener([lm] {
    if (lm) lm->SignUpAsGuest();
  });
  login.signUpFields.txtGuestUsrNmeInfo = InfoLine(world, guest, "txtGuestUsrNmeInfo", -90);
  Caption(world, "txtGuestNote", &guest, {0, -160}, {kPanelSize.x - 80, 48},
          "A guest's progress stays on this device.")
      .alignment = TextAlignment::Center;

  GameObject& reset = Panel(world, "panelResetPassword", &canvas, kPanelPosition, kPanelSize);
  Title(world, reset, "Reset the password");
  login.signInFields.ResetPasswordEmail =
      Field(world, reset, "ResetPasswordEmail", "E-mail", 0, ContentType::Email);
  MenuButton(world, "btnResetPassword", &reset, {0, -10}, {380, kButtonHeight}, "Send the reset mail", true)
      .AddListener([lm] {
        if (lm) lm->SendPasswordResetEmail();
      });
  Caption(world, "txtResetNote", &reset, {0, -100}, {kPanelSize.x - 80, 48},
          "A link to choose a new password goes to this address.")
      .alignment = TextAlignment::Center;
  OutboxHint(world, reset, -160);

  // Built once and listed twice below, for sign-in and for reset, because the reset panel has no
  // tab.
  GameObject& signInLine = Underline(world, goSignIn);
  // Shared ownership keeps the switch alive after this function returns: each tab listener holds a
  // copy of the pointer. The underlines must follow the order of the panels.
  const auto switcher = std::make_shared<PanelSwitch>(
      PanelSwitch{{signIn, signUp, guest, reset},
                  {signInLine, Underline(world, goSignUp), Underline(world, goGuest), signInLine}});
  const Handle<GameObject> hSignIn(signIn), hSignUp(signUp), hGuest(guest), hReset(reset);
  goSignIn.AddListener([switcher, hSignIn] { switcher->Show(hSignIn); });
  goSignUp.AddListener([switcher, hSignUp] { switcher->Show(hSignUp); });
  goGuest.AddListener([switcher, hGuest] { switcher->Show(hGuest); });
  // The switch needs no test, as the listener owns a share of it; the controller is only referred
  // to and may be gone. The panel is already active when the controller's call runs.
  goReset.AddListener([switcher, hReset, lm] {
    switcher->Show(hReset);
    if (lm) lm->SetResetPasswordEmailField();
  });
  // Nothing above hides any of the four panels, so without this first call they would lie on top
  // of each other with all the tabs underlined.
  switcher->Show(hSignIn);

  // Over everything: the user-name choice, then the overlay of a stored sign-in.
  GameObject& userName =
      Panel(world, "UserNamePanel", &canvas, {0, 0}, kDefaultScreenSize, kCentre, kOverlayColor);
  // The card is a child of the full-screen panel, so switching that one object shows or hides the
  // cover and the form together.
  GameObject& userNameCard = Panel(world, "card", &userName, {0, -20}, kPanelSize);
  Title(world, userNameCard, "Choose your user name");
  login.signUpFields.UserNamePanel = userName;
  login.signUpFields.UserName = Field(world, userNameCard, "UserName", "User name", 0);
  MenuButton(world, "btnSetUserName", &userNameCard, {0, -10}, {300, kButtonHeight}, "Take this name", true)
      .AddListener([lm] {
        if (lm) lm->SetUserName();
      });
  login.signUpFields.txtUsrNmeInfo = InfoLine(world, userNameCard, "txtUsrNmeInfo", -90);
  Caption(world, "txtUserNameNote", &userNameCard, {0, -160}, {kPanelSize.x - 80, 48},
          "Other players find you by this name.")
      .alignment = TextAlignment::Center;
  // Only hidden, not removed: the controller holds its handle, and nothing in this function shows
  // it again.
  userName.SetActive(false);

  GameObject& loggingIn =
      Panel(world, "objLoggingIn", &canvas, {0, 0}, kDefaultScreenSize, kCentre, kOverlayColor);
  Text& wait = CreateText(world, "txtLoggingIn", &loggingIn, {0, 0}, {800, 64}, "Signing in ...", kTitleSize,
                          TextAlignment::Center);
  wait.color = kTextColor;
  // Created after the user-name panel, so it covers that one too if both are active.
  login.signInFields.objLoggingIn = loggingIn;
  loggingIn.SetActive(false);

  // --- the start-up check: what the player sees when the services cannot be used ---
  ServicesInit& check = world.CreateObject("ServicesInit").AddComponent<ServicesInit>();
  const Handle<ServicesInit> hCheck(check);
  const Handle<Text> hServices(services);
  // Runs later, if at all, so both objects are held by handle and tested. The reason is read at
  // that moment, which means failure has to be set before the callbacks are called. Until then the
  // services line stays empty.
  check.OnServicesFailed.push_back([hCheck, hServices] {
    if (hCheck && hServices)
      hServices->SetText("Online services are not available (" + hCheck->failure +
                         "). Signing in needs them; a stored guest plays on.");
  });
}

}  // namespace velkaro
