#include "platform/prefs/prefs_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace velkaro {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kFormatVersion = 1;
// A real profile is a few kilobytes; anything this large was not written by the game.
constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;
// The file is root -> "entries" -> entry -> field; deeper nesting is never ours, and refusing it early keeps
// a hostile file from costing more than its bytes.
constexpr std::size_t kMaxJsonDepth = 8;
constexpr int kMaxDamagedCopies = 10000;

constexpr const char* kFileName = "prefs.json";
constexpr const char* kTempName = "prefs.json.tmp";

std::string ErrnoText(int err) { return std::strerror(err); }

// Why a file is refused; carried out of the parser as one message.
struct Damaged {
  std::string why;
};

// Creates every missing component of `folder` with mode 0700 (existing ones are left as they are).
// Returns the OS error text, or nothing on success.
std::optional<std::string> EnsureFolder(const fs::path& folder) {
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      // Some file systems (read-only, automounted) report other errors for a folder that exists.
      int err = errno;
      struct stat st {};
      if (::stat(partial.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "creating folder " + partial.string() + ": " + ErrnoText(err);
      }
    }
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return "checking folder " + folder.string() + ": " + ErrnoText(errno);
  if (!S_ISDIR(st.st_mode)) return folder.string() + " is not a folder";
  return std::nullopt;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the whole file, or says why it cannot be used. A missing file is reported as std::nullopt bytes
// with no error.
struct ReadResult {
  std::optional<std::string> bytes;  // nullopt: no file
  std::optional<Damaged> damaged;
};

ReadResult ReadProfileFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return {std::nullopt, Damaged{"cannot be opened: " + ErrnoText(errno)}};
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0) return {std::nullopt, Damaged{"cannot be examined: " + ErrnoText(errno)}};
  if (!S_ISREG(st.st_mode)) return {std::nullopt, Damaged{"is not a regular file"}};
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    return {std::nullopt, Damaged{"is " + std::to_string(st.st_size) + " bytes, over the limit of " +
                                  std::to_string(kMaxFileBytes)}};
  }

  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {std::nullopt, Damaged{"cannot be read: " + ErrnoText(errno)}};
    }
    if (n == 0) break;
    // The size can change between fstat and read; the limit holds for what is actually read.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
      return {std::nullopt, Damaged{"is over the limit of " + std::to_string(kMaxFileBytes) + " bytes"}};
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return {std::move(bytes), std::nullopt};
}

std::string Quoted(std::string_view key) {
  return json(std::string(key)).dump(-1, ' ', false, json::error_handler_t::replace);
}

PrefsValue ParseEntry(const std::string& key, const json& entry) {
  auto fail = [&](const std::string& why) { return Damaged{"entry " + Quoted(key) + ": " + why}; };
  if (!entry.is_object()) throw fail("is not an object");
  auto type = entry.find("type");
  if (type == entry.end() || !type->is_string()) throw fail("has no \"type\" string");
  auto value = entry.find("value");
  if (value == entry.end()) throw fail("has no \"value\"");
  const std::string& name = type->get_ref<const std::string&>();

  if (name == "int") {
    if (value->is_number_unsigned()) {
      auto v = value->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        throw fail("int value " + std::to_string(v) + " is out of range");
      }
      return static_cast<std::int32_t>(v);
    }
    if (value->is_number_integer()) {
      auto v = value->get<std::int64_t>();
      if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        throw fail("int value " + std::to_string(v) + " is out of range");
      }
      return static_cast<std::int32_t>(v);
    }
    throw fail("int value is not an integer");
  }

  if (name == "float") {
    // "bits" is the exact value; "value" is there for people reading the file, and must agree so that a
    // hand edit of one without the other is noticed rather than silently ignored.
    auto bits = entry.find("bits");
    if (bits == entry.end() || !bits->is_number_unsigned() ||
        bits->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      throw fail("float has no 32-bit \"bits\"");
    }
    float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits->get<std::uint64_t>()));
    bool agrees = false;
    if (value->is_null()) {
      agrees = !std::isfinite(f);  // JSON has no NaN or infinity; they are written as null
    } else if (value->is_number()) {
      double d = value->get<double>();
      agrees = std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max() &&
               std::bit_cast<std::uint32_t>(static_cast<float>(d)) == std::bit_cast<std::uint32_t>(f);
    }
    if (!agrees) throw fail("float \"value\" does not match its \"bits\"");
    return f;
  }

  if (name == "string") {
    if (!value->is_string()) throw fail("string value is not a string");
    return value->get<std::string>();
  }

  throw fail("unknown type " + Quoted(name));
}

