// With no server configured: the first game on a machine runs the room server, the next one finds
// it on the same port and joins the first one's rooms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "rooms_fixture.h"

namespace velkaro {
namespace {

TEST(InProcessRooms, TheFirstGameHostsAndTheSecondJoinsItsRoom) {
  const std::uint16_t port = FreeUdpPort();
  Player first("first", {"", port});
  Player second("second", {"", port});
  LogCapture log(first.world.log());
  // The order matters: whichever game connects first takes the port and hosts, so `first` must go
  // before `second` for the two hostsServer() checks below to hold.
  ASSERT_TRUE(first.rooms->ConnectUsingSettings());
  ASSERT_TRUE(second.rooms->ConnectUsingSettings());
  EXPECT_TRUE(first.rooms->hostsServer());
  EXPECT_FALSE(second.rooms->hostsServer()) << "the port is taken: someone serves rooms here already";
  EXPECT_EQ(second.rooms->serverAddress(), "127.0.0.1:" + std::to_string(port));
  RunPlayers({&first, &second},
             [&] { return first.rooms->IsConnectedAndReady() && second.rooms->IsConnectedAndReady(); });
  ASSERT_TRUE(first.rooms->CreateRoom("HOSTED", {}));
  RunPlayers({&first, &second}, [&] { return first.rooms->InRoom(); });
  ASSERT_TRUE(second.rooms->JoinRoom("HOSTED"));
  // Waits on the host's recorder rather than on second's own state, so the join has been seen from
  // the other side before members and log are checked.
  RunPlayers({&first, &second}, [&] { return first.recorder.Saw("entered second"); });
  EXPECT_EQ(second.rooms->Members().size(), 2u);
  // The creator counts as a member, so the joiner is number 2 and the total is 2. The capture is
  // attached to first's log only.
  EXPECT_TRUE(log.Contains("rooms: room HOSTED: member 2 \"second\" entered (2 members)"))
      << "the in-process server's log lines reach the hosting game's log";
}

TEST(RoomSettingsFile, TheRoomsTableGivesServerAndPortAndMistakesAreErrors) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("velkaro-rooms-settings-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Opening it truncates, so each call replaces the previous text.
    std::ofstream(dir / "velkaro.toml") << text;
    return dir / "velkaro.toml";
  };
  std::string error;
  // A missing file is not an error: the result holds the defaults, port 47320 among them.
  auto none = LoadRoomSettings(dir / "absent.toml", error);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->server, "");
  EXPECT_EQ(none->port, 47320);

  // The port inside the server string and the `port` key are independent: 47320 stays in the text
  // while port becomes 50000.
  auto set = LoadRoomSettings(write("[rooms]\nserver = \"192.168.1.20:47320\"\nport = 50000\n"), error);
  ASSERT_TRUE(set) << error;
  EXPECT_EQ(set->server, "192.168.1.20:47320");
  EXPECT_EQ(set->port, 50000);

  auto other = LoadRoomSettings(write("[cloud]\nurl = \"x\"\n"), error);
  ASSERT_TRUE(other) << "other tables are not ours";
  EXPECT_EQ(other->server, "");

  struct Case {
    const char* text;
    const char* error;
  };
  // Each text is paired with a fragment its message must contain. 70000 is above 65535, the
  // highest port; the unclosed header is a syntax error, where only the file name is expected.
  const Case bad[] = {
      {"[rooms]\nserver = 5\n", "rooms.server is not a string"},
      {"[rooms]\nport = 70000\n", "rooms.port is not a port number"},
      {"[rooms]\nport = \"x\"\n", "rooms.port is not a port number"},
      {"rooms = 1\n", "[rooms] is not a table"},
      {"[rooms\n", "velkaro.toml"},
  };
  for (const Case& c : bad) {
    // Without this, a message left from the previous case could satisfy the search below.
    error.clear();
    EXPECT_FALSE(LoadRoomSettings(write(c.text), error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " → " << error;
  }
  std::filesystem::remove_all(dir);
}

TEST(RoomSettingsFile, TheFileLivesInTheUsersConfigFolder) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer getenv returned. Afterwards `old` serves only
  // as a null test, which tells an unset variable from an empty one.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(DefaultGameSettingsFile(), std::filesystem::path("/tmp/cfg/velkaro/velkaro.toml"));
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace velkaro
