// Sections: reading | the buffered descriptor | atomic replacement | locks
#include "base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <thread>
#include <vector>

namespace velkaro {

namespace fs = std::filesystem;

namespace {

std::string Reason(int err) { return std::strerror(err); }

// write may take fewer bytes than asked: if 4 of 10 are taken, the loop goes on with the other 6.
// A call interrupted by a signal is repeated. err is set only when the result is false.
bool WriteAll(int fd, const char* data, std::size_t size, int& err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// --- reading -----------------------------------------------------------------------------------

std::variant<std::string, FileReadError> ReadFileBounded(const fs::path& path, std::size_t maxBytes) {
  using Kind = FileReadError::Kind;
  const std::string name = path.string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Copied at once, because building the message below may change errno.
    const int err = errno;
    const Kind kind = err == ENOENT                     ? Kind::missing
                      : (err == EACCES || err == EPERM) ? Kind::permission
                                                        : Kind::other;
    return FileReadError{kind, name + ": cannot open: " + Reason(err)};
  }
  // Closes the descriptor on every return path from here on.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FileReadError{Kind::other, name + ": cannot examine: " + Reason(errno)};
  // Folders, devices and pipes are refused, since st_size does not tell how much could be read
  // from them.
  if (!S_ISREG(st.st_mode)) return FileReadError{Kind::notAFile, name + ": is not a regular file"};
  const auto tooLarge = [&] {
    return FileReadError{Kind::tooLarge,
                         name + ": larger than the limit of " + std::to_string(maxBytes) + " bytes"};
  };
  // Refuses an oversized file before reading any of it; a file of exactly maxBytes is accepted.
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return tooLarge();

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::vector<char> buffer(64 * 1024);
  // Reads until end of file, not up to st_size, so a file that has grown since is still returned
  // whole if it stays within the limit.
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return FileReadError{err == EACCES ? Kind::permission : Kind::other,
                           name + ": cannot read: " + Reason(err)};
    }
    if (n == 0) break;
    // The size can change between fstat and read; the limit holds for what is actually read.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return tooLarge();
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return bytes;
}

// --- the buffered descriptor -------------------------------------------------------------------

namespace {

// An ostream's buffer over a file descriptor; the first write error is kept for the caller.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(64 * 1024) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

  // Writes out what is buffered; false once any write has failed.
  bool Drain() {
    // After a failure nothing more is written, so no later bytes can land behind a gap, and error_
    // keeps the first reason.
    if (error_ == 0 && pptr() > pbase()) {
      int err = 0;
      if (!WriteAll(fd_, pbase(), static_cast<std::size_t>(pptr() - pbase()), err)) error_ = err;
    }
    // Empties the buffer even after a failure; those bytes are dropped and the result stays false.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }
  int error() const { return error_; }

 protected:
  // Called by the stream when the buffer is full. A successful Drain has emptied it, so there is
  // room for c. An eof argument carries no character and asks only for the flush, and not_eof
  // turns it into a value that does not read as failure.
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // Reached through flush; -1 makes the stream set its badbit.
  int sync() override { return Drain() ? 0 : -1; }

 private:
  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

}  // namespace

// --- atomic replacement ------------------------------------------------------------------------

struct AtomicFileWriter::State {
  fs::path target;
  fs::path temp;  // empty when the target is written directly
  // Owned while it is not negative; Commit sets it to -1 when it takes over the closing.
  int fd = -1;
  // Declared before out, which keeps its address. State lives on the heap, so moving an
  // AtomicFileWriter leaves that address valid.
  DescriptorBuffer buffer;
  std::ostream out;

  State(fs::path t, fs::path tmp, int f)
      : target(std::move(t)), temp(std::move(tmp)), fd(f), buffer(f), out(&buffer) {}
  // Does not drain the buffer: without Commit or Abandon, bytes still held in it are lost. A temp
  // that is not empty names a file that still has to be deleted, so code that wants to keep the
  // file clears temp first.
  ~State() {
    if (fd >= 0) ::close(fd);
    if (!temp.empty()) ::unlink(temp.c_str());
  }
};

// This and the defaulted members below are defined here because unique_ptr needs the complete
// State to delete it.
AtomicFileWriter::AtomicFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&&) noexcept = default;
AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&&) noexcept = default;
AtomicFileWriter::~AtomicFileWriter() = default;

namespace {

// Shared by Begin and RemoveLeftoverTempFiles, which must agree on it: "a.txt" gives "a.txt.tmp-".
std::string TempPrefix(const fs::path& target) { return target.filename().string() + ".tmp-"; }

}  // namespace

std::variant<AtomicFileWriter, std::string> AtomicFileWriter::Begin(const fs::path& target, unsigned mode) {
  const std::string name = target.string();
  struct stat st {};
  // stat follows symbolic links, so a link to a device is treated as the device. When stat fails,
  // as for a target that does not exist yet, the temporary file path below is taken.
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return name + ": is a folder";
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return name + ": cannot open for writing: " + Reason(errno);
    // The empty temp path marks direct writing; Commit then skips the rename and the destructor
    // has nothing to delete.
    return AtomicFileWriter(std::make_unique<State>(target, fs::path(), fd));
  }
  // The temporary file has to be in the target's own folder, because rename cannot cross file
  // systems. A bare file name has no parent path, hence ".".
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (folder / (TempPrefix(target) + "XXXXXX")).string();
  // mkostemp replaces the six X characters in place, so pattern holds the real name afterwards.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return name + ": cannot create a temporary file in " + folder.string() + ": " + Reason(errno);
  // mkostemp creates the file as 0600. fchmod ignores the umask, so the file gets exactly the mode
  // asked for.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    // Saved before the cleanup calls, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    ::unlink(pattern.c_str());
    return name + ": cannot set the temporary file's mode: " + Reason(err);
  }
  return AtomicFileWriter(std::make_unique<State>(target, fs::path(pattern), fd));
}

