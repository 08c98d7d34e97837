/*
 * Implements the room directory as one map from code to shard address, guarded by a mutex. Each
 * shard gets its own View, which carries the shard's address and works on the shared map, so a
 * View must not outlive the SharedMemoryDirectory it came from.
 */
#include "server/rooms/room_directory.h"

namespace velkaro::rooms {

class SharedMemoryDirectory::View : public RoomDirectory {
 public:
  View(SharedMemoryDirectory& shared, std::string address) : shared_(shared), address_(std::move(address)) {}

  Claim ClaimCode(const std::string& code) override {
    std::lock_guard lock(shared_.mutex_);
    auto [it, inserted] = shared_.codes_.try_emplace(code, address_);
    // try_emplace leaves an existing entry alone, so claiming a code again succeeds for its holder
    // and fails for another address.
    return inserted || it->second == address_ ? Claim::kClaimed : Claim::kHeldElsewhere;
  }
  std::optional<std::string> Find(const std::string& code) override {
    std::lock_guard lock(shared_.mutex_);
    auto it = shared_.codes_.find(code);
    if (it == shared_.codes_.end()) return std::nullopt;
    return it->second;
  }
  void Release(const std::string& code) override {
    std::lock_guard lock(shared_.mutex_);
    auto it = shared_.codes_.find(code);
    if (it != shared_.codes_.end() && it->second == address_) shared_.codes_.erase(it);
  }
  // Entries here have no time to live; they go only through Release or Expire.
  void Renew(const std::vector<std::string>&) override {}

 private:
  SharedMemoryDirectory& shared_;
  std::string address_;
};

std::unique_ptr<RoomDirectory> SharedMemoryDirectory::For(std::string address) {
  return std::make_unique<View>(*this, std::move(address));
}

std::map<std::string, std::string> SharedMemoryDirectory::entries() const {
  std::lock_guard lock(mutex_);
  return codes_;
}

void SharedMemoryDirectory::Expire(const std::string& address) {
  std::lock_guard lock(mutex_);
  std::erase_if(codes_, [&](const auto& e) { return e.second == address; });
}

}  // namespace velkaro::rooms
