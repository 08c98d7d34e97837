// The game's client of the cloud service (docs/cloud-api.md): the auth and document operations
// the account flows use. Every call returns at once; the HTTP work happens on the client's own
// thread, one request after another in the order they were made, and each outcome reaches the
// game through the World's main-thread queue (Operation<T>). The signed-in account is kept across
// restarts in a session file (mode 0600) in the profile folder: its refresh token, never the
// password. An unreachable service fails the operation with a description after the timeouts;
// nothing waits for ever.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/main_thread_queue.h"
#include "platform/core/operation.h"
#include "protocol/cloud/bounded_json.h"

namespace velkaro {

struct CloudAccount {
  std::string uid;  // stable, unique per account, usable as a document name
  std::string email;
  bool emailVerified = false;
};

struct CloudDocument {
  cloud::Json fields = cloud::Json::object();  // the stored map; {} for a document that does not exist
  std::int64_t version = 0;                    // 0: it does not exist
  bool exists() const { return version > 0; }
};

enum class CloudWriteMode {
  kReplace,  // the document becomes exactly the fields
  kMerge,    // each field replaces the stored value whole; other stored fields stay
};

// The text a write fails with when the document's UserName is already another player's: the
// service refuses such a claim in the same step as the write.
inline constexpr const char* kUserNameTakenError = "This user name is taken by another player";

struct CloudClientSettings {
  std::string url;                     // http://127.0.0.1:47310, https://cloud.example.com
  std::filesystem::path session_file;  // empty: the sign-in is not kept across restarts
  int connect_timeout_ms = 5000;
  int request_timeout_ms = 15000;
  // The service a kept sign-in belongs to; empty: the URL. The game's own cloud names its folder,
  // since it may listen on another port at the next start.
  std::string service{};
};

class CloudClient {
 public:
  CloudClient(CloudClientSettings settings, MainThreadQueuePtr queue);
  ~CloudClient();
  CloudClient(const CloudClient&) = delete;
  CloudClient& operator=(const CloudClient&) = delete;

  // Main thread only. None while signed out; restored from the session file at construction.
  const std::optional<CloudAccount>& currentAccount() const { return main_->account; }

  // On success the account is the current account (e-mail verified as the service says).
  Operation<Done> CreateAccount(const std::string& email, const std::string& password);
  Operation<Done> SignIn(const std::string& email, const std::string& password);
  Operation<Done> SendVerificationEmail();
  Operation<Done> SendPasswordResetEmail(const std::string& email);
  // Asks the service again whether the current account's address is confirmed.
  Operation<Done> RefreshAccount();
  // Takes effect at once: currentAccount() is none afterwards and the session file is gone; the
  // service forgets the session in the background.
  void SignOut();

  // `path` is "Collection/document". A document that does not exist is a success with no fields.
  Operation<CloudDocument> ReadDocument(const std::string& path);
  // With `if_match`, the write lands only on that version and fails otherwise (another writer
  // got there first: read again). Succeeds with the new version.
  Operation<std::int64_t> WriteDocument(const std::string& path, const cloud::Json& fields,
                                        CloudWriteMode mode,
                                        std::optional<std::int64_t> if_match = std::nullopt);
  // The names (user ids) of the documents whose `field` equals `value`.
  Operation<std::vector<std::string>> SearchCollection(const std::string& collection,
                                                       const std::string& field, const std::string& value);
  // Read, change, write on the version read, and again from the read when another writer got in
  // between, so nothing another writer stored is lost. `change` runs on the client's thread with
  // the stored document and must use nothing but its argument and its own copies.
  Operation<std::int64_t> UpdateDocument(const std::string& path,
                                         std::function<cloud::Json(const CloudDocument&)> change,
                                         CloudWriteMode mode);

  // Whether the service answers and its database works (GET /v1/health).
  Operation<Done> CheckHealth();

  // Requests made and not yet finished (their outcomes may still be on their way to the queue).
  // Any thread.
  int inFlight() const { return inFlight_->load(); }
  // Blocks until every request made so far has finished and posted its outcome, or `limit` has
  // passed; returns whether they all finished. For headless runs, which wait for the service so
  // that a run does not depend on how fast it answers, and for a front end about to exit, so
  // that an upload just made is not dropped.
  bool WaitIdle(std::chrono::milliseconds limit) const;

  const std::string& url() const { return settings_.url; }

 private:
  struct Worker;
  // What the main thread sees; outlives the client while closures for it wait in the queue.
  struct MainState {
    std::optional<CloudAccount> account;
    std::uint64_t generation = 0;  // moves on at every sign-out; sign-ins started before are then ignored
  };
  void Post(std::function<void()> job);
  Operation<Done> SessionCall(const char* path, cloud::Json body);
  Operation<Done> SimpleCall(const char* method, std::string path, cloud::Json body, bool bearer);
  Operation<std::int64_t> Write(const std::string& path,
                                std::function<cloud::Json(const CloudDocument&)> change, CloudWriteMode mode,
                                std::optional<std::int64_t> if_match, bool read_first);

  CloudClientSettings settings_;
  MainThreadQueuePtr queue_;
  std::shared_ptr<MainState> main_;
  std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<Worker> worker_;
};

}  // namespace velkaro
