/*
 * Hands each line to stderr, if echo is on, and to the registered sinks. LogCapture is such a
 * sink: it stores copies of lines until its destruction, so its Log must outlive it.
 */
#include "base/log.h"

#include <algorithm>
#include <cstdio>

namespace velkaro {

void Log::Write(std::string_view line) {
  if (echo_) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  // A sink may add or remove sinks: call a snapshot, so none moves while it runs.
  if (sinks_.empty()) return;
  // A sink added during this call first hears the next Write; one removed before its turn still
  // gets this line.
  const std::vector<Entry> snapshot = sinks_;
  for (const Entry& e : snapshot) e.sink(line);
}

int Log::AddSink(Sink sink) {
  sinks_.push_back({nextId_, std::move(sink)});
  return nextId_++;
}

void Log::RemoveSink(int id) {
  std::erase_if(sinks_, [id](const Entry& e) { return e.id == id; });
}

LogCapture::LogCapture(Log& log) : log_(log) {
  id_ = log_.AddSink([this](std::string_view line) { lines_.emplace_back(line); });
}

LogCapture::~LogCapture() { log_.RemoveSink(id_); }

bool LogCapture::Contains(std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace velkaro
