// One running cloud service: the store, the mailer, the services and the HTTP server on a port.
// velkaro-cloud runs one in main(); the game's embedded mode runs one in-process on loopback; tests
// run one per case.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mailer.h"
#include "service_context.h"

namespace velkaro::cloud {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port (see CloudServer::port())
  std::string database = "sqlite:velkaro-cloud.db";
  std::filesystem::path mail_outbox = "outbox";  // used when smtp is not set
  std::optional<SmtpSettings> smtp;
  std::string mail_from = "no-reply@velkaro.invalid";
  // HTTP workers. Each open keep-alive connection holds one, and connections beyond them wait in a
  // short listen backlog, so this is the number of clients served at once.
  int threads = 256;
  // The rest of the settings (public_url defaults to http://host:port once the port is known).
  ServiceSettings service;
};

class CloudServer {
 public:
  // Opens the database and binds the port; throws std::runtime_error (StoreError for the
  // database) with a message fit for the operator when either fails. Serves nothing until Start().
  CloudServer(ServerOptions options, std::function<void(std::string_view)> log);
  ~CloudServer();
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  // Serves on a thread of its own until Stop().
  void Start();
  // Serves on the calling thread until Stop() is called from another one.
  void Run();
  // Finishes the requests in progress and closes the port. Safe to call twice and from any thread.
  void Stop();

  int port() const;
  const std::string& url() const;  // http://host:port
  Store& store();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace velkaro::cloud
