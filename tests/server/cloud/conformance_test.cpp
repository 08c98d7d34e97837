// The behaviour both back-ends must share, run against SQLite and against the throwaway
// PostgreSQL cluster: documents (replace, merge, search, versions, missing documents, the stored
// form of the game's records), unique user names under contention, lost updates, and the token
// and rate-limit steps the accounts rest on.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "protocol/cloud/cloud_documents.h"
#include "support/cloud/test_cloud.h"

namespace velkaro::cloud::testing {
namespace {

// Fixture for the shared rules. A test body runs once for each back-end listed in the
// instantiation at the end of the file, so an expectation here must hold for both stores and may
// not lean on a habit of one of them.
class Conformance : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so no test touches
    // cloud_ while it is still null.
    if (GetParam() == Backend::kPostgres && PostgresClusterUrl().empty())
      GTEST_SKIP() << "no PostgreSQL cluster: run through ctest, which starts one";
    TestCloudOptions o;
    o.backend = GetParam();
    cloud_ = std::make_unique<TestCloud>(o);
    a_ = cloud_->SignUp();
    b_ = cloud_->SignUp();
  }
  // The path is the collection and the document id joined by a slash, for example "Players/" plus
  // a uid.
  std::string Doc(const std::string& path) { return "/v1/documents/" + path; }
  Reply Read(const std::string& path, const std::string& token) {
    return cloud_->Call("GET", Doc(path), {}, token);
  }
  // The method picks the kind of write: PUT replaces the document, PATCH merges into it. An
  // If-Match entry in headers makes the write conditional on the version; without one it goes
  // through whatever the version is.
  Reply Write(const char* method, const std::string& path, const Json& body, const std::string& token,
              const std::map<std::string, std::string>& headers = {}) {
    return cloud_->Call(method, Doc(path), body, token, headers);
  }

  // SetUp fills all three. The tokens in a_ and b_ are those of sign-up and do not follow a later
  // refresh, so a test that refreshes has to take the new ones from the reply.
  std::unique_ptr<TestCloud> cloud_;
  TestCloud::Player a_, b_;
};

TEST_P(Conformance, MissingDocumentReadsAsEmptyWithVersionZero) {
  const Reply r = Read("Players/" + a_.uid, a_.token);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, Json::object());
  // The quotes are part of the tag. Because a missing document has a version too, a client can
  // send this tag back as If-Match and so write only if nobody has created the document meanwhile.
  EXPECT_EQ(r.header("ETag"), "\"0\"");
  EXPECT_EQ(PlayerDataFromStored(r.body), PlayerData{});
}

TEST_P(Conformance, ReplaceMakesTheDocumentExactlyTheRecordAndMergeKeepsOtherFields) {
  const std::string path = "Players/" + a_.uid;
  // This write leaves a name, an extra field and a three-element list behind, so that the next PUT
  // has something to drop as well as something to shorten.
  ASSERT_EQ(Write("PUT", path, Json{{"UserName", "first"}, {"Extra", 7}, {"Cars", Json::array({1, 2, 3})}},
                  a_.token)
                .status,
            200);
  ASSERT_EQ(Write("PUT", path, Json{{"Level", 5}, {"Cars", Json::array({9})}}, a_.token).status, 200);
  EXPECT_EQ(Read(path, a_.token).body, (Json{{"Level", 5}, {"Cars", Json::array({9})}}))
      << "replace drops old fields";

  // Merge: each field replaces the stored value whole (a list is never combined), a null is stored
  // as null, and fields the write lacks stay.
  ASSERT_EQ(Write("PATCH", path, Json{{"Cars", Json::array({1, 2})}, {"UserName", nullptr}}, a_.token).status,
            200);
  // Level was not in the merge and comes from the PUT before it. Cars went from [9] to [1, 2]; a
  // combining merge would have left three elements. UserName has to be present as null, since a
  // missing key would make the objects differ.
  EXPECT_EQ(Read(path, a_.token).body,
            (Json{{"Level", 5}, {"Cars", Json::array({1, 2})}, {"UserName", nullptr}}));
  // The kind of value may change too: an object takes the place of the list, with no attempt to
  // merge into it.
  ASSERT_EQ(Write("PATCH", path, Json{{"Cars", Json{{"nested", 1}}}}, a_.token).status, 200);
  EXPECT_EQ(Read(path, a_.token).body["Cars"], (Json{{"nested", 1}}));
}

