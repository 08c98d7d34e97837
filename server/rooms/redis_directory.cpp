/*
 * Stores room codes in Redis through blocking hiredis calls over one connection that is opened
 * when needed. Each operation first asks Ready for a connection, then sends its command with
 * explicit lengths, and drops the connection when the exchange fails, so that a later call opens a
 * new one. Claims, renewals and releases run as Lua scripts, which Redis executes atomically, so
 * two shards cannot both find a code free and take it. There is no lock here: calls on one object
 * must not overlap.
 */
#include "server/rooms/redis_directory.h"

#include <hiredis/hiredis.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace velkaro::rooms {

namespace {

// Seconds on the steady clock, so that setting the system time neither hastens nor delays the next
// connection attempt.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Key(const std::string& code) { return "velkaro:room:" + code; }

// Holds a code for this shard when it is free or already this shard's; 1 when held after the call.
const char* const kClaimOrRenew =
    "local v = redis.call('GET', KEYS[1]) "
    "if v == false or v == ARGV[1] then redis.call('SET', KEYS[1], ARGV[1], 'EX', ARGV[2]) return 1 end "
    "return 0";
// Deletes a code only while it is this shard's.
const char* const kRelease =
    "if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end return 0";

// Owns one hiredis reply and frees it at the end of the scope. It takes a void pointer because
// that is what hiredis hands out, and it must not be copied, or the reply would be freed twice.
struct Reply {
  redisReply* r = nullptr;
  explicit Reply(void* p) : r(static_cast<redisReply*>(p)) {}
  ~Reply() {
    if (r) freeReplyObject(r);
  }
  // False for a null reply, which hiredis returns when the connection failed, and for an error
  // sent by Redis. A nil reply, as for a missing key, is still ok.
  bool ok() const { return r && r->type != REDIS_REPLY_ERROR; }
};

}  // namespace

bool ParseRedisUrl(const std::string& url, std::string& host, int& port) {
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0) return false;
  std::string rest = url.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  const auto colon = rest.rfind(':');
  host = colon == std::string::npos ? rest : rest.substr(0, colon);
  port = 6379;
  if (colon != std::string::npos) {
    const std::string digits = rest.substr(colon + 1);
    // Five digits at most keep stoi from overflowing and throwing; a value such as 70000 gets
    // through here and fails the range check below.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    port = std::stoi(digits);
  }
  return !host.empty() && host.find('/') == std::string::npos && port > 0 && port < 65536;
}

// Closes the connection when destroyed, so connection_.reset() is all a failed call needs to do.
struct RedisDirectory::Connection {
  redisContext* c = nullptr;
  ~Connection() {
    if (c) redisFree(c);
  }
};

RedisDirectory::RedisDirectory(const std::string& url, std::string address, Log& log, int timeToLive)
    : address_(std::move(address)), log_(log), ttl_(timeToLive) {
  // A malformed URL is a configuration error and throws; an unreachable Redis does not, as the
  // result of Ready is ignored here and later calls try again.
  if (!ParseRedisUrl(url, host_, port_))
    throw std::invalid_argument("not a redis://HOST:PORT address: " + url);
  Ready();
}

// Defined here because unique_ptr needs the complete Connection type to destroy it.
RedisDirectory::~RedisDirectory() = default;

bool RedisDirectory::connected() const { return connection_ != nullptr; }

bool RedisDirectory::Ready() {
  if (connection_) return true;
  const double now = Now();
  if (now < nextAttempt_) return false;
  // Set before the attempt, so a failure also starts the wait: after a failed try at 100.0, calls
  // before 101.0 return at once instead of each blocking for up to the half-second timeout.
  nextAttempt_ = now + 1;
  auto connection = std::make_unique<Connection>();
  const timeval timeout{0, 500 * 1000};
  connection->c = redisConnectWithTimeout(host_.c_str(), port_, timeout);
  if (!connection->c || connection->c->err) {
    log_.Write("room directory: cannot reach redis at " + host_ + ":" + std::to_string(port_) +
               (connection->c ? std::string(": ") + connection->c->errstr : std::string()));
    return false;
  }
  // The timeout given on connecting covers only the connect; this one bounds the commands, so a
  // silent Redis cannot hold the calling thread for good.
  redisSetTimeout(connection->c, timeout);
  connection_ = std::move(connection);
  log_.Write("room directory: redis at " + host_ + ":" + std::to_string(port_));
  return true;
}

