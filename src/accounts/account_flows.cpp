// The account flows the login scene's controls start: sign-up, sign-in, guest entry, password
// reset. Each message goes to the line of its panel, after the fixed prefix of its case.
#include "accounts/cloud_profile.h"
#include "accounts/login_manager.h"
#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {
constexpr const char* kLoading = "Loading ...";
constexpr const char* kFillFields = "Please fill up the fields correctly";
}  // namespace

// --- sign-up -------------------------------------------------------------------------------------

void LoginManager::SignUp() {
  const std::string email = FieldText(signUpFields.Email);
  const std::string password = FieldText(signUpFields.Password);
  // The confirmation field is read here and nowhere else. An empty e-mail, an empty password and a
  // mismatch share one message, and none of them reaches the cloud.
  if (email.empty() || password.empty() || password != FieldText(signUpFields.PasswordConfirm)) {
    SetLine(signUpFields.txtInfo, kFillFields);
    return;
  }
  SetLine(signUpFields.txtInfo, kLoading);
  StartCoroutine(RegisterUser(email, password));
}

// The strings come by value because the coroutine goes on after SignUp has returned; references to
// SignUp's locals would dangle after the first wait.
Task LoginManager::RegisterUser(std::string email, std::string password) {
  CloudClient& cloud = Cloud(world());
  const Operation<Done> created = cloud.CreateAccount(email, password);
  // The condition captures its own copy of the operation and ends the wait on completion, success
  // or failure alike, so failed() has to be tested afterwards.
  WaitUntil createdDone{[created] { return created.completed(); }};
  co_await createdDone;
  if (created.failed()) {
    SetLine(signUpFields.txtInfo, "Registering User Failed : " + created.error());
    co_return;
  }
  // Neither the empty profile nor the mail is waited for; their failures go unreported.
  if (const auto& account = cloud.currentAccount())
    cloud.WriteDocument(PlayerDocumentPath(account->uid), ToStored(PlayerData{}), CloudWriteMode::kReplace);
  // Registering does not enter the game. The player comes back through SignIn, where LoginUser
  // tests emailVerified.
  SetLine(signUpFields.txtInfo, "Registering User Succeed, Please Varify Your Email Address And Login");
  cloud.SendVerificationEmail();
}

// --- sign-in -------------------------------------------------------------------------------------

void LoginManager::SignIn() {
  const std::string email = FieldText(signInFields.Email);
  const std::string password = FieldText(signInFields.Password);
  if (email.empty() || password.empty()) {
    SetLine(signInFields.txtInfo, kFillFields);
    return;
  }
  SetLine(signInFields.txtInfo, kLoading);
  StartCoroutine(LoginUser(email, password));
}

Task LoginManager::LoginUser(std::string email, std::string password) {
  CloudClient& cloud = Cloud(world());
  const Operation<Done> signedIn = cloud.SignIn(email, password);
  WaitUntil signedInDone{[signedIn] { return signedIn.completed(); }};
  co_await signedInDone;
  if (signedIn.failed()) {
    SetLine(signInFields.txtInfo, "Signing Failed : " + signedIn.error());
    co_return;
  }
  const auto& account = cloud.currentAccount();
  // Correct credentials are not enough: a missing account or an unconfirmed address stops here,
  // before any profile is loaded, and asks for another mail.
  if (!account || !account->emailVerified) {
    SetLine(signInFields.txtInfo, "Please Varify Your Email Address And Try Again");
    cloud.SendVerificationEmail();
    co_return;
  }
  // The load reports through two members: isLoadingLocalPlayerData while it runs and downloadError
  // for its result. The flag must be up by the first test of the wait below, or the wait ends
  // before the download does.
  LoadPlayerDataOnLocalWithoutEmailVarification();
  WaitUntil loaded{[this] { return !isLoadingLocalPlayerData; }};
  co_await loaded;
  if (!downloadError.empty()) {
    SetLine(signInFields.txtInfo, "Signing Failed : " + downloadError);
    co_return;
  }
  // A profile without a name, or with an empty one, goes to the name panel instead of the start
  // scene.
  if (HasUserName(LocalPlayerData))
    ContinueToStartScene();
  else
    ShowUserNamePanel();
}

// --- password reset --------------------------------------------------------------------------------

void LoginManager::SetResetPasswordEmailField() {
  // Carries over the address already typed for sign-in; without a reset field this does nothing.
  if (signInFields.ResetPasswordEmail)
    signInFields.ResetPasswordEmail->SetText(FieldText(signInFields.Email));
}

void LoginManager::SendPasswordResetEmail() {
  const std::string email = FieldText(signInFields.ResetPasswordEmail);
  if (!email.empty()) Cloud(world()).SendPasswordResetEmail(email);
}

// --- guest -------------------------------------------------------------------------------------------

void LoginManager::SignUpAsGuest() {
  const std::string name = FieldText(signUpFields.GuestUserName);
  // Unlike SignUp, an empty name returns without a message.
  if (name.empty()) return;
  SetLine(signUpFields.txtGuestUsrNmeInfo, "Loading...");
  StartCoroutine(GuestCloudConnection(name));
}

Task LoginManager::GuestCloudConnection(std::string guestName) {
  // The write is a test of the connection: its value is not used here, and just its success or
  // failure decides whether the guest gets in. No local key changes before it succeeds.
  const Operation<std::int64_t> probe = WriteProbe(Cloud(world()), world().random());
  WaitUntil probeDone{[probe] { return probe.completed(); }};
  co_await probeDone;
  if (probe.failed()) {
    SetLine(signUpFields.txtGuestUsrNmeInfo, "Error Connection, Check Your Internet Connection");
    co_return;
  }
  // Drops the record of an account loaded earlier, which InGameCloudManager::Awake would otherwise
  // copy into the guest's game.
  LocalPlayerData = PlayerData{};
  PrefsStore& prefs = world().prefs();
  // A guest who types Ann is stored as "Guest:Ann".
  prefs.SetString(keys::PlayerName, "Guest:" + guestName);
  // This type is what keeps guests from uploading: UpdateCloudSettings returns early unless the
  // type is Player.
  prefs.SetString(keys::PlayerType, player_type::Guest);
  prefs.SetInt(keys::PlayerLevel, 0);
  prefs.SetInt(keys::PlayerAvatar, 0);
  prefs.SetInt(keys::SelectedCar, 0);
  // Clears cars 0 to 9; keys of later cars are not touched. ResetCarKeys does not save, so the
  // Save below covers these keys too, before the scene changes.
  ResetCarKeys(prefs, kGuestResetCars);
  prefs.Save();
  ContinueToStartScene();
}

}  // namespace velkaro