TEST_P(Conformance, RecordsKeepTheirStoredFormIncludingNullAndMissingFields) {
  const std::string path = "Players/" + a_.uid;
  // A freshly registered account's document: the empty record, replaced whole.
  ASSERT_EQ(Write("PUT", path, ToStored(PlayerData{}), a_.token).status, 200);
  Reply r = Read(path, a_.token);
  // An unset optional field is written out as a null key and not left out, while the numbers are
  // written as 0. Equality on the whole object also catches a key too many.
  EXPECT_EQ(r.body, (Json{{"UserName", nullptr},
                          {"Avatar", 0},
                          {"SelectedCar", 0},
                          {"Level", 0},
                          {"Cars", nullptr},
                          {"Firends", nullptr}}));
  EXPECT_EQ(PlayerDataFromStored(r.body), PlayerData{});

  PlayerData full;
  full.UserName = "Drifter";
  full.Avatar = 3;
  full.SelectedCar = 2;
  full.Level = 23456;
  // The car of zeros in the middle checks that zero values are kept as an entry and not taken for
  // an empty one.
  full.Cars = std::vector<Car>{{1, 100}, {0, 0}, {4, 9999}};
  full.Firends = std::vector<Friend>{{"uidX", FriendStatuses::RequestRecived},
                                     {"uidY", FriendStatuses::RequestRejected}};
  // ToStored writes all six keys, nulls included, so even a merge overwrites every field of the
  // empty record stored above.
  ASSERT_EQ(Write("PATCH", path, ToStored(full), a_.token).status, 200);
  r = Read(path, a_.token);
  EXPECT_EQ(PlayerDataFromStored(r.body), full);
  ASSERT_TRUE(r.body.contains("Firends"));
  // The status is stored as its number, not its name: RequestRecived becomes 1.
  EXPECT_EQ(r.body["Firends"][0], (Json{{"FriendID", "uidX"}, {"friendStatus", 1}})) << "spelled as stored";

  // Another writer left fields out: they read as the empty values; a document without "Cars" has no car list.
  ASSERT_EQ(Write("PUT", path, Json{{"Level", 12}}, a_.token).status, 200);
  const PlayerData sparse = PlayerDataFromStored(Read(path, a_.token).body);
  EXPECT_EQ(sparse.Level, 12);
  // These three checks ask whether the optional holds a value at all. An empty string or an empty
  // list would count as present and fail.
  EXPECT_FALSE(sparse.UserName);
  EXPECT_FALSE(sparse.Cars);
  EXPECT_FALSE(sparse.Firends);

  UserFeedbackdata thread;
  thread.messages = std::vector<Message>{{false, a_.uid, "Hello"}, {true, kAdminAuthor, "Hi!"}};
  ASSERT_EQ(Write("PATCH", "Feedbacks/" + a_.uid, ToStored(thread), a_.token).status, 200);
  r = Read("Feedbacks/" + a_.uid, a_.token);
  // Checks the stored spelling of a message, key by key; the round trip below would still pass if
  // both conversions used the same wrong key.
  EXPECT_EQ(r.body["messages"][1], (Json{{"isRead", true}, {"author", "Admin"}, {"message", "Hi!"}}));
  EXPECT_EQ(UserFeedbackdataFromStored(r.body), thread);
}

