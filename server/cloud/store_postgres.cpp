/*
 * Keeps accounts, sessions, single-use tokens, documents and rate counters in PostgreSQL through
 * libpq. A store method leases a connection from a fixed pool, runs its SQL with bound parameters,
 * and gives the connection back when the lease leaves scope, also on an exception. What must hold
 * between several server processes rests on single statements, unique indexes or a transaction,
 * since a lock in this process cannot reach the others. The mutex guards the idle list, where a
 * caller waits while all connections are in use.
 */
#include "store_postgres.h"

#include <libpq-fe.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace velkaro::cloud {
namespace {

// IF NOT EXISTS leaves a table that is already there untouched, so a column added here does not
// reach existing databases. PutDocument depends on documents_unique_name: its violation is what
// reports a taken name. Documents with a NULL name stay outside that index.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  uid TEXT PRIMARY KEY, email TEXT NOT NULL, email_key TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  email_verified INTEGER NOT NULL DEFAULT 0, created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  access_hash TEXT PRIMARY KEY, refresh_hash TEXT NOT NULL UNIQUE, uid TEXT NOT NULL,
  access_expires BIGINT NOT NULL, refresh_expires BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_uid ON sessions(uid);
CREATE TABLE IF NOT EXISTS one_time_tokens(
  token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL, purpose TEXT NOT NULL, expires BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS one_time_tokens_expires ON one_time_tokens(expires);
CREATE TABLE IF NOT EXISTS documents(
  collection TEXT NOT NULL, id TEXT NOT NULL, version BIGINT NOT NULL, body TEXT NOT NULL, unique_name TEXT,
  PRIMARY KEY(collection, id));
CREATE UNIQUE INDEX IF NOT EXISTS documents_unique_name ON documents(collection, unique_name)
  WHERE unique_name IS NOT NULL;
CREATE TABLE IF NOT EXISTS rate_limits(key TEXT PRIMARY KEY, window_start BIGINT NOT NULL, count INTEGER NOT NULL);
)sql";

// A query's parameters as text; libpq converts them on the server side.
struct Params {
  // Both vectors grow together; entry 0 is $1, so the order of the Add calls must follow the
  // placeholders.
  std::vector<std::string> values;
  std::vector<bool> null;
  Params& Add(std::string v) {
    values.push_back(std::move(v));
    null.push_back(false);
    return *this;
  }
  Params& Add(std::int64_t v) { return Add(std::to_string(v)); }
  Params& AddOptional(const std::optional<std::string>& v) {
    // The empty text only keeps the vectors aligned; Run sends SQL NULL where the flag is set.
    values.push_back(v.value_or(""));
    null.push_back(!v);
    return *this;
  }
};

// Owns one PGresult. A moved-from Result holds null, which PQclear accepts, so the result is freed
// once.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }

  int rows() const { return PQntuples(r_); }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col));
  }
  std::int64_t Int(int row, int col) const { return std::stoll(PQgetvalue(r_, row, col)); }
  int affected() const {
    const char* n = PQcmdTuples(r_);
    return n && *n ? std::atoi(n) : 0;
  }
  // The SQLSTATE of a failed statement ("23505" is a unique violation), empty on success.
  std::string state() const {
    const char* s = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
    return s ? s : "";
  }
  bool ok() const {
    const auto st = PQresultStatus(r_);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  }
  std::string message() const { return PQresultErrorMessage(r_); }

 private:
  PGresult* r_;
};

