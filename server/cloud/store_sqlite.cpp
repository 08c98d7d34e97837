/*
 * Keeps accounts, sessions, single-use tokens, documents and rate counters in one SQLite file.
 * Reading methods borrow a connection from a pool and run side by side under write-ahead logging;
 * writing methods first take a mutex shared by all writers of the store, then a connection.
 * Statements are prepared once per connection, and Query resets them after each run. FullSync
 * raises a connection's durability for one scope. Declaration order in a method matters: lease,
 * FullSync, Transaction, Query, so that they unwind the other way round.
 */
#include "store_sqlite.h"

#include <sqlite3.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string_view>

namespace velkaro::cloud {
namespace {

// PutDocument depends on documents_unique_name: breaking it gives SQLITE_CONSTRAINT_UNIQUE, which
// becomes kNameTaken. IF NOT EXISTS leaves existing tables as they are, so a changed column does
// not reach an old file.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  uid TEXT PRIMARY KEY, email TEXT NOT NULL, email_key TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  email_verified INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  access_hash TEXT PRIMARY KEY, refresh_hash TEXT NOT NULL UNIQUE, uid TEXT NOT NULL,
  access_expires INTEGER NOT NULL, refresh_expires INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_uid ON sessions(uid);
CREATE TABLE IF NOT EXISTS one_time_tokens(
  token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, purpose TEXT NOT NULL, expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS documents(
  collection TEXT NOT NULL, id TEXT NOT NULL, version INTEGER NOT NULL, body TEXT NOT NULL, unique_name TEXT,
  PRIMARY KEY(collection, id));
CREATE UNIQUE INDEX IF NOT EXISTS documents_unique_name ON documents(collection, unique_name)
  WHERE unique_name IS NOT NULL;
CREATE TABLE IF NOT EXISTS rate_limits(key TEXT PRIMARY KEY, window_start INTEGER NOT NULL, count INTEGER NOT NULL);
)sql";

class Connection {
 public:
  explicit Connection(const std::filesystem::path& file) {
    // NOMUTEX turns off SQLite's own locking of the handle, so a connection may serve only one
    // thread at a time; the pool sees to that by lending it to one lease.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open usually still yields a handle, which holds the message and must be closed;
      // the text is copied before that.
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db_, 10000);
    Exec("PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL does not sync at each commit: a power cut may lose the latest commits but
    // does not corrupt the file. FullSync lifts this where a commit must last.
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=ON");
  }
  ~Connection() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string message = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreError(std::string("sqlite: ") + message);
    }
  }

  // A prepared statement for a string literal, kept for the connection's life.
  sqlite3_stmt* Prepare(const char* sql) {
    // The key is the pointer, not the text, so only string literals may be passed. A buffer reused
    // at the same address would get the statement of the earlier SQL.
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      throw StoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
    cache_.emplace(sql, stmt);
    return stmt;
  }

  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> cache_;
};

// One statement run: binds, steps, resets on scope exit.
class Query {
 public:
  Query(Connection& c, const char* sql) : conn_(c), stmt_(c.Prepare(sql)) {}
  // The statement stays in the cache, so it must be left ready for the next Query: without the
  // reset it could not be bound again and might keep a read transaction open. Clearing the
  // bindings drops the copied values.
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Query& Bind(std::string_view text) {
    // SQLite numbers parameters from 1, hence the increment first; the Bind calls must follow ?1,
    // ?2 and so on. SQLITE_TRANSIENT makes SQLite copy the text, so it need not live until Step.
    sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& Bind(std::int64_t v) {
    sqlite3_bind_int64(stmt_, ++index_, v);
    return *this;
  }
  Query& BindOptional(const std::optional<std::string>& v) {
    if (v) return Bind(*v);
    sqlite3_bind_null(stmt_, ++index_);
    return *this;
  }
  // True while a row is there; throws on an error other than a constraint (see constraint()).
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19,
    // SQLITE_CONSTRAINT. The extended code is kept so that PutDocument can tell which kind of
    // constraint failed.
    if ((rc & 0xff) == SQLITE_CONSTRAINT) {
      constraint_ = sqlite3_extended_errcode(conn_.db());
      return false;
    }
    throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(conn_.db()));
  }
  int constraint() const { return constraint_; }
  std::string Text(int col) const {
    // sqlite3_column_text comes before sqlite3_column_bytes, so that the length is that of the
    // text form. The pointer dies at the next step or reset, hence the copy; NULL becomes an empty
    // string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
  }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  // Counts the rows of the last completed write on this connection, so read it after Step and
  // before another write.
  int Changes() const { return sqlite3_changes(conn_.db()); }

 private:
  Connection& conn_;
  sqlite3_stmt* stmt_;
  int index_ = 0;
  int constraint_ = 0;
};

