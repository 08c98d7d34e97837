// Sections: the session file · the worker thread and its HTTP calls · the operations.
#include "platform/cloud/cloud_client.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "protocol/cloud/cloud_api.h"
#include "protocol/cloud/cloud_paths.h"

namespace velkaro {
namespace {

using cloud::Json;
using Clock = std::chrono::steady_clock;

// What the worker knows of the signed-in account. The refresh token is the only secret kept on
// disk; the bearer token lives in memory and is renewed from it after a restart.
struct Session {
  CloudAccount account;
  // Empty after a restore from disk, which makes the first call that needs it renew it.
  std::string token;
  std::string refresh_token;
  // Set a minute short of the grant's lifetime: 3600 s counts as 3540, and a grant of 30 s as
  // already run out.
  Clock::time_point token_expires{};
};

// Restores an account and refresh token without asking the service whether they still hold. A file
// that is absent, malformed, lacking its identifiers or owned by another service counts as being
// signed out.
std::optional<Session> LoadSession(const std::filesystem::path& file, const std::string& service,
                                   const std::string& url) {
  if (file.empty()) return std::nullopt;
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  const cloud::JsonParse p = cloud::ParseJsonObject(ss.str(), cloud::JsonLimits{16 * 1024});
  if (!p.ok()) return std::nullopt;
  const Json& j = p.value;
  // A session belongs to the service that issued it; files written before "service" name its URL.
  const bool owned = j.contains("service") ? j["service"] == service : j.contains("url") && j["url"] == url;
  if (!owned) return std::nullopt;
  Session s;
  if (!j.contains("uid") || !j["uid"].is_string() || !j.contains("refresh_token") ||
      !j["refresh_token"].is_string())
    return std::nullopt;
  s.account.uid = j["uid"];
  s.account.email = j.value("email", "");
  s.account.emailVerified = j.value("email_verified", false);
  s.refresh_token = j["refresh_token"];
  if (!cloud::IsValidName(s.account.uid)) return std::nullopt;
  return s;
}

// Written whole to a temporary file (mode 0600), synced, then renamed over the old one.
void StoreSession(const std::filesystem::path& file, const std::string& service, const Session* s) {
  if (file.empty()) return;
  std::error_code ec;
  // A null session means signed out: the file is deleted, so a restart does not bring the account
  // back.
  if (!s) {
    std::filesystem::remove(file, ec);
    return;
  }
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::string text = Json{
      {"service", service},
      {"uid", s->account.uid},
      {"email", s->account.email},
      {"email_verified", s->account.emailVerified},
      {"refresh_token",
       s->refresh_token}}.dump();
  const std::filesystem::path temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // A short write or a failed sync counts as failure, and the old file is then left as it was.
  // Renaming an incomplete file would lose the refresh token that still works.
  const bool written =
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (written) std::filesystem::rename(temp, file, ec);
  // Covers a failed rename too, so no temporary file holding the token stays behind.
  if (!written || ec) std::filesystem::remove(temp, ec);
}

// For a query value: everything but unreserved characters as %XX.
std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are taken unsigned because a negative char would index outside kHex. Multi-byte text is
  // encoded byte by byte: the UTF-8 bytes C3 A9 become %C3%A9.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The outcome of one request. A status of 0 means no HTTP answer was obtained; callers test the
// error text, not the status, to tell failure from success.
struct HttpAnswer {
  int status = 0;
  Json body;
  std::string etag;
  std::string error;  // set when the call failed: the text the operation fails with
};

std::string TransportError(const std::string& url, httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection:
      return "The cloud service at " + url + " cannot be reached";
    case httplib::Error::ConnectionTimeout:
      return "The cloud service at " + url + " did not answer in time";
    case httplib::Error::Read:
    case httplib::Error::Write:
      return "The connection to the cloud service was lost or timed out";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification:
      return "The cloud service's certificate could not be verified";
    default:
      return "The cloud service could not be reached (" + httplib::to_string(e) + ")";
  }
}

}  // namespace

