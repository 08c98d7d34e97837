#include "race/start_scene_play_with_ai.h"

#include <cassert>
#include <cmath>

#include "content/map_list.h"
#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void StartScenePlayWithAI::Start() { SetMap(0); }

void StartScenePlayWithAI::SetMap(int map) {
  if (const MapEntry* entry = FindMap(map); entry && txtMap) txtMap->SetText(entry->name);
  selectedMap = SceneForMap(map);
}

void StartScenePlayWithAI::StartRace() {
  assert(numBotsSlider && "the launcher needs its bot count slider");
  PrefsStore& prefs = world().prefs();
  prefs.SetString(keys::CurrentGameType, game_mode::PlayingWithBots);
  // The slider's range is small and set in the scene, so the value always fits.
  const int bots = numBotsSlider ? static_cast<int>(std::trunc(numBotsSlider->value())) : kDefaultBotsCount;
  prefs.SetInt(keys::PlayingWithBotsCount, bots);
  prefs.Save();
  world().LoadScene(selectedMap);
}

}  // namespace velkaro
