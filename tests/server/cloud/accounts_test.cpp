// Accounts: how passwords and tokens are kept, sign-in without telling which addresses exist, the
// verification and reset links, and the rate limits.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>

#include "support/cloud/test_cloud.h"

namespace velkaro::cloud::testing {
namespace {

// Tests the account service through its HTTP calls and looks behind them at the stored account,
// the database files, the log and the mails. A test signs a player up, uses the returned tokens or
// the token from a mailed link, and checks status and body. Time moves through the test cloud's
// Advance, so expiry and rate limits are checked without waiting. The last test covers the limits
// on request bodies. Reading a file here yields empty text when it cannot be opened.
std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The first seven characters of the database string are dropped to leave a file path. In SQLite's
// write-ahead mode recent commits can still sit in the -wal file, so both files are searched. If
// that file is absent it adds nothing.
std::string DatabaseBytes(const TestCloud& cloud) {
  const std::string file = cloud.database().substr(7);
  return FileText(file) + FileText(file + "-wal");
}

TEST(Accounts, PasswordsAreArgon2idHashesAndTokensAreKeptOnlyHashed) {
  TestCloud cloud;
  const auto p = cloud.SignUp("a very secret passphrase");
  const auto account = cloud.store().FindAccount(p.uid);
  ASSERT_TRUE(account);
  // The parameters are read back from the stored hash: argon2id, 19 MiB, 2 passes.
  EXPECT_EQ(account->password_hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << account->password_hash;
  // The second password differs in the case of its last letter only, so the comparison has to be
  // exact.
  EXPECT_TRUE(VerifyPassword("a very secret passphrase", account->password_hash));
  EXPECT_FALSE(VerifyPassword("a very secret passphrasE", account->password_hash));

  const std::string bytes = DatabaseBytes(cloud);
  EXPECT_EQ(bytes.find("a very secret passphrase"), std::string::npos);
  EXPECT_EQ(bytes.find(p.token), std::string::npos);
  EXPECT_EQ(bytes.find(p.refresh_token), std::string::npos);
  // This match also gives the absences above their worth: it shows that the bytes read really
  // contain this session.
  EXPECT_NE(bytes.find(HashToken(p.token)), std::string::npos) << "the session is there, by its hash";
  // 32 bytes in unpadded base64 take 43 characters, since 256 / 6 is rounded up.
  EXPECT_GE(p.token.size(), 43u) << "256 bits";
  // The log is held to the same rule as the database: neither the token nor the password may
  // appear in it.
  for (const std::string& line : cloud.log_lines()) {
    EXPECT_EQ(line.find(p.token), std::string::npos) << line;
    EXPECT_EQ(line.find("passphrase"), std::string::npos) << line;
  }
}

TEST(Accounts, SignUpChecksTheAddressAndPasswordAndRefusesATakenAddress) {
  TestCloud cloud;
  // The rows run in order against one cloud: the first registers the address that the second finds
  // taken. A null code marks the row that succeeds and has no error to compare.
  struct Case {
    const char* email;
    const char* password;
    int status;
    const char* code;
  } cases[] = {
      {"new@example.com", "long enough", 201, nullptr},
      {"NEW@example.com", "long enough", 409, "email_taken"},  // addresses are case-insensitive
      {"short@example.com", "1234567", 400, "weak_password"},
      {"no-at.example.com", "long enough", 400, "bad_email"},
      {"two@@example.com", "long enough", 400, "bad_email"},
      {"a@b", "long enough", 400, "bad_email"},
      {"inject@example.com\r\nBcc: x@y.z", "long enough", 400, "bad_email"},  // would be a mail header
  };
  for (const Case& c : cases) {
    const Reply r = cloud.Call("POST", "/v1/accounts", Json{{"email", c.email}, {"password", c.password}});
    EXPECT_EQ(r.status, c.status) << c.email << " " << r.text;
    if (c.code) {
      EXPECT_EQ(r.body["error"]["code"], c.code) << c.email;
    }
  }
  // A number where text is expected has to be answered as a bad request, not end in a server
  // error.
  EXPECT_EQ(cloud.Call("POST", "/v1/accounts", Json{{"email", 5}, {"password", "x"}}).status, 400);
}

TEST(Accounts, SignInAnswersAnUnknownAddressExactlyLikeAWrongPassword) {
  TestCloud cloud;
  const auto p = cloud.SignUp();
  // Both requests send the same wrong password, so whether the address is registered is the one
  // difference that matters.
  const Reply wrong =
      cloud.Call("POST", "/v1/sessions", Json{{"email", p.email}, {"password", "not it at all"}});
  const Reply unknown = cloud.Call("POST", "/v1/sessions",
                                   Json{{"email", "nobody@example.com"}, {"password", "not it at all"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.status, unknown.status);
  // The whole body is compared, since a different message or code would reveal which addresses
  // have an account.
  EXPECT_EQ(wrong.text, unknown.text);
  const Reply good = cloud.Call("POST", "/v1/sessions", Json{{"email", p.email}, {"password", p.password}});
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(good.body["uid"], p.uid);
  EXPECT_EQ(good.body["email_verified"], false);
}

TEST(Accounts, TheVerificationLinkConfirmsTheAddressOnceAndLastsThreeDays) {
  TestCloud cloud;
  const auto p = cloud.SignUp();
  ASSERT_EQ(cloud.Call("POST", "/v1/accounts/verification", Json::object(), p.token).status, 202);
  auto mails = cloud.Mails();
  // Stops before mails[0] is read if no mail was sent.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("To: <" + p.email + ">\r\n"), std::string::npos);
  EXPECT_NE(mails[0].find("Subject: "), std::string::npos);
  EXPECT_NE(mails[0].find("\r\n\r\n"), std::string::npos) << "headers, a blank line, the body";
  const std::string token = TestCloud::LinkToken(mails[0]);
  // The link has to start with this server's own address and carry the token that is used below.
  EXPECT_NE(mails[0].find(cloud.url() + "/verify?token=" + token), std::string::npos);

  // Opening the link only shows the button; pressing it confirms.
  const Reply page = cloud.Call("GET", "/verify?token=" + token);
  EXPECT_EQ(page.status, 200);
  // The page carries the token in a form value, so that pressing the button can send it on.
  EXPECT_NE(page.text.find("value=\"" + token + "\""), std::string::npos);
  EXPECT_EQ(cloud.Call("GET", "/v1/accounts/me", {}, p.token).body["email_verified"], false);
  EXPECT_EQ(cloud.Call("POST", "/v1/accounts/verify", Json{{"token", token}}).status, 200);
  EXPECT_EQ(cloud.Call("GET", "/v1/accounts/me", {}, p.token).body["email_verified"], true);
  // A spent token is refused even though the address is already confirmed.
  EXPECT_EQ(cloud.Call("POST", "/v1/accounts/verify", Json{{"token", token}}).status, 400) << "single use";
  EXPECT_EQ(cloud.Call("POST", "/v1/sessions", Json{{"email", p.email}, {"password", p.password}})
                .body["email_verified"],
            true);

  // A second player is needed because the first one's address is already confirmed.
  const auto q = cloud.SignUp();
  ASSERT_EQ(cloud.Call("POST", "/v1/accounts/verification", Json::object(), q.token).status, 202);
  const std::string late = TestCloud::LinkToken(cloud.Mails().back());
  // 259201 seconds, one more than three full days.
  cloud.Advance(3 * 24 * 3600 + 1);
  EXPECT_EQ(cloud.Call("POST", "/v1/accounts/verify", Json{{"token", late}}).status, 400) << "expired";
}

TEST(Accounts, APasswordResetLinkSetsANewPasswordOnceWithinThirtyMinutesAndSignsOutEverywhere) {
  TestCloud cloud;
  const auto p = cloud.SignUp("the old password");
  const Reply unknown =
      cloud.Call("POST", "/v1/accounts/password-reset", Json{{"email", "nobody@example.com"}});
  // Known and unknown addresses get the same status and text; the difference shows only in the
  // mailbox, which the caller does not see.
  const Reply known = cloud.Call("POST", "/v1/accounts/password-reset", Json{{"email", p.email}});
  EXPECT_EQ(unknown.status, 202);
  EXPECT_EQ(known.status, 202);
  EXPECT_EQ(unknown.text, known.text);
  auto mails = cloud.Mails();
  ASSERT_EQ(mails.size(), 1u) << "a mail only for the registered address";
  const std::string token = TestCloud::LinkToken(mails[0]);
  EXPECT_NE(mails[0].find("/reset-password?token=" + token), std::string::npos);

  // The password is checked before the token is spent. In the other order a player who typed too
  // short a password would need a new mail.
  EXPECT_EQ(cloud.Call("POST", "/v1/accounts/password", Json{{"token", token}, {"password", "short"}}).status,
            400);
  EXPECT_EQ(
      cloud.Call("POST", "/v1/accounts/password", Json{{"token", token}, {"password", "the new password"}})
          .status,
      200)
      << "a refused weak password did not spend the link";
  EXPECT_EQ(
      cloud.Call("POST", "/v1/accounts/password", Json{{"token", token}, {"password", "a third password"}})
          .status,
      400)
      << "single use";
  // This token comes from the sign-up before the reset, so a session opened with the old password
  // does not outlive it.
  EXPECT_EQ(cloud.Call("GET", "/v1/accounts/me", {}, p.token).status, 401) << "old sessions are gone";
  EXPECT_EQ(
      cloud.Call("POST", "/v1/sessions", Json{{"email", p.email}, {"password", "the old password"}}).status,
      401);
  EXPECT_EQ(
      cloud.Call("POST", "/v1/sessions", Json{{"email", p.email}, {"password", "the new password"}}).status,
      200);

  // A 202 does not prove that a mail went out, so more than a minute passes first to stay clear of
  // a limit of one mail a minute.
  cloud.Advance(61);
  ASSERT_EQ(cloud.Call("POST", "/v1/accounts/password-reset", Json{{"email", p.email}}).status, 202);
  const std::string late = TestCloud::LinkToken(cloud.Mails().back());
  // 1801 seconds, one past the half hour.
  cloud.Advance(30 * 60 + 1);
  EXPECT_EQ(
      cloud.Call("POST", "/v1/accounts/password", Json{{"token", late}, {"password", "too late now"}}).status,
      400);
}

TEST(Accounts, RateLimitsAnswer429WithRetryAfter) {
  TestCloudOptions o;
  // Starts with no limits and then tightens three of them, so that a 429 below can come only from
  // the limit being tested. The pairs hold a count and a window in seconds.
  o.limits = TestCloudOptions::Unlimited();
  o.limits.sign_in_failures_per_account = {3, 900};
  o.limits.mails_per_address = {1, 60};
  o.limits.probe_writes_per_client = {5, 60};
  TestCloud cloud(o);
  const auto p = cloud.SignUp();

  // The three allowed failures still get the ordinary 401; the limit shows from the fourth attempt
  // on.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        cloud.Call("POST", "/v1/sessions", Json{{"email", p.email}, {"password", "wrong guess"}}).status,
        401);
  Reply r = cloud.Call("POST", "/v1/sessions", Json{{"email", p.email}, {"password", p.password}});
  EXPECT_EQ(r.status, 429) << "even the right password waits once the account is being guessed at";
  // The clock has not moved since the failures, so the full window of 900 seconds is left.
  EXPECT_EQ(r.header("Retry-After"), "900");
  EXPECT_EQ(r.body["error"]["code"], "rate_limited");
  const Reply stranger =
      cloud.Call("POST", "/v1/sessions", Json{{"email", "nobody@example.com"}, {"password", "x"}});
  EXPECT_EQ(stranger.status, 401) << "per account";
  // Exactly 900 seconds are enough: a client that waits as long as Retry-After says gets in on its
  // next try.
  cloud.Advance(900);
  EXPECT_EQ(cloud.Call("POST", "/v1/sessions", Json{{"email", p.email}, {"password", p.password}}).status,
            200);

  // At most one mail a minute to an address.
  EXPECT_EQ(cloud.Call("POST", "/v1/accounts/verification", Json::object(), p.token).status, 202);
  // The signed-in owner may be told about the limit. A reset request from outside answers 202 in
  // the same situation, as a 429 there would show that the address is registered.
  r = cloud.Call("POST", "/v1/accounts/verification", Json::object(), p.token);
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(cloud.Call("POST", "/v1/accounts/password-reset", Json{{"email", p.email}}).status, 202)
      << "a reset never tells, but sends no mail";
  // Both kinds of mail share one count per address, so the reset above added none.
  EXPECT_EQ(cloud.Mails().size(), 1u);
  cloud.Advance(60);
  EXPECT_EQ(cloud.Call("POST", "/v1/accounts/password-reset", Json{{"email", p.email}}).status, 202);
  EXPECT_EQ(cloud.Mails().size(), 2u);

  // These writes carry no token, so they are counted by client and not by account. Five pass and
  // the sixth is refused.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(cloud.Call("PATCH", "/v1/documents/Guests/Random", Json{{"Hash", "A"}}).status, 200);
  EXPECT_EQ(cloud.Call("PATCH", "/v1/documents/Guests/Random", Json{{"Hash", "A"}}).status, 429);
}

TEST(Requests, BodiesAreBoundedAndBadJsonIsA400) {
  TestCloud cloud;
  const auto p = cloud.SignUp();
  const std::string doc = "/v1/documents/Players/" + p.uid;
  // Seventeen nested arrays, with the object around them on top, go past the depth of 16.
  std::string deep(17, '[');
  deep += std::string(17, ']');
  // The two objects stand on either side of the limit: 257 fields are refused and 256 are
  // accepted.
  Json wide = Json::object();
  for (int i = 0; i < 257; ++i) wide["f" + std::to_string(i)] = i;
  Json just_wide = Json::object();
  for (int i = 0; i < 256; ++i) just_wide["f" + std::to_string(i)] = i;
  struct Case {
    std::string body;
    int status;
    const char* what;
  } cases[] = {
      {"{\"a\":", 400, "cut short"},
      {"[1,2]", 400, "not an object"},
      {"{\"a\":1,\"a\":2}", 400, "duplicate field"},
      {"{\"a\":" + deep + "}", 400, "deeper than 16"},
      {wide.dump(), 400, "257 fields"},
      {just_wide.dump(), 200, "256 fields"},
      {"{\"a\":\"" + std::string(300 * 1024, 'x') + "\"}", 413, "over 256 KiB"},
  };
  // A plain HTTP client sends the text as it is. The helper used elsewhere takes a Json value,
  // which cannot hold a cut-off body or a duplicate field.
  httplib::Client client(cloud.url());
  for (const Case& c : cases) {
    const auto r = client.Patch(doc, httplib::Headers{{"Authorization", "Bearer " + p.token}}, c.body,
                                "application/json");
    // The result is false when no response arrived, and reading the status would then be invalid.
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
    if (c.status != 200) {
      EXPECT_NE(r->body.find("\"error\""), std::string::npos) << c.what;
    }
  }
  // A merge that would grow the stored document past the limit is refused too.
  const std::string half = std::string(200 * 1024, 'y');
  // One value of 200 KiB fits under 256 KiB, but both together make 400 KiB. The second request is
  // small enough by itself, so the size has to be checked again on the merged document.
  EXPECT_EQ(cloud.Call("PATCH", doc, Json{{"b", half}}, p.token).status, 200);
  EXPECT_EQ(cloud.Call("PATCH", doc, Json{{"c", half}}, p.token).status, 413);
  EXPECT_EQ(cloud.Call("GET", "/v1/health").status, 200) << "and the service is still up";
}

}  // namespace
}  // namespace velkaro::cloud::testing
