// The login controller's flows against a real service: the start step (stored guest, stored
// sign-in, nothing stored), sign-up, sign-in with its failure cases, guest entry, password reset and
// sign-out, with the messages the player reads.
#include <gtest/gtest.h>

#include "accounts/cloud_profile.h"
#include "accounts_fixture.h"

namespace velkaro::test {
namespace {

// Drives the login controller through its input fields and public methods while frames run against
// a live service, then looks for the outcome in the text on screen, the keys in the local store,
// and the service's own mails and documents. StartGame builds a fresh World on a device folder, a
// test fills fields and calls a method, and RunUntil or RunFor steps frames until the replies are
// in. Reusing a device name is a restart that keeps the local store and session, while accounts
// live on the service across devices. MailsTo counts each mail containing the address once,
// however often it occurs there.
int MailsTo(const std::vector<std::string>& mails, const std::string& address) {
  int n = 0;
  for (const std::string& m : mails) n += m.find(address) != std::string::npos;
  return n;
}

TEST_F(AccountsTest, SignUpChecksTheFieldsThenRegistersAndMailsTheLink) {
  struct Case {
    const char* what;
    std::string email, password, confirm;
    std::string message;  // what the line ends with
  };
  const Case cases[] = {
      {"confirmation differs in case only", "a@example.com", "Secret horse", "secret horse",
       "Please fill up the fields correctly"},
      {"no address", "", kPassword, kPassword, "Please fill up the fields correctly"},
      {"no password", "a@example.com", "", "", "Please fill up the fields correctly"},
      {"the service refuses a short password", "b@example.com", "short", "short",
       "Registering User Failed : "},
      {"a new account", "new@example.com", kPassword, kPassword,
       "Registering User Succeed, Please Varify Your Email Address And Login"},
      {"the same address again", "new@example.com", kPassword, kPassword,
       "Registering User Failed : The e-mail address is already in use by another account"},
  };
  StartGame();
  const Handle<Text> line = login().signUpFields.txtInfo;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the line keeps the previous row's message from ending the wait below before this
    // row has produced its own.
    line->SetText("");
    Type(login().signUpFields.Email, c.email);
    Type(login().signUpFields.Password, c.password);
    Type(login().signUpFields.PasswordConfirm, c.confirm);
    login().SignUp();
    ASSERT_TRUE(RunUntil([&] { return Line(line) != "Loading ..." && !Line(line).empty(); }));
    // rfind with position 0 matches at the start of the line only, so "Registering User Failed : "
    // accepts whatever reason the service appends.
    EXPECT_EQ(Line(line).rfind(c.message, 0), 0u) << Line(line);
  }
  // The new account is signed in, unconfirmed, with the empty profile; nothing local changed.
  ASSERT_TRUE(client().currentAccount());
  // The refused repeat ran after this account was made, so finding it here also shows that a
  // failed sign-up leaves the current account in place.
  EXPECT_FALSE(client().currentAccount()->emailVerified);
  RunFor(0.2);
  const std::string uid = client().currentAccount()->uid;
  EXPECT_EQ(MailsTo(service.Mails(), "new@example.com"), 1);
  // The fallback "unset" tells a key that was never written from one holding an empty string.
  EXPECT_EQ(prefs().GetString(keys::PlayerType, "unset"), "unset");
  EXPECT_FALSE(InStartScene());
  const cloud::DocumentRow stored = service.store().GetDocument("Players", uid);
  EXPECT_GT(stored.version, 0) << "the empty profile was written";
  // The stored body goes through the game's own reader and has to equal a default PlayerData, so a
  // field written with another value fails here.
  EXPECT_EQ(PlayerDataFromStored(cloud::Json::parse(stored.body)), PlayerData{});
}

TEST_F(AccountsTest, SignInOutcomes) {
  const TestCloud::Player named = VerifiedPlayer("Ace");
  const TestCloud::Player unnamed = VerifiedPlayer();
  const TestCloud::Player unconfirmed = service.SignUp(kPassword);
  struct Case {
    const char* what;
    std::string email, password;
    std::string message;  // the sign-in line afterwards ("" when the flow went on)
    bool startScene, userNamePanel;
  };
  // The unnamed player's line still reads "Loading ..." because the flow is held open by the
  // user-name panel. The empty message in the last row is not compared, since that row leaves the
  // login scene.
  const Case cases[] = {
      {"no password", named.email, "", "Please fill up the fields correctly", false, false},
      {"wrong password", named.email, "wrong horse", "Signing Failed : Wrong e-mail address or password",
       false, false},
      {"unknown address", "nobody@example.com", kPassword,
       "Signing Failed : Wrong e-mail address or password", false, false},
      {"address not confirmed", unconfirmed.email, kPassword,
       "Please Varify Your Email Address And Try Again", false, false},
      {"no user name yet", unnamed.email, kPassword, "Loading ...", false, true},
      {"a player with a name", named.email, kPassword, "", true, false},
  };
  int device = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder of its own for each row keeps a session or player type stored by one sign-in from
    // steering the next start.
    StartGame("device" + std::to_string(device++));
    SignIn(c.email, c.password);
    EXPECT_EQ(InStartScene(), c.startScene);
    if (!c.startScene) {
      EXPECT_EQ(Line(login().signInFields.txtInfo), c.message);
      EXPECT_EQ(UserNamePanelShown(), c.userNamePanel);
    }
  }
  // Every unconfirmed attempt sends the link again.
  EXPECT_EQ(MailsTo(service.Mails(), unconfirmed.email), 1);
  // One unconfirmed attempt has produced one mail so far; a second attempt, from another device,
  // brings the count to two.
  StartGame("fresh");
  SignIn(unconfirmed.email);
  RunFor(0.1);
  EXPECT_EQ(MailsTo(service.Mails(), unconfirmed.email), 2);
  EXPECT_EQ(prefs().GetString(keys::PlayerType, ""), "") << "an unconfirmed sign-in downloads nothing";
}

