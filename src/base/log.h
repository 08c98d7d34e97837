// The game's one log: one line per call, copied to every sink (stderr, a trace, a test's capture).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

class Log {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Writes one line. Embedded line breaks are kept as they are: a call is a line.
  void Write(std::string_view line);

  // Returns an id for RemoveSink. Sinks run in the order they were added.
  int AddSink(Sink sink);
  void RemoveSink(int id);

  // Echo to stderr; on by default for the game, off in tests that capture.
  void SetEcho(bool echo) { echo_ = echo; }

 private:
  struct Entry {
    int id;
    Sink sink;
  };
  std::vector<Entry> sinks_;
  int nextId_ = 1;
  bool echo_ = true;
};

// Collects lines while alive; for tests and tools that read what was logged.
class LogCapture {
 public:
  explicit LogCapture(Log& log);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool Contains(std::string_view text) const;

 private:
  Log& log_;
  int id_;
  std::vector<std::string> lines_;
};

}  // namespace velkaro
