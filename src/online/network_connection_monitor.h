// The on-screen indicator of the room-service connection, with automatic reconnection: one of three
// pictures (connected, tinted by the ping; connecting; disconnected), a panel over the screen while
// there is no usable connection, and, once the connection has dropped, a new connect 2 s of game
// time later, one pending at a time, for as long as the client stays disconnected.
#pragma once

#include <string>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"
#include "platform/core/task.h"
#include "platform/ui/widgets.h"

namespace velkaro {

// Ping above these (ms) turns the connected picture yellow, then red.
inline constexpr int kPingYellowAbove = 300;
inline constexpr int kPingRedAbove = 700;
inline constexpr Vec4 kMonitorRed{1, 0, 0, 1};
inline constexpr Vec4 kMonitorYellow{1, 0.9215686f, 0.0156863f, 1};
inline constexpr Vec4 kMonitorGreen{0, 1, 0, 1};
// Seconds of game time between a drop (or a failed attempt) and the next connect.
inline constexpr double kReconnectDelay = 2.0;

// The connected picture's tint for a ping time in milliseconds.
Vec4 PingColor(int pingMs);

class NetworkConnectionMonitor : public Component {
 public:
  Handle<Image> image;
  Handle<GameObject> objConnectingPanel;
  std::string texInternet;
  std::string texInternetConnecting;
  std::string texInternetDisconnected;
  bool connectCourotine = false;  // a delayed reconnection is pending

  void FixedUpdate() override;
  // Waits kReconnectDelay, clears the flag and asks the room service to connect.
  Task ConnectToServer();
};

}  // namespace velkaro
