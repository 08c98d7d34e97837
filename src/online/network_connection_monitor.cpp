/*
 * Polls the room service's state every physics step and turns it into a picture, a tint and the
 * panel's visibility. A disconnected state also starts one delayed reconnect, with
 * connectCourotine keeping later steps from starting more. The outcome of that connect is seen
 * only through the same polling.
 */
#include "online/network_connection_monitor.h"

#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"

namespace velkaro {

Vec4 PingColor(int pingMs) {
  // Both limits are exclusive: 300 ms is still green, 301 to 700 yellow, 701 red.
  if (pingMs > kPingRedAbove) return kMonitorRed;
  if (pingMs > kPingYellowAbove) return kMonitorYellow;
  return kMonitorGreen;
}

void NetworkConnectionMonitor::FixedUpdate() {
  RoomService& rooms = Rooms(world());
  Image* picture = image.get();
  bool wantPanel = false;
  if (rooms.IsConnectedAndReady()) {
    if (picture) {
      picture->picture = texInternet;
      picture->color = PingColor(rooms.Ping());
    }
  } else if (rooms.State() == ClientState::kConnectingToMaster) {
    if (picture) {
      picture->picture = texInternetConnecting;
      picture->color = kMonitorYellow;
    }
    wantPanel = true;
  } else if (rooms.State() == ClientState::kDisconnected) {
    if (picture) {
      picture->picture = texInternetDisconnected;
      picture->color = kMonitorRed;
    }
    if (GameObject* panel = objConnectingPanel.get(); panel && !panel->activeSelf()) panel->SetActive(true);
    if (!connectCourotine) {
      connectCourotine = true;
      StartCoroutine(ConnectToServer());
    }
    return;
  } else {
    // On the way somewhere (authenticating, joining, leaving): keep what shows.
    return;
  }
  if (GameObject* panel = objConnectingPanel.get(); panel && panel->activeSelf() != wantPanel)
    panel->SetActive(wantPanel);
}

Task NetworkConnectionMonitor::ConnectToServer() {
  co_await Wait{kReconnectDelay};
  // Cleared before connecting, so a later step that still finds the client disconnected can start
  // another wait.
  connectCourotine = false;
  Rooms(world()).ConnectUsingSettings();
}

}  // namespace velkaro
