// Scene 0 as a player meets it: the sign-in panel first, the tabs between the ways in, every name a
// script relies on unique in the scene, and what the scene shows when the cloud cannot be reached.
// The flows themselves run against a real service in tests/accounts and end to end in tests/app.
#include "scenes/login_scene.h"

#include <gtest/gtest.h>

#include <string>

#include "accounts/login_manager.h"
#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "platform/ui/ui_system.h"
#include "support/world_with.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// Builds the login scene in a world whose cloud address refuses to answer, then works it through
// its buttons and fields. Lookups go through UiScriptActions, by the same names a script would
// use, and each click is followed by a Frame, which first gives cloud requests time to end and
// then advances the world. The tests check the names and their binding to LoginManager, the
// switching between panels, and the messages shown once a request has failed.
constexpr float kFrame = 1.0f / 60;

class LoginScene : public ::testing::Test {
 protected:
  LoginScene() {
    CloudHostSettings nowhere;
    nowhere.url = "http://127.0.0.1:9";  // nothing listens on the discard port
    world.AddSystem<CloudHost>(nowhere);
    world.scenes().Add(kLoginScene, "Login", BuildLoginScene);
    world.scenes().Add(kStartScene, "Start", [](World& w) { w.CreateObject("Start"); });
    world.LoadScene(kLoginScene);
    Frame();
  }
  void Frame() {
    // Flushed before the frame so that the frame can act on requests that have just ended; the
    // limit is ten seconds of real time.
    world.System<CloudHost>().Flush(std::chrono::seconds(10));
    world.Frame(kFrame);
  }
  // Resolve gives either the object or a string saying why there is none; the second case becomes
  // null here.
  GameObject* Get(std::string_view target) const {
    auto found = ui.Resolve(target);
    return std::holds_alternative<GameObject*>(found) ? std::get<GameObject*>(found) : nullptr;
  }
  // The null check comes first, so a missing object counts as not shown.
  bool Shown(std::string_view target) const { return Get(target) && Get(target)->activeInHierarchy(); }
  void Click(std::string_view target) {
    ASSERT_EQ(ui.Click(target), std::nullopt) << target;
    Frame();
  }
  // The target must exist and carry a Text, since neither is checked here.
  std::string TextOf(std::string_view target) const { return Get(target)->GetComponent<Text>()->text(); }

  WorldWith<UiSystem> world;
  UiScriptActions ui{world};
};

TEST_F(LoginScene, EveryNameAScriptUsesIsUniqueAndBoundToTheController) {
  // Email and Password occur under both the sign-up and the sign-in panel, so they are listed with
  // their paths, while the others mostly go by bare name.
  const char* names[] = {"panelSignIn",
                         "panelSignUp",
                         "panelGuest",
                         "panelResetPassword",
                         "UserNamePanel",
                         "objLoggingIn",
                         "btnGoSignUp",
                         "btnGoSignIn",
                         "btnGoGuest",
                         "btnGoResetPassword",
                         "btnSignUp",
                         "btnSignIn",
                         "btnGuest",
                         "btnResetPassword",
                         "btnSetUserName",
                         "panelSignUp/Email",
                         "panelSignUp/Password",
                         "panelSignUp/PasswordConfirm",
                         "panelSignUp/txtInfo",
                         "panelSignIn/Email",
                         "panelSignIn/Password",
                         "panelSignIn/txtInfo",
                         "UserNamePanel/card/UserName",
                         "txtUsrNmeInfo",
                         "GuestUserName",
                         "txtGuestUsrNmeInfo",
                         "ResetPasswordEmail"};
  // The streamed part is evaluated only when the expectation fails. That matters because
  // std::get<std::string> throws while the variant holds an object.
  for (const char* name : names)
    EXPECT_TRUE(Get(name)) << name << ": " << std::get<std::string>(ui.Resolve(name));
  LoginManager& login = *world.Instance<LoginManager>();
  // Pointers are compared, so the controller must hold this very field; a field of the same type
  // in another panel would not pass.
  EXPECT_EQ(login.signUpFields.Email.get(), Get("panelSignUp/Email")->GetComponent<InputField>());
  EXPECT_EQ(login.signInFields.Password.get(), Get("panelSignIn/Password")->GetComponent<InputField>());
  EXPECT_EQ(login.signUpFields.UserName.get(),
            Get("UserNamePanel/card/UserName")->GetComponent<InputField>());
  EXPECT_EQ(login.signUpFields.UserNamePanel.get(), Get("UserNamePanel"));
  EXPECT_EQ(login.signInFields.objLoggingIn.get(), Get("objLoggingIn"));
  EXPECT_EQ(Get("panelSignIn/Password")->GetComponent<InputField>()->contentType, ContentType::Password);
  EXPECT_FALSE(Get("panelSignUp/txtOutbox")) << "a remote service's mails are not in a folder here";
}