TEST_P(Conformance, VersionsMoveOnEveryWriteAndIfMatchRefusesAStaleOne) {
  const std::string path = "Feedbacks/" + a_.uid;
  // A document that was never written counts as version 0, so expecting version 1 is a mismatch
  // and creates nothing. The next write relies on that: it still finds version 0.
  EXPECT_EQ(Write("PATCH", path, Json{{"messages", Json::array()}}, a_.token, {{"If-Match", "\"1\""}}).status,
            412)
      << "version 1 of a document that does not exist";
  // If-Match "0" means create only if absent. It succeeds once and moves the version from 0 to 1,
  // which is why the same tag is refused on the PUT that follows.
  Reply w = Write("PATCH", path, Json{{"messages", Json::array()}}, a_.token, {{"If-Match", "\"0\""}});
  ASSERT_EQ(w.status, 200);
  EXPECT_EQ(w.header("ETag"), "\"1\"");
  EXPECT_EQ(Write("PUT", path, Json{{"x", 1}}, a_.token, {{"If-Match", "\"0\""}}).status, 412)
      << "it exists now";
  // With no If-Match the write is unconditional and moves the version from 1 to 2. That makes "1"
  // the stale tag for the next request.
  w = Write("PATCH", path, Json{{"x", 2}}, a_.token);
  EXPECT_EQ(w.header("ETag"), "\"2\"");
  const Reply stale = Write("PATCH", path, Json{{"x", 3}}, a_.token, {{"If-Match", "\"1\""}});
  EXPECT_EQ(stale.status, 412);
  EXPECT_EQ(stale.body["error"]["code"], "version_mismatch");
  const Reply r = Read(path, a_.token);
  EXPECT_EQ(r.body["x"], 2) << "a refused write changes nothing";
  EXPECT_EQ(r.header("ETag"), "\"2\"");
  EXPECT_EQ(Write("PATCH", path, Json{{"x", 3}}, a_.token, {{"If-Match", "\"2\""}}).status, 200);
  // A tag that is not a quoted number is a malformed request, answered with 400, and not a version
  // that fails to match, which would be 412.
  EXPECT_EQ(Write("PATCH", path, Json{{"x", 3}}, a_.token, {{"If-Match", "two"}}).status, 400);
}

TEST_P(Conformance, SearchFindsExactUserNamesOnlyAndNeverANullOne) {
  ASSERT_EQ(Write("PATCH", "Players/" + a_.uid, Json{{"UserName", "Drifter"}}, a_.token).status, 200);
  // Player b_ holds a null name, so the searches below for "null" and for the empty text have a
  // document they could wrongly match.
  ASSERT_EQ(Write("PUT", "Players/" + b_.uid, ToStored(PlayerData{}), b_.token).status, 200);
  // The name goes into the query string unescaped, so callers must pass plain letters. An answer
  // that cannot be decoded becomes a marker entry, which keeps it from passing as an empty result.
  const auto search = [&](const std::string& name) {
    const Reply r = cloud_->Call("GET", "/v1/documents/Players?field=UserName&equals=" + name, {}, b_.token);
    EXPECT_EQ(r.status, 200);
    std::string error;
    return DecodeSearchAnswer(r.body, error).value_or(std::vector<std::string>{"<bad answer>"});
  };
  EXPECT_EQ(search("Drifter"), std::vector<std::string>{a_.uid});
  EXPECT_TRUE(search("drifter").empty()) << "case-sensitive";
  EXPECT_TRUE(search("Drift").empty()) << "whole text";
  EXPECT_TRUE(search("null").empty());
  EXPECT_TRUE(search("").empty()) << "no player holds an empty name";
}

