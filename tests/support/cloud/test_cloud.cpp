/*
 * Starts a cloud server inside the test process, talks to it over HTTP and removes its data
 * afterwards. The constructor makes a temporary folder, picks a SQLite file or creates a
 * PostgreSQL database, and starts the server with callbacks into this object for time and logging.
 * Call then turns each request into a Reply, while Mails and LinkToken read what the server put in
 * the outbox. The destructor must stop the server before it removes the database and folder.
 */
#include "test_cloud.h"

#include <httplib.h>
#include <libpq-fe.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velkaro::cloud::testing {
namespace {

// mkdtemp replaces the X characters in place, so the pattern has to be a writable string, and it
// then holds the created path.
std::filesystem::path MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-cloud-test.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// Runs one statement on a connection of its own. Only PGRES_COMMAND_OK counts as success, so a
// query that returns rows would throw.
void RunOnCluster(const std::string& url, const std::string& sql) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    // libpq owns the message text, so it is copied before PQfinish frees it; the result message
    // below is copied before PQclear for the same reason.
    std::string message = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("test cluster: " + message);
  }
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string message = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("test cluster: " + message);
}

// The cluster URL names the maintenance database; a test database is the same URL with its own name.
std::string WithDatabase(const std::string& url, const std::string& name) {
  // The query is cut off before the last slash is sought, because a parameter may contain slashes
  // too: ".../main?host=/tmp/s" with the name "t_ab" becomes ".../t_ab?host=/tmp/s".
  const auto q = url.find('?');
  const std::string base = url.substr(0, q);
  const std::string query = q == std::string::npos ? "" : url.substr(q);
  const auto slash = base.rfind('/');
  return base.substr(0, slash + 1) + name + query;
}

}  // namespace

const char* BackendName(Backend b) { return b == Backend::kSqlite ? "SQLite" : "PostgreSQL"; }

// The variable names a file whose first line is the URL. An unset variable and an unreadable file
// both give an empty string.
std::string PostgresClusterUrl() {
  const char* file = std::getenv("VELKARO_TEST_POSTGRES_URL_FILE");
  if (!file) return {};
  std::ifstream in(file);
  std::string url;
  std::getline(in, url);
  return url;
}

// The map compares names exactly, so the lookup is case-sensitive, unlike HTTP itself.
std::string Reply::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

RateLimits TestCloudOptions::Unlimited() {
  RateLimits l;
  l.sign_in_failures_per_account = {1000000, 60};
  l.sign_in_per_client = {1000000, 60};
  l.sign_up_per_client = {1000000, 60};
  l.mails_per_address = {1000000, 60};
  l.reset_requests_per_client = {1000000, 60};
  l.probe_writes_per_client = {1000000, 60};
  return l;
}

TestCloud::TestCloud(TestCloudOptions o)
    : folder_(MakeTempFolder()), outbox_(folder_ / "outbox"), admin_key_(o.admin_key) {
  if (o.backend == Backend::kSqlite) {
    database_ = "sqlite:" + (folder_ / "cloud.db").string();
  } else {
    const std::string cluster = PostgresClusterUrl();
    if (cluster.empty()) throw std::runtime_error("no PostgreSQL test cluster (run through ctest)");
    // Eight random bytes make 16 hex digits plus the terminator, hence 17. The "t_" prefix lets
    // the name start with a letter, so it needs no quotes in SQL.
    unsigned char raw[8];
    randombytes_buf(raw, sizeof raw);
    char hex[17];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    drop_database_ = std::string("t_") + hex;
    RunOnCluster(cluster, "CREATE DATABASE " + drop_database_);
    database_ = WithDatabase(cluster, drop_database_);
    // From here the field holds the cluster URL and the name, split by a newline. The URL was read
    // with getline, so it cannot contain one itself.
    drop_database_ = cluster + "\n" + drop_database_;
  }
  ServerOptions s;
  s.host = "127.0.0.1";
  // Port 0 lets the system choose a free port, so tests can run side by side.
  s.port = 0;
  s.database = database_;
  s.mail_outbox = outbox_;
  s.threads = o.threads;
  s.service.admin_key = o.admin_key;
  s.service.limits = o.limits;
  s.service.clock = [this] { return clock_.load(); };
  server_ = std::make_unique<CloudServer>(s, [this](std::string_view line) {
    std::lock_guard lock(log_mutex_);
    log_.emplace_back(line);
  });
  server_->Start();
}