// One thread that owns the HTTP client and the signed-in session and runs posted jobs one at a
// time, in order. That order is why jobs may use the session without a lock; the mutex guards only
// the job queue and the stop flag.
struct CloudClient::Worker {
  Worker(const CloudClientSettings& s, std::optional<Session> restored, std::function<void(std::string)> lost)
      : url(s.url),
        service(s.service.empty() ? s.url : s.service),
        session_file(s.session_file),
        http(s.url),
        session(std::move(restored)),
        on_lost(std::move(lost)) {
    http.set_connection_timeout(std::chrono::milliseconds(s.connect_timeout_ms));
    http.set_read_timeout(std::chrono::milliseconds(s.request_timeout_ms));
    http.set_write_timeout(std::chrono::milliseconds(s.request_timeout_ms));
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    // Started in the constructor body, when every member the loop touches, including those
    // declared further down, has been initialized.
    thread = std::thread([this] { Loop(); });
  }
  ~Worker() {
    {
      // Set under the mutex so that it cannot slip in between the loop's check and its wait, which
      // would lose the wake-up and leave join waiting forever.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    // A job already running is finished first, so destruction can last as long as its requests do.
    thread.join();
  }

  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }

  void Loop() {
    for (;;) {
      // Declared inside the loop so that a finished job and its captures are destroyed before the
      // next wait. The in-flight count depends on that: a job kept alive here would look
      // unfinished until another arrived.
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (stopping) break;  // jobs left are dropped: their operations fail as dropped
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Run with the mutex released, so posting never waits for a network call.
      job();
    }
    std::lock_guard lock(mutex);
    jobs.clear();
  }

  // One request. `bearer` adds the session's token, renewed first when it has run out.
  HttpAnswer Call(const std::string& method, const std::string& path, const std::optional<Json>& body,
                  bool bearer, const httplib::Headers& extra = {}) {
    // Checked before sending: a call that needs an account fails at once without one, and a token
    // that is missing or past its time is renewed first.
    if (bearer) {
      if (!session) return HttpAnswer{0, {}, {}, "Not signed in"};
      if (session->token.empty() || Clock::now() >= session->token_expires) {
        if (std::string e = Refresh(); !e.empty()) return HttpAnswer{0, {}, {}, e};
      }
    }
    HttpAnswer a = Send(method, path, body, bearer, extra);
    // The service may reject a token this side still believes in. Only the expired-token code
    // leads to a renewal and one more try; another 401 goes back to the caller as an error, as
    // does a second refusal.
    if (bearer && a.status == 401 && a.body.is_object() && a.body.contains("error") &&
        a.body["error"].value("code", "") == cloud::error_code::kTokenExpired) {
      if (std::string e = Refresh(); !e.empty()) return HttpAnswer{0, {}, {}, e};
      a = Send(method, path, body, bearer, extra);
    }
    return a;
  }

  // A single round trip with the token as it stands, never renewed here. Refresh relies on this:
  // going through Call instead could lead back into Refresh.
  HttpAnswer Send(const std::string& method, const std::string& path, const std::optional<Json>& body,
                  bool bearer, httplib::Headers headers) {
    if (bearer && session) headers.emplace("Authorization", "Bearer " + session->token);
    // Methods other than GET send an empty JSON object when there is no body; GET sends none.
    const std::string payload = body ? body->dump() : "{}";
    httplib::Result r = method == "GET"      ? http.Get(path, headers)
                        : method == "PUT"    ? http.Put(path, headers, payload, "application/json")
                        : method == "PATCH"  ? http.Patch(path, headers, payload, "application/json")
                        : method == "DELETE" ? http.Delete(path, headers, payload, "application/json")
                                             : http.Post(path, headers, payload, "application/json");
    HttpAnswer a;
    if (!r) {
      a.error = TransportError(url, r.error());
      return a;
    }
    a.status = r->status;
    a.etag = r->get_header_value("ETag");
    // A body that does not parse is left null rather than reported, so callers that need its
    // contents check its shape themselves.
    const cloud::JsonParse parsed = cloud::ParseBoundedJson(r->body);
    if (parsed.ok()) a.body = parsed.value;
    if (a.status >= 400) {
      // The service's own message is preferred; a reply that is not in its error format, such as a
      // proxy's page, is reported by status number.
      const auto e = cloud::DecodeError(a.status, r->body);
      a.error = e ? e->message : "The cloud service answered HTTP " + std::to_string(a.status);
      // A taken user name gets a fixed text in place of the service's wording.
      if (e && e->code == cloud::error_code::kUserNameTaken) a.error = kUserNameTakenError;
    }
    return a;
  }