class Connection {
 public:
  explicit Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
      // The message is copied before PQfinish frees the connection that owns it. PQfinish is
      // called by hand because a constructor that throws gets no destructor call.
      PQfinish(conn_);
      throw StoreError("cannot connect to PostgreSQL: " + message);
    }
    // Without this, CREATE ... IF NOT EXISTS on an existing table sends a notice, which libpq
    // prints to stderr by default.
    Exec("SET client_min_messages = warning");
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A connection the server dropped (restart, idle timeout) is re-established before use.
  void EnsureOpen() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
      throw StoreError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
  }

  void Exec(const char* sql) {
    Result r(PQexec(conn_, sql));
    if (!r.ok()) throw StoreError("PostgreSQL: " + r.message());
  }

  // Runs `sql`; a failure whose SQLSTATE is `tolerated` comes back as a result instead of a throw.
  Result Run(const char* sql, const Params& p, const char* tolerated = nullptr) {
    std::vector<const char*> values(p.values.size());
    // The pointers borrow from p, which must outlive the call; a temporary Params lives to the end
    // of the caller's full expression.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = p.null[i] ? nullptr : p.values[i].c_str();
    // No parameter types are given, so the server infers them from the SQL; the last 0 asks for
    // text results, which Result::Int parses. PQexecParams takes a single statement, so the schema
    // has to go through Exec.
    Result r(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                          nullptr, 0));
    if (!r.ok() && !(tolerated && r.state() == tolerated)) throw StoreError("PostgreSQL: " + r.message());
    return r;
  }

 private:
  PGconn* conn_;
};

// Declare it after the lease: destructors run in reverse order, so the ROLLBACK is sent before the
// connection returns to the pool. Otherwise the next borrower would inherit an open transaction.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.Exec("BEGIN"); }
  ~Transaction() {
    if (!done_) {
      // An exception leaving a destructor would end the process, so a failed ROLLBACK is
      // swallowed. When the connection is lost, the server rolls back by itself.
      try {
        c_.Exec("ROLLBACK");
      } catch (const StoreError&) {
      }
    }
  }
  void Commit() {
    c_.Exec("COMMIT");
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

constexpr const char* kUniqueViolation = "23505";

// Reads row 0, so callers check rows() first; the column order must match both account SELECTs.
AccountRow ReadAccount(const Result& r) {
  return AccountRow{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2), r.Text(0, 3), r.Int(0, 4) != 0, r.Int(0, 5)};
}

class PostgresStore : public Store {
 public:
  PostgresStore(const std::string& conninfo, int connections) {
    // A count of 0 or less still opens one connection; with none, Lease would wait forever.
    for (int i = 0; i < std::max(1, connections); ++i)
      idle_.push_back(std::make_unique<Connection>(conninfo));
    Connection& c = *idle_.front();
    // Several instances may start at once against an empty database.
    c.Exec("SELECT pg_advisory_lock(7410235)");
    try {
      // PQexec runs the whole string as one implicit transaction, so a failure partway leaves no
      // half-made schema.
      c.Exec(kSchema);
    } catch (...) {
      // The lock belongs to the session, not to a transaction, so a failed statement does not
      // release it.
      c.Exec("SELECT pg_advisory_unlock(7410235)");
      throw;
    }
    c.Exec("SELECT pg_advisory_unlock(7410235)");
  }

  // Two sign-ups for one address are settled by the UNIQUE email_key: the later insert touches 0
  // rows and gives false. Only that conflict is absorbed; a duplicate uid raises StoreError.
  bool CreateAccount(const AccountRow& a) override {
    auto c = Lease();
    Result r = c->Run(
        "INSERT INTO accounts(uid, email, email_key, password_hash, email_verified, created_at) "
        "VALUES($1, $2, $3, $4, $5, $6) ON CONFLICT (email_key) DO NOTHING",
        Params()
            .Add(a.uid)
            .Add(a.email)
            .Add(a.email_key)
            .Add(a.password_hash)
            .Add(std::int64_t{a.email_verified})
            .Add(a.created_at));
    return r.affected() == 1;
  }

  std::optional<AccountRow> FindAccountByEmail(const std::string& key) override {
    auto c = Lease();
    Result r = c->Run(
        "SELECT uid, email, email_key, password_hash, email_verified, created_at FROM accounts WHERE "
        "email_key = $1",
        Params().Add(key));
    if (r.rows() == 0) return std::nullopt;
    return ReadAccount(r);
  }

