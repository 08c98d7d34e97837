// The developers' side of the feedback threads through the API velkaro-admin and the admin page use.
#include <gtest/gtest.h>
#include <httplib.h>

#include "protocol/cloud/cloud_documents.h"
#include "support/cloud/test_cloud.h"

namespace velkaro::cloud::testing {
namespace {

// Follows two threads through the admin API: one already read, one with two open messages that is
// then answered and marked read. The order of these steps matters for the checks on the stored
// flags.
TEST(FeedbackAdmin, ListsUnreadThreadsFirstAnswersAndMarksRead) {
  TestCloud cloud;
  const auto a = cloud.SignUp();
  const auto b = cloud.SignUp();
  // Builds the stored form of a whole thread, so each PATCH below sets the messages list in one
  // write.
  const auto thread = [](std::vector<Message> m) { return ToStored(UserFeedbackdata{std::move(m)}); };
  ASSERT_EQ(
      cloud.Call("PATCH", "/v1/documents/Feedbacks/" + a.uid, thread({{true, a.uid, "old"}}), a.token).status,
      200);
  ASSERT_EQ(cloud
                .Call("PATCH", "/v1/documents/Feedbacks/" + b.uid,
                      thread({{false, b.uid, "help"}, {false, b.uid, "please"}}), b.token)
                .status,
            200);
  const std::string key = cloud.admin_key();
  Reply r = cloud.Call("GET", "/v1/admin/threads", {}, key);
  ASSERT_EQ(r.status, 200);
  std::string error;
  auto threads = DecodeThreads(r.body, error);
  ASSERT_TRUE(threads) << error;
  ASSERT_EQ(threads->size(), 2u);
  EXPECT_EQ((*threads)[0].uid, b.uid) << "unread first";
  // Both of b's messages have isRead false, which gives 2; a's single message is already read and
  // gives 0.
  EXPECT_EQ((*threads)[0].unread, 2);
  EXPECT_EQ((*threads)[0].last_message, "please");
  EXPECT_EQ((*threads)[1].unread, 0);

  ASSERT_EQ(
      cloud.Call("POST", "/v1/admin/threads/" + b.uid + "/answers", Json{{"message", "On it"}}, key).status,
      200);
  ASSERT_EQ(cloud.Call("POST", "/v1/admin/threads/" + b.uid + "/read", Json::object(), key).status, 200);
  const UserFeedbackdata stored =
      UserFeedbackdataFromStored(cloud.Call("GET", "/v1/documents/Feedbacks/" + b.uid, {}, b.token).body);
  ASSERT_EQ(stored.messages->size(), 3u);
  EXPECT_TRUE((*stored.messages)[0].isRead);
  EXPECT_TRUE((*stored.messages)[1].isRead);
  // The answer was in the thread before it was marked read, yet its flag stays false: marking read
  // from this side touches the player's messages and leaves the developers' own for the player to
  // see as new.
  EXPECT_EQ((*stored.messages)[2], (Message{false, "Admin", "On it"}));
  threads = DecodeThreads(cloud.Call("GET", "/v1/admin/threads", {}, key).body, error);
  // The answer's false flag is not counted as unread here, so the sum is 0 and not 1.
  EXPECT_EQ((*threads)[0].unread + (*threads)[1].unread, 0);

  EXPECT_EQ(cloud.Call("POST", "/v1/admin/threads/nobody/answers", Json{{"message", "x"}}, key).status, 404);
  EXPECT_EQ(cloud.Call("POST", "/v1/admin/threads/" + a.uid + "/answers", Json{{"message", ""}}, key).status,
            400);
  // A player's session token does not stand in for the admin key, even on that player's own
  // thread.
  EXPECT_EQ(
      cloud.Call("POST", "/v1/admin/threads/" + a.uid + "/answers", Json{{"message", "x"}}, a.token).status,
      401);
}

TEST(FeedbackAdmin, ThePageAndItsApiNeedTheKeyAsABrowserLogin) {
  TestCloud cloud;
  httplib::Client client(cloud.url());
  auto r = client.Get("/admin");
  // The result is empty when no connection was made, so this has to hold before r is dereferenced.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  // The Basic challenge is what makes a browser ask for the login.
  EXPECT_NE(r->get_header_value("WWW-Authenticate").find("Basic"), std::string::npos);
  client.set_basic_auth("dev", "wrong");
  EXPECT_EQ(client.Get("/admin")->status, 401);
  // The login stays set on the client, so every request from here on carries the right key.
  client.set_basic_auth("dev", cloud.admin_key());
  r = client.Get("/admin");
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("id=\"threads\""), std::string::npos);
  EXPECT_EQ(client.Get("/admin/api/threads")->status, 200);
  // A write from the page must be JSON, which another site's form cannot send with the login.
  EXPECT_EQ(client.Post("/admin/api/threads/x/read", "token=1", "application/x-www-form-urlencoded")->status,
            415);
}

}  // namespace
}  // namespace velkaro::cloud::testing
