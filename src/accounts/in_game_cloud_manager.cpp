/*
 * Publishes the component on waking and passes the stored prefs to its uploader on request.
 */
#include "accounts/in_game_cloud_manager.h"

#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void InGameCloudManager::Awake() { world().Instance<InGameCloudManager>() = this; }

void InGameCloudManager::UpdateCloudSettings() {
  const PrefsStore& prefs = world().prefs();
  // A missing PlayerType reads as None, which also stops the upload.
  if (prefs.GetString(keys::PlayerType, player_type::None) != player_type::Player) return;
  if (uploader) uploader->UploadProfile(prefs);
}

}  // namespace velkaro