TEST_P(Conformance, AUserNameBelongsToOnePlayerUntilTheyLetItGo) {
  ASSERT_EQ(Write("PATCH", "Players/" + a_.uid, Json{{"UserName", "Taken"}}, a_.token).status, 200);
  // Level travels with the clashing name to show that a refusal covers the whole write. Player b_
  // has written nothing before, so the document must still read as empty afterwards.
  const Reply clash =
      Write("PATCH", "Players/" + b_.uid, Json{{"UserName", "Taken"}, {"Level", 9}}, b_.token);
  EXPECT_EQ(clash.status, 409);
  EXPECT_EQ(clash.body["error"]["code"], "user_name_taken");
  EXPECT_EQ(Read("Players/" + b_.uid, b_.token).body, Json::object())
      << "nothing of the refused write landed";
  // The uniqueness check has to leave out the writer's own document, or a player could never save
  // a record that repeats the current name.
  EXPECT_EQ(Write("PATCH", "Players/" + a_.uid, Json{{"UserName", "Taken"}, {"Level", 1}}, a_.token).status,
            200)
      << "the owner writes the own name again";
  EXPECT_EQ(Write("PATCH", "Players/" + b_.uid, Json{{"UserName", "taken"}}, b_.token).status, 200)
      << "other case";
  // Renaming must release the old name in the same step as it takes the new one; b_ then moves
  // from "taken" to the freed "Taken".
  ASSERT_EQ(Write("PATCH", "Players/" + a_.uid, Json{{"UserName", "Renamed"}}, a_.token).status, 200);
  EXPECT_EQ(Write("PATCH", "Players/" + b_.uid, Json{{"UserName", "Taken"}}, b_.token).status, 200)
      << "freed";
}

TEST_P(Conformance, OfAHundredPlayersClaimingOneFreeNameAtOnceExactlyOneWins) {
  constexpr int kPlayers = 100;
  std::vector<TestCloud::Player> players;
  for (int i = 0; i < kPlayers; ++i) players.push_back(cloud_->SignUp());
  // A starting gate: every thread waits on the shared future until set_value releases them
  // together. Without it the early threads would finish before the late ones exist, and there
  // would be little contention.
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::future<Reply>> claims;
  for (const auto& p : players)
    claims.push_back(std::async(std::launch::async, [&, p] {
      // The launch policy above matters as well. A deferred task would run inside get(), one after
      // another, and the claims would never overlap.
      start.wait();
      // The game's claim: a search that finds nobody, then a merge write of the own document.
      cloud_->Call("GET", "/v1/documents/Players?field=UserName&equals=Champion", {}, p.token);
      // By now the search result may be out of date, since many threads can see the name free at
      // the same moment. Only the write itself can decide the winner, so the store has to check
      // and claim in one step.
      return Write("PATCH", "Players/" + p.uid, ToStored(PlayerData{"Champion", 0, 0, 0, {}, {}}), p.token);
    }));
  go.set_value();
  int won = 0, refused = 0;
  std::string others;
  for (auto& c : claims) {
    const Reply r = c.get();
    // A comparison adds 0 or 1. Statuses other than 200 and 409 are gathered as text, so that a
    // failure such as a busy database shows its reply and not just a wrong count.
    won += r.status == 200;
    refused += r.status == 409;
    if (r.status != 200 && r.status != 409) others += " " + std::to_string(r.status) + " " + r.text;
  }
  EXPECT_EQ(others, "") << "every claim is either won or refused";
  EXPECT_EQ(won, 1);
  // One win and 99 refusals account for all 100 claims.
  EXPECT_EQ(refused, kPlayers - 1);
  const Reply r = cloud_->Call("GET", "/v1/documents/Players?field=UserName&equals=Champion", {}, a_.token);
  // The search must agree with the replies: a second holder of the name would show up here even if
  // its write had been answered with 409.
  EXPECT_EQ(r.body["documents"].size(), 1u);
}

