// A device of the game against a real cloud service: a World with a profile folder, the UI routing
// and a CloudHost pointed at a TestCloud, whose scene 0 is a small login scene (the controller and
// the elements it is given) and scene 1 an empty start scene. A test starts the game, acts on the
// controller and runs frames until something holds; "restarting" the game is a fresh World on the
// same profile folder, and a second device a World on another folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "accounts/login_manager.h"
#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "platform/ui/ui_builders.h"
#include "platform/ui/ui_system.h"
#include "support/cloud/test_cloud.h"
#include "vocabulary/profile_keys.h"

namespace velkaro::test {

inline constexpr const char* kPassword = "correct horse";
inline constexpr int kGarageCars = 6;

class AccountsTest : public ::testing::Test {
 protected:
  using TestCloud = cloud::testing::TestCloud;
  using Reply = cloud::testing::Reply;

  // Starts (or restarts) the game on `device`'s profile folder in scene 0 and runs its first frame.
  World& StartGame(const std::string& device = "phone") {
    game.reset();
    const std::filesystem::path profile = service.folder() / device;
    game = std::make_unique<World>(WorldOptions{.seed = 7, .profileFolder = profile});
    game->AddSystem<UiSystem>();
    CloudHostSettings settings;
    settings.url = cloudDown ? "http://127.0.0.1:9" : !cloudUrl.empty() ? cloudUrl : service.url();
    settings.sessionFile = profile / "cloud-session.json";
    game->AddSystem<CloudHost>(std::move(settings));
    game->scenes().Add(kLoginScene, "Login", [](World& w) { BuildLogin(w); });
    game->scenes().Add(kStartScene, "Start", [](World& w) { w.CreateObject("StartSceneMarker"); });
    if (beforeStart) beforeStart(*game);
    game->LoadScene(kLoginScene);
    game->Frame(1.0f / 60);  // the controller starts (and becomes Instance)
    return *game;
  }

  // Runs frames of 1/60 s until `done` holds (false after 20 s of wall time), each frame waiting for
  // the cloud as a headless run does.
  bool RunUntil(const std::function<bool()>& done, double maxGameSeconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const double until = game->time().time() + maxGameSeconds;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline || game->time().time() > until) return false;
      game->System<CloudHost>().Flush(std::chrono::seconds(10));
      game->Frame(1.0f / 60);
    }
    return true;
  }
  void RunFor(double seconds) {
    const double until = game->time().time() + seconds;
    RunUntil([&] { return game->time().time() >= until - 1e-9; }, seconds + 1);
  }

  LoginManager& login() { return *game->Instance<LoginManager>(); }
  bool InStartScene() const { return game->activeScene() == kStartScene; }
  PrefsStore& prefs() { return game->prefs(); }
  CloudClient& client() { return game->System<CloudHost>().client(); }

  void Type(const Handle<InputField>& field, const std::string& text) { field->SetText(text); }
  std::string Line(const Handle<Text>& line) const { return line ? line->text() : "<gone>"; }

  // Signs the controller in and waits for the flow to end (a message other than "Loading ...", or a
  // scene change, or the user-name panel).
  void SignIn(const std::string& email, const std::string& password = kPassword) {
    Type(login().signInFields.Email, email);
    Type(login().signInFields.Password, password);
    login().SignIn();
    const Handle<Text> line = login().signInFields.txtInfo;
    ASSERT_TRUE(
        RunUntil([&] { return InStartScene() || UserNamePanelShown() || Line(line) != "Loading ..."; }));
  }
  bool UserNamePanelShown() {
    const Handle<GameObject>& panel = login().signUpFields.UserNamePanel;
    return panel && panel->activeSelf();
  }

  // An account made through the service itself, confirmed, with `userName` in its document (none
  // when empty).
  TestCloud::Player VerifiedPlayer(const std::string& userName = "") {
    TestCloud::Player p = service.SignUp(kPassword);
    Verify(p);
    if (!userName.empty()) WriteDocument(p, "Players/" + p.uid, {{"UserName", userName}});
    return p;
  }
  // Confirms the address with the token of the newest verification mail to it.
  void Verify(const TestCloud::Player& p) {
    const Reply r = service.Call("POST", "/v1/accounts/verification", std::nullopt, p.token);
    ASSERT_EQ(r.status, 202) << r.text;
    std::string token;
    for (const std::string& mail : service.Mails())
      if (mail.find(p.email) != std::string::npos) token = TestCloud::LinkToken(mail);
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(service.Call("POST", "/v1/accounts/verify", cloud::Json{{"token", token}}).status, 200);
  }
  void WriteDocument(const TestCloud::Player& p, const std::string& path, const cloud::Json& fields) {
    const Reply r = service.Call("PATCH", "/v1/documents/" + path, fields, p.token);
    ASSERT_EQ(r.status, 200) << r.text;
  }
  cloud::Json ReadDocument(const TestCloud::Player& p, const std::string& path) {
    return service.Call("GET", "/v1/documents/" + path, std::nullopt, p.token).body;
  }

  // The login scene of these tests: the controller with every element it is given.
  static void BuildLogin(World& w) {
    GameObject& canvas = CreateCanvas(w).gameObject();
    LoginManager& lm = w.CreateObject("LoginManager").AddComponent<LoginManager>();
    lm.garageCars = kGarageCars;
    const auto field = [&](const char* name) -> Handle<InputField> {
      return CreateInputField(w, name, &canvas, {0, 0}, {300, 50});
    };
    const auto line = [&](const char* name) -> Handle<Text> {
      return CreateText(w, name, &canvas, {0, 0}, {300, 50}, "");
    };
    lm.signUpFields.Email = field("upEmail");
    lm.signUpFields.Password = field("upPassword");
    lm.signUpFields.PasswordConfirm = field("upConfirm");
    lm.signUpFields.txtInfo = line("upInfo");
    GameObject& userNamePanel = CreateUiElement(w, "UserNamePanel", &canvas, {0, 0}, {600, 400});
    lm.signUpFields.UserNamePanel = userNamePanel;
    lm.signUpFields.UserName = CreateInputField(w, "UserName", &userNamePanel, {0, 0}, {300, 50});
    lm.signUpFields.txtUsrNmeInfo = CreateText(w, "txtUsrNmeInfo", &userNamePanel, {0, 0}, {300, 50}, "");
    userNamePanel.SetActive(false);
    lm.signUpFields.GuestUserName = field("GuestUserName");
    lm.signUpFields.txtGuestUsrNmeInfo = line("txtGuestUsrNmeInfo");
    lm.signInFields.Email = field("inEmail");
    lm.signInFields.Password = field("inPassword");
    lm.signInFields.ResetPasswordEmail = field("ResetPasswordEmail");
    lm.signInFields.txtInfo = line("inInfo");
    GameObject& overlay = CreateUiElement(w, "objLoggingIn", &canvas, {0, 0}, {1280, 720});
    lm.signInFields.objLoggingIn = overlay;
    overlay.SetActive(false);
  }

  TestCloud service;
  std::unique_ptr<World> game;
  std::function<void(World&)> beforeStart;  // a test's set-up of a fresh World before scene 0 loads
  bool cloudDown = false;  // the next StartGame points the game at a port where nothing answers (9)
  std::string cloudUrl;    // the next StartGame reaches the service here (a proxy) instead
};

}  // namespace velkaro::test
