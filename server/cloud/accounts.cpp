/*
 * Creates accounts, signs players in and out, and turns a bearer token into the actor that the
 * access rules judge. Raw tokens go to the player, in a grant or a mailed link, while the store
 * gets their hashes, so each lookup hashes the presented token first. Rate limits and cheap checks
 * come before password hashing, which is costly and shares one gate across the service. Failures
 * travel as an Outcome with a status and an error code.
 */
#include "accounts.h"

namespace velkaro::cloud {
namespace {

constexpr const char* kVerifyPurpose = "verify";
constexpr const char* kResetPurpose = "reset";
constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxPassword = 1024;

Outcome<SessionGrant> WrongCredentials() {
  return Outcome<SessionGrant>::Fail(401, error_code::kWrongCredentials, "Wrong e-mail address or password");
}

}  // namespace

// Returns an empty string for an acceptable address and otherwise the message for the player. It
// checks the form only; that the address belongs to the player is shown by the mailed link.
std::string CheckEmail(const std::string& email) {
  if (email.size() < 3 || email.size() > 254) return "The e-mail address must have 3 to 254 characters";
  // Unsigned matters here: as signed values, bytes above 0x7f would be negative and be refused as
  // control characters.
  for (unsigned char c : email)
    if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"' || c == ',' || c == ';' || c == '\\')
      return "The e-mail address contains a character that is not allowed";
  const auto at = email.find('@');
  // Exactly one @, and not in first place.
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
    return "The e-mail address is not valid";
  const std::string domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  // The domain needs a dot that is neither first nor last: "example.com" passes, while
  // "localhost", ".com" and "example." do not.
  if (domain.empty() || dot == std::string::npos || dot == 0 || domain.back() == '.')
    return "The e-mail address is not valid";
  return {};
}

std::string CheckPassword(const std::string& password) {
  if (password.size() < kMinPassword) return "The password must have at least 8 characters";
  if (password.size() > kMaxPassword) return "The password must have at most 1024 characters";
  return {};
}

std::string EmailKey(const std::string& email) {
  std::string key = email;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

AccountService::AccountService(ServiceContext& ctx) : ctx_(ctx) {
  // A hash of a random token that nobody knows, made at the same cost as real ones. SignIn checks
  // against it when the address is unknown.
  dummy_hash_ = HashPassword(NewToken(), ctx_.settings.password_cost);
  // Without a configured key the hash stays empty, and IsAdminKey then refuses every key.
  if (!ctx_.settings.admin_key.empty()) admin_key_hash_ = HashToken(ctx_.settings.admin_key);
}

// The gate limits how many hashes run at once, as each takes much memory and time. An empty result
// means that hashing failed, and callers must check for it before storing.
std::string AccountService::Hash(const std::string& password) {
  ctx_.hashing().acquire();
  std::string h = HashPassword(password, ctx_.settings.password_cost);
  ctx_.hashing().release();
  return h;
}

bool AccountService::MatchesHash(const std::string& password, const std::string& encoded) {
  ctx_.hashing().acquire();
  const bool ok = VerifyPassword(password, encoded);
  ctx_.hashing().release();
  return ok;
}

// Opens a new session for an account that the caller has already checked. The raw tokens exist
// only in the returned grant and cannot be read back from the stored row. The access token ends
// after session_seconds and the refresh token after refresh_seconds, both counted from the same
// moment.
Outcome<SessionGrant> AccountService::Grant(const AccountRow& account) {
  const std::int64_t now = ctx_.Now();
  SessionGrant g;
  g.uid = account.uid;
  g.email = account.email;
  g.email_verified = account.email_verified;
  g.token = NewToken();
  g.refresh_token = NewToken();
  g.expires_in = ctx_.settings.session_seconds;
  ctx_.store.AddSession(SessionRow{HashToken(g.token), HashToken(g.refresh_token), account.uid,
                                   now + ctx_.settings.session_seconds, now + ctx_.settings.refresh_seconds});
  Outcome<SessionGrant> out;
  out.value = std::move(g);
  return out;
}

Outcome<SessionGrant> AccountService::SignUp(const Credentials& c, const std::string& client) {
  if (auto e = ctx_.Limit("signup:" + client, ctx_.settings.limits.sign_up_per_client))
    return Outcome<SessionGrant>{std::nullopt, *e};
  if (std::string why = CheckEmail(c.email); !why.empty())
    return Outcome<SessionGrant>::Fail(400, error_code::kBadEmail, why);
  if (std::string why = CheckPassword(c.password); !why.empty())
    return Outcome<SessionGrant>::Fail(400, error_code::kWeakPassword, why);
  AccountRow row;
  row.uid = NewUserId();
  row.email = c.email;
  row.email_key = EmailKey(c.email);
  row.password_hash = Hash(c.password);
  row.created_at = ctx_.Now();
  // An empty hash must not reach the store as if it were a password.
  if (row.password_hash.empty())
    return Outcome<SessionGrant>::Fail(503, error_code::kInternal, "The service is busy");
  // There is no lookup beforehand; the store's own answer decides whether the address is taken.
  if (!ctx_.store.CreateAccount(row))
    return Outcome<SessionGrant>::Fail(409, error_code::kEmailTaken,
                                       "The e-mail address is already in use by another account");
  return Grant(row);
}

Outcome<SessionGrant> AccountService::SignIn(const Credentials& c, const std::string& client) {
  if (auto e = ctx_.Limit("signin:" + client, ctx_.settings.limits.sign_in_per_client))
    return Outcome<SessionGrant>{std::nullopt, *e};
  const std::string key = EmailKey(c.email);
  const RateLimit& fails = ctx_.settings.limits.sign_in_failures_per_account;
  const std::string fail_key = "signin-fail:" + key;
  if (fails.count > 0) {
    // Only looks at the count of failures; the hit is added below, after a failed attempt, so
    // successful sign-ins do not use it up. A count of 0 or less turns this limit off.
    const RateResult r = ctx_.store.RateCheck(fail_key, fails.count, fails.seconds, ctx_.Now());
    if (!r.allowed) return Outcome<SessionGrant>{std::nullopt, TooMany(r.retry_after, "failed sign-ins")};
  }
  // Sign-up refuses addresses over 254 characters, so a longer one cannot have an account and the
  // lookup is skipped.
  const auto account = c.email.size() <= 254 ? ctx_.store.FindAccountByEmail(key) : std::nullopt;
  // A password check runs even for an unknown address, so the time taken does not tell whether the
  // account exists. The cut at 1024 bounds the work and leaves every password that sign-up accepts
  // whole.
  const bool good =
      MatchesHash(c.password.substr(0, kMaxPassword), account ? account->password_hash : dummy_hash_);
  if (!account || !good) {
    // Counted for unknown addresses too, so the limit gives nothing away either.
    if (fails.count > 0) ctx_.store.RateHit(fail_key, fails.count, fails.seconds, ctx_.Now());
    return WrongCredentials();
  }
  return Grant(*account);
}

// Swaps a refresh token for a new pair of tokens. It shares its limit with SignIn, as both count
// under the same key.
Outcome<SessionGrant> AccountService::Refresh(const std::string& refresh_token, const std::string& client) {
  if (auto e = ctx_.Limit("signin:" + client, ctx_.settings.limits.sign_in_per_client))
    return Outcome<SessionGrant>{std::nullopt, *e};
  const std::int64_t now = ctx_.Now();
  SessionGrant g;
  g.token = NewToken();
  g.refresh_token = NewToken();
  g.expires_in = ctx_.settings.session_seconds;
  // The new tokens are made first because the store replaces the old hashes with theirs in one
  // call. The uid in the row is left empty; the store returns the session's owner.
  const auto uid = ctx_.store.RotateSession(
      HashToken(refresh_token),
      SessionRow{HashToken(g.token), HashToken(g.refresh_token), "", now + ctx_.settings.session_seconds,
                 now + ctx_.settings.refresh_seconds},
      now);
  if (!uid)
    return Outcome<SessionGrant>::Fail(401, error_code::kBadToken, "The sign-in has expired; sign in again");
  const auto account = ctx_.store.FindAccount(*uid);
  if (!account)
    return Outcome<SessionGrant>::Fail(401, error_code::kBadToken, "The account no longer exists");
  g.uid = account->uid;
  g.email = account->email;
  g.email_verified = account->email_verified;
  Outcome<SessionGrant> out;
  out.value = std::move(g);
  return out;
}

Outcome<Ok> AccountService::SignOut(const std::string& bearer) {
  if (bearer.empty()) return Outcome<Ok>::Fail(401, error_code::kUnauthenticated, "Not signed in");
  // The result is not looked at, so signing out with a token that has no session also succeeds.
  ctx_.store.DeleteSession(HashToken(bearer));
  return Outcome<Ok>{Ok{}, {}};
}

bool AccountService::IsAdminKey(const std::string& key) const {
  return !admin_key_hash_.empty() && !key.empty() && ConstantTimeEqual(HashToken(key), admin_key_hash_);
}

// No bearer at all is not an error but an anonymous actor, and the access rules decide what that
// may do. A bearer that is present but wrong is refused here.
Outcome<Actor> AccountService::Authenticate(const std::string& bearer) {
  if (bearer.empty()) return Outcome<Actor>{Actor{}, {}};
  if (IsAdminKey(bearer)) return Outcome<Actor>{Actor{ActorKind::kAdmin, ""}, {}};
  const std::string hash = HashToken(bearer);
  const auto session = ctx_.store.FindSession(hash);
  if (!session || !ConstantTimeEqual(session->access_hash, hash))
    return Outcome<Actor>::Fail(401, error_code::kUnauthenticated, "The sign-in is not valid; sign in again");
  // A separate code from the one above, so the client can tell that a refresh may help. A session
  // that ends exactly now counts as expired.
  if (session->access_expires <= ctx_.Now())
    return Outcome<Actor>::Fail(401, error_code::kTokenExpired, "The session has expired; refresh it");
  return Outcome<Actor>{Actor{ActorKind::kPlayer, session->uid}, {}};
}

// Returns an empty string when the mail went out and otherwise the reason. The token is stored
// before the mail is sent, so the link works as soon as it arrives.
std::string AccountService::MailLink(const AccountRow& account, const char* purpose, std::int64_t lifetime,
                                     const char* page, const char* subject, const char* text) {
  const std::string token = NewToken();
  ctx_.store.AddOneTimeToken(HashToken(token), account.uid, purpose, ctx_.Now() + lifetime);
  Mail mail;
  mail.to = account.email;
  mail.subject = subject;
  mail.body = std::string(text) + "\n\n" + ctx_.settings.public_url + page + "?token=" + token + "\n";
  std::string where;
  std::string failure = ctx_.mailer.Send(mail, where);
  ctx_.Log(failure.empty()
               ? std::string("mail: ") + purpose + " mail for account " + account.uid + " to " + where
               : std::string("mail: ") + purpose + " mail for account " + account.uid +
                     " not sent: " + failure);
  return failure;
}

Outcome<Ok> AccountService::SendVerification(const Actor& actor) {
  if (actor.kind != ActorKind::kPlayer)
    return Outcome<Ok>::Fail(401, error_code::kUnauthenticated, "Not signed in");
  const auto account = ctx_.store.FindAccount(actor.uid);
  if (!account) return Outcome<Ok>::Fail(401, error_code::kUnauthenticated, "The account no longer exists");
  if (account->email_verified) return Outcome<Ok>{Ok{}, {}};
  // Keyed by address and shared with the reset mails, so both kinds together stay within one
  // allowance.
  if (auto e = ctx_.Limit("mail:" + account->email_key, ctx_.settings.limits.mails_per_address))
    return Outcome<Ok>{std::nullopt, *e};
  // The text names 3 days while the lifetime comes from the settings, so a change to one needs the
  // other.
  const std::string failure =
      MailLink(*account, kVerifyPurpose, ctx_.settings.verify_link_seconds, "/verify",
               "Confirm your e-mail address for Velkaro",
               "Welcome to Velkaro! Open this link within 3 days to confirm your e-mail address:");
  if (!failure.empty()) return Outcome<Ok>::Fail(503, error_code::kInternal, "The mail could not be sent");
  return Outcome<Ok>{Ok{}, {}};
}

Outcome<Ok> AccountService::Verify(const std::string& token) {
  // The purpose is part of the lookup, so a reset link cannot confirm an address, nor the reverse.
  const auto uid = ctx_.store.ConsumeOneTimeToken(HashToken(token), kVerifyPurpose, ctx_.Now());
  if (!uid)
    return Outcome<Ok>::Fail(400, error_code::kBadToken,
                             "This link is not valid any more; ask for a new mail");
  ctx_.store.SetEmailVerified(*uid);
  return Outcome<Ok>{Ok{}, {}};
}

Outcome<Ok> AccountService::RequestPasswordReset(const std::string& email, const std::string& client) {
  if (auto e = ctx_.Limit("reset:" + client, ctx_.settings.limits.reset_requests_per_client))
    return Outcome<Ok>{std::nullopt, *e};
  if (email.size() > 254) return Outcome<Ok>{Ok{}, {}};
  const auto account = ctx_.store.FindAccountByEmail(EmailKey(email));
  // Known or not, limited or not: the answer is the same, so it tells nobody which addresses exist.
  if (account) {
    // Counted directly and not through Limit, because a refusal here must not show in the answer.
    // For the same reason the result of MailLink is dropped; a failure appears in the log only.
    const RateLimit& l = ctx_.settings.limits.mails_per_address;
    const bool allowed =
        l.count <= 0 ||
        ctx_.store.RateHit("mail:" + account->email_key, l.count, l.seconds, ctx_.Now()).allowed;
    if (allowed)
      MailLink(
          *account, kResetPurpose, ctx_.settings.reset_link_seconds, "/reset-password",
          "Reset your Velkaro password",
          "Someone asked to reset the password of your Velkaro account. If it was you, open this link within "
          "30 minutes and choose a new password; otherwise ignore this mail:");
  }
  return Outcome<Ok>{Ok{}, {}};
}

Outcome<Ok> AccountService::ResetPassword(const std::string& token, const std::string& password) {
  // Checked before the token is consumed, so a password that is too short does not use up the
  // link.
  if (std::string why = CheckPassword(password); !why.empty())
    return Outcome<Ok>::Fail(400, error_code::kWeakPassword, why);
  const auto uid = ctx_.store.ConsumeOneTimeToken(HashToken(token), kResetPurpose, ctx_.Now());
  if (!uid)
    return Outcome<Ok>::Fail(400, error_code::kBadToken,
                             "This link is not valid any more; ask for a new mail");
  const std::string hash = Hash(password);
  if (hash.empty()) return Outcome<Ok>::Fail(503, error_code::kInternal, "The service is busy");
  ctx_.store.SetPasswordHash(*uid, hash);
  // Whoever knew the old password is signed out everywhere.
  ctx_.store.DeleteSessionsOf(*uid);
  return Outcome<Ok>{Ok{}, {}};
}

}  // namespace velkaro::cloud
