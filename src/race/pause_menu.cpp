#include "race/pause_menu.h"

#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"
#include "race/profile_keys.h"

namespace velkaro {

void PauseMenu::GoBackToHome() {
  Rooms(world()).LeaveRoom(/*becomeInactive=*/true);
  world().LoadScene(kStartScene);
}

}  // namespace velkaro
