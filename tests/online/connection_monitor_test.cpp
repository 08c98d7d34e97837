// The connection indicator over the real room client: its pictures, tints and panel in each
// client state, and the reconnection 2 s of game time after a drop, one pending at a time.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "base/log.h"
#include "online/network_connection_monitor.h"
#include "platform/core/world.h"
#include "platform/rooms/network_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_builders.h"
#include "server/rooms/background_room_server.h"

namespace velkaro {
namespace {

TEST(PingColor, ThresholdsAreAbove300AndAbove700) {
  struct Case {
    int ping;
    Vec4 colour;
  };
  for (const Case c : {Case{0, kMonitorGreen}, Case{300, kMonitorGreen}, Case{301, kMonitorYellow},
                       Case{700, kMonitorYellow}, Case{701, kMonitorRed}, Case{5000, kMonitorRed}}) {
    EXPECT_EQ(PingColor(c.ping), c.colour) << c.ping;
  }
}

// A world with the online client and a monitor on a canvas, as a scene would set it up.
struct Monitored {
  explicit Monitored(RoomSettings settings) : log(world.log()) {
    world.log().SetEcho(false);
    auto service = std::make_unique<NetworkRoomService>(world, std::move(settings));
    rooms = service.get();
    world.AddSystem<RoomServiceHost>(std::move(service));
    world.scenes().Add(1, "Menu", [this](World& w) {
      GameObject& canvas = CreateCanvas(w).gameObject();
      Image& image = CreateImage(w, "imgConnection", &canvas, {0, 0}, {40, 40});
      GameObject& panel = CreateUiElement(w, "objConnectingPanel", &canvas, {0, 0}, {200, 40});
      panel.SetActive(false);
      NetworkConnectionMonitor& m = canvas.AddComponent<NetworkConnectionMonitor>();
      m.image = image;
      m.objConnectingPanel = panel;
      m.texInternet = "on";
      m.texInternetConnecting = "connecting";
      m.texInternetDisconnected = "off";
      monitor = m;
    });
    world.LoadScene(1);
  }
  Image& image() { return *monitor->image; }
  bool panelShown() { return monitor->objConnectingPanel->activeSelf(); }
  // Frames of `dt` until `done` or 5 s of wall time.
  bool RunUntil(const std::function<bool()>& done, float dt = 1.0f / 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      world.Frame(dt);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  int attempts() const {
    int n = 0;
    for (const std::string& l : log.lines()) n += l.rfind("Room server address", 0) == 0;
    return n;
  }

  World world;
  LogCapture log;
  NetworkRoomService* rooms = nullptr;
  Handle<NetworkConnectionMonitor> monitor;
};

TEST(NetworkConnectionMonitor, ShowsEachStateAndReconnectsAfterADrop) {
  rooms::ServerOptions options;
  options.host = "127.0.0.1";
  options.port = 0;
  auto server = std::make_unique<rooms::BackgroundRoomServer>(options);
  Monitored m(RoomSettings{"127.0.0.1:" + std::to_string(server->port()), 0});

  // Not yet connected: the disconnected picture, the panel, and a connect 2 s later.
  m.world.Frame(1.0f / 50);
  EXPECT_EQ(m.image().picture, "off");
  EXPECT_EQ(m.image().color, kMonitorRed);
  EXPECT_TRUE(m.panelShown());
  EXPECT_TRUE(m.monitor->connectCourotine);
  while (m.world.time().time() < 1.9) m.world.Frame(1.0f / 50);
  EXPECT_EQ(m.rooms->State(), ClientState::kDisconnected) << "no connect before 2 s of game time";

  // Connected once the attempt has gone through.
  ASSERT_TRUE(m.RunUntil([&] { return m.rooms->State() != ClientState::kDisconnected; }, 1.0f / 50));
  EXPECT_FALSE(m.monitor->connectCourotine);

  // Connected: the connected picture tinted by the ping (loopback: green), panel gone.
  ASSERT_TRUE(m.RunUntil([&] { return m.rooms->IsConnectedAndReady(); }));
  m.world.Frame(1.0f / 50);
  EXPECT_EQ(m.image().picture, "on");
  EXPECT_EQ(m.image().color, PingColor(m.rooms->Ping()));
  EXPECT_FALSE(m.panelShown());

  // The server goes: disconnected, panel up, and the client tries again on its own.
  server.reset();
  ASSERT_TRUE(m.RunUntil([&] { return m.rooms->State() == ClientState::kDisconnected; }))
      << "the drop was never noticed";
  m.world.Frame(1.0f / 50);
  EXPECT_EQ(m.image().picture, "off");
  EXPECT_TRUE(m.panelShown());
  EXPECT_TRUE(m.monitor->connectCourotine);
  const double dropped = m.world.time().time();
  ASSERT_TRUE(m.RunUntil([&] { return m.rooms->State() != ClientState::kDisconnected; }));
  EXPECT_NEAR(m.world.time().time() - dropped, kReconnectDelay, 0.1);
}

// A server that never answers keeps the client connecting: the connecting picture, yellow, and
// the panel, with no second attempt while the first is under way.
TEST(NetworkConnectionMonitor, ConnectingShowsYellowAndThePanel) {
  // A UDP socket that is never read: ENet's connect goes unanswered for seconds.
  const int silent = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t n = sizeof a;
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &n);
  Monitored m(RoomSettings{"127.0.0.1:" + std::to_string(ntohs(a.sin_port)), 0});
  while (m.world.time().time() < 2.5) m.world.Frame(1.0f / 50);
  EXPECT_EQ(m.rooms->State(), ClientState::kConnectingToMaster);
  EXPECT_EQ(m.image().picture, "connecting");
  EXPECT_EQ(m.image().color, kMonitorYellow);
  EXPECT_TRUE(m.panelShown());
  EXPECT_FALSE(m.monitor->connectCourotine);
  close(silent);
}

// A connect that fails at once leaves the client disconnected, so the monitor tries every 2 s of
// game time: one pending attempt at a time, whatever the frame time, and none while time stands.
TEST(NetworkConnectionMonitor, RetriesEveryTwoSecondsOfGameTimeOneAtATime) {
  for (const float dt : {1.0f / 60, 1.0f / 30, 0.05f, 0.1f}) {
    SCOPED_TRACE(dt);
    Monitored m(RoomSettings{"not an address", 0});
    while (m.world.time().time() < 11) m.world.Frame(dt);
    // 2 s after the frame that saw the client disconnected, then again: each period is 2 s and
    // at most two frames, so five by 11 s and never a sixth.
    EXPECT_EQ(m.attempts(), 5);
    EXPECT_EQ(m.image().picture, "off");
    EXPECT_TRUE(m.panelShown());

    m.world.time().timeScale = 0;
    for (int i = 0; i < 600; ++i) m.world.Frame(dt);
    EXPECT_EQ(m.attempts(), 5) << "game time stood still";
  }
}

}  // namespace
}  // namespace velkaro