TestCloud::~TestCloud() {
  // The callbacks use clock_, log_mutex_ and log_, and the last two are declared after server_, so
  // they would be destroyed before it. PostgreSQL also refuses to drop a database with open
  // sessions.
  server_.reset();
  if (!drop_database_.empty()) {
    const auto nl = drop_database_.find('\n');
    // An exception leaving a destructor would end the test program, so a failed drop is ignored.
    try {
      RunOnCluster(drop_database_.substr(0, nl), "DROP DATABASE IF EXISTS " + drop_database_.substr(nl + 1));
    } catch (const std::exception&) {
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

// Uses a new client for each call. A GET ignores the body, and a method name not listed below is
// sent as POST.
Reply TestCloud::Call(const std::string& method, const std::string& path, const std::optional<Json>& body,
                      const std::string& bearer, const std::map<std::string, std::string>& extra) const {
  httplib::Client client(url());
  client.set_read_timeout(30);
  client.set_keep_alive(true);
  httplib::Headers headers;
  if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
  for (const auto& [k, v] : extra) headers.emplace(k, v);
  const std::string payload = body ? body->dump() : std::string();
  const auto t0 = std::chrono::steady_clock::now();
  httplib::Result r = method == "GET"      ? client.Get(path, headers)
                      : method == "DELETE" ? client.Delete(path, headers, payload, "application/json")
                      : method == "PUT"    ? client.Put(path, headers, payload, "application/json")
                      : method == "PATCH"  ? client.Patch(path, headers, payload, "application/json")
                                           : client.Post(path, headers, payload, "application/json");
  Reply reply;
  // Without a response the status stays 0 and the text carries the error and the time waited,
  // which tells a timeout from a refusal.
  if (!r) {
    reply.text = httplib::to_string(r.error()) + " after " +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count()) +
                 " ms";
    return reply;
  }
  reply.status = r->status;
  reply.text = r->body;
  for (const auto& [k, v] : r->headers) reply.headers[k] = v;
  const JsonParse parsed = ParseBoundedJson(r->body);
  if (parsed.ok()) reply.body = parsed.value;
  return reply;
}

// The counter is a plain int without a lock, so sign-ups on one TestCloud must not run at the same
// time.
TestCloud::Player TestCloud::SignUp(const std::string& password) {
  Player p;
  p.email = "player" + std::to_string(next_account_++) + "@example.com";
  p.password = password;
  const Reply r = Call("POST", "/v1/accounts", Json{{"email", p.email}, {"password", password}});
  if (r.status != 201) throw std::runtime_error("sign-up failed: " + std::to_string(r.status) + " " + r.text);
  p.uid = r.body["uid"];
  p.token = r.body["token"];
  p.refresh_token = r.body["refresh_token"];
  return p;
}

std::vector<std::string> TestCloud::Mails() const {
  std::vector<std::filesystem::path> files;
  // With the error code, a missing outbox gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(outbox_, ec))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  // Directory order is unspecified; sorting by path gives the oldest first as long as the file
  // names sort by time.
  std::sort(files.begin(), files.end());
  std::vector<std::string> mails;
  for (const auto& f : files) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    mails.push_back(ss.str());
  }
  return mails;
}

std::string TestCloud::LinkToken(const std::string& mail) {
  // Takes the last "token=" and everything after it except trailing line ends: "?token=XYZ\r\n"
  // gives "XYZ". Text after the link would become part of the token.
  const auto at = mail.rfind("token=");
  if (at == std::string::npos) return {};
  std::string token = mail.substr(at + 6);
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
  return token;
}

std::vector<std::string> TestCloud::log_lines() const {
  std::lock_guard lock(log_mutex_);
  return log_;
}

}  // namespace velkaro::cloud::testing