  std::optional<AccountRow> FindAccount(const std::string& uid) override {
    auto c = Lease();
    Result r = c->Run(
        "SELECT uid, email, email_key, password_hash, email_verified, created_at FROM accounts WHERE uid = "
        "$1",
        Params().Add(uid));
    if (r.rows() == 0) return std::nullopt;
    return ReadAccount(r);
  }

  void SetPasswordHash(const std::string& uid, const std::string& hash) override {
    auto c = Lease();
    c->Run("UPDATE accounts SET password_hash = $2 WHERE uid = $1", Params().Add(uid).Add(hash));
  }

  void SetEmailVerified(const std::string& uid) override {
    auto c = Lease();
    c->Run("UPDATE accounts SET email_verified = 1 WHERE uid = $1", Params().Add(uid));
  }

  void AddSession(const SessionRow& s) override {
    auto c = Lease();
    InsertSession(*c, s);
  }

  std::optional<SessionRow> FindSession(const std::string& access_hash) override {
    auto c = Lease();
    Result r = c->Run(
        "SELECT access_hash, refresh_hash, uid, access_expires, refresh_expires FROM sessions WHERE "
        "access_hash = $1",
        Params().Add(access_hash));
    if (r.rows() == 0) return std::nullopt;
    return SessionRow{r.Text(0, 0), r.Text(0, 1), r.Text(0, 2), r.Int(0, 3), r.Int(0, 4)};
  }

  // The DELETE locks the row, so of two calls with the same refresh hash one gets it and the other
  // finds nothing. Delete and insert share a transaction: if the insert fails, the old session
  // survives. A token whose refresh_expires equals now has already expired.
  std::optional<std::string> RotateSession(const std::string& refresh_hash, SessionRow next,
                                           std::int64_t now) override {
    auto c = Lease();
    Transaction t(*c);
    Result r = c->Run("DELETE FROM sessions WHERE refresh_hash = $1 AND refresh_expires > $2 RETURNING uid",
                      Params().Add(refresh_hash).Add(now));
    if (r.rows() == 0) return std::nullopt;
    // The account comes from the retired row; whatever the caller put in next.uid is overwritten.
    next.uid = r.Text(0, 0);
    InsertSession(*c, next);
    t.Commit();
    return next.uid;
  }

  void DeleteSession(const std::string& access_hash) override {
    auto c = Lease();
    c->Run("DELETE FROM sessions WHERE access_hash = $1", Params().Add(access_hash));
  }

  void DeleteSessionsOf(const std::string& uid) override {
    auto c = Lease();
    c->Run("DELETE FROM sessions WHERE uid = $1", Params().Add(uid));
  }

  void AddOneTimeToken(const std::string& hash, const std::string& uid, const std::string& purpose,
                       std::int64_t expires) override {
    auto c = Lease();
    c->Run("INSERT INTO one_time_tokens(token_hash, uid, purpose, expires) VALUES($1, $2, $3, $4)",
           Params().Add(hash).Add(uid).Add(purpose).Add(expires));
  }

  std::optional<std::string> ConsumeOneTimeToken(const std::string& hash, const std::string& purpose,
                                                 std::int64_t now) override {
    auto c = Lease();
    Transaction t(*c);
    // The row is deleted before purpose and expiry are looked at, so a presented token is spent
    // even when the answer is nullopt.
    Result r = c->Run("DELETE FROM one_time_tokens WHERE token_hash = $1 RETURNING uid, purpose, expires",
                      Params().Add(hash));
    std::optional<std::string> uid;
    if (r.rows() == 1 && r.Text(0, 1) == purpose && r.Int(0, 2) > now) uid = r.Text(0, 0);
    // Expired tokens of all accounts go too, found through the index on expires, so unused links
    // do not pile up.
    c->Run("DELETE FROM one_time_tokens WHERE expires <= $1", Params().Add(now));
    t.Commit();
    return uid;
  }

