// Two games on one machine, each in its own window: the first hosts the room server on the port of
// the settings (nobody holds it) and creates a room; the second finds that port taken, joins the
// first one's server, and enters the room by the code the first one logged. Both chat; the first
// one's lobby is photographed with both members in it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gl/png_file.h"
#include "support/free_udp_port.h"
#include "two_games.h"
#include "window_fixture.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;
namespace fs = std::filesystem;

TEST(LobbyWindows, TwoGamesOnOneMachineMeetInARoom) {
  if (UseFixtureDisplay().empty() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  const fs::path root = TempFolder("lobby");
  const std::uint16_t port = FreeUdpPort();
  TwoGamesPlayer host(root, "Ada", 2, port);
  TwoGamesPlayer guest(root, "Bo", 5, port);

  // Game time follows the clock (no --frame-dt). The guest, started once the room exists, is in
  // it well before the host's line at 12 s, sees it by its own picture at 16 s, and is still
  // there for the host's picture at 20 s.
  FILE* hostRun = popen(host.Command(R"({"events":[
      {"t":1.0, "click":"btnOnline"},
      {"t":1.5, "click":"btnCreateRoom"},
      {"t":12.0, "type":{"object":"inputField_MSG", "text":"Ready when you are"}},
      {"t":12.2, "click":"panelLobby/btnSend"}]})",
                                     "--screenshot 20:" + (root / "lobby.png").string() + " --quit-after 21")
                            .c_str(),
                        "r");
  ASSERT_NE(hostRun, nullptr);
  // The room server the host runs names the room it created.
  std::string hostOut;
  const std::string code = ReadRoomCode(hostRun, hostOut);
  ASSERT_EQ(code.size(), 6u) << hostOut;
  FILE* guestRun = popen(guest
                             .Command(R"({"events":[
      {"t":1.0, "click":"btnOnline"},
      {"t":1.5, "type":{"object":"inputField_Code", "text":")" +
                                          code + R"("}},
      {"t":1.8, "click":"btnJoinRoom"},
      {"t":4.0, "type":{"object":"inputField_MSG", "text":"hi Ada"}},
      {"t":4.2, "click":"panelLobby/btnSend"}]})",
                                      "--screenshot 16:" + (root / "guest.png").string() + " --quit-after 22")
                             .c_str(),
                         "r");
  ASSERT_NE(guestRun, nullptr);
  const std::string guestOut = ReadAll(guestRun);
  const int guestExit = pclose(guestRun);
  hostOut += ReadAll(hostRun);
  const int hostExit = pclose(hostRun);
  // Kept beside the pictures for whoever looks at them.
  std::ofstream(root / "host.log") << hostOut;
  std::ofstream(root / "guest.log") << guestOut;
  ASSERT_EQ(WEXITSTATUS(hostExit), 0) << hostOut;
  ASSERT_EQ(WEXITSTATUS(guestExit), 0) << guestOut;

  // The guest found the port taken and joined the host's server rather than starting its own.
  EXPECT_NE(hostOut.find("Room server started in this game on port " + std::to_string(port)),
            std::string::npos)
      << hostOut;
  // (Once the host has quit, the guest's monitor connects again and, finding the port free, the
  // guest hosts: that comes after the room.)
  const auto joined = guestOut.find("Joined Room");
  ASSERT_NE(joined, std::string::npos) << guestOut;
  EXPECT_EQ(guestOut.substr(0, joined).find("Room server started in this game"), std::string::npos)
      << guestOut;
  EXPECT_NE(hostOut.find("member 2 \"Bo\" entered"), std::string::npos) << hostOut;

  if (const char* keep = std::getenv("VELKARO_KEEP_SHOTS"))
    for (const char* name : {"lobby.png", "guest.png", "host.log", "guest.log"})
      fs::copy_file(root / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
  Picture shot;
  ASSERT_FALSE(ReadPng(root / "lobby.png", shot));
  // Two roster rows on the left (the card colour over the dark lobby), the room code in yellow at
  // the top, and in the chat a red line (the guest's) and a yellow one (the host's own).
  auto card = [](Vec3 c) { return c.x > 0.08f && c.x < 0.16f && c.z > 0.12f && c.z < 0.2f; };
  EXPECT_GT(ShareOf(shot, 0.1f, 0.305f, 0.32f, 0.36f, card), 0.3f) << "first roster row";
  EXPECT_GT(ShareOf(shot, 0.1f, 0.375f, 0.32f, 0.425f, card), 0.3f) << "second roster row";
  EXPECT_LT(ShareOf(shot, 0.1f, 0.44f, 0.32f, 0.49f, card), 0.05f) << "no third row";
  auto red = [](Vec3 c) { return c.x > 0.85f && c.y < 0.15f && c.z < 0.15f; };
  auto yellow = [](Vec3 c) { return c.x > 0.85f && c.y > 0.8f && c.z < 0.2f; };
  EXPECT_GT(ShareOf(shot, 0.42f, 0.5f, 0.95f, 0.88f, red), 0.03f) << "the guest's line";
  EXPECT_GT(ShareOf(shot, 0.42f, 0.5f, 0.95f, 0.88f, yellow), 0.03f) << "the host's own line";
}

}  // namespace
}  // namespace velkaro