TEST_F(AccountsTest, SignInCopiesTheProfileAndARestartRestoresIt) {
  const TestCloud::Player p = VerifiedPlayer();
  WriteDocument(
      p, "Players/" + p.uid,
      {{"UserName", "Drifter"},
       {"Avatar", 3},
       {"SelectedCar", 2},
       {"Level", 23456},
       {"Cars", cloud::Json::array({{{"Camo", 4}, {"Level", 900}}, {{"Camo", 1}, {"Level", 10}}})}});
  StartGame();
  SignIn(p.email);
  ASSERT_TRUE(InStartScene());
  EXPECT_EQ(prefs().GetString(keys::PlayerType, ""), "Player");
  EXPECT_EQ(prefs().GetString(keys::PlayerName, ""), "Drifter");
  EXPECT_EQ(prefs().GetInt(keys::PlayerLevel, 0), 23456);
  EXPECT_EQ(prefs().GetInt(keys::SelectedCar, 0), 2);
  // The first entry of the Cars list lands at car index 0, hence its Camo of 4.
  EXPECT_EQ(prefs().GetInt(CarCamoKey(0), -1), 4);
  EXPECT_EQ(login().LocalPlayerData.UserName, "Drifter");

  // Points change on the other device; this one restarts and restores the sign-in.
  WriteDocument(p, "Players/" + p.uid, {{"Level", 30000}});
  // Same device folder, so the player type and the session survive. The local level is still 23456
  // at this point, and 30000 can come only from a new download.
  StartGame();
  EXPECT_TRUE(login().signInFields.objLoggingIn->activeSelf()) << "the overlay shows while restoring";
  // With the frame StartGame already ran, this reaches about 0.92 s, just short of the one-second
  // wait.
  RunFor(0.9);
  EXPECT_FALSE(InStartScene()) << "the restore waits a second first";
  ASSERT_TRUE(RunUntil([&] { return InStartScene(); }));
  EXPECT_EQ(prefs().GetInt(keys::PlayerLevel, 0), 30000);
  EXPECT_EQ(login().LocalPlayerData.Level, 30000) << "the controller outlives the login scene";
  EXPECT_TRUE(game->Find("LoginManager"));
}

