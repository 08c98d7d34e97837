// The user-name panel: the availability test's outcomes, the claim, and a claim that loses the race
// for a name to another player.
#include <gtest/gtest.h>

#include "accounts/cloud_profile.h"
#include "accounts_fixture.h"

namespace velkaro::test {
namespace {

class UserNames : public AccountsTest {
 protected:
  // A signed-in player without a name, on the user-name panel.
  void OnTheUserNamePanel(const TestCloud::Player& p, const std::string& device) {
    StartGame(device);
    SignIn(p.email);
    ASSERT_TRUE(UserNamePanelShown());
  }
  // Types `name`, runs the test (first choice or change) and waits for its outcome.
  std::string Choose(const std::string& name, bool isUpdating) {
    Type(login().signUpFields.UserName, name);
    if (isUpdating)
      login().UpdateUserName();
    else
      login().SetUserName();
    RunUntil([&] { return InStartScene() || Line(login().signUpFields.txtUsrNmeInfo) != "Loading ..."; }, 3);
    // A claim is written: the download that follows decides where the game goes.
    if (!InStartScene() && Line(login().signUpFields.txtUsrNmeInfo) == "UserName has been changed")
      RunUntil([&] { return InStartScene(); }, 1);
    return InStartScene() ? "start scene" : Line(login().signUpFields.txtUsrNmeInfo);
  }
};

TEST_F(UserNames, AvailabilityOutcomes) {
  VerifiedPlayer("Taken");
  struct Case {
    const char* what;
    const char* own;  // the player's name before ("" for none)
    std::string name;
    bool isUpdating;
    std::string outcome;
  };
  const Case cases[] = {
      {"a free name is claimed and the game goes on", "", "Fresh", false, "start scene"},
      {"another player's name", "", "Taken", false, "This UserName is not Available."},
      {"differing in letter case is another name", "", "taken", false, "start scene"},
      {"an empty first choice is refused", "", "", false, "Please Enter a UserName"},
      {"the own name as a first choice counts as taken", "Mine", "Mine", false,
       "This UserName is not Available."},
      {"changing to the own name writes it again", "Mine2", "Mine2", true, "start scene"},
      {"changing to another player's name", "Mine3", "Taken", true, "This UserName is not Available."},
      {"changing to an empty name claims it and asks again", "Mine4", "", true, "UserName has been changed"},
  };
  int device = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TestCloud::Player p = VerifiedPlayer();
    OnTheUserNamePanel(p, "device" + std::to_string(device++));
    if (*c.own) {  // the player's document already holds a name
      WriteDocument(p, "Players/" + p.uid, {{"UserName", c.own}});
      login().LocalPlayerData.UserName = c.own;
    }
    EXPECT_EQ(Choose(c.name, c.isUpdating), c.outcome);
    if (c.outcome == "start scene") {
      EXPECT_EQ(prefs().GetString(keys::PlayerName, ""), c.name) << "the download brought the claimed name";
      EXPECT_EQ(ReadDocument(p, "Players/" + p.uid)["UserName"], c.name);
    }
  }
  // The empty change: the panel stays, since the downloaded name is empty.
  RunFor(0.5);
  EXPECT_FALSE(InStartScene());
  EXPECT_TRUE(UserNamePanelShown());
  EXPECT_EQ(prefs().GetString(keys::PlayerName, "unset"), "");
}

TEST_F(UserNames, AClaimThatLosesTheRaceForANameSaysItIsTaken) {
  const TestCloud::Player winner = VerifiedPlayer();
  const TestCloud::Player loser = VerifiedPlayer();
  OnTheUserNamePanel(loser, "loser");
  // Both tested "Prize" and found it free; the winner's claim lands first.
  WriteDocument(winner, "Players/" + winner.uid, {{"UserName", "Prize"}});
  login().StartCoroutine(login().SetUserNameProccess("Prize"));
  ASSERT_TRUE(RunUntil([&] { return Line(login().signUpFields.txtUsrNmeInfo) != ""; }));
  EXPECT_EQ(Line(login().signUpFields.txtUsrNmeInfo), "This UserName is not Available.");
  EXPECT_FALSE(login().LocalPlayerData.UserName) << "the record keeps the name it had";
  EXPECT_TRUE(ReadDocument(loser, "Players/" + loser.uid)["UserName"].is_null());
  EXPECT_TRUE(UserNamePanelShown());
  // Another name goes through.
  EXPECT_EQ(Choose("Second", false), "start scene");
}

}  // namespace
}  // namespace velkaro::test
