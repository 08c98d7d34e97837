/*
 * Forwards each press to whichever lobby controller is registered at that moment, since a reloaded
 * start scene replaces it; without one it only logs.
 */
#include "online/lobby_set_map_button.h"

#include "online/network_manager.h"
#include "platform/core/world.h"

namespace velkaro {

void LobbySetMapButton::SetMap() {
  NetworkManager* lobby = world().Instance<NetworkManager>().get();
  if (!lobby) {
    world().log().Write("LobbySetMapButton: no lobby controller; map " + std::to_string(MapID) +
                        " not chosen");
    return;
  }
  lobby->ChangeMap(MapID);
  lobby->SetPracticeMap(MapID);
}

}  // namespace velkaro
