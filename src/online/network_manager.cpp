/*
 * Carries the practice choice in selectedMap from SetPracticeMap to StartPractice; starting
 * without a choice loads the field's default scene, 2.
 */
#include "online/network_manager.h"

#include "content/map_list.h"
#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void NetworkManager::Start() {
  Handle<NetworkManager>& instance = world().Instance<NetworkManager>();
  // The test against this keeps a repeated Start from destroying its own object.
  if (NetworkManager* older = instance.get(); older && older != this) world().Destroy(older->gameObject());
  instance = this;
}

void NetworkManager::StartPractice() {
  PrefsStore& prefs = world().prefs();
  // Stored before the scene is loaded, so the mode is in the profile when that scene starts.
  prefs.SetString(keys::CurrentGameType, game_mode::Practice);
  prefs.Save();
  world().LoadScene(lobbyPracticeFields.selectedMap);
}

void NetworkManager::SetPracticeMap(int map) {
  if (const MapEntry* entry = FindMap(map); entry && lobbyPracticeFields.txtMap)
    lobbyPracticeFields.txtMap->SetText(entry->name);
  lobbyPracticeFields.selectedMap = SceneForMap(map);
}

}  // namespace velkaro
