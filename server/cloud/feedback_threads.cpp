/*
 * Lets admins list feedback threads and change them. Answer and MarkRead each pass a small edit to
 * Update, which checks the caller, loads the thread, applies the edit to its message array and
 * writes it back on the version it read. A lost race repeats the whole cycle on fresh data.
 */
#include "feedback_threads.h"

#include <algorithm>

#include "documents.h"
#include "protocol/cloud/cloud_documents.h"
#include "protocol/cloud/cloud_paths.h"

namespace velkaro::cloud {
namespace {

constexpr int kMaxAttempts = 64;
constexpr std::size_t kPreviewBytes = 200;

// Returns a reference into doc, so edits land in the document that is later dumped. A missing or
// non-array value is replaced by an empty array, which lets a new thread start from {}.
Json& MessagesOf(Json& doc) {
  Json& list = doc["messages"];
  if (!list.is_array()) list = Json::array();
  return list;
}

}  // namespace

Outcome<std::vector<ThreadSummary>> FeedbackThreads::List(const Actor& actor) {
  using Result = Outcome<std::vector<ThreadSummary>>;
  if (actor.kind != ActorKind::kAdmin) return Result{std::nullopt, Denied(actor)};
  std::vector<ThreadSummary> threads;
  for (const DocumentRow& row : ctx_.store.ListDocuments(std::string(kFeedbacks))) {
    const JsonParse doc = ParseJsonObject(row.body, StoredDocumentLimits(ctx_.settings));
    // A row that does not parse is passed on as null JSON instead of being skipped, so its thread
    // keeps its place in the list with its id and version.
    const UserFeedbackdata data = UserFeedbackdataFromStored(doc.ok() ? doc.value : Json());
    ThreadSummary t;
    t.uid = row.id;
    t.version = row.version;
    if (data.messages) {
      t.messages = static_cast<int>(data.messages->size());
      // Player messages carry the player's own id as author, so unread answers from the admin side
      // are not counted.
      for (const Message& m : *data.messages)
        if (m.author == row.id && !m.isRead) ++t.unread;
      if (!data.messages->empty()) t.last_message = data.messages->back().message.substr(0, kPreviewBytes);
    }
    threads.push_back(std::move(t));
  }
  std::stable_sort(threads.begin(), threads.end(), [](const ThreadSummary& a, const ThreadSummary& b) {
    // Compares only whether anything is unread, not how much: counts 0, 3, 0, 1 come out as 3, 1,
    // 0, 0. The stable sort keeps the store's order inside both groups.
    return (a.unread > 0) > (b.unread > 0);
  });
  return Result{std::move(threads), {}};
}

template <class Change>
Outcome<std::int64_t> FeedbackThreads::Update(const Actor& actor, const std::string& uid, Change change) {
  using Result = Outcome<std::int64_t>;
  if (actor.kind != ActorKind::kAdmin) return Result{std::nullopt, Denied(actor)};
  if (!IsValidName(uid)) return Result::Fail(400, error_code::kBadRequest, "Not a user id");
  const std::string collection(kFeedbacks);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const DocumentRow stored = ctx_.store.GetDocument(collection, uid);
    // The account is looked up only when no thread exists yet. A known player without one gets it
    // created by this write, while a mistyped id creates nothing.
    if (stored.version == 0 && !ctx_.store.FindAccount(uid))
      return Result::Fail(404, error_code::kNotFound, "No player has this user id");
    const JsonParse parsed = ParseJsonObject(stored.body, StoredDocumentLimits(ctx_.settings));
    if (!parsed.ok()) throw StoreError("stored document Feedbacks/" + uid + " is damaged: " + parsed.error);
    Json doc = parsed.value;
    // The change runs once per attempt on a newly parsed copy, so a retried answer is appended
    // once, not once per try. It must therefore be repeatable and keep no state between calls.
    change(MessagesOf(doc));
    const std::string body = doc.dump();
    if (body.size() > ctx_.settings.max_document_bytes)
      return Result::Fail(413, error_code::kTooLarge, "The thread is full");
    const PutResult put = ctx_.store.PutDocument(collection, uid, body, std::nullopt, stored.version);
    // Any other status leads to another attempt; no unique name is passed, so a name conflict is
    // not expected here.
    if (put.status == PutStatus::kWritten) return Result{put.version, {}};
  }
  return Result::Fail(503, error_code::kInternal, "The thread is being written too often; try again");
}

Outcome<std::int64_t> FeedbackThreads::Answer(const Actor& actor, const std::string& uid,
                                              const std::string& text) {
  // Length is counted in bytes, so accented letters use more than one. This check comes before the
  // admin check in Update.
  if (text.empty() || text.size() > kMaxAnswerBytes)
    return Outcome<std::int64_t>::Fail(400, error_code::kBadRequest, "An answer has 1 to 4000 bytes");
  return Update(actor, uid, [&](Json& messages) {
    messages.push_back(Json{{"isRead", false}, {"author", kAdminAuthor}, {"message", text}});
  });
}

Outcome<std::int64_t> FeedbackThreads::MarkRead(const Actor& actor, const std::string& uid) {
  return Update(actor, uid, [&](Json& messages) {
    for (Json& m : messages) {
      // Entries of an unexpected shape are left as they are, since looking up a key needs an
      // object. Messages by other authors keep their flag.
      if (!m.is_object()) continue;
      const auto author = m.find("author");
      if (author != m.end() && author->is_string() && author->get<std::string>() == uid) m["isRead"] = true;
    }
  });
}

}  // namespace velkaro::cloud
