// Holds the cloud client a World talks to. The front end registers it with where the service is
// (world.AddSystem<CloudHost>(settings)); the client, and the embedded service when no remote one
// is configured, start the first time the game asks for them, so a run that never touches the
// cloud (a practice race, a guest) starts no service.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/cloud_client.h"
#include "platform/core/world.h"

namespace velkaro {

class EmbeddedCloud;

struct CloudHostSettings {
  // A remote service; none runs the embedded one over `embeddedFolder`.
  std::optional<std::string> url;
  std::filesystem::path embeddedFolder;
  bool removeEmbeddedFolder = false;  // a throwaway service: its folder goes with the game
  // The signed-in account of this profile; empty: not kept across restarts.
  std::filesystem::path sessionFile;
  // Why the configuration could not be used (a bad settings file): every request fails with it.
  std::string configurationError;
};

class CloudHost : public WorldSystem {
 public:
  CloudHost(World& world, CloudHostSettings settings);
  // Waits a few seconds for requests still in flight (an upload just made), then stops.
  ~CloudHost() override;

  // Starts the client (and the embedded service) on first use.
  CloudClient& client();
  // Whether the services can run here: the configuration is usable, the embedded service started,
  // and the service answers its health check. Fails with the reason otherwise.
  Operation<Done> CheckServices();
  // The embedded service's mail folder (where verification links arrive); none for a remote one.
  std::optional<std::filesystem::path> outbox() const;
  bool started() const { return client_ != nullptr; }

  // Waits (at most `limit`) for the requests in flight. Headless runs call it before each frame,
  // so a run does not depend on how fast the service answers; a front end about to exit, so an
  // upload made just before still lands. Main thread.
  void Flush(std::chrono::milliseconds limit);

 private:
  World& world_;
  CloudHostSettings settings_;
  std::string startError_;  // the embedded service did not start
  std::unique_ptr<EmbeddedCloud> embedded_;
  std::unique_ptr<CloudClient> client_;
};

// Short-hand for game code.
inline CloudClient& Cloud(World& world) { return world.System<CloudHost>().client(); }

}  // namespace velkaro