  DocumentRow GetDocument(const std::string& collection, const std::string& id) override {
    auto c = Lease();
    Result r = c->Run("SELECT version, body FROM documents WHERE collection = $1 AND id = $2",
                      Params().Add(collection).Add(id));
    // Version 0 is also what PutDocument expects for a create, so a caller can pass back the
    // version it read.
    if (r.rows() == 0) return DocumentRow{id, 0, "{}"};
    return DocumentRow{id, r.Int(0, 0), r.Text(0, 1)};
  }

  PutResult PutDocument(const std::string& collection, const std::string& id, const std::string& body,
                        const std::optional<std::string>& unique_name, std::int64_t expected) override {
    auto c = Lease();
    if (expected == 0) {
      // ON CONFLICT covers only the primary key: an id already present touches 0 rows and means
      // kVersionMismatch. A name held by another document breaks the other index and arrives as
      // the tolerated 23505.
      Result r = c->Run(
          "INSERT INTO documents(collection, id, version, body, unique_name) VALUES($1, $2, 1, $3, $4) "
          "ON CONFLICT (collection, id) DO NOTHING",
          Params().Add(collection).Add(id).Add(body).AddOptional(unique_name), kUniqueViolation);
      if (!r.ok()) return {PutStatus::kNameTaken, 0};
      if (r.affected() == 0) return {PutStatus::kVersionMismatch, 0};
      return {PutStatus::kWritten, 1};
    }
    // The version test and the write are one statement, so no update is overwritten unseen: with
    // version 3 stored and two writers expecting 3, the first makes it 4 and the second matches no
    // row. A missing document also ends as kVersionMismatch. An unset unique_name gives up the
    // name held before.
    Result r = c->Run(
        "UPDATE documents SET version = version + 1, body = $3, unique_name = $4 "
        "WHERE collection = $1 AND id = $2 AND version = $5",
        Params().Add(collection).Add(id).Add(body).AddOptional(unique_name).Add(expected), kUniqueViolation);
    if (!r.ok()) return {PutStatus::kNameTaken, 0};
    if (r.affected() == 0) return {PutStatus::kVersionMismatch, 0};
    return {PutStatus::kWritten, expected + 1};
  }

  std::vector<std::string> FindByUniqueName(const std::string& collection, const std::string& name) override {
    auto c = Lease();
    Result r = c->Run("SELECT id FROM documents WHERE collection = $1 AND unique_name = $2 ORDER BY id",
                      Params().Add(collection).Add(name));
    std::vector<std::string> ids;
    for (int i = 0; i < r.rows(); ++i) ids.push_back(r.Text(i, 0));
    return ids;
  }

  std::vector<DocumentRow> ListDocuments(const std::string& collection) override {
    auto c = Lease();
    Result r = c->Run("SELECT id, version, body FROM documents WHERE collection = $1 ORDER BY id",
                      Params().Add(collection));
    std::vector<DocumentRow> rows;
    for (int i = 0; i < r.rows(); ++i) rows.push_back(DocumentRow{r.Text(i, 0), r.Int(i, 1), r.Text(i, 2)});
    return rows;
  }

  // Counting and reading back are one statement, so instances sharing the database lose no hits.
  // With limit 5 and window 900, a first hit at 1000 stores start 1000 and count 1; a sixth at
  // 1100 gives count 6 and a wait of 1000 + 900 - 1100 = 800. At 1900 the window is over and the
  // count restarts at 1. Refused hits raise the count but do not move window_start.
  RateResult RateHit(const std::string& key, int limit, std::int64_t window, std::int64_t now) override {
    auto c = Lease();
    // Both CASE expressions read the row as it was before the update, so their order does not
    // matter.
    Result r = c->Run(
        "INSERT INTO rate_limits AS r(key, window_start, count) VALUES($1, $2, 1) ON CONFLICT (key) DO "
        "UPDATE SET "
        "count = CASE WHEN r.window_start + $3 <= $2 THEN 1 ELSE r.count + 1 END, "
        "window_start = CASE WHEN r.window_start + $3 <= $2 THEN $2 ELSE r.window_start END "
        "RETURNING window_start, count",
        Params().Add(key).Add(now).Add(window));
    const std::int64_t start = r.Int(0, 0), count = r.Int(0, 1);
    if (count <= limit) return {};
    return {false, std::max<std::int64_t>(1, start + window - now)};
  }