std::map<std::string, PrefsValue, std::less<>> ParseProfile(const std::string& bytes) {
  json root;
  try {
    json::parser_callback_t limit_depth = [](int depth, json::parse_event_t, json&) {
      if (static_cast<std::size_t>(depth) > kMaxJsonDepth) throw Damaged{"JSON is nested too deeply"};
      return true;
    };
    root = json::parse(bytes, limit_depth);
  } catch (const json::exception& e) {
    throw Damaged{std::string("invalid JSON: ") + e.what()};
  }
  if (!root.is_object()) throw Damaged{"top level is not an object"};
  auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer()) throw Damaged{"no \"version\" number"};
  if (*version != kFormatVersion) throw Damaged{"unsupported version " + version->dump()};
  auto entries = root.find("entries");
  if (entries == root.end() || !entries->is_object()) throw Damaged{"no \"entries\" object"};

  std::map<std::string, PrefsValue, std::less<>> values;
  for (const auto& [key, entry] : entries->items()) values.emplace(key, ParseEntry(key, entry));
  return values;
}

// Picks prefs.json.damaged-N with the lowest free N. The game is the only writer of its profile folder, so
// checking then renaming does not race with anything.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
  for (int n = 1; n <= kMaxDamagedCopies; ++n) {
    fs::path target = file;
    target += ".damaged-" + std::to_string(n);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) continue;
    if (errno != ENOENT) {
      error = "checking " + target.string() + ": " + ErrnoText(errno);
      return std::nullopt;
    }
    if (::rename(file.c_str(), target.c_str()) != 0) {
      error = "renaming to " + target.string() + ": " + ErrnoText(errno);
      return std::nullopt;
    }
    return target;
  }
  error = "all " + std::to_string(kMaxDamagedCopies) + " damaged-N names are taken";
  return std::nullopt;
}

// Keys and strings come from game code and player input; one that is not UTF-8 cannot go into JSON as
// is, so it is saved with replacement characters and the log says which key changed.
void WarnIfNotUtf8(Log& log, const std::string& key, const PrefsValue& value) {
  auto valid = [](const std::string& s) {
    try {
      (void)json(s).dump();
      return true;
    } catch (const json::type_error&) {
      return false;
    }
  };
  bool key_ok = valid(key);
  bool value_ok = !std::holds_alternative<std::string>(value) || valid(std::get<std::string>(value));
  if (!key_ok || !value_ok) {
    log.Write("prefs: key " + Quoted(key) + (key_ok ? " holds a string that" : "") +
              " is not valid UTF-8; saved with replacement characters");
  }
}

std::string Serialize(Log& log, const std::map<std::string, PrefsValue, std::less<>>& values) {
  json entries = json::object();
  for (const auto& [key, value] : values) {
    WarnIfNotUtf8(log, key, value);
    json entry;
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      entry = {{"type", "int"}, {"value", *i}};
    } else if (const auto* f = std::get_if<float>(&value)) {
      json readable = std::isfinite(*f) ? json(static_cast<double>(*f)) : json(nullptr);
      entry = {{"type", "float"}, {"value", readable}, {"bits", std::bit_cast<std::uint32_t>(*f)}};
    } else {
      entry = {{"type", "string"}, {"value", std::get<std::string>(value)}};
    }
    entries[key] = std::move(entry);
  }
  json root = {{"version", kFormatVersion}, {"entries", std::move(entries)}};
  return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

PrefsStore::PrefsStore(Log& log) : log_(log) {}

PrefsStore::PrefsStore(Log& log, std::filesystem::path folder) : log_(log), folder_(std::move(folder)) {}

PrefsStore PrefsStore::Open(const std::filesystem::path& folder, Log& log) {
  if (folder.empty()) {
    log.Write("prefs: no profile folder given; the profile is kept in memory only");
    return PrefsStore(log);
  }
  PrefsStore store(log, folder);
  if (auto error = EnsureFolder(folder)) {
    // Nothing to read; the store still works in memory and Save() reports the problem again.
    log.Write("prefs: cannot use profile folder " + folder.string() + " (" + *error +
              "); starting with an empty profile");
    return store;
  }

  // A temp file is only ever a save that did not reach its rename; the profile file is still the last
  // complete save, so the leftover is dropped unread.
  const fs::path temp = folder / kTempName;
  ::unlink(temp.c_str());

  const fs::path file = folder / kFileName;
  ReadResult read = ReadProfileFile(file);
  std::optional<Damaged> damaged = std::move(read.damaged);
  if (!damaged && read.bytes) {
    try {
      store.values_ = ParseProfile(*read.bytes);
    } catch (const Damaged& d) {
      damaged = d;
    }
  }
  if (damaged) {
    std::string error;
    if (auto moved = MoveAside(file, error)) {
      log.Write("prefs: profile file " + file.string() + " is damaged (" + damaged->why + "); moved it to " +
                moved->string() + " and started an empty profile");
    } else {
      log.Write("prefs: profile file " + file.string() + " is damaged (" + damaged->why +
                ") and could not be moved aside (" + error + "); started an empty profile");
    }
  }
  return store;
}

