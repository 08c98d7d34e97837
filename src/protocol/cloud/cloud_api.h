// The bodies the cloud service and its clients exchange under /v1 (docs/cloud-api.md): what each
// side writes and how the other reads it back. Decoders take outside input and say what is wrong
// instead of trusting it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/cloud/bounded_json.h"

namespace velkaro::cloud {

// Error codes of {"error": {"code", "message"}}; the message is for people, the code for programs.
namespace error_code {
inline constexpr const char* kBadRequest = "bad_request";
inline constexpr const char* kUnauthenticated = "unauthenticated";
inline constexpr const char* kTokenExpired = "token_expired";
inline constexpr const char* kForbidden = "forbidden";
inline constexpr const char* kNotFound = "not_found";
inline constexpr const char* kEmailTaken = "email_taken";
inline constexpr const char* kWeakPassword = "weak_password";
inline constexpr const char* kBadEmail = "bad_email";
inline constexpr const char* kWrongCredentials = "wrong_credentials";
inline constexpr const char* kBadToken = "bad_token";
inline constexpr const char* kVersionMismatch = "version_mismatch";
inline constexpr const char* kUserNameTaken = "user_name_taken";
inline constexpr const char* kTooLarge = "too_large";
inline constexpr const char* kRateLimited = "rate_limited";
inline constexpr const char* kInternal = "internal";
}  // namespace error_code

struct ApiError {
  int status = 500;
  std::string code;
  std::string message;
  int retry_after = 0;  // seconds; only with 429
};

Json EncodeError(const ApiError& error);
// Reads an error body; nullopt when `body` is not one (a proxy's page, say).
std::optional<ApiError> DecodeError(int status, std::string_view body);

// POST /v1/accounts and POST /v1/sessions.
struct Credentials {
  std::string email;
  std::string password;
};
Json EncodeCredentials(const Credentials& c);

// The answer to sign-up, sign-in and refresh.
struct SessionGrant {
  std::string uid;
  std::string email;
  std::string token;          // bearer token for every signed-in call
  std::string refresh_token;  // trades for a new grant once; the old one is then void
  bool email_verified = false;
  std::int64_t expires_in = 0;  // seconds the token is good for
};
Json EncodeSessionGrant(const SessionGrant& g);

// GET /v1/documents/{collection}?field=F&equals=V → {"documents": [{"id": name}, …]}.
Json EncodeSearchAnswer(const std::vector<std::string>& ids);

// One feedback thread as the developers' side lists it.
struct ThreadSummary {
  std::string uid;
  int messages = 0;
  int unread = 0;  // the player's own messages not yet marked read
  std::string last_message;
  std::int64_t version = 0;
};
Json EncodeThreads(const std::vector<ThreadSummary>& threads);

// Each decoder returns nullopt and sets `error` when the value does not have the expected shape.
std::optional<Credentials> DecodeCredentials(const Json& body, std::string& error);
std::optional<SessionGrant> DecodeSessionGrant(const Json& body, std::string& error);
std::optional<std::vector<std::string>> DecodeSearchAnswer(const Json& body, std::string& error);
std::optional<std::vector<ThreadSummary>> DecodeThreads(const Json& body, std::string& error);
// {"<field>": "<text>"} with a string of at most `max_length` bytes.
std::optional<std::string> DecodeTextField(const Json& body, const char* field, std::size_t max_length,
                                           std::string& error);

// ETag / If-Match: a document's version in quotes ("7"); version 0 is a document that does not
// exist. Parse accepts the quoted and the bare form.
std::string FormatVersionTag(std::int64_t version);
std::optional<std::int64_t> ParseVersionTag(std::string_view tag);

}  // namespace velkaro::cloud
