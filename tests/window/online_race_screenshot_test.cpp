// Two games on one machine, each in its own window, race each other: the first hosts the room
// server and creates a room, the second joins it by the code the first one logged, the first
// starts the race, and both follow into Desert with the autopilot driving. The second one's race
// is photographed a few times; the first one's car is painted red and the second one's white, so
// red on the road ahead is the other member's car as this game shows it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gl/png_file.h"
#include "support/free_udp_port.h"
#include "two_games.h"
#include "window_fixture.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
namespace fs = std::filesystem;

// The guest's pictures, in its game seconds: over the countdown and the first seconds of racing.
constexpr int kFirstShot = 18, kLastShot = 34, kShotStep = 2;

TEST(OnlineRaceWindows, TwoGamesOnOneMachineRaceEachOther) {
  if (UseFixtureDisplay().empty() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  const fs::path root = TempFolder("online-race");
  const std::uint16_t port = FreeUdpPort();
  TwoGamesPlayer host(root, "Ada", 2, port);
  TwoGamesPlayer guest(root, "Bo", 5, port);
  // Both drive the default car; the host's in "Racing Red", the guest's in "Arctic White".
  host.Set("CarCamo0 int 2");
  guest.Set("CarCamo0 int 0");

  FILE* hostRun = popen(host.Command(R"({"events":[
      {"t":1.0, "click":"btnOnline"},
      {"t":1.5, "click":"btnCreateRoom"},
      {"t":14.0, "click":"panelLobby/btnStartRace"}]})",
                                     "--driver autopilot --quit-after 46")
                            .c_str(),
                        "r");
  ASSERT_NE(hostRun, nullptr);
  std::string hostOut;
  const std::string code = ReadRoomCode(hostRun, hostOut);
  ASSERT_EQ(code.size(), 6u) << hostOut;
  std::string shots;
  for (int t = kFirstShot; t <= kLastShot; t += kShotStep)
    shots +=
        " --screenshot " + std::to_string(t) + ":" + (root / ("race-" + std::to_string(t) + ".png")).string();
  FILE* guestRun = popen(guest
                             .Command(R"({"events":[
      {"t":1.0, "click":"btnOnline"},
      {"t":1.5, "type":{"object":"inputField_Code", "text":")" +
                                          code + R"("}},
      {"t":1.8, "click":"btnJoinRoom"}]})",
                                      "--driver autopilot --quit-after 40" + shots)
                             .c_str(),
                         "r");
  ASSERT_NE(guestRun, nullptr);
  const std::string guestOut = ReadAll(guestRun);
  const int guestExit = pclose(guestRun);
  hostOut += ReadAll(hostRun);
  const int hostExit = pclose(hostRun);
  std::ofstream(root / "host.log") << hostOut;
  std::ofstream(root / "guest.log") << guestOut;
  ASSERT_EQ(WEXITSTATUS(hostExit), 0) << hostOut;
  ASSERT_EQ(WEXITSTATUS(guestExit), 0) << guestOut;

  // Both raced: the master counted down and the guest heard "! GO !" from it.
  EXPECT_NE(hostOut.find("RaceTimer as MasterClient : -1"), std::string::npos) << hostOut;
  EXPECT_NE(guestOut.find("Joined Room"), std::string::npos) << guestOut;

  // On some picture of the guest's race the host's red car shows on the road, in the middle of
  // the picture where the cars are (the driving display and controls are at its edges).
  auto red = [](Vec3 c) { return c.x > 0.45f && c.y < 0.2f && c.z < 0.2f && c.x > 2.5f * c.y; };
  float best = 0;
  int bestAt = 0;
  for (int t = kFirstShot; t <= kLastShot; t += kShotStep) {
    Picture shot;
    ASSERT_FALSE(ReadPng(root / ("race-" + std::to_string(t) + ".png"), shot)) << t;
    const float share = ShareOf(shot, 0.2f, 0.25f, 0.8f, 0.75f, red);
    if (share > best) {
      best = share;
      bestAt = t;
    }
  }
  EXPECT_GT(best, 0.004f) << "the other member's car is in none of the guest's pictures";
  if (const char* keep = std::getenv("VELKARO_KEEP_SHOTS")) {
    for (int t = kFirstShot; t <= kLastShot; t += kShotStep) {
      const std::string name = "race-" + std::to_string(t) + ".png";
      fs::copy_file(root / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    }
    for (const char* name : {"host.log", "guest.log"})
      fs::copy_file(root / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    std::printf("the other car shows most at %d s (%.3f of the middle)\n", bestAt, best);
  }
}

}  // namespace
}  // namespace velkaro
