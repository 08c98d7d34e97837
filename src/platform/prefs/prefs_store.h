// The player's local profile: a small typed key-value store kept in one folder per profile.
//
// Reads never fail: every Get* takes the value to use when the key is absent or holds another type, so a
// profile from an older build, a hand-edited file or a reset store all behave like a fresh install.
// Writes only change memory; Save() is the single point where the disk changes, and it replaces the file
// atomically so a crash or power cut leaves either the old or the new profile, never a mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/log.h"

namespace velkaro {

using PrefsValue = std::variant<std::int32_t, float, std::string>;

class PrefsStore;

namespace detail {

// Where a save stops early, to reproduce an interrupted save in tests. The store is left exactly as a
// process killed at that point would leave it on disk; the call then returns false.
enum class SaveFault {
  kNone,
  kStopMidWrite,      // half of the new contents written to the temp file, nothing else
  kStopBeforeRename,  // temp file complete and synced, but never renamed over the profile
};

bool SaveWithFault(PrefsStore& store, SaveFault fault);

}  // namespace detail

class PrefsStore {
 public:
  using WriteObserver = std::function<void(std::string_view key, const PrefsValue& value)>;

  // In memory only: nothing is read, and Save() is a no-op that succeeds.
  explicit PrefsStore(Log& log);

  // Loads `folder`/prefs.json; creates nothing. Never fails: a missing file gives an empty store, a
  // damaged one is moved aside to prefs.json.damaged-N and logged, and one that cannot be read (no
  // permission) is logged and left alone, and the store then refuses to save over it.
  static PrefsStore Open(const std::filesystem::path& folder, Log& log);

  std::int32_t GetInt(std::string_view key, std::int32_t def = 0) const;
  float GetFloat(std::string_view key, float def = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view def = "") const;

  void SetInt(std::string_view key, std::int32_t v);
  void SetFloat(std::string_view key, float v);
  void SetString(std::string_view key, std::string_view v);

  // Writes the keys set since the last save over the file as it is now (another process's keys stay),
  // under the profile's lock; a second writer waits up to two seconds for the first. Returns false,
  // with a log line naming the failing step and the OS error, when the disk could not be updated;
  // the previous file is then still in place. Creates the folder (mode 0700) if needed.
  bool Save();

  // Removes every key; the file changes only at the next Save().
  void Clear();

  // Sorted by key (byte order).
  std::vector<std::pair<std::string, PrefsValue>> Entries() const;

  // Runs after every Set* with the key and the value just stored. Clear() is not a write of a key and
  // does not call it.
  void SetWriteObserver(WriteObserver observer);

  // Empty for an in-memory store.
  const std::filesystem::path& folder() const { return folder_; }

 private:
  PrefsStore(Log& log, std::filesystem::path folder);
  void Set(std::string_view key, PrefsValue value);
  bool SaveImpl(detail::SaveFault fault);
  friend bool detail::SaveWithFault(PrefsStore& store, detail::SaveFault fault);

  std::reference_wrapper<Log> log_;
  std::filesystem::path folder_;
  std::map<std::string, PrefsValue, std::less<>> values_;
  // What this store wrote since it last saved: a save lays these over what is on disk by then, so
  // two processes on one profile keep each other's writes.
  std::set<std::string, std::less<>> changed_;
  bool cleared_ = false;     // Clear() since the last save: the file's other keys go too
  bool unreadable_ = false;  // the file was there but could not be read: never saved over
  WriteObserver observer_;
};

// $XDG_DATA_HOME/velkaro/profile, else $HOME/.local/share/velkaro/profile (the password database's home
// directory when HOME is unset).
std::filesystem::path DefaultProfileFolder();

}  // namespace velkaro
