// The developers' side of the feedback threads ("Feedbacks/" + user id): the list of threads with
// their unread counts, an answer added as an "Admin" message, and the player's messages marked
// read. Each change is a read-modify-write on the document's version, retried when the player
// wrote in between, so neither side's messages are ever lost.
#pragma once

#include <string>
#include <vector>

#include "access_rules.h"
#include "service_context.h"

namespace velkaro::cloud {

class FeedbackThreads {
 public:
  explicit FeedbackThreads(ServiceContext& ctx) : ctx_(ctx) {}

  // Threads with unread messages first, then by user id.
  Outcome<std::vector<ThreadSummary>> List(const Actor& actor);
  Outcome<std::int64_t> Answer(const Actor& actor, const std::string& uid, const std::string& text);
  Outcome<std::int64_t> MarkRead(const Actor& actor, const std::string& uid);

 private:
  template <class Change>
  Outcome<std::int64_t> Update(const Actor& actor, const std::string& uid, Change change);

  ServiceContext& ctx_;
};

inline constexpr std::size_t kMaxAnswerBytes = 4000;

}  // namespace velkaro::cloud
