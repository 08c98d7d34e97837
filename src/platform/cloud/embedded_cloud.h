// Where the game's cloud is. With no setting at all, the game runs velkaro-cloud itself, in-process,
// on a loopback port over a SQLite file in the user's data folder, with mails written into an
// outbox folder there; the client talks to it over HTTP exactly as it would to a remote service,
// so there is one code path, and the links in its mails open in the player's browser while the
// game runs. A settings file or --cloud URL points the game at a remote service instead.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velkaro {

// $XDG_CONFIG_HOME/velkaro/cloud.toml, else ~/.config/velkaro/cloud.toml. One key: url = "…".
std::filesystem::path DefaultCloudSettingsFile();
// $XDG_DATA_HOME/velkaro/cloud, else ~/.local/share/velkaro/cloud: the embedded database and outbox.
std::filesystem::path DefaultEmbeddedCloudFolder();

// The remote service's URL from `command_line` (--cloud) or else the settings file; nullopt for the
// embedded service. A settings file that cannot be read is an error (`error` says why) rather
// than a silent fall back to a local cloud the player did not ask for.
std::optional<std::string> ResolveCloudUrl(const std::string& command_line,
                                           const std::filesystem::path& settings_file, std::string& error);

class EmbeddedCloud {
 public:
  // The port the embedded service prefers, so links in mails stay valid across restarts; when it is
  // taken (a second game on this machine) another free port is used.
  static constexpr int kPreferredPort = 47310;

  // Throws std::runtime_error when the database cannot be opened.
  explicit EmbeddedCloud(const std::filesystem::path& folder, std::function<void(std::string_view)> log = {},
                         int preferred_port = kPreferredPort);
  ~EmbeddedCloud();

  const std::string& url() const;
  // The same at every start over the same folder, whatever port the service got: the service a
  // kept sign-in belongs to.
  std::string identity() const;
  std::filesystem::path outbox() const { return folder_ / "outbox"; }

 private:
  struct Server;
  std::filesystem::path folder_;
  std::unique_ptr<Server> server_;
};

}  // namespace velkaro
