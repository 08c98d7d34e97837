#include "cloud_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "accounts.h"
#include "documents.h"
#include "feedback_threads.h"
#include "http_api.h"

namespace velkaro::cloud {

struct CloudServer::Parts {
  std::unique_ptr<Store> store;
  std::unique_ptr<Mailer> mailer;
  std::unique_ptr<ServiceContext> ctx;
  std::unique_ptr<AccountService> accounts;
  std::unique_ptr<DocumentService> documents;
  std::unique_ptr<FeedbackThreads> feedback;
  httplib::Server http;
  int port = 0;
  std::string url;
  std::thread thread;
};

CloudServer::CloudServer(ServerOptions o, std::function<void(std::string_view)> log)
    : parts_(std::make_unique<Parts>()) {
  if (!InitCredentials()) throw std::runtime_error("libsodium cannot start (no secure random source)");
  const PasswordCost& cost = o.service.password_cost;
  if (cost.passes < kMinimumPasswordCost.passes || cost.memory_bytes < kMinimumPasswordCost.memory_bytes)
    throw std::runtime_error("the password hash cost is below argon2id with 2 passes and 19 MiB");
  Parts& p = *parts_;
  // A connection for every second request thread: with a quarter of them, a burst of reads queued
  // for a connection and the slowest one in a hundred took twice as long (bench/cloud). SQLite's
  // readers do not block each other in WAL mode, so more connections cost only their page caches.
  p.store = OpenStore(o.database, std::clamp(o.threads / 2, 2, 128));
  p.mailer = o.smtp ? MakeSmtpMailer(*o.smtp) : MakeOutboxMailer(o.mail_outbox, o.mail_from);

  const int threads = std::max(2, o.threads);
  p.http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  p.http.set_keep_alive_max_count(1000);
  p.http.set_read_timeout(10);
  p.http.set_write_timeout(10);
  // The library listens with a backlog of 5; a burst of new clients beyond that has its handshakes
  // dropped and retried a second later, or lost. Listening again on the bound socket widens it.
  int listen_fd = -1;
  // Accepted connections inherit TCP_NODELAY from the listening socket. Without it the library's
  // separate writes of head and body meet Nagle and delayed ACKs, and every answer waits ~40 ms.
  p.http.set_socket_options([&listen_fd](int fd) {
    listen_fd = fd;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  if (o.port == 0) {
    p.port = p.http.bind_to_any_port(o.host);
  } else {
    p.port = p.http.bind_to_port(o.host, o.port) ? o.port : -1;
  }
  if (p.port <= 0)
    throw std::runtime_error("cannot listen on " + o.host + ":" + std::to_string(o.port) +
                             " (in use, or no such address)");
  if (listen_fd >= 0) ::listen(listen_fd, SOMAXCONN);
  const bool v6 = o.host.find(':') != std::string::npos;
  p.url = "http://" + (v6 ? "[" + o.host + "]" : o.host) + ":" + std::to_string(p.port);
  if (o.service.public_url.empty()) o.service.public_url = p.url;
  while (!o.service.public_url.empty() && o.service.public_url.back() == '/') o.service.public_url.pop_back();

  p.ctx = std::make_unique<ServiceContext>(*p.store, *p.mailer, std::move(o.service), std::move(log));
  p.accounts = std::make_unique<AccountService>(*p.ctx);
  p.documents = std::make_unique<DocumentService>(*p.ctx);
  p.feedback = std::make_unique<FeedbackThreads>(*p.ctx);
  InstallRoutes(p.http, Services{*p.ctx, *p.accounts, *p.documents, *p.feedback});
}

CloudServer::~CloudServer() {
  Stop();
  if (parts_->thread.joinable()) parts_->thread.join();
}

void CloudServer::Start() {
  parts_->thread = std::thread([this] { parts_->http.listen_after_bind(); });
  // A Stop() before the server runs would be lost, so Start() returns only once it does.
  while (!parts_->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CloudServer::Run() { parts_->http.listen_after_bind(); }

void CloudServer::Stop() { parts_->http.stop(); }

int CloudServer::port() const { return parts_->port; }
const std::string& CloudServer::url() const { return parts_->url; }
Store& CloudServer::store() { return *parts_->store; }

}  // namespace velkaro::cloud
