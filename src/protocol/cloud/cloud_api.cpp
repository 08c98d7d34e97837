/*
 * Converts between the service's structs and their JSON bodies, and between version numbers and
 * their tags. Struct decoders first require an object, then pull each field through a typed
 * getter; the calls are chained with ||, so the first bad field stops the work and its message is
 * what the caller finds in `error`. Fields that are not asked for are ignored. DecodeError differs
 * in taking raw text, which it parses under the default limits.
 */
#include "protocol/cloud/cloud_api.h"

#include <charconv>

namespace velkaro::cloud {
namespace {

// A missing field and one of the wrong type give the same message. The type is tested before get,
// which throws on a mismatch, and `out` is written only on success.
bool GetString(const Json& body, const char* field, std::string& out, std::string& error) {
  const auto it = body.find(field);
  if (it == body.end() || !it->is_string()) {
    error = std::string("\"") + field + "\" must be a string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool GetBool(const Json& body, const char* field, bool& out, std::string& error) {
  const auto it = body.find(field);
  if (it == body.end() || !it->is_boolean()) {
    error = std::string("\"") + field + "\" must be true or false";
    return false;
  }
  out = it->get<bool>();
  return true;
}

// The parser stores a number written with a fraction as a float, so 3.0 is refused here even
// though its value is whole.
bool GetInt(const Json& body, const char* field, std::int64_t& out, std::string& error) {
  const auto it = body.find(field);
  if (it == body.end() || !it->is_number_integer()) {
    error = std::string("\"") + field + "\" must be an integer";
    return false;
  }
  out = it->get<std::int64_t>();
  return true;
}

bool RequireObject(const Json& body, std::string& error) {
  if (body.is_object()) return true;
  error = "expected a JSON object";
  return false;
}

}  // namespace

Json EncodeError(const ApiError& error) {
  // Only the code and the message go into the body. The status is not part of it, which is why
  // DecodeError has to be handed one.
  return Json{{"error", {{"code", error.code}, {"message", error.message}}}};
}

std::optional<ApiError> DecodeError(int status, std::string_view body) {
  const JsonParse parsed = ParseJsonObject(body);
  if (!parsed.ok()) return std::nullopt;
  const auto it = parsed.value.find("error");
  if (it == parsed.value.end() || !it->is_object()) return std::nullopt;
  ApiError e;
  e.status = status;
  // The getters' messages are dropped, because a body of another shape is reported as nullopt
  // rather than as a fault in a field.
  std::string ignored;
  if (!GetString(*it, "code", e.code, ignored) || !GetString(*it, "message", e.message, ignored))
    return std::nullopt;
  return e;
}

Json EncodeCredentials(const Credentials& c) { return Json{{"email", c.email}, {"password", c.password}}; }

std::optional<Credentials> DecodeCredentials(const Json& body, std::string& error) {
  Credentials c;
  if (!RequireObject(body, error) || !GetString(body, "email", c.email, error) ||
      !GetString(body, "password", c.password, error))
    return std::nullopt;
  return c;
}

Json EncodeSessionGrant(const SessionGrant& g) {
  return Json{{"uid", g.uid},
              {"email", g.email},
              {"token", g.token},
              {"refresh_token", g.refresh_token},
              {"email_verified", g.email_verified},
              {"expires_in", g.expires_in}};
}

std::optional<SessionGrant> DecodeSessionGrant(const Json& body, std::string& error) {
  SessionGrant g;
  if (!RequireObject(body, error) || !GetString(body, "uid", g.uid, error) ||
      !GetString(body, "email", g.email, error) || !GetString(body, "token", g.token, error) ||
      !GetString(body, "refresh_token", g.refresh_token, error) ||
      !GetBool(body, "email_verified", g.email_verified, error) ||
      !GetInt(body, "expires_in", g.expires_in, error))
    return std::nullopt;
  return g;
}

Json EncodeSearchAnswer(const std::vector<std::string>& ids) {
  Json docs = Json::array();
  // Each id gets an object of its own, so a and b become {"documents": [{"id": "a"}, {"id":
  // "b"}]}.
  for (const auto& id : ids) docs.push_back(Json{{"id", id}});
  return Json{{"documents", std::move(docs)}};
}

std::optional<std::vector<std::string>> DecodeSearchAnswer(const Json& body, std::string& error) {
  if (!RequireObject(body, error)) return std::nullopt;
  const auto it = body.find("documents");
  // An empty array is valid and gives an empty list; a missing or null field is an error, so the
  // two cases stay apart.
  if (it == body.end() || !it->is_array()) {
    error = "\"documents\" must be an array";
    return std::nullopt;
  }
  std::vector<std::string> ids;
  for (const Json& d : *it) {
    std::string id;
    // One bad entry fails the whole answer, and the ids read before it are discarded.
    if (!RequireObject(d, error) || !GetString(d, "id", id, error)) return std::nullopt;
    ids.push_back(std::move(id));
  }
  return ids;
}

Json EncodeThreads(const std::vector<ThreadSummary>& threads) {
  Json list = Json::array();
  for (const auto& t : threads)
    list.push_back(Json{{"uid", t.uid},
                        {"messages", t.messages},
                        {"unread", t.unread},
                        {"last_message", t.last_message},
                        {"version", t.version}});
  return Json{{"threads", std::move(list)}};
}

std::optional<std::vector<ThreadSummary>> DecodeThreads(const Json& body, std::string& error) {
  if (!RequireObject(body, error)) return std::nullopt;
  const auto it = body.find("threads");
  if (it == body.end() || !it->is_array()) {
    error = "\"threads\" must be an array";
    return std::nullopt;
  }
  std::vector<ThreadSummary> out;
  for (const Json& t : *it) {
    ThreadSummary s;
    std::int64_t messages = 0, unread = 0;
    if (!RequireObject(t, error) || !GetString(t, "uid", s.uid, error) ||
        !GetInt(t, "messages", messages, error) || !GetInt(t, "unread", unread, error) ||
        !GetString(t, "last_message", s.last_message, error) || !GetInt(t, "version", s.version, error))
      return std::nullopt;
    s.messages = static_cast<int>(messages);
    s.unread = static_cast<int>(unread);
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<std::string> DecodeTextField(const Json& body, const char* field, std::size_t max_length,
                                           std::string& error) {
  std::string text;
  if (!RequireObject(body, error) || !GetString(body, field, text, error)) return std::nullopt;
  // size() counts bytes, so a two-byte UTF-8 character uses up two of max_length. A text of
  // exactly max_length bytes passes, and so does an empty one.
  if (text.size() > max_length) {
    error = std::string("\"") + field + "\" is longer than " + std::to_string(max_length) + " bytes";
    return std::nullopt;
  }
  return text;
}

std::string FormatVersionTag(std::int64_t version) { return "\"" + std::to_string(version) + "\""; }

std::optional<std::int64_t> ParseVersionTag(std::string_view tag) {
  // Quotes come off only as a pair. A tag with a quote at one end keeps it and fails the
  // conversion below, and the size test stops a lone quote from matching as both ends.
  if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') tag = tag.substr(1, tag.size() - 2);
  // Eighteen digits reach at most 999999999999999999, which fits in 64 signed bits. Longer tags
  // are refused even when the extra digits are leading zeros.
  if (tag.empty() || tag.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(tag.data(), tag.data() + tag.size(), v);
  // from_chars reports success once it has read some digits, so without the test on `end` the tag
  // 7x would read as 7.
  if (ec != std::errc() || end != tag.data() + tag.size() || v < 0) return std::nullopt;
  return v;
}

}  // namespace velkaro::cloud