TEST_F(AccountsTest, StartStepByStoredPlayerType) {
  const TestCloud::Player named = VerifiedPlayer("Named");
  const TestCloud::Player unnamed = VerifiedPlayer();
  struct Case {
    const char* what;
    const char* type;
    const TestCloud::Player* signedIn;  // the account this device keeps, if any
    bool startScene, userNamePanel, overlay;
  };
  // The last two rows keep a signed-in, named account on the device, so what holds them on the
  // panels is the stored type alone; "player" also shows that the comparison is case-sensitive.
  // The overlay column is checked only where the start scene is not reached.
  const Case cases[] = {
      {"a guest goes on at once", "Guest", nullptr, true, false, true},
      {"a player with a name goes on after the restore", "Player", &named, true, false, true},
      {"a player without a name gets the user-name panel", "Player", &unnamed, false, true, false},
      {"a player type without an account waits on the panels", "Player", nullptr, false, false, false},
      {"nothing stored", "", &named, false, false, false},
      {"an unknown type", "player", &named, false, false, false},
  };
  int device = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "device" + std::to_string(device++);
    if (c.signedIn) {  // this device signs in once, then the type is set as the case says
      StartGame(name);
      SignIn(c.signedIn->email);
    }
    // The hook runs before scene 0 loads, so the controller's first frame already sees this type
    // in place of the one the sign-in stored.
    beforeStart = [&](World& w) { w.prefs().SetString(keys::PlayerType, c.type); };
    StartGame(name);
    // The hook must not stay set, or it would also run in the next row's preparing StartGame; it
    // also refers to this iteration's row.
    beforeStart = nullptr;
    if (std::string(c.type) == "Guest") {
      // StartGame runs a single frame and does not flush the cloud host, so both checks see only
      // what the controller did by itself.
      EXPECT_TRUE(InStartScene()) << "a stored guest goes on in the first frame";
      EXPECT_FALSE(game->System<CloudHost>().started()) << "and never touches the cloud";
      continue;
    }
    // A fixed time rather than a condition, because several rows expect nothing to happen; 3 s is
    // well beyond the one-second wait of a restore.
    RunFor(3);
    EXPECT_EQ(InStartScene(), c.startScene);
    if (!c.startScene) {
      EXPECT_EQ(UserNamePanelShown(), c.userNamePanel);
      EXPECT_EQ(login().signInFields.objLoggingIn->activeSelf(), c.overlay);
    }
  }
}

