// Outgoing mail: verification and password-reset links. By default each mail is one RFC 5322 file
// in an outbox folder (the embedded game shows the player where); with an SMTP URL it goes out
// through libcurl.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace velkaro::cloud {

struct Mail {
  std::string to;
  std::string subject;
  std::string body;  // plain text, UTF-8
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Returns an empty string when the mail was handed on, otherwise why it was not. Where it went
  // (a file name, the relay) goes to `where` for the log.
  virtual std::string Send(const Mail& mail, std::string& where) = 0;
};

// Files named <unix time>-<sequence>-<random>.eml, written whole and then renamed, mode 0600 (the links in
// them sign a player in).
std::unique_ptr<Mailer> MakeOutboxMailer(std::filesystem::path folder, std::string from);

struct SmtpSettings {
  std::string url;       // smtp://host:587 or smtps://host:465
  std::string user;      // empty: no login
  std::string password;  // read from a file, never from the command line
  std::string from;
};
std::unique_ptr<Mailer> MakeSmtpMailer(SmtpSettings settings);

// The RFC 5322 text of a mail (CRLF line ends), as both mailers send it.
std::string FormatMail(const Mail& mail, const std::string& from, long long unix_time,
                       const std::string& message_id);

}  // namespace velkaro::cloud
