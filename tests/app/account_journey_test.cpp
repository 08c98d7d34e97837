// The accounts as a player meets them through the velkaro binary, headless, with the game's own
// cloud and scripted input only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/account_journey_fixture.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;
using AccountJourney = testing::AccountJourneyTest;
using testing::RunResult;

constexpr const char* kSignUp = R"({"events":[
  {"t":0.5,"click":"btnGoSignUp"},
  {"t":0.6,"type":{"object":"panelSignUp/Email","text":"ace@example.com"}},
  {"t":0.7,"type":{"object":"panelSignUp/Password","text":"correct horse"}},
  {"t":0.8,"type":{"object":"panelSignUp/PasswordConfirm","text":"correct horse"}},
  {"t":0.9,"click":"btnSignUp"},
  {"t":2.0,"click":"btnGoSignIn"},
  {"t":2.1,"type":{"object":"panelSignIn/Email","text":"ace@example.com"}},
  {"t":2.2,"type":{"object":"panelSignIn/Password","text":"correct horse"}},
  {"t":2.3,"click":"btnSignIn"}]})";

TEST_F(AccountJourney, HeadlessSignUpInTheLoginSceneMailsTheLinkIntoTheDataFolder) {
  const RunResult r = Headless("phone", kSignUp, 3);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::string trace = Trace("phone");
  EXPECT_NE(trace.find(R"("kind":"scene","index":0,"name":"Login")"), std::string::npos);
  EXPECT_NE(trace.find("Registering User Succeed, Please Varify Your Email Address And Login"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Please Varify Your Email Address And Try Again"), std::string::npos);
  int mails = 0;
  for (const auto& e : fs::directory_iterator(Outbox())) mails += e.path().extension() == ".eml";
  // The unconfirmed sign-in asks for the link again; the service sends one mail a minute per address.
  EXPECT_EQ(mails, 1);
  EXPECT_TRUE(fs::exists(fs::path(Profile("phone")) / "cloud-session.json"));
  // The same run again gives the same trace, the cloud's answers included.
  fs::remove_all(dir_ / "data");
  const std::string first = trace;
  ASSERT_EQ(Headless("phone", kSignUp, 3).exitCode, 0);
  EXPECT_EQ(Trace("phone"), first);
}

constexpr const char* kSignInAndPickAName = R"({"events":[
  {"t":0.5,"type":{"object":"panelSignIn/Email","text":"ace@example.com"}},
  {"t":0.6,"type":{"object":"panelSignIn/Password","text":"correct horse"}},
  {"t":0.7,"click":"btnSignIn"},
  {"t":2.0,"type":{"object":"UserNamePanel/card/UserName","text":"AceDrifter"}},
  {"t":2.1,"click":"btnSetUserName"}]})";

constexpr const char* kSignIn = R"({"events":[
  {"t":0.5,"type":{"object":"panelSignIn/Email","text":"ace@example.com"}},
  {"t":0.6,"type":{"object":"panelSignIn/Password","text":"correct horse"}},
  {"t":0.7,"click":"btnSignIn"}]})";

TEST_F(AccountJourney, SignUpVerifyNameRaceAndMeetTheSameProfileOnASecondDevice) {
  ASSERT_EQ(Headless("phone", kSignUp, 3).exitCode, 0);

  // The link in the mail opens the service's page; its button confirms the address.
  const std::string link = NewestLink();
  ASSERT_NE(link.find("/verify?token="), std::string::npos) << link;
  const Service service = StartService();
  ASSERT_FALSE(service.url.empty()) << "velkaro-cloud did not start";
  const std::string path = link.substr(link.find("/verify?token="));
  const std::string token = path.substr(path.find('=') + 1);
  EXPECT_NE(Curl("'" + service.url + path + "'").find("<form"), std::string::npos)
      << "the page shows a button";
  const std::string confirmed =
      Curl("-X POST --data-urlencode 'token=" + token + "' " + service.url + "/verify");
  StopService(service);
  EXPECT_NE(confirmed.find("Your e-mail address is confirmed"), std::string::npos) << confirmed;

  // Signed in, the account has no user name yet: the panel asks for one, then the start scene.
  ASSERT_EQ(Headless("phone", kSignInAndPickAName, 5).exitCode, 0);
  const std::string named = Trace("phone");
  EXPECT_NE(named.find("UserName has been changed"), std::string::npos) << named;
  EXPECT_NE(named.find(R"("kind":"scene","index":1,"name":"Start")"), std::string::npos);

  // A bot race on this device; its points go to the cloud.
  const RunResult race =
      Velkaro("race --mode bots --bots 2 --map 0 --seed 3 --json --profile " + Profile("phone"));
  ASSERT_EQ(race.exitCode, 0) << race.out;
  const nlohmann::json report = nlohmann::json::parse(race.out.substr(race.out.find('{')));
  const int points = report["player"]["player_points_after"];
  ASSERT_GT(points, 0) << race.out;

  // A second device signs in: the same name and points, straight into the start scene.
  ASSERT_EQ(Headless("tablet", kSignIn, 4).exitCode, 0);
  EXPECT_NE(Trace("tablet").find(R"("kind":"scene","index":1,"name":"Start")"), std::string::npos);
  EXPECT_EQ(Velkaro("prefs get PlayerName --profile " + Profile("tablet")).out, "AceDrifter\n");
  EXPECT_EQ(Velkaro("prefs get PlayerLevel --profile " + Profile("tablet")).out,
            std::to_string(points) + "\n");
  EXPECT_EQ(Velkaro("prefs get PlayerType --profile " + Profile("tablet")).out, "Player\n");
  // And the first device, started again, is still signed in with the same points.
  ASSERT_EQ(Headless("phone", R"({"events":[]})", 3).exitCode, 0);
  EXPECT_NE(Trace("phone").find(R"("kind":"scene","index":1,"name":"Start")"), std::string::npos);
  EXPECT_EQ(Velkaro("prefs get PlayerLevel --profile " + Profile("phone")).out,
            std::to_string(points) + "\n");
}

