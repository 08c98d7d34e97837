// Everything the cloud service keeps, behind one interface with two back-ends (SQLite for the
// embedded mode and small servers, PostgreSQL for many stateless instances). The store knows no
// rules: it keeps rows and offers the atomic steps the service builds its rules from (a write that
// only lands on the version it expects, a name claimed once, a token used once). Every call may be
// made from any thread. Times are Unix seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkaro::cloud {

// The database could not be reached or answered with an error the call does not expect. The
// service turns it into a 500 (or 503) and logs it; the request changes nothing it can rely on.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct AccountRow {
  std::string uid;
  std::string email;      // as the player typed it, for mails
  std::string email_key;  // the address folded to lower case: the unique key
  std::string password_hash;
  bool email_verified = false;
  std::int64_t created_at = 0;
};

// Tokens are kept only as hashes (hex); the tokens themselves exist only in answers.
struct SessionRow {
  std::string access_hash;
  std::string refresh_hash;
  std::string uid;
  std::int64_t access_expires = 0;
  std::int64_t refresh_expires = 0;
};

struct DocumentRow {
  std::string id;
  std::int64_t version = 0;  // 0: the document does not exist
  std::string body;          // a JSON object
};

enum class PutStatus {
  kWritten,
  kVersionMismatch,  // the stored version was not the expected one: nothing written
  kNameTaken,        // another document of the collection holds the unique name: nothing written
};

struct PutResult {
  PutStatus status = PutStatus::kWritten;
  std::int64_t version = 0;  // the new version when written
};

struct RateResult {
  bool allowed = true;
  std::int64_t retry_after = 0;  // seconds until the window ends, when not allowed
};

class Store {
 public:
  virtual ~Store() = default;

  // Accounts. CreateAccount returns false when the address (email_key) is taken.
  virtual bool CreateAccount(const AccountRow& row) = 0;
  virtual std::optional<AccountRow> FindAccountByEmail(const std::string& email_key) = 0;
  virtual std::optional<AccountRow> FindAccount(const std::string& uid) = 0;
  virtual void SetPasswordHash(const std::string& uid, const std::string& hash) = 0;
  virtual void SetEmailVerified(const std::string& uid) = 0;

  // Sessions.
  virtual void AddSession(const SessionRow& row) = 0;
  virtual std::optional<SessionRow> FindSession(const std::string& access_hash) = 0;
  // Atomically retires the session holding `refresh_hash` (if its refresh token has not expired at
  // `now`) and stores `next` for the same account; returns that account, or nullopt and changes
  // nothing when no such session exists (already used, expired, signed out).
  virtual std::optional<std::string> RotateSession(const std::string& refresh_hash, SessionRow next,
                                                   std::int64_t now) = 0;
  virtual void DeleteSession(const std::string& access_hash) = 0;
  virtual void DeleteSessionsOf(const std::string& uid) = 0;

  // Single-use tokens (verification and reset links).
  virtual void AddOneTimeToken(const std::string& token_hash, const std::string& uid,
                               const std::string& purpose, std::int64_t expires) = 0;
  // Removes the token and returns its account when it exists, has this purpose and has not expired;
  // a second call with the same token finds nothing.
  virtual std::optional<std::string> ConsumeOneTimeToken(const std::string& token_hash,
                                                         const std::string& purpose, std::int64_t now) = 0;

  // Documents. A write lands only when the stored version equals `expected_version` (0: the
  // document must not exist yet) and, when `unique_name` is set, no other document of the
  // collection holds that name. The new version is the old one plus one.
  virtual DocumentRow GetDocument(const std::string& collection, const std::string& id) = 0;
  virtual PutResult PutDocument(const std::string& collection, const std::string& id, const std::string& body,
                                const std::optional<std::string>& unique_name,
                                std::int64_t expected_version) = 0;
  // Ids of the documents whose unique name equals `name`, in id order.
  virtual std::vector<std::string> FindByUniqueName(const std::string& collection,
                                                    const std::string& name) = 0;
  // Every document of a collection, in id order.
  virtual std::vector<DocumentRow> ListDocuments(const std::string& collection) = 0;

  // Fixed-window counters. RateHit counts one event and says whether it is within `limit` per
  // `window` seconds; RateCheck only says whether the next event would be.
  virtual RateResult RateHit(const std::string& key, int limit, std::int64_t window, std::int64_t now) = 0;
  virtual RateResult RateCheck(const std::string& key, int limit, std::int64_t window, std::int64_t now) = 0;

  // A consistency check of the whole database ("ok" or the first problem found).
  virtual std::string IntegrityCheck() = 0;
};

// "sqlite:PATH" or "postgresql://…" / "postgres://…". Creates the schema if it is missing. Throws
// StoreError with a clear message when the database cannot be opened.
std::unique_ptr<Store> OpenStore(const std::string& url, int connections);

}  // namespace velkaro::cloud
