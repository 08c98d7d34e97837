// A real cloud service for tests: velkaro-cloud's own code on a free loopback port, over a fresh
// SQLite file in a temporary folder or a fresh database in the throwaway PostgreSQL cluster that
// CTest starts (tests/server/cloud/postgres_cluster.sh), with a clock the test moves.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud_server.h"
#include "protocol/cloud/bounded_json.h"

namespace velkaro::cloud::testing {

enum class Backend { kSqlite, kPostgres };
const char* BackendName(Backend b);

// The URL of the test cluster, or empty when this run has none (the binary started by hand).
std::string PostgresClusterUrl();

struct Reply {
  int status = 0;  // 0: no answer at all
  Json body;       // null when the body was not JSON
  std::string text;
  std::map<std::string, std::string> headers;
  std::string header(const std::string& name) const;
};

struct TestCloudOptions {
  Backend backend = Backend::kSqlite;
  std::string admin_key = "test-admin-key-0123456789";
  // Generous by default so tests that make many accounts from one address are not limited; the
  // rate-limit tests set their own.
  RateLimits limits = Unlimited();
  // More workers than a test has clients at once: a connection waits for a free worker, and past
  // the listen backlog the wait can end a connection.
  int threads = 128;

  static RateLimits Unlimited();
};

class TestCloud {
 public:
  explicit TestCloud(TestCloudOptions options = {});
  ~TestCloud();

  const std::string& url() const { return server_->url(); }
  Store& store() { return server_->store(); }
  const std::filesystem::path& outbox() const { return outbox_; }
  const std::filesystem::path& folder() const { return folder_; }
  const std::string& admin_key() const { return admin_key_; }
  const std::string& database() const { return database_; }

  // Moves the service's clock on (seconds).
  void Advance(std::int64_t seconds) { clock_ += seconds; }
  std::int64_t now() const { return clock_; }

  Reply Call(const std::string& method, const std::string& path,
             const std::optional<Json>& body = std::nullopt, const std::string& bearer = "",
             const std::map<std::string, std::string>& headers = {}) const;

  struct Player {
    std::string uid, email, password, token, refresh_token;
  };
  // Signs up a new account (addresses are unique per call) and returns its session.
  Player SignUp(const std::string& password = "correct horse");

  // The mails in the outbox, oldest first, as text.
  std::vector<std::string> Mails() const;
  // The token at the end of the link in a mail ("…?token=XYZ").
  static std::string LinkToken(const std::string& mail);

  std::vector<std::string> log_lines() const;

 private:
  std::filesystem::path folder_, outbox_;
  std::string admin_key_;
  std::string database_;
  std::string drop_database_;  // PostgreSQL: dropped at the end
  std::atomic<std::int64_t> clock_{1'900'000'000};
  std::unique_ptr<CloudServer> server_;
  mutable std::mutex log_mutex_;
  std::vector<std::string> log_;
  int next_account_ = 0;
};

}  // namespace velkaro::cloud::testing
