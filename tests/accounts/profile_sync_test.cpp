// The cloud document and the local keys: what each download writes, what an upload sends (and
// when it sends nothing), and an upload that fails on a dropped connection being made good later
// instead of being overwritten by the next download.
#include <gtest/gtest.h>

#include "accounts/cloud_profile.h"
#include "accounts/in_game_cloud_manager.h"
#include "accounts_fixture.h"
#include "switchable_proxy.h"

namespace velkaro::test {
namespace {

// Every key starts at 7, a value that no case writes, so a 7 afterwards means the download left
// that key alone. The cases tell an empty list from a missing one: the first changes no car key,
// the second resets them to 0.
TEST(ProfileDownload, CarKeysFollowTheDocumentsCarList) {
  struct Case {
    const char* what;
    std::optional<std::vector<Car>> cars;
    int camo0, level11, level12, level29, level30;  // afterwards; every key held 7 before
  };
  const std::vector<Car> twelve(12, Car{3, 500});
  const Case cases[] = {
      {"12 entries write cars 0..11 only", twelve, 3, 500, 7, 7, 7},
      {"an empty list writes no car key", std::vector<Car>{}, 7, 7, 7, 7, 7},
      {"no list resets cars 0..29", std::nullopt, 0, 0, 0, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    PrefsStore prefs(log);
    // Seeds 31 cars, 0 to 30, so that the key just past the last reset one (29) is watched too.
    for (int i = 0; i <= 30; ++i) {
      prefs.SetInt(CarCamoKey(i), 7);
      prefs.SetInt(CarLevelKey(i), 7);
    }
    PlayerData record;
    record.Cars = c.cars;
    StoreDownloadedProfile(prefs, record, true);
    EXPECT_EQ(prefs.GetInt(CarCamoKey(0), -1), c.camo0);
    EXPECT_EQ(prefs.GetInt(CarLevelKey(11), -1), c.level11);
    EXPECT_EQ(prefs.GetInt(CarLevelKey(12), -1), c.level12);
    EXPECT_EQ(prefs.GetInt(CarLevelKey(29), -1), c.level29);
    EXPECT_EQ(prefs.GetInt(CarLevelKey(30), -1), c.level30);
  }
}

// The same record is stored twice into a fresh store, and only the flag differs. The local car 1
// survives without it and becomes 4 with it, while name, type, level and avatar are written both
// times.
TEST(ProfileDownload, OnlyTheDownloadWithoutTheEmailTestTakesTheSelectedCar) {
  PlayerData record;
  record.UserName = "Ace";
  record.SelectedCar = 4;
  record.Level = 23456;
  record.Avatar = 2;
  for (const bool withSelectedCar : {false, true}) {
    Log log;
    PrefsStore prefs(log);
    prefs.SetInt(keys::SelectedCar, 1);
    StoreDownloadedProfile(prefs, record, withSelectedCar);
    EXPECT_EQ(prefs.GetInt(keys::SelectedCar, -1), withSelectedCar ? 4 : 1);
    EXPECT_EQ(prefs.GetString(keys::PlayerName, ""), "Ace");
    EXPECT_EQ(prefs.GetString(keys::PlayerType, ""), "Player");
    EXPECT_EQ(prefs.GetInt(keys::PlayerLevel, 0), 23456);
    EXPECT_EQ(prefs.GetInt(keys::PlayerAvatar, 0), 2);
  }
  Log log;
  PrefsStore prefs(log);
  // A record without a user name still writes the key: the result is the empty text and not the
  // fallback "unset", which would mean that the key was absent.
  StoreDownloadedProfile(prefs, PlayerData{}, true);
  EXPECT_EQ(prefs.GetString(keys::PlayerName, "unset"), "") << "no user name: the empty text";
}

class Upload : public AccountsTest {
 protected:
  // Signs `p` in on `device` and adds a cloud uploader to the start scene, as a race scene has.
  InGameCloudManager& SignedInUploader(const TestCloud::Player& p, const std::string& device = "phone") {
    StartGame(device);
    SignIn(p.email);
    EXPECT_TRUE(InStartScene());
    return Uploader();
  }
  // The picker answers 2 through a function, so a 2 in an uploaded document can only have come
  // from the picker, not from the SelectedCar key.
  InGameCloudManager& Uploader() {
    InGameCloudManager& up = game->CreateObject("InGameCloudManager").AddComponent<InGameCloudManager>();
    up.vehicleSelector.cars = kGarageCars;
    up.vehicleSelector.selectedCar = [] { return 2; };
    game->CompleteCreation();
    return up;
  }
  // Reads the row straight from the service's store and not through the game's client, so it shows
  // what the server holds even while the game's connection is cut.
  cloud::DocumentRow Stored(const TestCloud::Player& p) {
    return service.store().GetDocument("Players", p.uid);
  }
};

// The document is written before the sign-in because the upload takes name and friends from what
// the sign-in brought. Level, avatar and cars are set afterwards and come from the local keys.
TEST_F(Upload, SendsTheKeysWithTheNameAndFriendsOfTheSignIn) {
  const TestCloud::Player p = VerifiedPlayer();
  WriteDocument(p, "Players/" + p.uid,
                {{"UserName", "Uploader"},
                 {"Firends", cloud::Json::array({{{"FriendID", "x1"}, {"friendStatus", 2}}})}});
  InGameCloudManager& up = SignedInUploader(p);
  prefs().SetInt(keys::PlayerLevel, 12345);
  prefs().SetInt(keys::PlayerAvatar, 5);
  prefs().SetInt(CarLevelKey(1), 800);
  prefs().SetInt(CarCamoKey(kGarageCars), 9);  // beyond the garage: not sent
  // The version is taken just before the upload. A higher one later is the sign that the write has
  // landed, so the body must not be read before that wait ends.
  const std::int64_t before = Stored(p).version;
  up.UpdateCloudSettings();
  ASSERT_TRUE(RunUntil([&] { return Stored(p).version > before; }));
  const PlayerData sent = PlayerDataFromStored(cloud::Json::parse(Stored(p).body));
  EXPECT_EQ(sent.UserName, "Uploader");
  EXPECT_EQ(sent.Level, 12345);
  EXPECT_EQ(sent.Avatar, 5);
  EXPECT_EQ(sent.SelectedCar, 2) << "the picker's car";
  ASSERT_TRUE(sent.Cars);
  ASSERT_EQ(sent.Cars->size(), static_cast<std::size_t>(kGarageCars));
  // Only the level of car 1 was set, so its camo goes out as 0.
  EXPECT_EQ((*sent.Cars)[1], (Car{0, 800}));
  ASSERT_TRUE(sent.Firends);
  EXPECT_EQ(sent.Firends->at(0).FriendID, "x1");
  // An upload that succeeds at first leaves the pending key unwritten, hence the fallback "none".
  // One that was owed and then sent leaves it empty instead.
  EXPECT_EQ(prefs().GetString(keys::CloudUploadPending, "none"), "none");
}

// The type must match "Player" exactly: the lower-case "player" sends nothing either.
TEST_F(Upload, NothingLeavesForGuestsOrASignedOutType) {
  const TestCloud::Player p = VerifiedPlayer("Quiet");
  InGameCloudManager& up = SignedInUploader(p);
  const std::int64_t before = Stored(p).version;
  for (const char* type : {"Guest", "", "player"}) {
    prefs().SetString(keys::PlayerType, type);
    up.UpdateCloudSettings();
  }
  // There is no event to wait for when nothing is sent, so half a second gives a wrong upload time
  // to land before the versions are compared.
  RunFor(0.5);
  EXPECT_EQ(Stored(p).version, before);
}

// With no sign-in record to take them from, the name and friends must survive from the stored
// document while the level is still replaced. Losing them here would wipe a player's friends after
// a race.
TEST_F(Upload, WithoutTheLoginControllerTheStoredNameAndFriendsAreKept) {
  const TestCloud::Player p = VerifiedPlayer();
  WriteDocument(
      p, "Players/" + p.uid,
      {{"UserName", "Kept"}, {"Firends", cloud::Json::array({{{"FriendID", "f"}, {"friendStatus", 0}}})}});
  StartGame();
  SignIn(p.email);
  ASSERT_TRUE(InStartScene());
  // A race started straight from the command line: the world has no login controller.
  game->Destroy(*game->Find("LoginManager"));
  // The instance handle is cleared by hand as well, so that nothing can reach the controller
  // through it.
  game->Instance<LoginManager>() = nullptr;
  RunFor(0.1);
  InGameCloudManager& up = Uploader();
  prefs().SetInt(keys::PlayerLevel, 777);
  const std::int64_t before = Stored(p).version;
  up.UpdateCloudSettings();
  ASSERT_TRUE(RunUntil([&] { return Stored(p).version > before; }));
  const PlayerData sent = PlayerDataFromStored(cloud::Json::parse(Stored(p).body));
  EXPECT_EQ(sent.UserName, "Kept");
  EXPECT_EQ(sent.Level, 777);
  ASSERT_TRUE(sent.Firends);
  EXPECT_EQ(sent.Firends->size(), 1u);
}

// Runs through three starts of the game: online until the upload fails, offline, and online again.
// The local level 5000 and the stored level 0 differ throughout, so whichever side wins is
// visible.
TEST_F(Upload, AFailedUploadIsOwedAndSentBeforeTheNextDownload) {
  SwitchableProxy proxy(service.url());
  // Set before the game starts, so that its cloud traffic goes through the proxy from the first
  // request.
  cloudUrl = proxy.url();
  const TestCloud::Player p = VerifiedPlayer("Owed");
  InGameCloudManager& up = SignedInUploader(p);
  prefs().SetInt(keys::PlayerLevel, 5000);
  proxy.SetDown(true);
  up.UpdateCloudSettings();
  // The pending key holds the uid of the player who owes the upload, not a mere flag.
  ASSERT_TRUE(RunUntil([&] { return prefs().GetString(keys::CloudUploadPending, "") == p.uid; }));
  EXPECT_EQ(PlayerDataFromStored(cloud::Json::parse(Stored(p).body)).Level, 0);

  // Restarted while the connection is still down: the restore must not replace the points.
  StartGame();
  RunFor(3);
  EXPECT_FALSE(InStartScene());
  EXPECT_FALSE(login().signInFields.objLoggingIn->activeSelf()) << "the panels are usable again";
  EXPECT_EQ(prefs().GetInt(keys::PlayerLevel, 0), 5000);

  // Back online: the owed upload lands first, then the download brings the same points back.
  proxy.SetDown(false);
  StartGame();
  ASSERT_TRUE(RunUntil([&] { return InStartScene(); }));
  // Were the download to run first, the stored level 0 would replace the local 5000, and the
  // checks on both sides would fail.
  EXPECT_EQ(PlayerDataFromStored(cloud::Json::parse(Stored(p).body)).Level, 5000);
  EXPECT_EQ(PlayerDataFromStored(cloud::Json::parse(Stored(p).body)).UserName, "Owed");
  EXPECT_EQ(prefs().GetInt(keys::PlayerLevel, 0), 5000);
  EXPECT_EQ(prefs().GetString(keys::CloudUploadPending, "none"), "");
}

TEST_F(Upload, InGameSignOutClearsTheTypeAndReturnsToTheLoginScene) {
  const TestCloud::Player p = VerifiedPlayer("Leaver");
  InGameCloudManager& up = SignedInUploader(p);
  up.SignOut();
  RunFor(0.1);
  EXPECT_EQ(game->activeScene(), kLoginScene);
  EXPECT_EQ(prefs().GetString(keys::PlayerType, "unset"), "");
  EXPECT_FALSE(client().currentAccount());
  EXPECT_EQ(prefs().GetString(keys::PlayerName, ""), "Leaver") << "other keys stay";
  // The next start shows the panels.
  StartGame();
  // Two seconds give an unwanted automatic sign-in time to leave the login scene.
  RunFor(2);
  EXPECT_EQ(game->activeScene(), kLoginScene);
  EXPECT_FALSE(login().signInFields.objLoggingIn->activeSelf());
}

}  // namespace
}  // namespace velkaro::test
