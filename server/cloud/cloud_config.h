// The operator's settings for velkaro-cloud: a TOML file, overridden by the command line. Secrets
// (the admin key, the SMTP password) are read only from files that nobody but the owner can read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cloud_server.h"

namespace velkaro::cloud {

// Splits "HOST:PORT" ("[::1]:8080" for IPv6); nullopt when it is not that.
std::optional<std::pair<std::string, int>> ParseListen(const std::string& text);

// Reads a settings file into `options`; throws std::runtime_error naming the file and the problem.
// Keys: listen, db, mail_outbox, smtp, smtp_user, smtp_password_file, mail_from, admin_key_file,
// public_url, threads, [password_hash] passes and memory_mib.
void LoadConfigFile(const std::filesystem::path& file, ServerOptions& options);

// The first line of a secret file, without its line end. Throws when the file is missing, empty,
// or readable or writable by its group or others.
std::string ReadSecretFile(const std::filesystem::path& file);

}  // namespace velkaro::cloud