TEST_F(AccountsTest, GuestEntryResetsTenCarsAndGoesOn) {
  beforeStart = [](World& w) {
    // Indices 9 and 10 sit on either side of the reset's limit: the tenth car is cleared and the
    // eleventh is left alone.
    w.prefs().SetInt(CarLevelKey(9), 500);
    w.prefs().SetInt(CarLevelKey(10), 700);
    w.prefs().SetInt(keys::PlayerLevel, 40000);
  };
  StartGame();
  login().SignUpAsGuest();  // no name: nothing at all
  EXPECT_EQ(Line(login().signUpFields.txtGuestUsrNmeInfo), "");
  Type(login().signUpFields.GuestUserName, "Bob");
  login().SignUpAsGuest();
  // No frame has run since the call, so the text is set inside SignUpAsGuest itself.
  EXPECT_EQ(Line(login().signUpFields.txtGuestUsrNmeInfo), "Loading...");
  ASSERT_TRUE(RunUntil([&] { return InStartScene(); }));
  EXPECT_EQ(prefs().GetString(keys::PlayerName, ""), "Guest:Bob");
  EXPECT_EQ(prefs().GetString(keys::PlayerType, ""), "Guest");
  EXPECT_EQ(prefs().GetInt(keys::PlayerLevel, -1), 0);
  EXPECT_EQ(prefs().GetInt(CarLevelKey(9), -1), 0);
  EXPECT_EQ(prefs().GetInt(CarLevelKey(10), -1), 700) << "cars from 10 on keep what they had";
  EXPECT_FALSE(client().currentAccount()) << "a guest has no account";

  // Later the guest signs up and in: the cloud profile replaces the guest's.
  const TestCloud::Player p = VerifiedPlayer("FormerGuest");
  // Left in place, the hook would write the 40000 points and the two car levels again on the
  // restart.
  beforeStart = nullptr;
  prefs().SetString(keys::PlayerType, "");  // as after an in-game sign-out
  prefs().Save();
  // The type had to be cleared and saved first: a stored "Guest" would leave for the start scene
  // in the first frame, with no panel left to sign in on.
  StartGame();
  SignIn(p.email);
  ASSERT_TRUE(InStartScene());
  EXPECT_EQ(prefs().GetString(keys::PlayerName, ""), "FormerGuest");
  EXPECT_EQ(prefs().GetString(keys::PlayerType, ""), "Player");
  EXPECT_EQ(prefs().GetInt(CarLevelKey(10), -1), 0) << "no car list: 30 cars reset";
}

TEST_F(AccountsTest, GuestEntryWithoutTheCloudSaysSo) {
  // StartGame picks the service address, so this has to be set before it.
  cloudDown = true;
  StartGame();
  Type(login().signUpFields.GuestUserName, "Bob");
  login().SignUpAsGuest();
  ASSERT_TRUE(RunUntil([&] { return Line(login().signUpFields.txtGuestUsrNmeInfo) != "Loading..."; }));
  EXPECT_EQ(Line(login().signUpFields.txtGuestUsrNmeInfo),
            "Error Connection, Check Your Internet Connection");
  EXPECT_FALSE(InStartScene());
}

TEST_F(AccountsTest, PasswordResetAndSignOut) {
  const TestCloud::Player p = VerifiedPlayer("Resetter");
  StartGame();
  login().SendPasswordResetEmail();  // empty field: nothing
  Type(login().signInFields.Email, p.email);
  login().SetResetPasswordEmailField();
  EXPECT_EQ(login().signInFields.ResetPasswordEmail->text(), p.email);
  // Confirming the player's address has already produced mail, so the reset is measured as a
  // difference.
  const std::size_t before = service.Mails().size();
  login().SendPasswordResetEmail();
  RunFor(0.2);
  EXPECT_EQ(service.Mails().size(), before + 1);
  EXPECT_EQ(Line(login().signInFields.txtInfo), "") << "a reset shows nothing";
  Type(login().signInFields.ResetPasswordEmail, "nobody@example.com");
  login().SendPasswordResetEmail();
  RunFor(0.2);
  EXPECT_EQ(Line(login().signInFields.txtInfo), "") << "not even for an unknown address";

  SignIn(p.email);
  ASSERT_TRUE(InStartScene());
  // The login controller's sign-out: no account, the active scene again, the type stays.
  LoginManager& first = login();
  first.SignOut();
  RunFor(0.1);
  EXPECT_FALSE(client().currentAccount());
  EXPECT_TRUE(InStartScene());
  // The kept type matters below: the next controller finds "Player" without an account, as in the
  // start-step table.
  EXPECT_EQ(prefs().GetString(keys::PlayerType, ""), "Player");
  // Back in scene 0 a new controller becomes Instance.
  game->LoadScene(kLoginScene);
  RunFor(0.1);
  EXPECT_NE(&login(), &first);
  // Longer than the one-second wait before a restore, so a restore wrongly begun would have had
  // time to change the scene.
  RunFor(2);
  EXPECT_EQ(game->activeScene(), kLoginScene) << "a player type without an account stays on the panels";
}

}  // namespace
}  // namespace velkaro::test