  // Trades the refresh token for a new session; on refusal the sign-in is over.
  std::string Refresh() {
    // Needs a session to be present. No bearer token is attached, since the refresh token in the
    // body is what proves the sign-in.
    HttpAnswer a =
        Send("POST", "/v1/sessions/refresh", Json{{"refresh_token", session->refresh_token}}, false, {});
    if (a.status == 200) return Adopt(a.body);
    // Only a 401 ends the sign-in. A lost connection or a server error keeps the session and its
    // file, so a later call can try again.
    if (a.status == 401) {
      // Copied first, because the reset destroys the account it is read from.
      const std::string uid = session->account.uid;
      session.reset();
      StoreSession(session_file, service, nullptr);
      on_lost(uid);
    }
    // The text must not be empty, which Call would take for a successful renewal. An unexpected
    // status below 400 carries no error of its own, hence the fallback.
    return a.error.empty() ? "The sign-in could not be renewed" : a.error;
  }

  // Takes a session grant as the current session; empty on success.
  std::string Adopt(const Json& body) {
    std::string error;
    const auto g = cloud::DecodeSessionGrant(body, error);
    // Checked before anything is replaced, so a bad answer leaves the current session and file as
    // they were.
    if (!g || !cloud::IsValidName(g->uid)) return "The cloud service sent a bad answer: " + error;
    Session s;
    s.account = CloudAccount{g->uid, g->email, g->email_verified};
    s.token = g->token;
    s.refresh_token = g->refresh_token;
    // A minute early, so a request never leaves with a token about to run out.
    s.token_expires = Clock::now() + std::chrono::seconds(std::max<std::int64_t>(0, g->expires_in - 60));
    session = std::move(s);
    // Saved at every grant, renewals included, so the file holds the refresh token that came with
    // the latest one.
    StoreSession(session_file, service, &*session);
    return {};
  }

  const std::string url;
  const std::string service;  // whose sessions the session file keeps
  const std::filesystem::path session_file;
  httplib::Client http;
  std::optional<Session> session;                  // worker thread only
  const std::function<void(std::string)> on_lost;  // a refresh found the sign-in gone (expired, revoked)

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  std::thread thread;
};

// Trailing slashes are trimmed before the URL is used for the session lookup or the HTTP client,
// so the same service is recognised with or without them. A session found on disk shows as signed
// in at once, before any request.
CloudClient::CloudClient(CloudClientSettings settings, MainThreadQueuePtr queue)
    : settings_(std::move(settings)), queue_(std::move(queue)), main_(std::make_shared<MainState>()) {
  while (!settings_.url.empty() && settings_.url.back() == '/') settings_.url.pop_back();
  std::optional<Session> restored = LoadSession(
      settings_.session_file, settings_.service.empty() ? settings_.url : settings_.service, settings_.url);
  if (restored) main_->account = restored->account;
  // The callback runs on the worker thread, so it only posts. It captures the queue and the main
  // state by value rather than this client, which lets a posted task run after the client is gone.
  worker_ = std::make_unique<Worker>(settings_, std::move(restored),
                                     [queue = queue_, state = main_](std::string uid) {
                                       // The uid is compared because another account may have
                                       // signed in before this task runs; that one must stay.
                                       queue->Post([state, uid = std::move(uid)] {
                                         if (state->account && state->account->uid == uid)
                                           state->account.reset();
                                       });
                                     });
}

// Defined where Worker is a complete type, as unique_ptr needs in order to destroy it.
CloudClient::~CloudClient() = default;

