// velkaro-cloud: accounts and documents over HTTP (docs/cloud-api.md).
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "cloud_config.h"
#include "cloud_server.h"

namespace {

std::mutex log_mutex;

// Called from several threads; the lock keeps the text and its line end together.
void LogLine(std::string_view line) {
  std::lock_guard lock(log_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkaro::cloud;
  CLI::App app{"velkaro-cloud: the accounts and documents service of Velkaro"};
  std::string listen, db, outbox, smtp, config, admin_key_file, public_url;
  // 0 means the option was not given, which the range check keeps from clashing with a real value.
  int threads = 0;
  app.add_option("--listen", listen, "HOST:PORT to serve on (default 127.0.0.1:8080)");
  app.add_option("--db", db, "sqlite:PATH or postgresql://USER@HOST/DB (default sqlite:velkaro-cloud.db)");
  auto* outbox_opt = app.add_option("--mail-outbox", outbox, "folder for outgoing mails, one .eml file each");
  app.add_option("--smtp", smtp, "send mail through this relay instead (smtp://HOST:PORT or smtps://…)")
      ->excludes(outbox_opt);
  app.add_option("--config", config, "TOML settings file; the options above override it")
      ->check(CLI::ExistingFile);
  app.add_option("--admin-key-file", admin_key_file, "owner-only file holding the developers' key");
  app.add_option("--public-url", public_url, "address the links in mails point at");
  app.add_option("--threads", threads, "HTTP worker threads")->check(CLI::Range(2, 4096));
  CLI11_PARSE(app, argc, argv);

  // Signals are taken by one thread with sigwait, so no handler runs in the middle of a request.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Must come before any thread is started: new threads inherit the mask, and one without it could
  // receive the signal and end the process.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the client has closed then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    ServerOptions o;
    // Read first, so that the options below replace what the file sets.
    if (!config.empty()) LoadConfigFile(config, o);
    if (!listen.empty()) {
      const auto hp = ParseListen(listen);
      if (!hp) throw std::runtime_error("--listen must be HOST:PORT");
      o.host = hp->first;
      o.port = hp->second;
    }
    if (!db.empty()) o.database = db;
    if (!outbox.empty()) {
      o.mail_outbox = outbox;
      // Choosing a folder on the command line also drops a relay set in the file.
      o.smtp.reset();
    }
    if (!smtp.empty()) {
      // Starts from the file's settings, so its user and password stay and only the URL changes.
      SmtpSettings s = o.smtp.value_or(SmtpSettings{});
      s.url = smtp;
      if (s.from.empty()) s.from = o.mail_from;
      o.smtp = s;
    }
    // Covers a relay that comes from the file alone, without --smtp.
    if (o.smtp && o.smtp->from.empty()) o.smtp->from = o.mail_from;
    if (!admin_key_file.empty()) o.service.admin_key = ReadSecretFile(admin_key_file);
    if (!public_url.empty()) o.service.public_url = public_url;
    if (threads) o.threads = threads;

    CloudServer server(o, &LogLine);
    std::atomic<bool> signalled{false};
    std::thread stopper([&] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      signalled = true;
      LogLine(std::string("velkaro-cloud: stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
      server.Stop();
    });
    LogLine("velkaro-cloud: serving " + server.url() +
            (o.service.admin_key.empty() ? "" : " (developers' key set)"));
    server.Run();
    // If Run ended on its own the stopper still waits; wake it.
    if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    LogLine("velkaro-cloud: stopped");
  } catch (const std::exception& e) {
    LogLine(std::string("velkaro-cloud: ") + e.what());
    return 1;
  }
  return 0;
}
