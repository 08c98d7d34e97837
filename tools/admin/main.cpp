// velkaro-admin: the developers' side of the players' feedback threads, over the cloud service's
// /v1/admin API with the developers' key (read from an owner-only file, sent as a bearer token).
//
//   velkaro-admin --url URL --admin-key-file FILE threads          unread threads first
//   velkaro-admin … show UID                                      the thread, oldest first
//   velkaro-admin … answer UID TEXT                               adds an "Admin" message
//   velkaro-admin … mark-read UID                                 marks the player's messages read
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "protocol/cloud/cloud_api.h"
#include "protocol/cloud/cloud_documents.h"
#include "protocol/cloud/cloud_paths.h"
#include "server/cloud/cloud_config.h"

namespace {

using velkaro::cloud::Json;

// The body is a null Json when the reply could not be parsed, so the caller's decoder has to cope
// with that.
struct Answer {
  int status = 0;
  Json body;
};

// Exits with a message when the service cannot be reached or refuses.
Answer Call(httplib::Client& http, const std::string& key, const std::string& method, const std::string& path,
            const Json* body = nullptr) {
  const httplib::Headers headers{{"Authorization", "Bearer " + key}};
  // Any method other than GET is sent as a POST, with an empty JSON object when the caller gives
  // no body.
  const httplib::Result r = method == "GET"
                                ? http.Get(path, headers)
                                : http.Post(path, headers, body ? body->dump() : "{}", "application/json");
  // An empty result means no HTTP response arrived at all, so this check must come before r is
  // dereferenced.
  if (!r) {
    std::cerr << "velkaro-admin: the cloud service cannot be reached (" << httplib::to_string(r.error())
              << ")\n";
    std::exit(1);
  }
  const auto parsed = velkaro::cloud::ParseBoundedJson(r->body);
  if (r->status >= 400) {
    // Prefers the service's own message and falls back to the bare status, such as "HTTP 502",
    // when the error body does not decode.
    const auto e = velkaro::cloud::DecodeError(r->status, r->body);
    std::cerr << "velkaro-admin: " << (e ? e->message : "HTTP " + std::to_string(r->status)) << "\n";
    std::exit(1);
  }
  // Only statuses below 400 get here, so callers can use the body without checking for a refusal.
  return Answer{r->status, parsed.ok() ? parsed.value : Json()};
}

// Checks the id before it becomes part of a request path. It runs while Call's arguments are being
// built, so a bad id ends the program before anything is sent. Exit code 2 marks bad input, as
// opposed to 1 for a failed request.
std::string RequireUid(const std::string& uid) {
  if (!velkaro::cloud::IsValidName(uid)) {
    std::cerr << "velkaro-admin: not a user id: " << uid << "\n";
    std::exit(2);
  }
  return uid;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"velkaro-admin: answer the players' feedback threads"};
  const char* env_url = std::getenv("VELKARO_CLOUD_URL");
  const char* env_key = std::getenv("VELKARO_ADMIN_KEY_FILE");
  // The environment supplies the starting values and the options write to the same strings, so a
  // flag on the command line wins. getenv may return null, which must not reach a std::string.
  std::string url = env_url ? env_url : "http://127.0.0.1:8080";
  std::string key_file = env_key ? env_key : "";
  app.add_option("--url", url, "the cloud service (or $VELKARO_CLOUD_URL)");
  app.add_option("--admin-key-file", key_file,
                 "owner-only file with the developers' key (or $VELKARO_ADMIN_KEY_FILE)");
  // Exactly one subcommand is required, so one branch of the chain below runs per invocation.
  app.require_subcommand(1);
  auto* threads = app.add_subcommand("threads", "list the threads, unread first");
  // Shared by the subcommands that take a UID, which works because only one of them can be parsed
  // in a run.
  std::string uid, text;
  auto* show = app.add_subcommand("show", "show one thread");
  show->add_option("UID", uid, "the player's user id")->required();
  auto* answer = app.add_subcommand("answer", "add an answer as \"Admin\"");
  answer->add_option("UID", uid, "the player's user id")->required();
  answer->add_option("TEXT", text, "the answer")->required();
  auto* mark = app.add_subcommand("mark-read", "mark the player's messages read");
  mark->add_option("UID", uid, "the player's user id")->required();
  // Returns from main by itself on a parse error or after printing help, so the key file is not
  // read in those cases.
  CLI11_PARSE(app, argc, argv);

  std::string key;
  try {
    // Thrown rather than returned so that a missing path and an unreadable file share one message
    // format and exit code 2.
    if (key_file.empty()) throw std::runtime_error("--admin-key-file is needed");
    key = velkaro::cloud::ReadSecretFile(key_file);
  } catch (const std::exception& e) {
    std::cerr << "velkaro-admin: " << e.what() << "\n";
    return 2;
  }
  httplib::Client http(url);
  // Both limits are in seconds.
  http.set_connection_timeout(5);
  http.set_read_timeout(30);

  if (threads->parsed()) {
    std::string error;
    const auto list = velkaro::cloud::DecodeThreads(Call(http, key, "GET", "/v1/admin/threads").body, error);
    // The request succeeded but the body is not a valid thread list; the decoder's reason is
    // printed.
    if (!list) {
      std::cerr << "velkaro-admin: bad answer: " << error << "\n";
      return 1;
    }
    // Prints in the order received; no sorting happens here.
    for (const auto& t : *list)
      std::printf("%-30s %3d unread / %3d  %s\n", t.uid.c_str(), t.unread, t.messages,
                  t.last_message.c_str());
    if (list->empty()) std::printf("no threads\n");
  } else if (show->parsed()) {
    const auto thread = velkaro::UserFeedbackdataFromStored(
        Call(http, key, "GET", "/v1/admin/threads/" + RequireUid(uid)).body);
    // An absent list and an empty one are reported alike, and the absent case must be ruled out
    // before the loop dereferences it.
    if (!thread.messages || thread.messages->empty()) std::printf("no messages\n");
    if (thread.messages)
      for (const auto& m : *thread.messages) {
        // The read mark is shown only for the player's messages, for example "Player (unread):
        // hello" against "Velkaro: hello". Showing a thread sends just a GET; marking it read is a
        // separate command.
        const bool admin = m.author == velkaro::kAdminAuthor;
        std::printf("%s%s: %s\n", admin ? "Velkaro" : "Player",
                    admin ? "" : (m.isRead ? " (read)" : " (unread)"), m.message.c_str());
      }
  } else if (answer->parsed()) {
    const Json body{{"message", text}};
    // Call exits on failure, so the confirmation below is printed only after the service has
    // accepted the answer.
    Call(http, key, "POST", "/v1/admin/threads/" + RequireUid(uid) + "/answers", &body);
    std::printf("answered %s\n", uid.c_str());
  } else if (mark->parsed()) {
    Call(http, key, "POST", "/v1/admin/threads/" + RequireUid(uid) + "/read");
    std::printf("marked %s read\n", uid.c_str());
  }
  return 0;
}
