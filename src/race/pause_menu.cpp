#include "race/pause_menu.h"

#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void PauseMenu::Pause() {
  if (panelPause) panelPause->SetActive(true);
  if (paused_) return;
  if (world().prefs().GetString(keys::CurrentGameType, kDefaultGameMode) == game_mode::OnlinePrivateRace)
    return;
  paused_ = true;
  world().time().timeScale = 0;
}

void PauseMenu::Resume() {
  if (panelPause) panelPause->SetActive(false);
  if (!paused_) return;
  paused_ = false;
  world().time().timeScale = 1;
}

void PauseMenu::GoBackToHome() {
  Resume();
  Rooms(world()).LeaveRoom(/*becomeInactive=*/true);
  world().LoadScene(kStartScene);
}

// The menu goes with its scene; the time it stopped must not stay stopped in the next one.
void PauseMenu::OnDestroy() {
  if (paused_) world().time().timeScale = 1;
  paused_ = false;
}

}  // namespace velkaro