TEST_F(LoginScene, OnePanelAtATimeSignInFirst) {
  const char* panels[] = {"panelSignIn", "panelSignUp", "panelGuest", "panelResetPassword"};
  // The tab of the way in is underlined; the reset panel is reached from sign-in.
  const auto only = [&](const char* shown, const char* tab) {
    // Checks both directions at once: the named panel must be up and the other three down. The
    // std::string makes this a comparison of text rather than of pointers.
    for (const char* p : panels) EXPECT_EQ(Shown(p), std::string(p) == shown) << p << " while " << shown;
    for (const char* t : {"btnGoSignIn", "btnGoSignUp", "btnGoGuest"})
      EXPECT_EQ(Shown(std::string(t) + "/imgSelected"), std::string(t) == tab) << t << " while " << shown;
    EXPECT_FALSE(Shown("UserNamePanel"));
    EXPECT_FALSE(Shown("objLoggingIn"));
  };
  only("panelSignIn", "btnGoSignIn");
  Click("btnGoSignUp");
  only("panelSignUp", "btnGoSignUp");
  Click("btnGoGuest");
  only("panelGuest", "btnGoGuest");
  Click("btnGoSignIn");
  // Typed before the reset panel opens, because the address is expected to be carried over from
  // here.
  ASSERT_EQ(ui.Type("panelSignIn/Email", "me@example.com"), std::nullopt);
  Click("btnGoResetPassword");
  only("panelResetPassword", "btnGoSignIn");
  EXPECT_EQ(Get("ResetPasswordEmail")->GetComponent<InputField>()->text(), "me@example.com")
      << "the reset panel starts with the sign-in address";
}

TEST_F(LoginScene, WithoutTheCloudTheScenesSaysSoAndTheFlowsFailWithTheReason) {
  // Several rounds, so that the failed connection has time to reach the text on the panel.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_NE(TextOf("txtServices")
                .find("Online services are not available (The cloud service at "
                      "http://127.0.0.1:9 cannot be reached)"),
            std::string::npos)
      << TextOf("txtServices");
  Click("btnGoSignUp");
  // The form is filled in completely and the two passwords match, so the message expected below is
  // about the service and not about the input.
  ASSERT_EQ(ui.Type("panelSignUp/Email", "me@example.com"), std::nullopt);
  ASSERT_EQ(ui.Type("panelSignUp/Password", "correct horse"), std::nullopt);
  ASSERT_EQ(ui.Type("panelSignUp/PasswordConfirm", "correct horse"), std::nullopt);
  Click("btnSignUp");
  // A further round on top of the one inside Click, before the outcome of the registration is
  // read.
  Frame();
  EXPECT_EQ(TextOf("panelSignUp/txtInfo"),
            "Registering User Failed : The cloud service at http://127.0.0.1:9 cannot be reached");
  // A failed registration must not move the player on to the start scene.
  EXPECT_EQ(world.activeScene(), kLoginScene);
}

}  // namespace
}  // namespace velkaro