Claim RedisDirectory::ClaimCode(const std::string& code) {
  if (!Ready()) return Claim::kUnavailable;
  const std::string key = Key(code), ttl = std::to_string(ttl_);
  const char* argv[] = {"EVAL", kClaimOrRenew, "1", key.c_str(), address_.c_str(), ttl.c_str()};
  const size_t lens[] = {4, std::strlen(kClaimOrRenew), 1, key.size(), address_.size(), ttl.size()};
  Reply reply(redisCommandArgv(connection_->c, 6, argv, lens));
  // A null, error or non-integer reply leaves the claim undecided, so it is reported as
  // unavailable and not as held elsewhere.
  if (!reply.ok() || reply.r->type != REDIS_REPLY_INTEGER) {
    connection_.reset();
    return Claim::kUnavailable;
  }
  return reply.r->integer == 1 ? Claim::kClaimed : Claim::kHeldElsewhere;
}

std::optional<std::string> RedisDirectory::Find(const std::string& code) {
  if (!Ready()) return std::nullopt;
  const std::string key = Key(code);
  const char* argv[] = {"GET", key.c_str()};
  const size_t lens[] = {3, key.size()};
  Reply reply(redisCommandArgv(connection_->c, 2, argv, lens));
  if (!reply.ok()) {
    connection_.reset();
    return std::nullopt;
  }
  // A code nobody holds comes back as nil. That is a normal answer, so the connection is kept.
  if (reply.r->type != REDIS_REPLY_STRING) return std::nullopt;
  return std::string(reply.r->str, reply.r->len);
}

void RedisDirectory::Release(const std::string& code) {
  // With Redis out of reach the key is left alone and disappears when its time to live runs out.
  if (!Ready()) return;
  const std::string key = Key(code);
  const char* argv[] = {"EVAL", kRelease, "1", key.c_str(), address_.c_str()};
  const size_t lens[] = {4, std::strlen(kRelease), 1, key.size(), address_.size()};
  Reply reply(redisCommandArgv(connection_->c, 5, argv, lens));
  if (!reply.ok()) connection_.reset();
}

// Queues one script per code, then reads exactly as many replies. The two loops must stay in step:
// a reply left unread would be taken for the answer to the next command.
void RedisDirectory::Renew(const std::vector<std::string>& codes) {
  if (!Ready()) return;
  const std::string ttl = std::to_string(ttl_);
  // Pipelined: one round trip for every room of the shard.
  for (const std::string& code : codes) {
    const std::string key = Key(code);
    const char* argv[] = {"EVAL", kClaimOrRenew, "1", key.c_str(), address_.c_str(), ttl.c_str()};
    const size_t lens[] = {4, std::strlen(kClaimOrRenew), 1, key.size(), address_.size(), ttl.size()};
    // Only fills hiredis's output buffer; the first redisGetReply below sends it.
    redisAppendCommandArgv(connection_->c, 6, argv, lens);
  }
  int lost = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(connection_->c, &raw) != REDIS_OK) {
      // Dropping the connection also discards the replies not yet read.
      connection_.reset();
      log_.Write("room directory: renewal failed; trying again later");
      return;
    }
    Reply reply(raw);
    // 0 means that the key now holds another shard's address. Such codes are only counted for the
    // log; the rooms themselves are not touched.
    if (reply.ok() && reply.r->type == REDIS_REPLY_INTEGER && reply.r->integer == 0) ++lost;
  }
  if (lost) log_.Write("room directory: " + std::to_string(lost) + " room codes now held by other shards");
}

}  // namespace velkaro::rooms
