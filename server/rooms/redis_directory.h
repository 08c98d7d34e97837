// The room directory in Redis, shared by every shard: key "velkaro:room:CODE" holds the HOST:PORT
// of the shard with that room, set only if absent and with a time to live. A shard renews its
// codes every few seconds; one that dies stops renewing, and its rooms drop out of the directory
// when their time runs out.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "server/rooms/room_directory.h"

namespace velkaro::rooms {

// "redis://HOST:PORT" (the port defaults to 6379) → host and port; false for anything else.
bool ParseRedisUrl(const std::string& url, std::string& host, int& port);

class RedisDirectory : public RoomDirectory {
 public:
  static constexpr int kTimeToLive = 30;  // seconds; renewals come every 10

  // `address` is this shard's HOST:PORT as clients reach it. Connects at once; when Redis does not
  // answer, each call tries again (at most once a second) and reports the directory unavailable.
  // `log` is written from the calling thread (the server's loop).
  RedisDirectory(const std::string& url, std::string address, Log& log, int timeToLive = kTimeToLive);
  ~RedisDirectory() override;

  bool connected() const;
  Claim ClaimCode(const std::string& code) override;
  std::optional<std::string> Find(const std::string& code) override;
  void Release(const std::string& code) override;
  void Renew(const std::vector<std::string>& codes) override;

 private:
  struct Connection;
  bool Ready();
  std::string host_;
  int port_ = 6379;
  std::string address_;
  Log& log_;
  int ttl_;
  std::unique_ptr<Connection> connection_;
  double nextAttempt_ = 0;
};

}  // namespace velkaro::rooms
