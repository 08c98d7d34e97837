// Sections: helpers (answers, bodies, credentials) · accounts · documents · developers' side ·
// pages · logging and failures.
#include "http_api.h"

#include <httplib.h>
#include <sodium.h>

#include <chrono>

#include "accounts.h"
#include "documents.h"
#include "feedback_threads.h"
#include "pages.h"
#include "protocol/cloud/cloud_paths.h"

namespace velkaro::cloud {
namespace {

using httplib::Request;
using httplib::Response;

// Also used as a prefix test on the Content-Type of browser writes in InstallAdmin, so a parameter
// added here would make that test refuse plain "application/json".
constexpr const char* kJson = "application/json";
constexpr const char* kAdminRealm = "Basic realm=\"Velkaro developers\", charset=\"UTF-8\"";

// The first bound is the same constant InstallRoutes gives the server as its payload limit, so the
// parser and the server agree on the largest body.
JsonLimits RequestLimits() { return JsonLimits{kMaxRequestBytes, 16, 256, 10000, 100000}; }

void Reply(Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

// Every JSON failure goes through here, so clients can read one error shape. Retry-After is sent
// only with a 429 that carries a positive wait; a 429 with a wait of 0 goes out without the
// header.
void ReplyError(Response& res, const ApiError& e) {
  if (e.status == 429 && e.retry_after > 0) res.set_header("Retry-After", std::to_string(e.retry_after));
  Reply(res, e.status, EncodeError(e));
}

void BadRequest(Response& res, std::string message) {
  ReplyError(res, ApiError{400, error_code::kBadRequest, std::move(message)});
}

// The body as a JSON object within the request limits; answers 400 and returns nullopt otherwise.
std::optional<Json> Body(const Request& req, Response& res) {
  // On nullopt the 400 is already written into the response, so a handler must return at once and
  // not write a second answer.
  JsonParse parsed = ParseJsonObject(req.body, RequestLimits());
  if (!parsed.ok()) {
    BadRequest(res, "The request body is not acceptable: " + parsed.error);
    return std::nullopt;
  }
  return std::move(parsed.value);
}

// The prefix is matched with its case and its one space: "Bearer abc" gives "abc", while "bearer
// abc", "Bearer " and a missing header all give an empty string.
std::string Bearer(const Request& req) {
  const std::string h = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  if (h.size() > kPrefix.size() && h.compare(0, kPrefix.size(), kPrefix) == 0)
    return h.substr(kPrefix.size());
  return {};
}

// The password part of "Authorization: Basic …" (the developers' page logs in with any user name
// and the admin key as password).
std::string BasicPassword(const Request& req) {
  const std::string h = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Basic ";
  // The cap of 4096 bytes is on the whole header and is tested before the decode buffer is
  // allocated.
  if (h.size() <= kPrefix.size() || h.compare(0, kPrefix.size(), kPrefix) != 0 || h.size() > 4096) return {};
  const std::string encoded = h.substr(kPrefix.size());
  // Base64 text is longer than what it encodes, so a buffer of the encoded size is large enough.
  // The real length comes back in len, and the resize below cuts the unused zero bytes off.
  std::string decoded(encoded.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(),
                        encoded.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  decoded.resize(len);
  const auto colon = decoded.find(':');
  // Split at the first colon, because a user name cannot contain one but a password can: "dev:a:b"
  // gives "a:b". Text without a colon has no password part and gives an empty string.
  return colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
}

// Shared end of sign-up, sign-in and refresh: the error if there is one, otherwise the session
// under the given status, which is 201 for a new account and 200 for the others.
void Grant(Response& res, const Outcome<SessionGrant>& o, int status) {
  if (!o.ok()) return ReplyError(res, o.error);
  Reply(res, status, EncodeSessionGrant(*o.value));
}

// The caller of a request, or nullopt after answering 401.
std::optional<Actor> Caller(Services s, const Request& req, Response& res) {
  // A missing or malformed header reaches Authenticate as an empty token, so that case and a
  // refused token take the same error path.
  Outcome<Actor> a = s.accounts.Authenticate(Bearer(req));
  if (!a.ok()) {
    ReplyError(res, a.error);
    return std::nullopt;
  }
  return *a.value;
}

// Path parts are checked before they reach the store or the rules.
bool CheckNames(Response& res, std::initializer_list<std::string_view> names) {
  // The route patterns accept anything but a slash as a path part, so this check is what narrows
  // them. It stops at the first bad name and has then already answered 400.
  for (std::string_view n : names)
    if (!IsValidName(n)) {
      BadRequest(res, "Names are 1 to 128 letters, digits, '_' or '-'");
      return false;
    }
  return true;
}

// Each handler captures s by value, but Services holds references, so the copies all point at the
// same objects. Those objects must outlive the server.
void InstallAccounts(httplib::Server& svr, Services s) {
  svr.Post("/v1/accounts", [s](const Request& req, Response& res) {
    const auto body = Body(req, res);
    if (!body) return;
    std::string error;
    // The decoder puts its reason into error when it returns nothing, and that text becomes the
    // message of the 400.
    const auto c = DecodeCredentials(*body, error);
    if (!c) return BadRequest(res, error);
    Grant(res, s.accounts.SignUp(*c, req.remote_addr), 201);
  });
  svr.Post("/v1/sessions", [s](const Request& req, Response& res) {
    const auto body = Body(req, res);
    if (!body) return;
    std::string error;
    const auto c = DecodeCredentials(*body, error);
    if (!c) return BadRequest(res, error);
    Grant(res, s.accounts.SignIn(*c, req.remote_addr), 200);
  });
  // The refresh token travels in the body and Caller is not used, so this route works without an
  // Authorization header.
  svr.Post("/v1/sessions/refresh", [s](const Request& req, Response& res) {
    const auto body = Body(req, res);
    if (!body) return;
    std::string error;
    const auto token = DecodeTextField(*body, "refresh_token", 512, error);
    if (!token) return BadRequest(res, error);
    Grant(res, s.accounts.Refresh(*token, req.remote_addr), 200);
  });
  // The bearer token goes straight to SignOut, without Caller first, since the token itself names
  // the session to end. Success is a 204, which has no body.
  svr.Delete("/v1/sessions", [s](const Request& req, Response& res) {
    const auto o = s.accounts.SignOut(Bearer(req));
    if (!o.ok()) return ReplyError(res, o.error);
    res.status = 204;
  });
  svr.Get("/v1/accounts/me", [s](const Request& req, Response& res) {
    const auto actor = Caller(s, req, res);
    if (!actor) return;
    // Authenticate can return other kinds of actor than players. They have no account record to
    // show, so they are refused before the lookup.
    if (actor->kind != ActorKind::kPlayer) return ReplyError(res, Denied(*actor));
    // A request can authenticate and still find no account here. That is answered with 401, not
    // 404, so the client sees it as a login that no longer holds.
    const auto account = s.ctx.store.FindAccount(actor->uid);
    if (!account)
      return ReplyError(res, ApiError{401, error_code::kUnauthenticated, "The account no longer exists"});
    Reply(
        res, 200,
        Json{{"uid", account->uid}, {"email", account->email}, {"email_verified", account->email_verified}});
  });
  svr.Post("/v1/accounts/verification", [s](const Request& req, Response& res) {
    const auto actor = Caller(s, req, res);
    if (!actor) return;
    const auto o = s.accounts.SendVerification(*actor);
    if (!o.ok()) return ReplyError(res, o.error);
    Reply(res, 202, Json::object());
  });
  // No login is asked for: the token alone decides which address is confirmed. The form of the
  // /verify page ends in the same Verify call.
  svr.Post("/v1/accounts/verify", [s](const Request& req, Response& res) {
    const auto body = Body(req, res);
    if (!body) return;
    std::string error;
    const auto token = DecodeTextField(*body, "token", 512, error);
    if (!token) return BadRequest(res, error);
    const auto o = s.accounts.Verify(*token);
    if (!o.ok()) return ReplyError(res, o.error);
    Reply(res, 200, Json{{"email_verified", true}});
  });
  // On success the answer is an empty object with 202, so the body says nothing about an account
  // or a mail.
  svr.Post("/v1/accounts/password-reset", [s](const Request& req, Response& res) {
    const auto body = Body(req, res);
    if (!body) return;
    std::string error;
    const auto email = DecodeTextField(*body, "email", 1024, error);
    if (!email) return BadRequest(res, error);
    const auto o = s.accounts.RequestPasswordReset(*email, req.remote_addr);
    if (!o.ok()) return ReplyError(res, o.error);
    Reply(res, 202, Json::object());
  });
  svr.Post("/v1/accounts/password", [s](const Request& req, Response& res) {
    const auto body = Body(req, res);
    if (!body) return;
    std::string error;
    const auto token = DecodeTextField(*body, "token", 512, error);
    // The password is decoded only if the token was. Otherwise error would no longer be sure to
    // hold the token's message, and one test of password below covers both fields.
    const auto password = token ? DecodeTextField(*body, "password", 4096, error) : std::nullopt;
    if (!password) return BadRequest(res, error);
    const auto o = s.accounts.ResetPassword(*token, *password);
    if (!o.ok()) return ReplyError(res, o.error);
    Reply(res, 200, Json::object());
  });
}

void InstallDocuments(httplib::Server& svr, Services s) {
  // Two groups, each without a slash: "/v1/documents/a/b" gives matches[1] = "a" and matches[2] =
  // "b", while matches[0] is the whole path. A path with one part does not match and is left to
  // the search route below.
  static const char* kDocument = R"(/v1/documents/([^/]+)/([^/]+))";
  svr.Get(kDocument, [s](const Request& req, Response& res) {
    const std::string collection = req.matches[1], id = req.matches[2];
    // Names are checked before the caller, so a malformed name gets 400 even when the request has
    // no valid login.
    if (!CheckNames(res, {collection, id})) return;
    const auto actor = Caller(s, req, res);
    if (!actor) return;
    const auto o = s.documents.Read(*actor, collection, id);
    if (!o.ok()) return ReplyError(res, o.error);
    res.set_header("ETag", FormatVersionTag(o.value->version));
    res.status = 200;
    // The stored body is already JSON text and goes out as it is; Reply would need it parsed and
    // would write it anew.
    res.set_content(o.value->body, kJson);
  });
  // Builds the handler for one write mode. PUT and PATCH differ only in the mode passed on to
  // Write, so checks added here hold for both.
  const auto write = [s](WriteMode mode) {
    return [s, mode](const Request& req, Response& res) {
      const std::string collection = req.matches[1], id = req.matches[2];
      if (!CheckNames(res, {collection, id})) return;
      const auto actor = Caller(s, req, res);
      if (!actor) return;
      // Left empty when the header is absent, which tells Write that the caller set no condition.
      // A header that cannot be parsed must be refused and not treated as absent, or a conditional
      // write would silently become an unconditional one.
      std::optional<std::int64_t> if_match;
      if (req.has_header("If-Match")) {
        if_match = ParseVersionTag(req.get_header_value("If-Match"));
        if (!if_match) return BadRequest(res, "If-Match must be a version tag such as \"3\"");
      }
      const auto body = Body(req, res);
      if (!body) return;
      const auto o = s.documents.Write(*actor, collection, id, *body, mode, if_match, req.remote_addr);
      if (!o.ok()) return ReplyError(res, o.error);
      // The new version is sent both as a tag and in the body. A client can return the tag as
      // If-Match on its next write without reading the document again.
      res.set_header("ETag", FormatVersionTag(*o.value));
      Reply(res, 200, Json{{"version", *o.value}});
    };
  };
  svr.Put(kDocument, write(WriteMode::kReplace));
  svr.Patch(kDocument, write(WriteMode::kMerge));
  svr.Get(R"(/v1/documents/([^/]+))", [s](const Request& req, Response& res) {
    const std::string collection = req.matches[1];
    const std::string field = req.get_param_value("field");
    // A missing field parameter reads as an empty string and fails the name check, so it needs no
    // test of its own.
    if (!CheckNames(res, {collection, field})) return;
    // Presence is tested apart from the value, because "equals=" is a valid search for the empty
    // string while leaving the parameter out is an error.
    if (!req.has_param("equals")) return BadRequest(res, "A search needs ?field=F&equals=V");
    const std::string value = req.get_param_value("equals");
    if (value.size() > 1024) return BadRequest(res, "The searched value is longer than 1024 bytes");
    const auto actor = Caller(s, req, res);
    if (!actor) return;
    const auto o = s.documents.Search(*actor, collection, field, value);
    if (!o.ok()) return ReplyError(res, o.error);
    Reply(res, 200, EncodeSearchAnswer(*o.value));
  });
}

// The developers' side: under /v1/admin with the key as a bearer token (velkaro-admin), and under
// /admin/api with the browser's Basic login of the page.
void InstallAdmin(httplib::Server& svr, Services s) {
  struct Prefix {
    std::string path;
    bool browser;
  };
  for (const Prefix& p : {Prefix{"/v1/admin", false}, Prefix{"/admin/api", true}}) {
    // nullopt after answering: a browser gets the login challenge, and its writes must be JSON so
    // that another site's form cannot post them with the remembered login.
    const auto admin = [s, browser = p.browser](const Request& req, Response& res,
                                                bool write) -> std::optional<Actor> {
      // browser is copied out of p in the capture above, because p ends with the loop while the
      // handlers live as long as the server.
      const std::string key = browser ? BasicPassword(req) : Bearer(req);
      if (!s.accounts.IsAdminKey(key)) {
        // This header is what makes a browser ask for the login. Bearer clients get the plain 401
        // without it.
        if (browser) res.set_header("WWW-Authenticate", kAdminRealm);
        ReplyError(res, ApiError{401, error_code::kUnauthenticated, "The developers' key is needed"});
        return std::nullopt;
      }
      // A prefix test, so "application/json; charset=utf-8" passes. The types an HTML form can
      // send do not, and a missing header reads as empty and gets 415 too.
      if (browser && write && req.get_header_value("Content-Type").rfind(kJson, 0) != 0) {
        ReplyError(res, ApiError{415, error_code::kBadRequest, "Send JSON"});
        return std::nullopt;
      }
      // The uid stays empty because the key stands for no account; code that receives this actor
      // has to go by its kind.
      return Actor{ActorKind::kAdmin, ""};
    };
    svr.Get(p.path + "/threads", [s, admin](const Request& req, Response& res) {
      const auto actor = admin(req, res, false);
      if (!actor) return;
      const auto o = s.feedback.List(*actor);
      if (!o.ok()) return ReplyError(res, o.error);
      Reply(res, 200, EncodeThreads(*o.value));
    });
    // A thread is an ordinary document in the feedback collection with the player's uid as its id,
    // so it is read through the document service and carries a version tag like other documents.
    svr.Get(p.path + R"(/threads/([^/]+))", [s, admin](const Request& req, Response& res) {
      const std::string uid = req.matches[1];
      if (!CheckNames(res, {uid})) return;
      const auto actor = admin(req, res, false);
      if (!actor) return;
      const auto o = s.documents.Read(*actor, std::string(kFeedbacks), uid);
      if (!o.ok()) return ReplyError(res, o.error);
      res.set_header("ETag", FormatVersionTag(o.value->version));
      res.status = 200;
      res.set_content(o.value->body, kJson);
    });
    svr.Post(p.path + R"(/threads/([^/]+)/answers)", [s, admin](const Request& req, Response& res) {
      const std::string uid = req.matches[1];
      if (!CheckNames(res, {uid})) return;
      // true marks this as a write, which turns on the JSON check for the browser side. A new
      // route that changes data must pass it as well.
      const auto actor = admin(req, res, true);
      if (!actor) return;
      const auto body = Body(req, res);
      if (!body) return;
      std::string error;
      const auto text = DecodeTextField(*body, "message", kMaxAnswerBytes, error);
      if (!text) return BadRequest(res, error);
      const auto o = s.feedback.Answer(*actor, uid, *text);
      if (!o.ok()) return ReplyError(res, o.error);
      Reply(res, 200, Json{{"version", *o.value}});
    });
    // The body is never read here, but a browser still has to send one declared as JSON to get
    // past admin; the developers' page posts an empty object for this.
    svr.Post(p.path + R"(/threads/([^/]+)/read)", [s, admin](const Request& req, Response& res) {
      const std::string uid = req.matches[1];
      if (!CheckNames(res, {uid})) return;
      const auto actor = admin(req, res, true);
      if (!actor) return;
      const auto o = s.feedback.MarkRead(*actor, uid);
      if (!o.ok()) return ReplyError(res, o.error);
      Reply(res, 200, Json{{"version", *o.value}});
    });
  }
  // Checked here and not through the admin lambda, because this answer is a page and not JSON. The
  // realm is the one used under /admin/api, so the browser can reuse one login for the page and
  // the calls its script makes.
  svr.Get("/admin", [s](const Request& req, Response& res) {
    if (!s.accounts.IsAdminKey(BasicPassword(req))) {
      res.status = 401;
      res.set_header("WWW-Authenticate", kAdminRealm);
      res.set_content(MessagePage("Velkaro developers", "The developers' key is needed."),
                      "text/html; charset=utf-8");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    // The page carries its script and styles inline, so both need 'unsafe-inline' or it would not
    // run. Its fetch calls fall under default-src, which limits them to this server.
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; script-src 'unsafe-inline' 'self'; style-src 'unsafe-inline'");
    res.set_content(AdminPage(), "text/html; charset=utf-8");
  });
}

// Used for the pages that take or follow a mailed token. no-store keeps the token, which the forms
// repeat in a hidden field, out of caches.
void HtmlReply(Response& res, int status, std::string html) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");  // the token is in this page's address
  res.set_content(std::move(html), "text/html; charset=utf-8");
}

// The pages behind the mail links. Opening a link only shows a form; the token is used when the
// player presses its button, so a mail scanner that fetches links does not spend it.
void InstallPages(httplib::Server& svr, Services s) {
  // The handler captures no services, so it has no means to use the token; it only copies it into
  // the form. A missing token gives an empty field, and one of 600 characters is cut to 512, the
  // same cut the POST makes.
  svr.Get("/verify", [](const Request& req, Response& res) {
    HtmlReply(res, 200, VerifyPage(req.get_param_value("token").substr(0, 512)));
  });
  svr.Post("/verify", [s](const Request& req, Response& res) {
    // The form's fields arrive URL-encoded in the body, and httplib offers them as parameters just
    // like those of a query string.
    const auto o = s.accounts.Verify(req.get_param_value("token").substr(0, 512));
    if (!o.ok()) return HtmlReply(res, 400, MessagePage("Link not valid", o.error.message));
    HtmlReply(res, 200,
              MessagePage("Address confirmed", "Your e-mail address is confirmed. You can sign in now."));
  });
  svr.Get("/reset-password", [](const Request& req, Response& res) {
    HtmlReply(res, 200, ResetPasswordPage(req.get_param_value("token").substr(0, 512)));
  });
  svr.Post("/reset-password", [s](const Request& req, Response& res) {
    const std::string password = req.get_param_value("password");
    // Compared before ResetPassword is called, so a typing error does not use the token up and the
    // same link can be opened again.
    if (password != req.get_param_value("confirm"))
      return HtmlReply(res, 400,
                       MessagePage("Passwords differ", "The two passwords differ. Open the link again."));
    const auto o = s.accounts.ResetPassword(req.get_param_value("token").substr(0, 512), password);
    if (!o.ok()) return HtmlReply(res, 400, MessagePage("Password not changed", o.error.message));
    HtmlReply(res, 200,
              MessagePage("Password changed", "Your password is changed. Sign in with the new one."));
  });
}

// Set by the pre-routing handler and read by the logger. One value per thread is enough because a
// worker takes a request from routing to its log line before it starts the next.
thread_local std::chrono::steady_clock::time_point request_start;

}  // namespace

// Sets up the whole server and is meant to run before it starts to listen. The handlers at the end
// serve all routes: exceptions become JSON errors, answers without a body get one, and the logger
// runs last.
void InstallRoutes(httplib::Server& svr, Services s) {
  // A larger body is refused with 413 by the server itself, so the route's handler does not run;
  // the error handler below supplies the JSON.
  svr.set_payload_max_length(kMaxRequestBytes);
  svr.set_pre_routing_handler([](const Request&, Response&) {
    request_start = std::chrono::steady_clock::now();
    // Unhandled lets routing go on. Handled would end the request here without reaching a route.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.Get("/v1/health", [s](const Request&, Response& res) {
    // The result is dropped, since only the round trip to the database matters. A StoreError goes
    // to the exception handler below, so a failed probe answers 503.
    s.ctx.store.GetDocument(std::string(kGuests),
                            std::string(kGuestProbeId));  // throws if the database is gone
    Reply(res, 200, Json{{"status", "ok"}});
  });
  InstallAccounts(svr, s);
  InstallDocuments(svr, s);
  InstallAdmin(svr, s);
  InstallPages(svr, s);

  svr.set_exception_handler([s](const Request& req, Response& res, std::exception_ptr ep) {
    std::string what = "unknown exception";
    int status = 500;
    try {
      // The exception arrives as a pointer without a usable type, so it is thrown again to sort
      // it. StoreError is listed first because the first matching catch wins.
      std::rethrow_exception(ep);
    } catch (const StoreError& e) {
      what = e.what();
      status = 503;
    } catch (const std::exception& e) {
      what = e.what();
    }
    // The real cause goes to the log only. The client gets one of two fixed texts, so details of
    // the database or the code do not leave the server.
    s.ctx.Log("error: " + req.method + " " + req.path + ": " + what);
    ReplyError(res, ApiError{status, error_code::kInternal,
                             status == 503 ? "The database is not available; try again" : "Internal error"});
  });
  // Answers the server makes on its own (413 for a body over the limit, 404 for an unknown path)
  // get the same error body as ours.
  svr.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
    // This handler also runs for errors our own handlers answered. Those already have a body, and
    // without this test their specific message would be replaced by a general one.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    // Statuses other than 413 and 404 keep their number but share the general code and text.
    const char* code = res.status == 413   ? error_code::kTooLarge
                       : res.status == 404 ? error_code::kNotFound
                                           : error_code::kBadRequest;
    const char* text = res.status == 413   ? "The request body is too large"
                       : res.status == 404 ? "No such resource"
                                           : "The request was not understood";
    ReplyError(res, ApiError{res.status, code, text});
    return httplib::Server::HandlerResponse::Handled;
  }));
  // One line per request: no query string (a link's token travels there), no header, no body.
  svr.set_logger([s](const Request& req, const Response& res) {
    // The steady clock does not jump when the system time is set, so the difference cannot turn
    // negative.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                          request_start)
                        .count();
    // A line has the form "ADDR GET /v1/health 200 15B 90us": caller, method, path, status, size
    // of the answer's body and time taken.
    s.ctx.Log(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status) + " " +
              std::to_string(res.body.size()) + "B " + std::to_string(us) + "us");
  });
}

}  // namespace velkaro::cloud