TEST_P(Conformance, APlayersSendRacingAnAdminAnswerKeepsBoth) {
  const std::string path = "Feedbacks/" + a_.uid;
  UserFeedbackdata thread;
  thread.messages = std::vector<Message>{{false, a_.uid, "first"}};
  ASSERT_EQ(Write("PATCH", path, ToStored(thread), a_.token).status, 200);

  // The player downloads the thread ...
  Reply read = Read(path, a_.token);
  // A client's own copy, holding one message. The ETag in read belongs to exactly this content and
  // has to be kept with it until the write.
  UserFeedbackdata local = UserFeedbackdataFromStored(read.body);
  // ... the developers answer ...
  ASSERT_EQ(cloud_
                ->Call("POST", "/v1/admin/threads/" + a_.uid + "/answers", Json{{"message", "answer"}},
                       cloud_->admin_key())
                .status,
            200);
  // ... and the player's send, made against the downloaded version, is refused instead of
  // replacing the answer; the client reads again, appends its message and writes once more.
  local.messages->push_back(Message{false, a_.uid, "second"});
  // The answer moved the version past the one in read, so the tag no longer matches. Without the
  // header this merge would succeed and replace the whole messages list, dropping the answer.
  EXPECT_EQ(Write("PATCH", path, ToStored(local), a_.token, {{"If-Match", read.header("ETag")}}).status, 412);
  read = Read(path, a_.token);
  UserFeedbackdata fresh = UserFeedbackdataFromStored(read.body);
  // The message is appended to the list just read, not to local, which lacks the answer. The tag
  // sent next comes from the same read, so another change in between would be refused again.
  fresh.messages->push_back(Message{false, a_.uid, "second"});
  ASSERT_EQ(Write("PATCH", path, ToStored(fresh), a_.token, {{"If-Match", read.header("ETag")}}).status, 200);

  const UserFeedbackdata stored = UserFeedbackdataFromStored(Read(path, a_.token).body);
  // Three messages in order of arrival: neither the refused send nor the retry left a duplicate of
  // "second".
  ASSERT_EQ(stored.messages->size(), 3u);
  EXPECT_EQ((*stored.messages)[0].message, "first");
  EXPECT_EQ((*stored.messages)[1].author, "Admin");
  EXPECT_EQ((*stored.messages)[2].message, "second");
}

TEST_P(Conformance, ConcurrentMergesOfDifferentFieldsAllLand) {
  const std::string path = "Players/" + a_.uid;
  std::vector<std::future<int>> writes;
  // Each thread writes a field of its own, f0 to f23, with no If-Match. A merge that read the
  // document and wrote it back without holding it would lose fields of its neighbours.
  for (int i = 0; i < 24; ++i)
    writes.push_back(std::async(std::launch::async, [&, i] {
      return Write("PATCH", path, Json{{"f" + std::to_string(i), i}}, a_.token).status;
    }));
  for (auto& w : writes) EXPECT_EQ(w.get(), 200);
  const Reply r = Read(path, a_.token);
  EXPECT_EQ(r.body.size(), 24u);
  // The version counts the writes: 24 merges from version 0 end at 24. A lower number would mean
  // that two writes started from the same version.
  EXPECT_EQ(r.header("ETag"), "\"24\"");
}

TEST_P(Conformance, TwoProbeWritesLeaveTheSecondValue) {
  // The token is empty: this document takes writes without a session.
  EXPECT_EQ(Write("PATCH", "Guests/Random", ToStored(GuestRandomHash{"ABCDEFGH"}), "").status, 200);
  EXPECT_EQ(Write("PATCH", "Guests/Random", ToStored(GuestRandomHash{"QWERTYUI"}), "").status, 200);
  // Reads the row from the store directly, past the API, so the stored text has to be parsed
  // before it can be converted.
  const DocumentRow row = cloud_->store().GetDocument("Guests", "Random");
  EXPECT_EQ(GuestRandomHashFromStored(ParseJsonObject(row.body).value).Hash, "QWERTYUI");
}

