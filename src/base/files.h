// Reading and writing whole files: the one way the program puts a file on disk.
//   ReadFileBounded     a whole file, refused past a size, with a reason a person can act on
//   AtomicFileWriter    a file replaced whole: written to a temporary file of a unique name beside it,
//                       flushed, fsynced, renamed over it, and the folder fsynced, so a crash or a
//                       failed write leaves the previous file as it was
//   FileLock            an exclusive flock, taken while a shared file (the profile) is written
// Errors are one line naming the file, the step and the system's reason.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace velkaro {

struct FileReadError {
  enum class Kind { missing, permission, tooLarge, notAFile, other };
  Kind kind = Kind::other;
  std::string message;  // "<path>: <reason>"
};

// Reads at most `maxBytes`; a larger file (also one that grows while it is read) is refused.
std::variant<std::string, FileReadError> ReadFileBounded(const std::filesystem::path& path,
                                                         std::size_t maxBytes);

class AtomicFileWriter {
 public:
  // Creates the temporary file beside `target` with `mode`. The folder must exist. A target that
  // exists and is not a regular file (a terminal, /dev/stdout, a pipe) is written directly: there
  // is nothing to replace, and errors are still reported by Commit.
  static std::variant<AtomicFileWriter, std::string> Begin(const std::filesystem::path& target,
                                                           unsigned mode = 0644);
  AtomicFileWriter(AtomicFileWriter&&) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) noexcept;
  ~AtomicFileWriter();  // an uncommitted file is discarded: the target stays as it was

  // Buffered; a write error is remembered and reported by Commit.
  std::ostream& stream();
  void Write(std::string_view bytes);

  // Flushes, syncs and puts the file in place. Returns the error, or nothing once the file is
  // durably in place. Either way the writer is finished.
  std::optional<std::string> Commit();
  // Drops the temporary file.
  void Discard();
  // Writes out what was given and stops there, leaving the temporary file behind as a process killed
  // at this point would: for tests of interrupted writes.
  void Abandon();

  const std::filesystem::path& target() const;

 private:
  struct State;
  explicit AtomicFileWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Writes `bytes` as the whole new content of `target` (see AtomicFileWriter).
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                               unsigned mode = 0644);

// Removes temporary files that AtomicFileWriter left beside `target` when a process died mid-write.
// Only safe while no other process may be writing `target`: under its FileLock.
void RemoveLeftoverTempFiles(const std::filesystem::path& target);

class FileLock {
 public:
  // Takes an exclusive lock on `lockFile` (created 0600 if missing), waiting up to `wait` for
  // another holder to let go. The error says the file is in use, or why it cannot be locked.
  static std::variant<FileLock, std::string> Acquire(const std::filesystem::path& lockFile,
                                                     std::chrono::milliseconds wait);
  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace velkaro