// BEGIN IMMEDIATE … COMMIT, rolled back if the scope is left by an exception or without Commit().
class Transaction {
 public:
  // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the first write,
  // where a transaction that has already read can fail as busy.
  explicit Transaction(Connection& c) : conn_(c) { conn_.Exec("BEGIN IMMEDIATE"); }
  ~Transaction() {
    // Calls sqlite3_exec directly and ignores the result, because Exec could throw out of the
    // destructor.
    if (!done_) sqlite3_exec(conn_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void Commit() {
    conn_.Exec("COMMIT");
    done_ = true;
  }

 private:
  Connection& conn_;
  bool done_ = false;
};

// Account rows are worth a full sync: a lost password change or verification would surprise the
// player more than a lost race reward.
class FullSync {
 public:
  // Must come before the Transaction, since SQLite does not allow changing synchronous inside one.
  // The destructor then runs after COMMIT or ROLLBACK and before the connection is returned, so
  // the next borrower finds NORMAL again.
  explicit FullSync(Connection& c) : conn_(c) { conn_.Exec("PRAGMA synchronous=FULL"); }
  ~FullSync() { sqlite3_exec(conn_.db(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr); }

 private:
  Connection& conn_;
};

// Reads the current row, so Step must have just returned true; the column order must match both
// account SELECTs.
AccountRow ReadAccount(const Query& q) {
  return AccountRow{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Int(4) != 0, q.Int(5)};
}

class SqliteStore : public Store {
 public:
  SqliteStore(const std::filesystem::path& file, int connections) {
    // A bare file name such as cloud.db has no parent path, and there is nothing to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    for (int i = 0; i < std::max(1, connections); ++i) idle_.push_back(std::make_unique<Connection>(file));
    // All connections open the same file, so creating the schema through one is enough.
    idle_.front()->Exec(kSchema);
  }

  bool CreateAccount(const AccountRow& r) override {
    auto c = WriteLease();
    FullSync sync(*c);
    Query q(*c,
            "INSERT INTO accounts(uid, email, email_key, password_hash, email_verified, created_at) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    q.Bind(r.uid)
        .Bind(r.email)
        .Bind(r.email_key)
        .Bind(r.password_hash)
        .Bind(std::int64_t{r.email_verified})
        .Bind(r.created_at);
    // The UNIQUE email_key settles two sign-ups for one address; Step does not throw on the
    // refused row but records it in constraint().
    q.Step();
    return q.constraint() == 0;
  }

  std::optional<AccountRow> FindAccountByEmail(const std::string& key) override {
    auto c = Lease();
    Query q(*c,
            "SELECT uid, email, email_key, password_hash, email_verified, created_at FROM accounts WHERE "
            "email_key = ?1");
    q.Bind(key);
    if (!q.Step()) return std::nullopt;
    return ReadAccount(q);
  }

  std::optional<AccountRow> FindAccount(const std::string& uid) override {
    auto c = Lease();
    Query q(*c,
            "SELECT uid, email, email_key, password_hash, email_verified, created_at FROM accounts WHERE uid "
            "= ?1");
    q.Bind(uid);
    if (!q.Step()) return std::nullopt;
    return ReadAccount(q);
  }

  void SetPasswordHash(const std::string& uid, const std::string& hash) override {
    auto c = WriteLease();
    FullSync sync(*c);
    Query q(*c, "UPDATE accounts SET password_hash = ?2 WHERE uid = ?1");
    q.Bind(uid).Bind(hash).Step();
  }

  void SetEmailVerified(const std::string& uid) override {
    auto c = WriteLease();
    FullSync sync(*c);
    Query q(*c, "UPDATE accounts SET email_verified = 1 WHERE uid = ?1");
    q.Bind(uid).Step();
  }

  void AddSession(const SessionRow& r) override {
    auto c = WriteLease();
    FullSync sync(*c);
    InsertSession(*c, r);
  }

  std::optional<SessionRow> FindSession(const std::string& access_hash) override {
    auto c = Lease();
    Query q(*c,
            "SELECT access_hash, refresh_hash, uid, access_expires, refresh_expires FROM sessions WHERE "
            "access_hash = ?1");
    q.Bind(access_hash);
    if (!q.Step()) return std::nullopt;
    return SessionRow{q.Text(0), q.Text(1), q.Text(2), q.Int(3), q.Int(4)};
  }

  // Delete and insert share one transaction, so a failed insert brings the old session back. A
  // second call with the same hash finds no row, and a token whose refresh_expires equals now has
  // already expired.
  std::optional<std::string> RotateSession(const std::string& refresh_hash, SessionRow next,
                                           std::int64_t now) override {
    auto c = WriteLease();
    FullSync sync(*c);
    Transaction t(*c);
    std::string uid;
    {
      Query q(*c, "DELETE FROM sessions WHERE refresh_hash = ?1 AND refresh_expires > ?2 RETURNING uid");
      q.Bind(refresh_hash).Bind(now);
      if (!q.Step()) return std::nullopt;
      uid = q.Text(0);
      // Runs the DELETE to its end, and the block then resets it: SQLite refuses to COMMIT while a
      // writing statement is still in progress.
      while (q.Step()) {
      }
    }
    next.uid = uid;
    InsertSession(*c, next);
    t.Commit();
    return uid;
  }

  void DeleteSession(const std::string& access_hash) override {
    auto c = WriteLease();
    Query q(*c, "DELETE FROM sessions WHERE access_hash = ?1");
    q.Bind(access_hash).Step();
  }

  void DeleteSessionsOf(const std::string& uid) override {
    auto c = WriteLease();
    FullSync sync(*c);
    Query q(*c, "DELETE FROM sessions WHERE uid = ?1");
    q.Bind(uid).Step();
  }

  void AddOneTimeToken(const std::string& hash, const std::string& uid, const std::string& purpose,
                       std::int64_t expires) override {
    auto c = WriteLease();
    FullSync sync(*c);
    Query q(*c, "INSERT INTO one_time_tokens(token_hash, uid, purpose, expires) VALUES(?1, ?2, ?3, ?4)");
    q.Bind(hash).Bind(uid).Bind(purpose).Bind(expires).Step();
  }

  std::optional<std::string> ConsumeOneTimeToken(const std::string& hash, const std::string& purpose,
                                                 std::int64_t now) override {
    auto c = WriteLease();
    FullSync sync(*c);
    Transaction t(*c);
    std::optional<std::string> uid;
    {
      Query q(*c, "DELETE FROM one_time_tokens WHERE token_hash = ?1 RETURNING uid, purpose, expires");
      q.Bind(hash);
      // Purpose and expiry are checked on a row already deleted, so a presented token is spent
      // even if they do not fit. The columns are read only when Step found a row.
      if (q.Step() && q.Text(1) == purpose && q.Int(2) > now) uid = q.Text(0);
      while (q.Step()) {
      }
    }
    {
      // Expired links of anybody go at the same time, so the table does not grow without end.
      Query q(*c, "DELETE FROM one_time_tokens WHERE expires <= ?1");
      q.Bind(now).Step();
    }
    t.Commit();
    return uid;
  }

  DocumentRow GetDocument(const std::string& collection, const std::string& id) override {
    auto c = Lease();
    Query q(*c, "SELECT version, body FROM documents WHERE collection = ?1 AND id = ?2");
    q.Bind(collection).Bind(id);
    // Version 0 is the expected version for a create, so a caller can hand it back to PutDocument.
    if (!q.Step()) return DocumentRow{id, 0, "{}"};
    return DocumentRow{id, q.Int(0), q.Text(1)};
  }

  PutResult PutDocument(const std::string& collection, const std::string& id, const std::string& body,
                        const std::optional<std::string>& unique_name, std::int64_t expected) override {
    auto c = WriteLease();
    if (expected == 0) {
      Query q(*c,
              "INSERT INTO documents(collection, id, version, body, unique_name) VALUES(?1, ?2, 1, ?3, ?4) "
              "ON CONFLICT(collection, id) DO NOTHING");
      q.Bind(collection).Bind(id).Bind(body).BindOptional(unique_name).Step();
      // constraint() is looked at before Changes(), which speaks only for a completed statement.
      // An id already present is no constraint error here: DO NOTHING completes with 0 changes.
      if (q.constraint() == SQLITE_CONSTRAINT_UNIQUE) return {PutStatus::kNameTaken, 0};
      if (q.constraint() != 0) throw StoreError("sqlite: constraint failed");
      if (q.Changes() == 0) return {PutStatus::kVersionMismatch, 0};
      return {PutStatus::kWritten, 1};
    }
    // Compare and write in one statement: with version 7 stored and two writers expecting 7, the
    // first leaves 8 and the second changes 0 rows. A missing document is a kVersionMismatch as
    // well.
    Query q(*c,
            "UPDATE documents SET version = version + 1, body = ?3, unique_name = ?4 "
            "WHERE collection = ?1 AND id = ?2 AND version = ?5");
    q.Bind(collection).Bind(id).Bind(body).BindOptional(unique_name).Bind(expected).Step();
    if (q.constraint() == SQLITE_CONSTRAINT_UNIQUE) return {PutStatus::kNameTaken, 0};
    if (q.constraint() != 0) throw StoreError("sqlite: constraint failed");
    if (q.Changes() == 0) return {PutStatus::kVersionMismatch, 0};
    return {PutStatus::kWritten, expected + 1};
  }

  std::vector<std::string> FindByUniqueName(const std::string& collection, const std::string& name) override {
    auto c = Lease();
    Query q(*c, "SELECT id FROM documents WHERE collection = ?1 AND unique_name = ?2 ORDER BY id");
    q.Bind(collection).Bind(name);
    std::vector<std::string> ids;
    while (q.Step()) ids.push_back(q.Text(0));
    return ids;
  }

  std::vector<DocumentRow> ListDocuments(const std::string& collection) override {
    // One SELECT sees one snapshot, so the list is consistent even while a writer commits on
    // another connection.
    auto c = Lease();
    Query q(*c, "SELECT id, version, body FROM documents WHERE collection = ?1 ORDER BY id");
    q.Bind(collection);
    std::vector<DocumentRow> rows;
    while (q.Step()) rows.push_back(DocumentRow{q.Text(0), q.Int(1), q.Text(2)});
    return rows;
  }

  // The insert starts a window, and a conflict either counts on or restarts it. With limit 1 and
  // window 60, a hit at 500 passes; one at 520 gives count 2 and a wait of 500 + 60 - 520 = 40;
  // one at 560 opens a new window with count 1.
  RateResult RateHit(const std::string& key, int limit, std::int64_t window, std::int64_t now) override {
    auto c = WriteLease();
    Query q(
        *c,
        "INSERT INTO rate_limits(key, window_start, count) VALUES(?1, ?2, 1) ON CONFLICT(key) DO UPDATE SET "
        "count = CASE WHEN window_start + ?3 <= ?2 THEN 1 ELSE count + 1 END, "
        "window_start = CASE WHEN window_start + ?3 <= ?2 THEN ?2 ELSE window_start END "
        "RETURNING window_start, count");
    q.Bind(key).Bind(now).Bind(window);
    if (!q.Step()) throw StoreError("sqlite: rate counter gave no row");
    const std::int64_t start = q.Int(0), count = q.Int(1);
    // Stepping to the end finishes the statement and with it the implicit transaction that stores
    // the count.
    while (q.Step()) {
    }
    if (count <= limit) return {};
    // The floor of 1 matters for a window of 0 with a limit of 0, where the difference would be 0.
    return {false, std::max<std::int64_t>(1, start + window - now)};
  }

  RateResult RateCheck(const std::string& key, int limit, std::int64_t window, std::int64_t now) override {
    // Only reads, so it takes no writer's turn. The answer can be outdated by the time of the next
    // RateHit, which alone counts.
    auto c = Lease();
    Query q(*c, "SELECT window_start, count FROM rate_limits WHERE key = ?1");
    q.Bind(key);
    if (!q.Step()) return {};
    const std::int64_t start = q.Int(0), count = q.Int(1);
    if (start + window <= now || count < limit) return {};
    return {false, std::max<std::int64_t>(1, start + window - now)};
  }

  std::string IntegrityCheck() override {
    auto c = Lease();
    Query q(*c, "PRAGMA integrity_check");
    std::string first = q.Step() ? q.Text(0) : "no answer";
    while (q.Step()) {
    }
    return first;
  }

 private:
  // Uses the caller's connection, so that RotateSession's insert falls inside its transaction;
  // taking a second write lease there would lock the mutex twice.
  void InsertSession(Connection& c, const SessionRow& r) {
    Query q(c,
            "INSERT INTO sessions(access_hash, refresh_hash, uid, access_expires, refresh_expires) "
            "VALUES(?1, ?2, ?3, ?4, ?5)");
    q.Bind(r.access_hash)
        .Bind(r.refresh_hash)
        .Bind(r.uid)
        .Bind(r.access_expires)
        .Bind(r.refresh_expires)
        .Step();
    if (q.constraint() != 0) throw StoreError("sqlite: session token collision");
  }

  // Returns the connection when the scope ends, also on an exception, and wakes one waiting
  // thread. The store must outlive its leases.
  struct Lease_ {
    SqliteStore* store;
    std::unique_ptr<Connection> conn;
    Connection& operator*() { return *conn; }
    Connection* operator->() { return conn.get(); }
    ~Lease_() {
      std::lock_guard lock(store->mutex_);
      store->idle_.push_back(std::move(conn));
      store->available_.notify_one();
    }
  };

  // SQLite has one writer at a time; writers of this process queue on a mutex instead of in the busy
  // handler, whose sleeps would stretch every contended write to milliseconds. Writers of other
  // processes still meet the busy timeout.
  struct WriteLease_ {
    // Members are destroyed in reverse, so the connection is back in the pool before the next
    // writer gets the mutex.
    std::unique_lock<std::mutex> writer;
    Lease_ lease;
    Connection& operator*() { return *lease; }
    Connection* operator->() { return lease.operator->(); }
  };
  WriteLease_ WriteLease() {
    // The mutex comes first, so a queued writer holds no connection while it waits; the other way
    // round, waiting writers could empty the pool and block the readers.
    std::unique_lock writer(write_mutex_);
    return WriteLease_{std::move(writer), Lease()};
  }

  Lease_ Lease() {
    std::unique_lock lock(mutex_);
    // Waits without a time limit until a connection is free, so a method must not lease a second
    // one while it holds the first: in a pool of one it would wait for itself.
    available_.wait(lock, [&] { return !idle_.empty(); });
    auto conn = std::move(idle_.back());
    idle_.pop_back();
    return Lease_{this, std::move(conn)};
  }

  // Held for a whole write, while mutex_ guards just the idle list for a moment.
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::filesystem::path& file, int connections) {
  return std::make_unique<SqliteStore>(file, connections);
}

}  // namespace velkaro::cloud