// The feedback rows the device's run drew, as (message, author) in drawing order: each row's
// "MSG" is set before its "Author".
std::vector<std::pair<std::string, std::string>> FeedbackRows(const std::vector<nlohmann::json>& trace) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const nlohmann::json& e : trace) {
    if (e["kind"] != "text") continue;
    const std::string object = e["object"];
    if (object.find("/objMessageParent/") == std::string::npos) continue;
    const std::string text = e["text"];
    if (object.ends_with("/MSG") && !text.empty()) rows.emplace_back(text, "");
    if (object.ends_with("/Author") && !rows.empty() && rows.back().second.empty()) rows.back().second = text;
  }
  return rows;
}

TEST_F(AccountJourney, PlayersFindEachOtherByNameAndTheDevelopersAnswerAppearsInTheThread) {
  ASSERT_NO_FATAL_FAILURE(NewPlayer("phone", "ace@example.com", "AceDrifter"));
  ASSERT_NO_FATAL_FAILURE(NewPlayer("laptop", "bo@example.com", "BoSlide"));
  const std::string ace = Uid("phone");
  ASSERT_FALSE(ace.empty());

  // Bo looks Ace up from the profile panel: the exact name matches, another letter case does not.
  ASSERT_EQ(Headless("laptop", R"({"events":[
    {"t":2.0,"click":"btnProfile"},
    {"t":2.2,"type":{"object":"inputField_Search","text":"AceDrifter"}},
    {"t":2.3,"click":"btnFindPlayer"},
    {"t":2.6,"type":{"object":"inputField_Search","text":"acedrifter"}},
    {"t":2.7,"click":"btnFindPlayer"}]})",
                     3.5)
                .exitCode,
            0);
  std::vector<std::string> found;
  for (const nlohmann::json& e : TraceLines("laptop"))
    if (e["kind"] == "log" && e["line"].get<std::string>().starts_with("Document "))
      found.push_back(e["line"]);
  EXPECT_EQ(found, std::vector<std::string>{"Document " + ace + "returned by query UserName = Input"});

  // Ace writes to the developers from the feedback panel.
  ASSERT_EQ(Headless("phone", R"({"events":[
    {"t":2.0,"click":"btnFeedback"},
    {"t":2.2,"type":{"object":"inputField_Message","text":"The drift meter lags"}},
    {"t":2.3,"click":"panelFeedback/btnSend"}]})",
                     3.5)
                .exitCode,
            0);
  const auto sent = FeedbackRows(TraceLines("phone"));
  EXPECT_NE(std::find(sent.begin(), sent.end(),
                      std::pair<std::string, std::string>{"The drift meter lags", "AceDrifter"}),
            sent.end())
      << "the send's download draws the message under the player's name";

  // The developers read the thread and answer with velkaro-admin.
  const fs::path key = AdminKey();
  const Service service = StartService(key);
  ASSERT_FALSE(service.url.empty()) << "velkaro-cloud did not start";
  const RunResult threads = Admin(service, key, "threads");
  const RunResult answered = Admin(service, key, "answer " + ace + " 'Thanks, fixed next week'");
  StopService(service);
  EXPECT_NE(threads.out.find(ace), std::string::npos) << threads.out;
  EXPECT_NE(threads.out.find("1 unread"), std::string::npos) << threads.out;
  EXPECT_EQ(answered.exitCode, 0) << answered.out;

  // Opened again, the panel shows the answer under the game's name after the player's message.
  ASSERT_EQ(Headless("phone", R"({"events":[{"t":2.0,"click":"btnFeedback"}]})", 3).exitCode, 0);
  const auto rows = FeedbackRows(TraceLines("phone"));
  const std::vector<std::pair<std::string, std::string>> expected = {{"The drift meter lags", "AceDrifter"},
                                                                     {"Thanks, fixed next week", "Velkaro"}};
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace velkaro
