// Reading, writing and searching documents under the access rules. Writes are compare-and-set on
// the document's version: a caller that names the version it read (If-Match) gets a 412 instead
// of overwriting what another writer stored since; a caller that names none gets its write applied
// to whatever is stored at that moment, never to a stale copy. A "Players" document's `UserName`
// is unique across the collection, enforced by the store in the same step as the write.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "access_rules.h"
#include "service_context.h"

namespace velkaro::cloud {

enum class WriteMode { kReplace, kMerge };

struct DocumentRead {
  std::int64_t version = 0;  // 0: the document does not exist (and reads as {})
  std::string body;          // the JSON object of its fields
};

class DocumentService {
 public:
  explicit DocumentService(ServiceContext& ctx) : ctx_(ctx) {}

  Outcome<DocumentRead> Read(const Actor& actor, const std::string& collection, const std::string& id);
  // `fields` is a JSON object. Merge: each field replaces the stored value whole; stored fields
  // that `fields` lacks stay. Returns the new version.
  Outcome<std::int64_t> Write(const Actor& actor, const std::string& collection, const std::string& id,
                              const Json& fields, WriteMode mode, std::optional<std::int64_t> if_match,
                              const std::string& client);
  // Ids of the documents whose field equals the text `value` exactly.
  Outcome<std::vector<std::string>> Search(const Actor& actor, const std::string& collection,
                                           const std::string& field, const std::string& value);

 private:
  ServiceContext& ctx_;
};

// The name a document must hold alone in its collection, if any.
std::optional<std::string> UniqueNameOf(const std::string& collection, const Json& fields);

// Bounds for parsing a document read back from the store.
JsonLimits StoredDocumentLimits(const ServiceSettings& settings);

// 401 for a caller who is not signed in (signing in might help), 403 for one who is.
ApiError Denied(const Actor& actor);

}  // namespace velkaro::cloud
