/*
 * Checks each request against the access rules, then reads, writes or searches JSON documents in
 * the store. Write loops over read, build and conditional put, using the stored version to notice
 * a competing writer. Search asks the store directly for player names and scans the whole
 * collection for other fields. Expected refusals come back as Outcome errors, while a damaged
 * stored document met during a merge throws StoreError.
 */
#include "documents.h"

#include "protocol/cloud/cloud_paths.h"

namespace velkaro::cloud {
namespace {

// Enough for any number of writers racing on one document; each retry means another write landed.
constexpr int kMaxAttempts = 64;

}  // namespace

JsonLimits StoredDocumentLimits(const ServiceSettings& settings) {
  // Only this service writes the table, within its own limits; these bounds only keep a damaged or
  // hand-edited row from taking the process down.
  return JsonLimits{settings.max_document_bytes * 4, 64, 1u << 20, 1u << 20, 1u << 22};
}

ApiError Denied(const Actor& actor) {
  if (actor.kind == ActorKind::kAnonymous)
    return ApiError{401, error_code::kUnauthenticated, "Sign in first"};
  return ApiError{403, error_code::kForbidden, "This account may not do that"};
}

// A missing or non-text name yields nullopt, so such a player document is stored without claiming
// a name.
std::optional<std::string> UniqueNameOf(const std::string& collection, const Json& fields) {
  if (collection != kPlayers) return std::nullopt;
  const auto it = fields.find(kUserNameField);
  if (it == fields.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Outcome<DocumentRead> DocumentService::Read(const Actor& actor, const std::string& collection,
                                            const std::string& id) {
  if (!MayAccess(actor, DocumentAction::kRead, collection, id))
    return Outcome<DocumentRead>{std::nullopt, Denied(actor)};
  DocumentRow row = ctx_.store.GetDocument(collection, id);
  return Outcome<DocumentRead>{DocumentRead{row.version, std::move(row.body)}, {}};
}

Outcome<std::int64_t> DocumentService::Write(const Actor& actor, const std::string& collection,
                                             const std::string& id, const Json& fields, WriteMode mode,
                                             std::optional<std::int64_t> if_match,
                                             const std::string& client) {
  using Result = Outcome<std::int64_t>;
  if (!MayAccess(actor, DocumentAction::kWrite, collection, id)) return Result{std::nullopt, Denied(actor)};
  if (!fields.is_object())
    return Result::Fail(400, error_code::kBadRequest, "The document must be a JSON object");
  // Guest writes are counted per client before the store is touched, so attempts that later fail
  // use up the limit too.
  if (collection == kGuests)
    if (auto e = ctx_.Limit("probe:" + client, ctx_.settings.limits.probe_writes_per_client))
      return Result{std::nullopt, *e};

  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const DocumentRow stored = ctx_.store.GetDocument(collection, id);
    // Version 0 stands for a missing document, so an If-Match of 0 succeeds only while nothing is
    // stored under this id.
    if (if_match && *if_match != stored.version)
      return Result::Fail(412, error_code::kVersionMismatch,
                          "The document changed since it was read; read it again and retry");
    // Each attempt starts again from the caller's fields, because a merge result from the previous
    // round was built on a version that is now stale.
    Json next = fields;
    if (mode == WriteMode::kMerge) {
      const JsonParse old = ParseJsonObject(stored.body, StoredDocumentLimits(ctx_.settings));
      if (!old.ok())
        throw StoreError("stored document " + collection + "/" + id + " is damaged: " + old.error);
      next = old.value;
      // The merge is shallow: stored {"a":{"x":1},"b":2} with fields {"a":{"y":3}} becomes
      // {"a":{"y":3},"b":2}. A null value is stored as null and does not remove the field.
      for (const auto& [key, value] : fields.items()) next[key] = value;
    }
    const std::string body = next.dump();
    // The limit applies to the merged result, so a small merge can be refused when the stored
    // document is already near the maximum.
    if (body.size() > ctx_.settings.max_document_bytes)
      return Result::Fail(
          413, error_code::kTooLarge,
          "The document would be larger than " + std::to_string(ctx_.settings.max_document_bytes) + " bytes");
    // The unique name comes from the merged document, not from the caller's fields; otherwise a
    // merge that leaves out the user name would pass no name for a player who has one. Passing
    // stored.version makes the put conditional on nothing having changed since the read.
    const PutResult put =
        ctx_.store.PutDocument(collection, id, body, UniqueNameOf(collection, next), stored.version);
    switch (put.status) {
      case PutStatus::kWritten:
        return Result{put.version, {}};
      case PutStatus::kNameTaken:
        return Result::Fail(409, error_code::kUserNameTaken, "This user name is taken by another player");
      case PutStatus::kVersionMismatch:
        // A caller who named a version must decide again on fresh data, so only writes without
        // If-Match are retried.
        if (if_match)
          return Result::Fail(412, error_code::kVersionMismatch,
                              "The document changed since it was read; read it again and retry");
        break;  // another write landed between our read and write: apply ours on top of it
    }
  }
  return Result::Fail(503, error_code::kInternal, "The document is being written too often; try again");
}

Outcome<std::vector<std::string>> DocumentService::Search(const Actor& actor, const std::string& collection,
                                                          const std::string& field,
                                                          const std::string& value) {
  using Result = Outcome<std::vector<std::string>>;
  if (!MayAccess(actor, DocumentAction::kSearch, collection, "")) return Result{std::nullopt, Denied(actor)};
  if (collection == kPlayers && field == kUserNameField)
    return Result{ctx_.store.FindByUniqueName(collection, value), {}};
  std::vector<std::string> ids;
  for (const DocumentRow& row : ctx_.store.ListDocuments(collection)) {
    const JsonParse doc = ParseJsonObject(row.body, StoredDocumentLimits(ctx_.settings));
    // One damaged row is left out of the results instead of failing the search for everyone.
    if (!doc.ok()) continue;
    const auto it = doc.value.find(field);
    if (it != doc.value.end() && it->is_string() && it->get<std::string>() == value) ids.push_back(row.id);
  }
  return Result{std::move(ids), {}};
}

}  // namespace velkaro::cloud
