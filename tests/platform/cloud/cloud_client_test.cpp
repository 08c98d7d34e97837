// The game's client against a real service: outcomes arrive only through the main-thread queue,
// the sign-in survives a restart, an expired session renews itself, writes on a stale version are
// refused and UpdateDocument keeps what another writer added, and an unreachable service fails
// with a description instead of hanging.
#include "platform/cloud/cloud_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/cloud/embedded_cloud.h"
#include "protocol/cloud/cloud_documents.h"
#include "support/cloud/test_cloud.h"

namespace velkaro {
namespace {

using cloud::Json;
using cloud::testing::TestCloud;

// Drains the queue as the frame loop would until the operation completes (or 30 s pass).
template <class T>
const Operation<T>& Await(MainThreadQueue& queue, const Operation<T>& op) {
  // A steady clock keeps the limit right even if the system time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!op.completed() && std::chrono::steady_clock::now() < deadline) {
    queue.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A timeout is recorded but does not stop the caller, so callers check the outcome themselves.
  EXPECT_TRUE(op.completed()) << "the operation never completed";
  // Hands back the caller's own reference. When the operation is a temporary in the call, it lives
  // until the end of that full statement, so tests that need it later copy it into a variable.
  return op;
}

class CloudClientTest : public ::testing::Test {
 protected:
  // Each call builds a new client on the same session file and queue, so a second call after the
  // first client is gone stands for a restart of the game.
  std::unique_ptr<CloudClient> Client() {
    return std::make_unique<CloudClient>(CloudClientSettings{cloud_.url(), session_file_}, queue_);
  }
  // Has to be declared before session_file_, whose initial value asks it for its folder. Members
  // are initialised in the order of declaration.
  TestCloud cloud_;
  std::filesystem::path session_file_ = cloud_.folder() / "profile" / "cloud-session.json";
  MainThreadQueuePtr queue_ = std::make_shared<MainThreadQueue>();
};

TEST_F(CloudClientTest, OutcomesReachTheGameOnlyWhenTheMainThreadDrainsItsQueue) {
  auto client = Client();
  EXPECT_FALSE(client->currentAccount());
  const Operation<Done> op = client->CreateAccount("racer@example.com", "correct horse");
  // The request finishes on the client's thread; nothing is seen before a drain.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits for the outcome to reach the queue without draining it. The checks below then show that
  // a finished request stays unseen, not merely that it was still under way.
  while (queue_->empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(op.completed());
  EXPECT_FALSE(client->currentAccount());
  bool handled = false;
  // Attached after the outcome was queued but before the drain, and still called. The handler runs
  // inside Drain on this thread, so the plain bool needs no lock.
  op.OnComplete([&](const Operation<Done>& o) {
    handled = true;
    EXPECT_TRUE(o.succeeded()) << o.error();
    EXPECT_TRUE(client->currentAccount()) << "the account is current when the handler runs";
  });
  Await(*queue_, op);
  EXPECT_TRUE(handled);
  ASSERT_TRUE(client->currentAccount());
  EXPECT_EQ(client->currentAccount()->email, "racer@example.com");
  EXPECT_FALSE(client->currentAccount()->emailVerified);

  const auto again = Await(*queue_, client->CreateAccount("racer@example.com", "correct horse"));
  EXPECT_TRUE(again.failed());
  EXPECT_EQ(again.error(), "The e-mail address is already in use by another account");
}

TEST_F(CloudClientTest, TheSignInSurvivesARestartAndRenewsAnExpiredSession) {
  // Kept outside the block, because the first client is destroyed at its end and the second has to
  // restore the same account.
  std::string uid;
  {
    auto client = Client();
    ASSERT_TRUE(Await(*queue_, client->CreateAccount("keep@example.com", "correct horse")).succeeded());
    uid = client->currentAccount()->uid;
    // Stores a value that the second client can read back, which shows that the renewed session
    // still belongs to this account.
    ASSERT_TRUE(
        Await(*queue_, client->WriteDocument("Players/" + uid, Json{{"Level", 7}}, CloudWriteMode::kMerge))
            .succeeded());
  }
  struct stat st {};
  ASSERT_EQ(::stat(session_file_.c_str(), &st), 0);
  // Owner read and write, nothing for group or others. The mask drops the file-type bits that
  // st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(session_file_);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("correct horse"), std::string::npos) << "never the password";

  cloud_.Advance(2 * 3600);  // the bearer token of the first run has long expired
  auto client = Client();
  // No request has been made by this client yet, so the account can only have come from the
  // session file.
  ASSERT_TRUE(client->currentAccount()) << "known at once, before any request";
  EXPECT_EQ(client->currentAccount()->uid, uid);
  // No sign-in call comes before this read. It succeeds because the client renews the expired
  // session by itself.
  const auto read = Await(*queue_, client->ReadDocument("Players/" + uid));
  ASSERT_TRUE(read.succeeded()) << read.error();
  EXPECT_EQ(read.result().fields["Level"], 7);

  client->SignOut();
  EXPECT_FALSE(client->currentAccount()) << "at once";
  // Without an account the read completes as a failure, so a caller waiting on it still gets its
  // answer.
  EXPECT_TRUE(Await(*queue_, client->ReadDocument("Players/" + uid)).failed());
  EXPECT_FALSE(std::filesystem::exists(session_file_));
  // A third client on the same path finds no kept session and starts signed out.
  EXPECT_FALSE(Client()->currentAccount());
}

TEST_F(CloudClientTest, DocumentsReadWriteSearchAndRefuseAStaleVersion) {
  auto client = Client();
  ASSERT_TRUE(Await(*queue_, client->CreateAccount("docs@example.com", "correct horse")).succeeded());
  const std::string uid = client->currentAccount()->uid;
  const std::string path = "Players/" + uid;

  const auto missing = Await(*queue_, client->ReadDocument(path));
  // A document that does not exist is a successful read whose exists() is false. Its empty fields
  // convert to a default PlayerData, so a new player needs no special case.
  ASSERT_TRUE(missing.succeeded());
  EXPECT_FALSE(missing.result().exists());
  EXPECT_EQ(PlayerDataFromStored(missing.result().fields), PlayerData{});

  PlayerData record;
  record.UserName = "Sideways";
  ASSERT_TRUE(
      Await(*queue_, client->WriteDocument(path, ToStored(record), CloudWriteMode::kReplace)).succeeded());
  const auto found = Await(*queue_, client->SearchCollection("Players", "UserName", "Sideways"));
  ASSERT_TRUE(found.succeeded()) << found.error();
  // A search returns the ids of the matching documents, here the account's uid, not their
  // contents.
  EXPECT_EQ(found.result(), std::vector<std::string>{uid});

  // The last argument is the version the writer believes is current. The document was written just
  // above, so version 0 is out of date and the merge is refused.
  const auto stale =
      Await(*queue_, client->WriteDocument(path, Json{{"Level", 1}}, CloudWriteMode::kMerge, 0));
  EXPECT_TRUE(stale.failed());
  EXPECT_EQ(stale.error(), "The document changed since it was read; read it again and retry");
  // One path has the right form but a collection that the service refuses, and the other is not a
  // path at all. Both end as failed operations.
  EXPECT_TRUE(Await(*queue_, client->ReadDocument("Nope/x")).failed());
  EXPECT_TRUE(Await(*queue_, client->ReadDocument("not a path")).failed());
  // The probe needs no account.
  client->SignOut();
  EXPECT_TRUE(Await(*queue_, client->WriteDocument("Guests/Random", Json{{"Hash", "ABCDEFGH"}},
                                                   CloudWriteMode::kMerge))
                  .succeeded());
}

// Many requests in flight while the main thread drains without pause: the client's thread and the
// main thread meet only in the queue (the thread sanitizer run repeats this one), and the outcomes
// arrive in the order the requests were made.
TEST_F(CloudClientTest, FreeRunningRequestsCompleteInOrderThroughTheQueue) {
  auto client = Client();
  ASSERT_TRUE(Await(*queue_, client->CreateAccount("busy@example.com", "correct horse")).succeeded());
  const std::string path = "Players/" + client->currentAccount()->uid;
  constexpr int kWrites = 40;
  std::vector<int> order;
  std::vector<Operation<std::int64_t>> writes;
  std::vector<Operation<CloudDocument>> reads;
  // Each write is followed by a read of the same document without waiting, so read i must see
  // Level i. A request that overtook another would show up as a wrong number.
  for (int i = 1; i <= kWrites; ++i) {
    writes.push_back(client->WriteDocument(path, Json{{"Level", i}}, CloudWriteMode::kMerge));
    // The index is captured by value, as i changes with the loop. Handlers run in Drain on this
    // thread, so order needs no lock.
    writes.back().OnComplete([&order, i](const Operation<std::int64_t>&) { order.push_back(i); });
    reads.push_back(client->ReadDocument(path));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The last read was the last request made, so once it is complete the earlier ones should be
  // too. Unlike Await, the loop does not sleep, which makes both threads meet in the queue as
  // often as possible.
  while (!reads.back().completed() && std::chrono::steady_clock::now() < deadline) {
    queue_->Drain();
    (void)client->currentAccount();
  }
  ASSERT_TRUE(reads.back().completed());
  std::vector<int> expected(kWrites);
  for (int i = 0; i < kWrites; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
  EXPECT_EQ(order, expected);
  for (int i = 0; i < kWrites; ++i) {
    const auto& read = reads[static_cast<std::size_t>(i)];
    ASSERT_TRUE(read.succeeded()) << read.error();
    // A missing Level would read as 0, which matches none of the expected values 1 to 40.
    EXPECT_EQ(read.result().fields.value("Level", 0), i + 1) << "each read follows its write";
  }
}

TEST_F(CloudClientTest, UpdateDocumentKeepsAnAnswerAddedBetweenItsReadAndWrite) {
  auto client = Client();
  ASSERT_TRUE(Await(*queue_, client->CreateAccount("thread@example.com", "correct horse")).succeeded());
  const std::string uid = client->currentAccount()->uid;
  const std::string key = cloud_.admin_key();
  // Lets the developers' answer go in on the first run of the change only. Without it, every retry
  // would make its own read stale again.
  bool answered = false;
  // The change runs after the read; the first time, the developers answer before the write lands.
  const auto op = Await(
      *queue_,
      client->UpdateDocument(
          "Feedbacks/" + uid,
          [&, uid](const CloudDocument& doc) {
            if (!answered) {
              answered = true;
              // Posted from inside the change, so it lands after the read and before the write.
              // That write is then refused as stale, and the change runs again on a document that
              // already holds "Welcome".
              cloud_.Call("POST", "/v1/admin/threads/" + uid + "/answers", Json{{"message", "Welcome"}}, key);
            }
            UserFeedbackdata t = UserFeedbackdataFromStored(doc.fields);
            // A thread with no messages yet has no list at all, so one is created before the push.
            if (!t.messages) t.messages.emplace();
            t.messages->push_back(Message{false, uid, "Hello"});
            return ToStored(t);
          },
          CloudWriteMode::kMerge));
  ASSERT_TRUE(op.succeeded()) << op.error();
  const auto thread =
      UserFeedbackdataFromStored(Await(*queue_, client->ReadDocument("Feedbacks/" + uid)).result().fields);
  ASSERT_TRUE(thread.messages);
  // Two messages rule out both mistakes: a blind overwrite would leave just "Hello", and a retry
  // that built on its own first attempt would hold it twice. "Welcome" comes first because the
  // second run appended to it.
  ASSERT_EQ(thread.messages->size(), 2u);
  EXPECT_EQ((*thread.messages)[0].author, "Admin");
  EXPECT_EQ((*thread.messages)[1].message, "Hello");
}

TEST(CloudClientOffline, AnUnreachableServiceFailsWithADescriptionInsteadOfHanging) {
  // A port nobody listens on: bound, then closed.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the kernel pick a free one. getsockname then reads back
  // which port it was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  auto queue = std::make_shared<MainThreadQueue>();
  CloudClient client(CloudClientSettings{url, {}, 1000, 1000}, queue);
  const auto op = Await(*queue, client.SignIn("a@b.cd", "whatever1"));
  ASSERT_TRUE(op.failed());
  EXPECT_EQ(op.error(), "The cloud service at " + url + " cannot be reached");
}

TEST(CloudClientOffline, AServiceThatNeverAnswersTimesOutWithADescription) {
  // Listening, so connections are taken by the kernel, but nothing ever reads or answers.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections for a listening socket even if accept is not called. The
  // client therefore connects and waits for a reply, which gives a different error from a refused
  // connection.
  ASSERT_EQ(::listen(fd, 8), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  auto queue = std::make_shared<MainThreadQueue>();
  CloudClient client(CloudClientSettings{url, {}, 1000, 1000}, queue);
  const auto started = std::chrono::steady_clock::now();
  const auto op = Await(*queue, client.SignIn("a@b.cd", "whatever1"));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ::close(fd);
  ASSERT_TRUE(op.failed());
  EXPECT_EQ(op.error(), "The connection to the cloud service was lost or timed out");
  // Well below the 30 s at which Await gives up, so the two limits cannot be confused.
  EXPECT_LT(waited, 10) << "the request's time-out ends it, not the test's";
}

TEST(EmbeddedCloud, RunsWithNoSetUpAndTheSettingsFilePointsElsewhere) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("velkaro-embedded-" + std::to_string(::getpid()));
  // Clears anything left by an earlier process that had the same id, so the service starts from an
  // empty folder.
  std::filesystem::remove_all(folder);
  {
    // Declared before the client, so it is destroyed after it and the service is there for the
    // client's whole life.
    EmbeddedCloud embedded(folder / "cloud", {}, 0);
    auto queue = std::make_shared<MainThreadQueue>();
    CloudClient client(CloudClientSettings{embedded.url(), folder / "profile" / "cloud-session.json"}, queue);
    ASSERT_TRUE(Await(*queue, client.CreateAccount("local@example.com", "correct horse")).succeeded());
    ASSERT_TRUE(Await(*queue, client.SendVerificationEmail()).succeeded());
    EXPECT_FALSE(std::filesystem::is_empty(embedded.outbox())) << "the mail waits in the outbox";
    EXPECT_TRUE(std::filesystem::exists(folder / "cloud" / "cloud.db"));
  }

  std::string error;
  // An empty result has two meanings, told apart by the error text: no settings, as here, or
  // settings that cannot be used, as with bad.toml below.
  EXPECT_FALSE(ResolveCloudUrl("", folder / "absent.toml", error)) << "no settings: embedded";
  EXPECT_EQ(ResolveCloudUrl("https://cloud.example.com", {}, error), "https://cloud.example.com");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the next line reads it.
  std::ofstream(folder / "cloud.toml") << "url = \"https://play.example.com\"\n";
  EXPECT_EQ(ResolveCloudUrl("", folder / "cloud.toml", error), "https://play.example.com");
  // Valid TOML, but a number where a string is needed. The error names the file so that the player
  // can find it.
  std::ofstream(folder / "bad.toml") << "url = 5\n";
  EXPECT_FALSE(ResolveCloudUrl("", folder / "bad.toml", error));
  EXPECT_NE(error.find("bad.toml"), std::string::npos) << error;
  EXPECT_FALSE(ResolveCloudUrl("ftp://x", {}, error));
  std::filesystem::remove_all(folder);
}

// The game's own cloud listens on its preferred port unless something else holds it (another game,
// another test), so a restart may find it elsewhere; the sign-in kept in the profile still holds.
TEST(EmbeddedCloud, AKeptSignInOutlivesAChangeOfPortButNotAChangeOfService) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("velkaro-embedded-port-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const auto session = folder / "profile" / "cloud-session.json";
  auto queue = std::make_shared<MainThreadQueue>();
  // Passes the service's identity along with its address. The kept session is matched to that
  // identity, so it still holds when the port in the address changes.
  const auto client = [&](const EmbeddedCloud& e) {
    return std::make_unique<CloudClient>(
        CloudClientSettings{.url = e.url(), .session_file = session, .service = e.identity()}, queue);
  };
  std::string uid, firstUrl;
  {
    // The first service ends with this block, which frees its port for the holder below while its
    // data stays in the folder.
    EmbeddedCloud embedded(folder / "cloud", {}, 0);
    firstUrl = embedded.url();
    auto c = client(embedded);
    ASSERT_TRUE(Await(*queue, c->CreateAccount("moved@example.com", "correct horse")).succeeded());
    uid = c->currentAccount()->uid;
    ASSERT_TRUE(Await(*queue, c->WriteDocument("Players/" + uid, Json{{"Level", 9}}, CloudWriteMode::kMerge))
                    .succeeded());
  }
  {
    // Something else holds the port the service had, so it prefers it in vain.
    const int port = std::stoi(firstUrl.substr(firstUrl.rfind(':') + 1));
    // Has to be created before the service it displaces. It asks for the old port first, so the
    // next one, given the same preference, has to settle for another.
    EmbeddedCloud holder(folder / "other", {}, port);
    EmbeddedCloud embedded(folder / "cloud", {}, port);
    // Fatal, because with an unchanged address the rest of the test would prove nothing about a
    // move.
    ASSERT_NE(embedded.url(), firstUrl);
    auto c = client(embedded);
    ASSERT_TRUE(c->currentAccount()) << "the same folder is the same service";
    EXPECT_EQ(c->currentAccount()->uid, uid);
    const auto read = Await(*queue, c->ReadDocument("Players/" + uid));
    ASSERT_TRUE(read.succeeded()) << read.error();
    EXPECT_EQ(read.result().fields["Level"], 9);
    // Both clients use the same session file, so the first is gone before the other service's
    // client opens it.
    c.reset();
    // Another folder's service never saw this account.
    EXPECT_FALSE(client(holder)->currentAccount());
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velkaro
