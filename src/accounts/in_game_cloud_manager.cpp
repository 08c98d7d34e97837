/*
 * Uploads the local profile from inside a scene and signs the player out. Awake takes the login
 * record if there is one; UpdateCloudSettings refreshes it from the keys and hands it to
 * UploadProfile, which also keeps the pending mark.
 */
#include "accounts/in_game_cloud_manager.h"

#include "accounts/cloud_profile.h"
#include "accounts/login_manager.h"
#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void InGameCloudManager::Awake() {
  world().Instance<InGameCloudManager>() = this;
  if (const Handle<LoginManager>& login = world().Instance<LoginManager>()) {
    playerData = login->LocalPlayerData;
    fromLoginController_ = true;
  }
}

void InGameCloudManager::UpdateCloudSettings() {
  PrefsStore& prefs = world().prefs();
  if (prefs.GetString(keys::PlayerType, player_type::None) != player_type::Player) return;
  // Tested after the player type but before the cloud host, so a replacement works in a world
  // without a cloud.
  if (uploader) return uploader->UploadProfile(prefs);
  if (!world().FindSystem<CloudHost>()) {
    world().log().Write("Cloud upload skipped: this game has no cloud");
    return;
  }
  const int selected =
      vehicleSelector.selectedCar ? vehicleSelector.selectedCar() : prefs.GetInt(keys::SelectedCar, 0);
  // The result goes back into playerData, so the name and friends are still there for the next
  // upload.
  playerData = ProfileForUpload(prefs, std::move(playerData), vehicleSelector.cars, selected);
  CloudClient& cloud = Cloud(world());
  if (!cloud.currentAccount()) {
    world().log().Write("Cloud upload skipped: not signed in");
    return;
  }
  UploadProfile(world(), cloud.currentAccount()->uid, playerData,
                /*keepStoredNameAndFriends=*/!fromLoginController_);
}

void InGameCloudManager::SignOut() {
  PrefsStore& prefs = world().prefs();
  // Clearing the type stops UpdateCloudSettings at its first test.
  prefs.SetString(keys::PlayerType, player_type::None);
  prefs.Save();
  if (world().FindSystem<CloudHost>()) Cloud(world()).SignOut();
  world().LoadScene(kLoginScene);
}

}  // namespace velkaro