void CloudClient::Post(std::function<void()> job) {
  // Raised before the job is handed over, so WaitIdle cannot see zero while a job is on its way to
  // the queue.
  inFlight_->fetch_add(1);
  // Counted down when the job is gone (run, or dropped at shutdown), so a finished job's outcome
  // is already in the queue when inFlight() drops.
  std::shared_ptr<void> finished(nullptr, [count = inFlight_](void*) { count->fetch_sub(1); });
  // The lambda never uses the guard; holding it is the point. A shared_ptr built with a deleter
  // runs it even for a null pointer, and only when the last copy goes, so copying the job does not
  // count it down twice.
  worker_->Post([job = std::move(job), finished = std::move(finished)] { job(); });
}

// Polls until no job is left, or returns false at the limit; a limit of zero just asks whether the
// client is idle now. True means the jobs are gone, not that the tasks they posted to the main
// queue have run.
bool CloudClient::WaitIdle(std::chrono::milliseconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (inFlight_->load() > 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Sent without a token, so it works signed out.
Operation<Done> CloudClient::CheckHealth() { return SimpleCall("GET", "/v1/health", Json::object(), false); }

// Shared by account creation and sign-in, whose answers are both session grants. The worker adopts
// the grant and saves it, then the main state is updated through the queue.
Operation<Done> CloudClient::SessionCall(const char* path, Json body) {
  OperationSource<Done> source(queue_);
  Operation<Done> op = source.operation();
  auto state = main_;
  // Taken when the call is made and compared when the result arrives. If SignOut has raised it
  // from 3 to 4 in between, the late answer does not put the account back.
  const std::uint64_t generation = main_->generation;
  // A std::function must be copyable, so the source is held by a shared_ptr and all copies of the
  // job report to the same operation.
  Post([this, src = std::make_shared<OperationSource<Done>>(std::move(source)), path, body = std::move(body),
        state, generation] {
    Worker& w = *worker_;
    // Send rather than Call, as there may be no session to take a token from.
    HttpAnswer a = w.Send("POST", path, body, false, {});
    if (!a.error.empty()) return src->Fail(a.error);
    if (std::string e = w.Adopt(a.body); !e.empty()) return src->Fail(e);
    // Queued before the operation is told it succeeded. The account is copied into the task
    // because the session may be touched only on the worker thread.
    queue_->Post([state, generation, account = w.session->account] {
      if (state->generation == generation) state->account = account;
    });
    src->Succeed(Done{});
  });
  return op;
}

// The answer is adopted as a session, so a new account is also signed in.
Operation<Done> CloudClient::CreateAccount(const std::string& email, const std::string& password) {
  return SessionCall("/v1/accounts", cloud::EncodeCredentials({email, password}));
}

Operation<Done> CloudClient::SignIn(const std::string& email, const std::string& password) {
  return SessionCall("/v1/sessions", cloud::EncodeCredentials({email, password}));
}

// For calls whose answer body does not matter: an empty error text is success. With `bearer` set,
// the operation fails with "Not signed in" when there is no session.
Operation<Done> CloudClient::SimpleCall(const char* method, std::string path, Json body, bool bearer) {
  OperationSource<Done> source(queue_);
  Operation<Done> op = source.operation();
  Post([this, src = std::make_shared<OperationSource<Done>>(std::move(source)), method,
        path = std::move(path), body = std::move(body), bearer] {
    HttpAnswer a = worker_->Call(method, path, body, bearer);
    if (!a.error.empty()) return src->Fail(a.error);
    src->Succeed(Done{});
  });
  return op;
}

Operation<Done> CloudClient::SendVerificationEmail() {
  return SimpleCall("POST", "/v1/accounts/verification", Json::object(), true);
}

// No token is attached, so this works for someone who cannot sign in.
Operation<Done> CloudClient::SendPasswordResetEmail(const std::string& email) {
  return SimpleCall("POST", "/v1/accounts/password-reset", Json{{"email", email}}, false);
}

// Asks whether the e-mail address has been verified since the session was granted. Only that flag
// is taken from the answer; the uid and address stay as the session has them.
Operation<Done> CloudClient::RefreshAccount() {
  OperationSource<Done> source(queue_);
  Operation<Done> op = source.operation();
  auto state = main_;
  const std::uint64_t generation = main_->generation;
  Post([this, src = std::make_shared<OperationSource<Done>>(std::move(source)), state, generation] {
    Worker& w = *worker_;
    HttpAnswer a = w.Call("GET", "/v1/accounts/me", std::nullopt, true);
    if (!a.error.empty()) return src->Fail(a.error);
    if (!a.body.is_object() || !a.body.contains("email_verified") || !a.body["email_verified"].is_boolean())
      return src->Fail("The cloud service sent a bad answer");
    // The session is certain to exist here: a bearer call returns without an error only if it had
    // one and did not lose it to a refused renewal.
    w.session->account.emailVerified = a.body["email_verified"];
    StoreSession(w.session_file, w.service, &*w.session);
    queue_->Post([state, generation, account = w.session->account] {
      if (state->generation == generation) state->account = account;
    });
    src->Succeed(Done{});
  });
  return op;
}

// Signed out at once for the main thread, while the worker catches up in its own time. As jobs run
// in order, calls posted earlier still go out with the session, and a sign-in posted earlier has
// its session dropped here.
void CloudClient::SignOut() {
  main_->account.reset();
  ++main_->generation;
  Post([this] {
    Worker& w = *worker_;
    if (!w.session) return;
    // The answer is ignored, so the local session ends even when the service cannot be reached.
    // Using Send avoids renewing a token merely to give it up.
    if (!w.session->token.empty()) w.Send("DELETE", "/v1/sessions", std::nullopt, true, {});
    w.session.reset();
    StoreSession(w.session_file, w.service, nullptr);
  });
}

Operation<CloudDocument> CloudClient::ReadDocument(const std::string& path) {
  OperationSource<CloudDocument> source(queue_);
  Operation<CloudDocument> op = source.operation();
  // A malformed path fails the operation straight away, with no job posted.
  const auto parsed = cloud::ParseDocumentPath(path);
  if (!parsed) {
    source.Fail("Not a document path: " + path);
    return op;
  }
  Post([this, src = std::make_shared<OperationSource<CloudDocument>>(std::move(source)), p = *parsed] {
    // This collection may be read signed out. A token is still sent when there is a session; for
    // other collections a missing session is an error.
    const bool anonymous = p.collection == cloud::kGuests;
    HttpAnswer a =
        worker_->Call("GET", "/v1/documents/" + p.text(), std::nullopt, !anonymous || worker_->session);
    if (!a.error.empty()) return src->Fail(a.error);
    // The version travels in the ETag header, not in the body. A document without one is refused,
    // since the caller could not make a conditional write from it.
    const auto version = cloud::ParseVersionTag(a.etag);
    if (!a.body.is_object() || !version) return src->Fail("The cloud service sent a bad document");
    src->Succeed(CloudDocument{a.body, *version});
  });
  return op;
}

Operation<std::vector<std::string>> CloudClient::SearchCollection(const std::string& collection,
                                                                  const std::string& field,
                                                                  const std::string& value) {
  OperationSource<std::vector<std::string>> source(queue_);
  Operation<std::vector<std::string>> op = source.operation();
  // Both names go into the URL as they are, so they must be valid names; the value is free text
  // and is encoded instead. A value of a&b is sent as a%26b, where a bare & would start another
  // parameter.
  if (!cloud::IsValidName(collection) || !cloud::IsValidName(field)) {
    source.Fail("Not a collection and field name: " + collection + " " + field);
    return op;
  }
  const std::string path =
      "/v1/documents/" + collection + "?field=" + field + "&equals=" + PercentEncode(value);
  Post([this, src = std::make_shared<OperationSource<std::vector<std::string>>>(std::move(source)), path] {
    HttpAnswer a = worker_->Call("GET", path, std::nullopt, true);
    if (!a.error.empty()) return src->Fail(a.error);
    std::string error;
    auto ids = cloud::DecodeSearchAnswer(a.body, error);
    if (!ids) return src->Fail("The cloud service sent a bad answer: " + error);
    src->Succeed(std::move(*ids));
  });
  return op;
}

// Writes the given fields without reading first. With `if_match`, a document that has moved on to
// another version makes the operation fail; it is not retried, as the caller's fields were meant
// for that version.
Operation<std::int64_t> CloudClient::WriteDocument(const std::string& path, const Json& fields,
                                                   CloudWriteMode mode,
                                                   std::optional<std::int64_t> if_match) {
  return Write(
      path, [fields](const CloudDocument&) { return fields; }, mode, if_match, false);
}

// `change` runs on the worker thread, once per attempt and so up to 16 times. It should compute
// its result from the document it is given and not count on running once.
Operation<std::int64_t> CloudClient::UpdateDocument(const std::string& path,
                                                    std::function<Json(const CloudDocument&)> change,
                                                    CloudWriteMode mode) {
  return Write(path, std::move(change), mode, std::nullopt, true);
}

// Both kinds of write end here. With `read_first` it is an optimistic update: read the document
// and its version, compute the fields, and write on condition that the version still holds.
// Without it, the loop body runs once and the write carries the caller's version, if there is one.
Operation<std::int64_t> CloudClient::Write(const std::string& path,
                                           std::function<Json(const CloudDocument&)> change,
                                           CloudWriteMode mode, std::optional<std::int64_t> if_match,
                                           bool read_first) {
  OperationSource<std::int64_t> source(queue_);
  Operation<std::int64_t> op = source.operation();
  const auto parsed = cloud::ParseDocumentPath(path);
  if (!parsed) {
    source.Fail("Not a document path: " + path);
    return op;
  }
  Post([this, src = std::make_shared<OperationSource<std::int64_t>>(std::move(source)), p = *parsed,
        change = std::move(change), mode, if_match, read_first] {
    Worker& w = *worker_;
    // The probe may be written without an account; everything else needs one.
    const bool bearer = p.collection != cloud::kGuests || w.session;
    const std::string url = "/v1/documents/" + p.text();
    constexpr int kAttempts = 16;  // each retry means another writer landed in between
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      CloudDocument current;
      std::optional<std::int64_t> expect = if_match;
      if (read_first) {
        // A document that cannot be read, such as one that does not exist, fails the update before
        // `change` is called.
        HttpAnswer r = w.Call("GET", url, std::nullopt, bearer);
        if (!r.error.empty()) return src->Fail(r.error);
        const auto version = cloud::ParseVersionTag(r.etag);
        if (!r.body.is_object() || !version) return src->Fail("The cloud service sent a bad document");
        current = CloudDocument{r.body, *version};
        expect = *version;
      }
      // Computed anew on every pass, so a retry builds on the other writer's fields rather than
      // overwriting them. Without a read, the document passed in is an empty default.
      const Json fields = change(current);
      httplib::Headers headers;
      // With no expected version the header is left out and the write is unconditional.
      if (expect) headers.emplace("If-Match", cloud::FormatVersionTag(*expect));
      HttpAnswer a = w.Call(mode == CloudWriteMode::kMerge ? "PATCH" : "PUT", url, fields, bearer, headers);
      // Must come before the error check, because a 412 also carries an error text. Say version 7
      // was read and another writer made it 8: the write tagged 7 is refused, and the next pass
      // reads 8.
      if (read_first && a.status == 412) continue;
      if (!a.error.empty()) return src->Fail(a.error);
      const auto version = cloud::ParseVersionTag(a.etag);
      if (!version) return src->Fail("The cloud service sent a bad answer");
      // The version after this write, which the caller can pass as `if_match` next time.
      return src->Succeed(*version);
    }
    // Reached only when all 16 attempts met a newer version; other failures return from inside the
    // loop.
    src->Fail("The document is being changed too often; try again");
  });
  return op;
}

}  // namespace velkaro
