// Where each room lives when several room servers (shards) share the players: a room code names
// the shard that holds it. One shard alone needs no directory.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velkaro::rooms {

enum class Claim {
  kClaimed,        // the code is this shard's now
  kHeldElsewhere,  // another shard holds a room under it
  kUnavailable,    // the directory did not answer: the room can be made, but only this shard finds it
};

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  virtual Claim ClaimCode(const std::string& code) = 0;
  // The address of the shard holding `code`; nullopt when none does (or the directory is down).
  virtual std::optional<std::string> Find(const std::string& code) = 0;
  // Gives up a code this shard holds.
  virtual void Release(const std::string& code) = 0;
  // Keeps every code this shard holds alive; a shard that stops calling this loses them.
  virtual void Renew(const std::vector<std::string>& codes) = 0;
};

// Shards of one process sharing a map, for tests of the server core without Redis.
class SharedMemoryDirectory {
 public:
  // The directory as the shard at `address` sees it.
  std::unique_ptr<RoomDirectory> For(std::string address);
  // Codes and their holders; expired ones (see Expire) are gone.
  std::map<std::string, std::string> entries() const;
  // Drops every code held by `address`, as the directory's expiry does for a shard that died.
  void Expire(const std::string& address);

 private:
  class View;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> codes_;
};

}  // namespace velkaro::rooms
