/*
 * Decides between a remote cloud service and an in-process one, and runs the latter. The path
 * helpers supply default locations, and ResolveCloudUrl yields a remote URL or nothing. For the
 * in-process case, EmbeddedCloud prepares its folder, binds a server to loopback and starts it,
 * all within the constructor.
 */
#include "platform/cloud/embedded_cloud.h"

#include <toml++/toml.h>

#include <cstdlib>
#include <stdexcept>

#include "server/cloud/cloud_server.h"

namespace velkaro {
namespace {

std::filesystem::path Home() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, otherwise the paths built on it would be relative to the
  // working directory.
  return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

}  // namespace

std::filesystem::path DefaultCloudSettingsFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path base = xdg && *xdg ? std::filesystem::path(xdg) : Home() / ".config";
  return base / "velkaro" / "cloud.toml";
}

std::filesystem::path DefaultEmbeddedCloudFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::filesystem::path base = xdg && *xdg ? std::filesystem::path(xdg) : Home() / ".local" / "share";
  return base / "velkaro" / "cloud";
}

// A nullopt result has two meanings, told apart by `error`: it is written only on failure and not
// cleared here, so pass it in empty.
std::optional<std::string> ResolveCloudUrl(const std::string& command_line, const std::filesystem::path& file,
                                           std::string& error) {
  const auto usable = [&](const std::string& url, const std::string& from) -> std::optional<std::string> {
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) return url;
    error = from + ": the cloud URL must start with http:// or https://";
    return std::nullopt;
  };
  if (!command_line.empty()) return usable(command_line, "--cloud");
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) return std::nullopt;
  try {
    const toml::table t = toml::parse_file(file.string());
    const auto url = t["url"].value<std::string>();
    // Empty when the key is missing and also when its value is not a string.
    if (!url) {
      error = file.string() + ": needs url = \"https://…\"";
      return std::nullopt;
    }
    return usable(*url, file.string());
  } catch (const toml::parse_error& e) {
    error = file.string() + ": " + std::string(e.description());
    return std::nullopt;
  }
}

struct EmbeddedCloud::Server {
  std::unique_ptr<cloud::CloudServer> server;
};

EmbeddedCloud::EmbeddedCloud(const std::filesystem::path& folder, std::function<void(std::string_view)> log,
                             int preferred_port)
    : folder_(folder), server_(std::make_unique<Server>()) {
  std::filesystem::create_directories(folder_);
  // Replaces the mode even on an existing folder, leaving access to the owner alone.
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  cloud::ServerOptions o;
  o.host = "127.0.0.1";
  o.database = "sqlite:" + (folder_ / "cloud.db").string();
  o.mail_outbox = outbox();
  o.threads = 8;  // one player and a browser tab
  // With 47310 taken, the second pass asks for port 0, which lets the system pick a free one; a
  // failure there reaches the caller.
  for (int port : {preferred_port, 0}) {
    o.port = port;
    try {
      server_->server = std::make_unique<cloud::CloudServer>(o, log);
      // Another port cannot cure a database failure, so this handler comes before the general one
      // that retries.
      break;
    } catch (const cloud::StoreError&) {
      throw;
    } catch (const std::runtime_error&) {
      if (port == 0) throw;
    }
  }
  server_->server->Start();
}

// Defined here because unique_ptr needs the complete Server type to delete it.
EmbeddedCloud::~EmbeddedCloud() = default;

const std::string& EmbeddedCloud::url() const { return server_->server->url(); }

std::string EmbeddedCloud::identity() const {
  std::error_code ec;
  // Resolves links and dots so that different spellings of one folder give the same identity.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder_, ec);
  return "embedded:" + (ec ? folder_ : canonical).string();
}

}  // namespace velkaro
