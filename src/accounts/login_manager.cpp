/*
 * Restores a session when the scene starts and brings the player's cloud profile to the device.
 * Start chooses a path from the stored player type; a player goes through FirstLoadData, which
 * starts a download and then waits on isLoadingLocalPlayerData and downloadError. Download sends
 * owed points first, then ReadProfile fills LocalPlayerData and the stored keys. Both finish in
 * completions, so the flag must go up before the request and come down only when the outcome is in
 * place.
 */
#include "accounts/login_manager.h"

#include "accounts/cloud_profile.h"
#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void SetLine(const Handle<Text>& line, std::string_view text) {
  if (line) line->SetText(text);
}

std::string FieldText(const Handle<InputField>& field) { return field ? field->text() : std::string(); }

void LoginManager::Start() {
  world().Instance<LoginManager>() = this;
  world().DontDestroyOnLoad(gameObject());
  const std::string type = world().prefs().GetString(keys::PlayerType, player_type::None);
  if (type == player_type::Player) {
    // A stored player type without a current account stops before the overlay goes up, so the
    // panels stay usable.
    if (!Cloud(world()).currentAccount()) return;
    if (signInFields.objLoggingIn) signInFields.objLoggingIn->SetActive(true);
    StartCoroutine(FirstLoadData());
  } else if (type == player_type::Guest) {
    if (signInFields.objLoggingIn) signInFields.objLoggingIn->SetActive(true);
    ContinueToStartScene();
  }
}

void LoginManager::ContinueToStartScene() { world().LoadScene(kStartScene); }

Task LoginManager::FirstLoadData() {
  co_await Wait{1.0};
  LoadPlayerDataOnLocalWithoutEmailVarification();
  WaitUntil loaded{[this] { return !isLoadingLocalPlayerData; }};
  co_await loaded;
  // An empty downloadError is the only sign of success here, since the flag also comes down after
  // a failure.
  if (downloadError.empty()) {
    // A readable profile is not enough to go on: a write must succeed too before the scene
    // changes.
    const Operation<std::int64_t> probe = WriteProbe(Cloud(world()), world().random());
    WaitUntil probeDone{[probe] { return probe.completed(); }};
    co_await probeDone;
    if (probe.succeeded()) {
      if (HasUserName(LocalPlayerData)) {
        ContinueToStartScene();  // the overlay stays until the scene is replaced
        co_return;
      }
      ShowUserNamePanel();
    }
  } else {
    world().log().Write("Restoring the sign-in failed: " + downloadError);
  }
  if (signInFields.objLoggingIn) signInFields.objLoggingIn->SetActive(false);
}

void LoginManager::ShowUserNamePanel() {
  if (signUpFields.UserNamePanel) signUpFields.UserNamePanel->SetActive(true);
}

void LoginManager::SignOut() {
  Cloud(world()).SignOut();
  world().LoadScene(world().activeScene());
}

// --- downloads ---------------------------------------------------------------------------------

void LoginManager::LoadPlayerDataOnLocal() {
  const auto& account = Cloud(world()).currentAccount();
  // This exit starts no download and leaves the flag and downloadError as they were.
  if (!account || !account->emailVerified) {
    Cloud(world()).SignOut();
    return;
  }
  Download(/*withSelectedCar=*/false);
}

void LoginManager::LoadPlayerDataOnLocalWithoutEmailVarification() { Download(/*withSelectedCar=*/true); }

void LoginManager::Download(bool withSelectedCar) {
  // Raised before any request, so a caller that starts waiting right after this call cannot
  // mistake an earlier download's lowered flag for this one's.
  isLoadingLocalPlayerData = true;
  downloadError.clear();
  CloudClient& cloud = Cloud(world());
  if (!cloud.currentAccount()) {
    downloadError = "Not signed in";
    isLoadingLocalPlayerData = false;
    return;
  }
  const std::string uid = cloud.currentAccount()->uid;
  PrefsStore& prefs = world().prefs();
  if (!UploadPending(prefs, uid)) return ReadProfile(withSelectedCar);
  // The device holds points the cloud has not seen: they go up before anything comes down.
  const PlayerData local =
      ProfileForUpload(prefs, PlayerData{}, garageCars, prefs.GetInt(keys::SelectedCar, 0));
  // The completion may run after this object is gone, so it holds a handle and tests it instead of
  // capturing this.
  const Handle<LoginManager> self(this);
  UploadProfile(world(), uid, local, /*keepStoredNameAndFriends=*/true)
      .OnComplete([self, withSelectedCar](const Operation<std::int64_t>& sent) {
        LoginManager* me = self.get();
        if (!me) return;
        if (sent.failed()) {
          // A failed upload ends the download too: reading now would replace points the cloud has
          // not received.
          me->downloadError = sent.error();
          me->isLoadingLocalPlayerData = false;
          return;
        }
        me->ReadProfile(withSelectedCar);
      });
}

void LoginManager::ReadProfile(bool withSelectedCar) {
  CloudClient& cloud = Cloud(world());
  // Tested again because the account may have signed out while the upload was under way.
  if (!cloud.currentAccount()) {
    downloadError = "Not signed in";
    isLoadingLocalPlayerData = false;
    return;
  }
  const Handle<LoginManager> self(this);
  cloud.ReadDocument(PlayerDocumentPath(cloud.currentAccount()->uid))
      .OnComplete([self, withSelectedCar](const Operation<CloudDocument>& read) {
        LoginManager* me = self.get();
        if (!me) return;
        if (read.failed()) {
          me->downloadError = read.error();
        } else {
          me->LocalPlayerData = PlayerDataFromStored(read.result().fields);
          StoreDownloadedProfile(me->world().prefs(), me->LocalPlayerData, withSelectedCar);
        }
        // Lowered last, because a waiting flow reads the record and the error as soon as it sees
        // the flag down.
        me->isLoadingLocalPlayerData = false;
      });
}

}  // namespace velkaro
