#include "platform/cloud/cloud_host.h"

#include <exception>

#include "platform/cloud/embedded_cloud.h"

namespace velkaro {

namespace {
// Where requests go when the service could not be set up: nothing listens on the discard port,
// so each request fails at once and the player sees why in the panel's message line.
constexpr const char* kNowhere = "http://127.0.0.1:9";
}  // namespace

CloudHost::CloudHost(World& world, CloudHostSettings settings)
    : world_(world), settings_(std::move(settings)) {}

CloudHost::~CloudHost() {
  Flush(std::chrono::seconds(10));
  // The client's thread goes first: it may be talking to the embedded service.
  client_.reset();
  embedded_.reset();
  if (settings_.removeEmbeddedFolder && !settings_.embeddedFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(settings_.embeddedFolder, ec);
  }
}

CloudClient& CloudHost::client() {
  if (client_) return *client_;
  std::string url = kNowhere;
  if (!settings_.configurationError.empty()) {
    world_.log().Write("Cloud: " + settings_.configurationError);
  } else if (settings_.url) {
    url = *settings_.url;
  } else {
    try {
      embedded_ = std::make_unique<EmbeddedCloud>(settings_.embeddedFolder);
      url = embedded_->url();
    } catch (const std::exception& e) {
      startError_ = "The game's own cloud service could not start: " + std::string(e.what());
      world_.log().Write("Cloud: " + startError_);
    }
  }
  CloudClientSettings client{url, settings_.sessionFile};
  if (embedded_) client.service = embedded_->identity();
  client_ = std::make_unique<CloudClient>(std::move(client), world_.mainThread());
  return *client_;
}

Operation<Done> CloudHost::CheckServices() {
  CloudClient& c = client();
  const std::string& reason =
      !settings_.configurationError.empty() ? settings_.configurationError : startError_;
  if (reason.empty()) return c.CheckHealth();
  OperationSource<Done> source(world_.mainThread());
  source.Fail(reason);
  return source.operation();
}

std::optional<std::filesystem::path> CloudHost::outbox() const {
  if (settings_.url || !settings_.configurationError.empty()) return std::nullopt;
  return embedded_ ? embedded_->outbox() : settings_.embeddedFolder / "outbox";
}

void CloudHost::Flush(std::chrono::milliseconds limit) {
  if (client_) client_->WaitIdle(limit);
}

}  // namespace velkaro