TEST_P(Conformance, SessionsExpireAndRefreshTokensRotate) {
  const Reply fresh = Read("Players/" + a_.uid, a_.token);
  EXPECT_EQ(fresh.status, 200);
  // Moves the cloud's clock instead of waiting, which takes the session token past its lifetime.
  cloud_->Advance(3601);
  const Reply expired = Read("Players/" + a_.uid, a_.token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body["error"]["code"], "token_expired");

  // The refresh token outlives the session token: it still works after the expiry and needs no
  // Authorization of its own.
  const Reply first = cloud_->Call("POST", "/v1/sessions/refresh", Json{{"refresh_token", a_.refresh_token}});
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["uid"], a_.uid);
  EXPECT_NE(first.body["refresh_token"], a_.refresh_token);
  EXPECT_EQ(Read("Players/" + a_.uid, first.body["token"]).status, 200);
  EXPECT_EQ(cloud_->Call("POST", "/v1/sessions/refresh", Json{{"refresh_token", a_.refresh_token}}).status,
            401)
      << "a refresh token works once";
  EXPECT_EQ(Read("Players/" + a_.uid, a_.token).status, 401) << "the old session went with it";

  // Signing out ends the session at once.
  const std::string token = first.body["token"];
  EXPECT_EQ(cloud_->Call("DELETE", "/v1/sessions", {}, token).status, 204);
  EXPECT_EQ(Read("Players/" + a_.uid, token).status, 401);
  // Signing out also ends the refresh token issued with that session; otherwise its holder could
  // open a new session straight away.
  EXPECT_EQ(cloud_->Call("POST", "/v1/sessions/refresh", Json{{"refresh_token", first.body["refresh_token"]}})
                .status,
            401);
}

TEST_P(Conformance, OneTimeTokensWorkOnceForTheirPurposeAndNotPastTheirExpiry) {
  Store& s = cloud_->store();
  const std::int64_t now = cloud_->now();
  // The store is driven directly here. Each of the three tokens covers one case: h1 the wrong
  // purpose, h2 normal use, h3 expiry, left untouched until the last line.
  s.AddOneTimeToken("h1", a_.uid, "verify", now + 10);
  s.AddOneTimeToken("h2", a_.uid, "reset", now + 10);
  s.AddOneTimeToken("h3", a_.uid, "reset", now + 10);
  EXPECT_FALSE(s.ConsumeOneTimeToken("h1", "reset", now)) << "wrong purpose";
  EXPECT_FALSE(s.ConsumeOneTimeToken("h1", "verify", now)) << "the wrong-purpose try spent it";
  // Success returns the uid the token was made for, so the caller learns the account from the
  // token alone.
  EXPECT_EQ(s.ConsumeOneTimeToken("h2", "reset", now), a_.uid);
  EXPECT_FALSE(s.ConsumeOneTimeToken("h2", "reset", now)) << "single use";
  // The expiry moment itself is already too late: a token with expiry now + 10 is valid up to now
  // + 9.
  EXPECT_FALSE(s.ConsumeOneTimeToken("h3", "reset", now + 10)) << "expired";
}

TEST_P(Conformance, RateCountersAllowTheLimitPerWindow) {
  Store& s = cloud_->store();
  const std::int64_t t = cloud_->now();
  EXPECT_TRUE(s.RateHit("k", 2, 60, t).allowed);
  // RateCheck looks without counting. If it counted, the hit on the next line would be the third
  // against a limit of 2 and be refused.
  EXPECT_TRUE(s.RateCheck("k", 2, 60, t + 1).allowed);
  EXPECT_TRUE(s.RateHit("k", 2, 60, t + 1).allowed);
  EXPECT_FALSE(s.RateCheck("k", 2, 60, t + 2).allowed);
  const RateResult over = s.RateHit("k", 2, 60, t + 20);
  EXPECT_FALSE(over.allowed);
  // The window opened at t and lasts 60, so at t + 20 there are 40 left to wait.
  EXPECT_EQ(over.retry_after, 40);
  EXPECT_TRUE(s.RateHit("other", 2, 60, t + 20).allowed) << "counters are per key";
  // The window ends exactly 60 after it opened, and the refused hit at t + 20 did not extend it.
  EXPECT_TRUE(s.RateHit("k", 2, 60, t + 60).allowed) << "a new window";
  EXPECT_EQ(s.IntegrityCheck(), "ok");
}

// The generator puts the back-end's name at the end of each test name in place of an index.
// GoogleTest needs those names to be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Backends, Conformance, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
}  // namespace velkaro::cloud::testing
