/*
 * Turns operator input into ServerOptions. LoadConfigFile parses a TOML file and overwrites only
 * the options whose keys are present, passing the listen address through ParseListen and secret
 * file names through ReadSecretFile. Bad input ends in a std::runtime_error, and options assigned
 * before the throw keep their new values.
 */
#include "cloud_config.h"

#include <sys/stat.h>
#include <toml++/toml.h>

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace velkaro::cloud {

std::optional<std::pair<std::string, int>> ParseListen(const std::string& text) {
  // The last colon separates the port, so an IPv6 host keeps its own: "[::1]:8080" gives "::1" and
  // 8080. "[::1]" without a port is cut to the host "[:", which fails the bracket check below.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.back() != ']') return std::nullopt;
    host = host.substr(1, host.size() - 2);
  }
  int port = -1;
  const char* begin = text.data() + colon + 1;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, port);
  // The ptr test rejects trailing text such as "80x", and an empty port fails in from_chars. Port
  // 0 passes, since CloudServer takes it as a request for any free port.
  if (ec != std::errc() || ptr != end || port < 0 || port > 65535 || host.empty()) return std::nullopt;
  return std::make_pair(host, port);
}

std::string ReadSecretFile(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0)
    throw std::runtime_error("cannot read the secret file " + file.string());
  // Any single permission bit for group or others is enough to refuse, so 0640 fails and 0600
  // passes.
  if (st.st_mode & (S_IRWXG | S_IRWXO))
    throw std::runtime_error("the secret file " + file.string() +
                             " may be read by others; make it owner-only (chmod 600)");
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  if (line.empty()) throw std::runtime_error("the secret file " + file.string() + " is empty");
  return line;
}

void LoadConfigFile(const std::filesystem::path& file, ServerOptions& o) {
  toml::table t;
  try {
    t = toml::parse_file(file.string());
  } catch (const toml::parse_error& e) {
    throw std::runtime_error(file.string() + ": " + std::string(e.description()));
  }
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const toml::node* n = t.get(key);
    if (!n) return std::nullopt;
    if (!n->is_string()) throw std::runtime_error(file.string() + ": \"" + key + "\" must be a string");
    return n->value<std::string>();
  };
  if (auto v = text("listen")) {
    const auto hp = ParseListen(*v);
    if (!hp) throw std::runtime_error(file.string() + ": listen must be HOST:PORT");
    o.host = hp->first;
    o.port = hp->second;
  }
  if (auto v = text("db")) o.database = *v;
  if (auto v = text("mail_outbox")) o.mail_outbox = *v;
  if (auto v = text("mail_from")) o.mail_from = *v;
  if (auto v = text("public_url")) o.service.public_url = *v;
  if (auto v = text("admin_key_file")) o.service.admin_key = ReadSecretFile(*v);
  // The user name and password file are looked at only when smtp is set; without it CloudServer
  // uses the outbox mailer.
  if (auto v = text("smtp")) {
    SmtpSettings s;
    s.url = *v;
    s.user = text("smtp_user").value_or("");
    if (auto pw = text("smtp_password_file")) s.password = ReadSecretFile(*pw);
    o.smtp = s;
  }
  if (const toml::node* n = t.get("threads")) {
    const auto v = n->value<std::int64_t>();
    if (!v || *v < 2 || *v > 4096) throw std::runtime_error(file.string() + ": threads must be 2..4096");
    o.threads = static_cast<int>(*v);
  }
  if (const toml::table* hash = t["password_hash"].as_table()) {
    // Negative values become 0 before the unsigned cast, which would otherwise wrap them to a huge
    // cost. CloudServer's constructor then refuses 0 as below the minimum.
    if (auto v = (*hash)["passes"].value<std::int64_t>())
      o.service.password_cost.passes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, *v));
    if (auto v = (*hash)["memory_mib"].value<std::int64_t>())
      o.service.password_cost.memory_bytes =
          static_cast<std::size_t>(std::max<std::int64_t>(0, *v)) * 1024 * 1024;
  }
}

}  // namespace velkaro::cloud