// Like Write and target, this needs a live state: it must not be called after Commit, Discard or
// Abandon, or on a writer that was moved from. The reference ends with the state too.
std::ostream& AtomicFileWriter::stream() { return state_->out; }

void AtomicFileWriter::Write(std::string_view bytes) {
  state_->out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const fs::path& AtomicFileWriter::target() const { return state_->target; }

// The State destructor closes the descriptor and deletes the temporary file; a second call does
// nothing.
void AtomicFileWriter::Discard() { state_.reset(); }

void AtomicFileWriter::Abandon() {
  if (!state_) return;
  state_->buffer.Drain();
  ::fsync(state_->fd);
  state_->temp.clear();  // so the destructor leaves it
  state_.reset();
}

std::optional<std::string> AtomicFileWriter::Commit() {
  if (!state_) return std::string("the file was already finished");
  // Taking the state out first finishes the writer whatever happens next. Each early return below
  // destroys s, which closes the descriptor if it is still open and deletes the temporary file if
  // temp is still set.
  std::unique_ptr<State> s = std::move(state_);
  const std::string name = s->target.string();
  const std::string writing = s->temp.empty() ? name : s->temp.string();
  // Also reports a write that failed earlier, while the stream was being filled.
  if (!s->buffer.Drain()) return name + ": writing " + writing + ": " + Reason(s->buffer.error());
  // A terminal or a pipe cannot be synced (EINVAL, EROFS); a full device reports itself here or
  // at the write.
  if (::fsync(s->fd) != 0 && !(s->temp.empty() && (errno == EINVAL || errno == EROFS)))
    return name + ": syncing " + writing + ": " + Reason(errno);
  const int fd = s->fd;
  // Given up before close, so the destructor cannot close the same number again after another
  // thread has been handed it.
  s->fd = -1;
  // close() can report a deferred write error (NFS, quota), so it counts too.
  if (::close(fd) != 0) return name + ": closing " + writing + ": " + Reason(errno);
  if (s->temp.empty()) return std::nullopt;

  // The data is synced before this step, so the target's name refers to either the old content or
  // the complete new one.
  if (::rename(s->temp.c_str(), s->target.c_str()) != 0)
    return name + ": renaming " + s->temp.string() + " over it: " + Reason(errno);
  // The temporary name is gone after the rename, so the destructor must not try to delete it. An
  // error returned from here on concerns the folder sync; the new content is already under the
  // target's name.
  s->temp.clear();
  // The rename lives in the folder's entry list; without syncing the folder a power cut can undo it.
  const fs::path folder = s->target.has_parent_path() ? s->target.parent_path() : fs::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return name + ": opening " + folder.string() + " to sync it: " + Reason(errno);
  const int synced = ::fsync(dir);
  const int err = errno;
  ::close(dir);
  // Some file systems cannot sync a folder (EINVAL); the file itself is complete and in place there.
  if (synced != 0 && err != EINVAL) return name + ": syncing folder " + folder.string() + ": " + Reason(err);
  return std::nullopt;
}

std::optional<std::string> WriteFileAtomically(const fs::path& target, std::string_view bytes,
                                               unsigned mode) {
  auto begun = AtomicFileWriter::Begin(target, mode);
  if (auto* error = std::get_if<std::string>(&begun)) return *error;
  AtomicFileWriter& writer = std::get<AtomicFileWriter>(begun);
  // The result needs no check here, since Commit reports a failed write.
  writer.Write(bytes);
  return writer.Commit();
}

void RemoveLeftoverTempFiles(const fs::path& target) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = TempPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  // Best effort: a folder that cannot be opened or a file that cannot be removed is passed over
  // silently.
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    // Points into the entry, which the next readdir may overwrite. For the target "save", the name
    // "save.tmp-a1B2c3" is removed and "save.tmp-a1" is kept.
    const std::string_view name = entry->d_name;
    // mkostemp's six characters after the prefix, nothing else.
    if (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix)
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// --- locks -------------------------------------------------------------------------------------

std::variant<FileLock, std::string> FileLock::Acquire(const fs::path& lockFile,
                                                      std::chrono::milliseconds wait) {
  const std::string name = lockFile.string();
  // The file is left in place on release. Deleting it would let one process hold a lock on the
  // removed file while another locks a new one of the same name.
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return name + ": cannot open the lock file: " + Reason(errno);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Tries without blocking, so that the wait can be limited. The attempt comes before the
    // deadline test, so a wait of 0 still makes one try.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) {
      ::close(fd);
      return name + ": cannot lock: " + Reason(err);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return name + ": another process is writing; still locked after " + std::to_string(wait.count()) +
             " ms";
    }
    // Pauses between tries to avoid a busy loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

FileLock::~FileLock() {
  // A lock that was moved from holds -1 and so does not release what its new owner holds.
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor lets go of the lock
}

}  // namespace velkaro
