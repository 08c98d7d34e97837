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
#include <optional>

#include "base/files.h"
#include "base/json_reader.h"

namespace velkaro {

namespace {

namespace fs = std::filesystem;
using json = Json;

constexpr int kFormatVersion = 1;
// A real profile is a few kilobytes; anything this large was not written by the game.
constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;
// The file is root -> "entries" -> entry -> field; deeper nesting is never ours, and refusing it early keeps
// a hostile file from costing more than its bytes.
constexpr std::size_t kMaxJsonDepth = 8;
constexpr int kMaxDamagedCopies = 10000;

constexpr const char* kFileName = "prefs.json";
// Taken while the profile is written, so two processes on one profile take turns; a writer waits
// this long for the other before it gives up.
constexpr const char* kLockName = "prefs.lock";
constexpr auto kLockWait = std::chrono::seconds(2);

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

PrefsValue ParseEntry(const JsonField& entry) {
  // Fields the game does not know are ignored: a hand-written note, or a later build's addition.
  if (!entry.IsObject()) entry.Fail("expected an object");
  const std::string name = entry.At("type").String();
  const JsonField value = entry.At("value");

  if (name == "int") return static_cast<std::int32_t>(value.Integer(INT32_MIN, INT32_MAX));

  if (name == "float") {
    // "bits" is the exact value; "value" is there for people reading the file, and must agree so that a
    // hand edit of one without the other is noticed rather than silently ignored.
    const auto bits = static_cast<std::uint32_t>(entry.At("bits").Integer(0, UINT32_MAX));
    const float f = std::bit_cast<float>(bits);
    bool agrees = false;
    if (value.value().is_null()) {
      agrees = !std::isfinite(f);  // JSON has no NaN or infinity; they are written as null
    } else if (value.value().is_number()) {
      const double d = value.value().get<double>();
      agrees = std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max() &&
               std::bit_cast<std::uint32_t>(static_cast<float>(d)) == bits;
    }
    if (!agrees) value.Fail("does not match its \"bits\"");
    return f;
  }

  if (name == "string") return value.String();
  entry.At("type").Fail("expected one of \"int\", \"float\", \"string\", got " + QuoteForMessage(name));
}

using Values = std::map<std::string, PrefsValue, std::less<>>;

// Values, or why the file is damaged.
std::variant<Values, DataError> ParseProfile(const std::string& bytes) {
  JsonLimits limits;
  limits.maxBytes = kMaxFileBytes;
  limits.maxDepth = static_cast<int>(kMaxJsonDepth);
  limits.maxFields = SIZE_MAX;  // the entries object holds every key
  limits.maxValues = SIZE_MAX;
  return ReadJson<Values>(bytes, "", limits, [](const JsonField& root) {
    if (!root.IsObject()) root.Fail("expected an object at the top level");
    const JsonField version = root.At("version");
    if (version.Integer(INT64_MIN, INT64_MAX) != kFormatVersion)
      version.Fail("unsupported version " + version.value().dump());
    const JsonField entries = root.At("entries");
    if (!entries.IsObject()) entries.Fail("expected an object");
    Values values;
    for (const auto& [key, entry] : entries.value().items()) values.emplace(key, ParseEntry(entries.At(key)));
    return values;
  });
}

// The profile file as it is on disk now.
struct OnDisk {
  enum class State { values, missing, unreadable, damaged } state = State::missing;
  Values values;
  std::string why;  // for unreadable and damaged
};

OnDisk ReadProfile(const fs::path& file) {
  auto read = ReadFileBounded(file, kMaxFileBytes);
  if (auto* e = std::get_if<FileReadError>(&read)) {
    using Kind = FileReadError::Kind;
    if (e->kind == Kind::missing) return {};
    // The reason without the path in front, which the caller's line names already.
    std::string why = e->message;
    if (why.rfind(file.string() + ": ", 0) == 0) why.erase(0, file.string().size() + 2);
    if (e->kind == Kind::permission) return {OnDisk::State::unreadable, {}, why};
    return {OnDisk::State::damaged, {}, why};
  }
  auto parsed = ParseProfile(std::get<std::string>(read));
  if (auto* e = std::get_if<DataError>(&parsed)) return {OnDisk::State::damaged, {}, e->message};
  return {OnDisk::State::values, std::get<Values>(std::move(parsed)), {}};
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
    log.Write("prefs: key " + QuoteForMessage(key) + (key_ok ? " holds a string that" : "") +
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
  // Opening only reads: the folder is made by the first save, so a run that stops at a bad argument
  // leaves nothing behind.
  PrefsStore store(log, folder);
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    log.Write("prefs: cannot use profile folder " + folder.string() + " (" + folder.string() +
              " is not a folder); starting with an empty profile");
    return store;
  }

  const fs::path file = folder / kFileName;
  OnDisk disk = ReadProfile(file);
  switch (disk.state) {
    case OnDisk::State::missing:
      break;
    case OnDisk::State::values:
      store.values_ = std::move(disk.values);
      break;
    case OnDisk::State::unreadable:
      // Not damaged: the file may be fine for its owner. Saving over it would destroy it, so saves are
      // refused.
      store.unreadable_ = true;
      log.Write("prefs: cannot read profile file " + file.string() + " (" + disk.why +
                "); starting with an empty profile that will not be saved");
      break;
    case OnDisk::State::damaged: {
      std::string error;
      if (auto moved = MoveAside(file, error)) {
        log.Write("prefs: profile file " + file.string() + " is damaged (" + disk.why + "); moved it to " +
                  moved->string() + " and started an empty profile");
      } else {
        log.Write("prefs: profile file " + file.string() + " is damaged (" + disk.why +
                  ") and could not be moved aside (" + error + "); started an empty profile");
      }
      break;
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
  if (!changed_.contains(key)) changed_.emplace(key);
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

void PrefsStore::Clear() {
  values_.clear();
  changed_.clear();
  cleared_ = true;
}

std::vector<std::pair<std::string, PrefsValue>> PrefsStore::Entries() const {
  return {values_.begin(), values_.end()};
}

void PrefsStore::SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

bool PrefsStore::Save() { return SaveImpl(detail::SaveFault::kNone); }

bool PrefsStore::SaveImpl(detail::SaveFault fault) {
  if (folder_.empty()) return true;
  Log& log = log_.get();
  const fs::path file = folder_ / kFileName;
  auto failed = [&](const std::string& why) {
    log.Write("prefs: could not save profile " + file.string() + ": " + why);
    return false;
  };
  if (unreadable_)
    return failed("the file could not be read when the profile was opened, and saving would replace it");
  if (auto error = EnsureFolder(folder_)) return failed(*error);

  auto lock = FileLock::Acquire(folder_ / kLockName, kLockWait);
  if (auto* error = std::get_if<std::string>(&lock)) return failed(*error);
  // Under the lock no other writer is between its temporary file and its rename.
  RemoveLeftoverTempFiles(file);

  // Another process may have saved since this store read the file: its keys stay, and the keys
  // this store wrote go on top, so neither loses an acknowledged write.
  Values merged;
  if (!cleared_) {
    OnDisk disk = ReadProfile(file);
    if (disk.state == OnDisk::State::unreadable) return failed("reading it first: " + disk.why);
    if (disk.state == OnDisk::State::damaged) {
      merged = values_;  // nothing on disk worth keeping; this store is the profile
    } else {
      merged = std::move(disk.values);
    }
  }
  for (const std::string& key : changed_) {
    const auto it = values_.find(key);
    if (it != values_.end()) merged.insert_or_assign(it->first, it->second);
  }
  const std::string text = Serialize(log, merged);

  auto begun = AtomicFileWriter::Begin(file, 0600);
  if (auto* error = std::get_if<std::string>(&begun)) return failed("creating the temporary file: " + *error);
  AtomicFileWriter& writer = std::get<AtomicFileWriter>(begun);
  if (fault == detail::SaveFault::kStopMidWrite) {
    writer.Write(std::string_view(text).substr(0, text.size() / 2));
    writer.Abandon();
    return false;
  }
  writer.Write(text);
  if (fault == detail::SaveFault::kStopBeforeRename) {
    writer.Abandon();
    return false;
  }
  if (auto error = writer.Commit()) return failed(*error);
  values_ = std::move(merged);
  changed_.clear();
  cleared_ = false;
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