  RateResult RateCheck(const std::string& key, int limit, std::int64_t window, std::int64_t now) override {
    auto c = Lease();
    Result r = c->Run("SELECT window_start, count FROM rate_limits WHERE key = $1", Params().Add(key));
    if (r.rows() == 0) return {};
    const std::int64_t start = r.Int(0, 0), count = r.Int(0, 1);
    // Compares with < where RateHit uses <=, because the stored count does not include the event
    // asked about: at limit 5 a count of 4 passes and 5 does not.
    if (start + window <= now || count < limit) return {};
    return {false, std::max<std::int64_t>(1, start + window - now)};
  }

  std::string IntegrityCheck() override {
    auto c = Lease();
    // PostgreSQL keeps its own files consistent; what can break is ours: a name held twice, or a
    // version that is not positive.
    Result dup = c->Run(
        "SELECT count(*) FROM (SELECT collection, unique_name FROM documents WHERE unique_name IS NOT NULL "
        "GROUP BY 1, 2 HAVING count(*) > 1) d",
        Params());
    // count(*) without an outer GROUP BY gives one row even for an empty table, so Int(0, 0) can
    // be read unchecked.
    if (dup.Int(0, 0) != 0) return "a unique name is held by more than one document";
    Result bad = c->Run("SELECT count(*) FROM documents WHERE version < 1", Params());
    if (bad.Int(0, 0) != 0) return "a document has a version below 1";
    return "ok";
  }

 private:
  // Works on the caller's connection: RotateSession needs the insert inside its transaction, and a
  // second lease would wait forever in a pool of one.
  void InsertSession(Connection& c, const SessionRow& s) {
    c.Run(
        "INSERT INTO sessions(access_hash, refresh_hash, uid, access_expires, refresh_expires) "
        "VALUES($1, $2, $3, $4, $5)",
        Params()
            .Add(s.access_hash)
            .Add(s.refresh_hash)
            .Add(s.uid)
            .Add(s.access_expires)
            .Add(s.refresh_expires));
  }

  // Holds a connection for one scope. It can be neither copied nor moved; Lease returns it by
  // guaranteed elision, so the destructor gives the connection back once.
  struct Lease_ {
    PostgresStore* store;
    std::unique_ptr<Connection> conn;
    Connection* operator->() { return conn.get(); }
    Connection& operator*() { return *conn; }
    ~Lease_() {
      std::lock_guard lock(store->mutex_);
      store->idle_.push_back(std::move(conn));
      store->available_.notify_one();
    }
  };

  Lease_ Lease() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty(); });
    auto conn = std::move(idle_.back());
    idle_.pop_back();
    // Reconnecting can take long, so it happens outside the lock while other threads keep
    // borrowing and returning.
    lock.unlock();
    try {
      conn->EnsureOpen();
    } catch (...) {
      // The failed connection goes back too; dropping it would shrink the pool for good, and a
      // later lease tries the reconnect again.
      std::lock_guard back(mutex_);
      idle_.push_back(std::move(conn));
      available_.notify_one();
      throw;
    }
    return Lease_{this, std::move(conn)};
  }

  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace

// Throws StoreError when a connection or the schema fails, so a returned store has its tables.
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, int connections) {
  return std::make_unique<PostgresStore>(conninfo, connections);
}

}  // namespace velkaro::cloud
