// E-mail and password accounts: sign-up, sign-in, session refresh and sign-out, the verification
// mail and the password reset. Failures are answers with a status and a message a player can read
// (the game shows it after its own prefix); nothing here says whether an address is registered,
// except sign-up, which cannot avoid it and is rate limited per client instead.
#pragma once

#include <string>

#include "access_rules.h"
#include "service_context.h"

namespace velkaro::cloud {

class AccountService {
 public:
  explicit AccountService(ServiceContext& ctx);

  Outcome<SessionGrant> SignUp(const Credentials& c, const std::string& client);
  Outcome<SessionGrant> SignIn(const Credentials& c, const std::string& client);
  Outcome<SessionGrant> Refresh(const std::string& refresh_token, const std::string& client);
  Outcome<Ok> SignOut(const std::string& bearer);

  Outcome<Ok> SendVerification(const Actor& actor);
  Outcome<Ok> Verify(const std::string& token);
  // Always Ok for any address (202), unless the client itself asks too often.
  Outcome<Ok> RequestPasswordReset(const std::string& email, const std::string& client);
  Outcome<Ok> ResetPassword(const std::string& token, const std::string& password);

  // The caller behind a bearer token: anonymous without one, the developers' side for the admin
  // key, a player for a live session; 401 for anything else.
  Outcome<Actor> Authenticate(const std::string& bearer);
  bool IsAdminKey(const std::string& key) const;

 private:
  Outcome<SessionGrant> Grant(const AccountRow& account);
  std::string Hash(const std::string& password);
  bool MatchesHash(const std::string& password, const std::string& encoded);
  std::string MailLink(const AccountRow& account, const char* purpose, std::int64_t lifetime,
                       const char* page, const char* subject, const char* text);

  ServiceContext& ctx_;
  std::string dummy_hash_;  // verified against for unknown addresses, so they take as long as known ones
  std::string admin_key_hash_;
};

// Checks an address as typed: 3..254 bytes, one "@" with text on both sides, a "." in the domain,
// no blanks or control characters (an address ends up in a mail header). Empty when fine.
std::string CheckEmail(const std::string& email);
std::string CheckPassword(const std::string& password);
// The key an address is unique under: ASCII letters folded to lower case.
std::string EmailKey(const std::string& email);

}  // namespace velkaro::cloud