namespace {

template <class T>
const T* Find(const std::map<std::string, PrefsValue, std::less<>>& values, std::string_view key) {
  auto it = values.find(key);
  return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace

std::int32_t PrefsStore::GetInt(std::string_view key, std::int32_t def) const {
  const auto* v = Find<std::int32_t>(values_, key);
  return v ? *v : def;
}

float PrefsStore::GetFloat(std::string_view key, float def) const {
  const auto* v = Find<float>(values_, key);
  return v ? *v : def;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view def) const {
  const auto* v = Find<std::string>(values_, key);
  return v ? *v : std::string(def);
}

void PrefsStore::SetInt(std::string_view key, std::int32_t v) { Set(key, v); }
void PrefsStore::SetFloat(std::string_view key, float v) { Set(key, v); }
void PrefsStore::SetString(std::string_view key, std::string_view v) { Set(key, std::string(v)); }

void PrefsStore::Set(std::string_view key, PrefsValue value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    it = values_.emplace(std::string(key), std::move(value)).first;
  } else {
    it->second = std::move(value);
  }
  if (observer_) {
    // A copy, so an observer that writes or clears the store cannot pull the value out from under itself.
    const PrefsValue written = it->second;
    observer_(key, written);
  }
}

void PrefsStore::Clear() { values_.clear(); }

std::vector<std::pair<std::string, PrefsValue>> PrefsStore::Entries() const {
  return {values_.begin(), values_.end()};
}

void PrefsStore::SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

bool PrefsStore::Save() { return SaveImpl(detail::SaveFault::kNone); }

bool PrefsStore::SaveImpl(detail::SaveFault fault) {
  if (folder_.empty()) return true;
  Log& log = log_.get();
  const fs::path file = folder_ / kFileName;
  const fs::path temp = folder_ / kTempName;
  auto failed = [&](const std::string& step, int err) {
    log.Write("prefs: could not save profile " + file.string() + ": " + step + ": " + ErrnoText(err));
    return false;
  };

  if (auto error = EnsureFolder(folder_)) {
    log.Write("prefs: could not save profile " + file.string() + ": " + *error);
    return false;
  }
  const std::string text = Serialize(log, values_);

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return failed("creating " + temp.string(), errno);

  if (fault == detail::SaveFault::kStopMidWrite) {
    (void)WriteAll(fd, text.data(), text.size() / 2);
    ::close(fd);
    return false;
  }
  bool written = WriteAll(fd, text.data(), text.size());
  int err = errno;
  if (written && ::fsync(fd) != 0) {
    written = false;
    err = errno;
  }
  // close() can report a deferred write error (NFS, quota), so it counts too.
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return failed("writing " + temp.string(), err);
  }
  if (fault == detail::SaveFault::kStopBeforeRename) return false;

  if (::rename(temp.c_str(), file.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    return failed("renaming " + temp.string(), err);
  }

  // The rename lives in the folder's entry list; without syncing the folder a power cut can undo it.
  int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failed("opening folder to sync it", errno);
  int sync_result = ::fsync(dir);
  err = errno;
  ::close(dir);
  // Some file systems cannot sync a folder (EINVAL); the file itself is complete and in place there.
  if (sync_result != 0 && err != EINVAL) return failed("syncing folder " + folder_.string(), err);
  return true;
}

bool detail::SaveWithFault(PrefsStore& store, SaveFault fault) { return store.SaveImpl(fault); }

std::filesystem::path DefaultProfileFolder() {
  const fs::path tail = fs::path("velkaro") / "profile";
  // Relative XDG paths are invalid by the XDG rules and are ignored like an unset variable.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    return fs::path(xdg) / tail;
  }
  fs::path home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
      home = found->pw_dir;
    }
  }
  return home / ".local" / "share" / tail;
}

}  // namespace velkaro
