/*
 * Turns a mail into message text and hands it on in one of two ways: as a file in a folder, or to
 * an SMTP relay through libcurl. Both senders call FormatMail, so the text is laid out alike
 * whichever is used. A failure comes back as a readable string, and `where` is filled in only on
 * success. Each Send builds what it needs locally; the one thing that changes between sends is the
 * folder mailer's counter, which is atomic so that threads can share a mailer.
 */
#include "mailer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace velkaro::cloud {
namespace {

// Gives two hex digits per random byte, so RandomHex(4) is 8 characters long.
std::string RandomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  // One character more than the digits, because sodium_bin2hex also writes a closing zero;
  // pop_back removes it again.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

// Takes what follows the last '@'. The fallback keeps the right side of a Message-ID from being
// empty.
std::string Domain(const std::string& address) {
  const auto at = address.rfind('@');
  return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

class OutboxMailer : public Mailer {
 public:
  OutboxMailer(std::filesystem::path folder, std::string from)
      : folder_(std::move(folder)), from_(std::move(from)) {}

  std::string Send(const Mail& mail, std::string& where) override {
    std::error_code ec;
    // Done on each send, so a folder removed while the program runs is made again. A folder that
    // already exists is not an error.
    std::filesystem::create_directories(folder_, ec);
    if (ec) return "cannot create the outbox " + folder_.string() + ": " + ec.message();
    const long long now = static_cast<long long>(std::time(nullptr));
    // Sorting the names sorts the mails of one process in the order they were written.
    char seq[16];
    // Padded to six digits so that names sort as text: 42 becomes "000042". After 999999 the
    // number starts again at 000000.
    std::snprintf(seq, sizeof seq, "%06u", static_cast<unsigned>(++sequence_ % 1000000));
    // The random part tells apart mails of two processes that share the folder and have the same
    // second and sequence number.
    const std::string name = std::to_string(now) + "-" + seq + "-" + RandomHex(4);
    const std::string text = FormatMail(mail, from_, now, name + "@" + Domain(from_));
    // The temporary file is in the same folder because rename replaces a name in one step only
    // within one file system.
    const std::filesystem::path temp = folder_ / ("." + name + ".tmp");
    const std::filesystem::path file = folder_ / (name + ".eml");
    // O_EXCL makes an existing name an error, so no other file is overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot write " + temp.string() + ": " + std::strerror(errno);
    std::size_t done = 0;
    // write may take only part of the text: of 1000 bytes it may accept 600, and the next round
    // sends the other 400. An interrupted call is simply repeated.
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Saved first, because close and unlink can change errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return "cannot write " + temp.string() + ": " + why;
      }
      done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(temp.c_str(), file.c_str()) != 0) {
      const std::string why = std::strerror(errno);
      ::unlink(temp.c_str());
      return "cannot write " + file.string() + ": " + why;
    }
    where = file.string();
    return {};
  }

 private:
  std::filesystem::path folder_;
  std::string from_;
  std::atomic<unsigned> sequence_{0};
};

// Only points at the text, which must therefore outlive the transfer.
struct Upload {
  const std::string* text;
  std::size_t offset = 0;
};

// libcurl calls this until it returns 0. With 100 bytes of text and a buffer of 64 it returns 64,
// then 36, then 0.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  const std::size_t n = std::min(size * count, up->text->size() - up->offset);
  std::memcpy(buffer, up->text->data() + up->offset, n);
  up->offset += n;
  return n;
}

class SmtpMailer : public Mailer {
 public:
  explicit SmtpMailer(SmtpSettings s) : s_(std::move(s)) { curl_global_init(CURL_GLOBAL_DEFAULT); }

  std::string Send(const Mail& mail, std::string& where) override {
    CURL* curl = curl_easy_init();
    if (!curl) return "cannot start libcurl";
    const long long now = static_cast<long long>(std::time(nullptr));
    const std::string text = FormatMail(mail, s_.from, now, RandomHex(12) + "@" + Domain(s_.from));
    Upload up{&text};
    curl_slist* rcpt = curl_slist_append(nullptr, ("<" + mail.to + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, s_.url.c_str());
    // Keeps a mistyped URL from making libcurl use another protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // TRY uses TLS if the relay offers it and goes on without it otherwise. With a login, the
    // later call replaces this value, so the order matters.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    if (!s_.user.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, s_.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, s_.password.c_str());
      // Never send a password over a connection that did not start TLS.
      curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + s_.from + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    // Makes libcurl send a message taken from the read callback.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Limits the whole transfer, connecting included, so this is the longest a caller waits on it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for timeouts, which does not work well with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    // libcurl keeps only a pointer to the list, so it is freed after the transfer.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return std::string("SMTP: ") + curl_easy_strerror(rc);
    where = "the SMTP relay";
    return {};
  }

 private:
  SmtpSettings s_;
};

}  // namespace

std::string FormatMail(const Mail& mail, const std::string& from, long long unix_time,
                       const std::string& message_id) {
  char date[64];
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm tm{};
  // UTC, to match the fixed "+0000" below.
  gmtime_r(&t, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string out;
  out += "From: Velkaro <" + from + ">\r\n";
  out += "To: <" + mail.to + ">\r\n";
  out += "Subject: " + mail.subject + "\r\n";
  out += std::string("Date: ") + date + "\r\n";
  out += "Message-ID: <" + message_id + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  std::size_t start = 0;
  // With <=, an empty body still gives one empty line, and "a\nb" becomes "a\r\nb\r\n".
  while (start <= mail.body.size()) {
    auto end = mail.body.find('\n', start);
    if (end == std::string::npos) end = mail.body.size();
    std::string line = mail.body.substr(start, end - start);
    // Drops an existing '\r' so that CRLF input does not end in two.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
    start = end + 1;
  }
  return out;
}

std::unique_ptr<Mailer> MakeOutboxMailer(std::filesystem::path folder, std::string from) {
  return std::make_unique<OutboxMailer>(std::move(folder), std::move(from));
}

std::unique_ptr<Mailer> MakeSmtpMailer(SmtpSettings settings) {
  return std::make_unique<SmtpMailer>(std::move(settings));
}

}  // namespace velkaro::cloud
