// velkaro-rooms: the room server of online play (docs/protocol.md).
#include <pthread.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "base/log.h"
#include "server/rooms/enet_room_server.h"
#include "server/rooms/load_generator.h"
#include "server/rooms/redis_directory.h"

namespace {

// The buffer starts zeroed and gethostname is offered one byte less than it holds, so the name
// ends in a zero byte even if it was cut short. A failed call or an empty name falls back to the
// loopback address, which only processes on this machine can reach.
std::string ThisHost() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
  return name;
}

}  // namespace

// Runs either the load generator or the server. The exit status is 0 after a normal end, 1 when
// the chosen run fails and 2 when --listen cannot be parsed; the CLI11_PARSE macro returns by
// itself on a bad option or after --help.
int main(int argc, char** argv) {
  using namespace velkaro::rooms;
  CLI::App app{"velkaro-rooms: the room server of Velkaro's online play"};
  std::string listen = "0.0.0.0:" + std::to_string(kDefaultPort);
  std::string advertise, redis;
  ServerOptions options;
  app.add_option("--listen", listen, "HOST:PORT to serve on (UDP)")->capture_default_str();
  app.add_option("--max-rooms", options.core.maxRooms, "rooms this server holds at most")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  app.add_option("--max-peers", options.maxPeers, "connections at most, per host")
      ->check(CLI::Range(1, 4095))
      ->capture_default_str();
  app.add_option("--hosts", options.hosts,
                 "ENet hosts, on the --listen port and the ports after it, each holding up to "
                 "--max-peers connections; members on any of them share rooms")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  // Held apart from the options because the flag is in milliseconds while options.sendInterval is
  // in seconds.
  double sendIntervalMs = 0;
  app.add_option("--send-interval", sendIntervalMs,
                 "milliseconds between send rounds: what a peer gets in that time leaves in one "
                 "datagram (more members per core, relay times up to that much longer); 0: send "
                 "after every round of arrivals")
      ->check(CLI::Range(0.0, 100.0))
      ->capture_default_str();
  app.add_option("--redis", redis, "redis://HOST:PORT of the room directory every shard shares");
  app.add_option("--advertise", advertise,
                 "HOST:PORT other shards send players to (default: this host's name)");
  BenchOptions bench;
  bool json = false;
  CLI::App* load =
      app.add_subcommand("bench", "load a running server with clients in rooms of 10 and report");
  load->add_option("--server", bench.server, "HOST:PORT of the server")->capture_default_str();
  load->add_option("--clients", bench.clients, "clients")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  load->add_option("--seconds", bench.seconds, "seconds measured")
      ->check(CLI::Range(0.5, 86400.0))
      ->capture_default_str();
  load->add_option("--ports", bench.ports,
                   "the server's ports from --server's on, the clients spread over them (--hosts)")
      ->check(CLI::Range(1, 16))
      ->capture_default_str();
  load->add_option("--threads", bench.threads, "client threads (default: one per 500 clients)");
  load->add_flag("--churn", bench.churn,
                 "members leave, rejoin and drop their connections at random (the soak)");
  load->add_option("--seed", bench.seed, "random seed of the churn")->capture_default_str();
  load->add_flag("--json", json, "one JSON object instead of lines");
  CLI11_PARSE(app, argc, argv);

  // True when the bench subcommand was given. This branch returns on every path, so a bench run
  // never blocks signals, opens the directory or starts a server.
  if (*load) {
    try {
      // Progress goes to stderr so that stdout carries the result alone and --json output can be
      // piped. A string_view need not end in a zero byte, hence the explicit length.
      const BenchResult result = RunBench(bench, [](std::string_view line) {
        std::fprintf(stderr, "bench: %.*s\n", int(line.size()), line.data());
      });
      std::printf("%s\n", FormatBench(result, json).c_str());
      // A run that ends with no client in a room counts as failed, so a script can tell from the
      // exit status.
      return result.members > 0 ? 0 : 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velkaro-rooms bench: %s\n", e.what());
      return 1;
    }
  }

  if (!ParseHostPort(listen, options.host, options.port)) {
    std::fprintf(stderr, "velkaro-rooms: --listen must be HOST:PORT, not \"%s\"\n", listen.c_str());
    return 2;
  }
  options.sendInterval = sendIntervalMs / 1000;
  options.core.advertise = advertise.empty() ? ThisHost() + ":" + std::to_string(options.port) : advertise;

  // Signals are taken by one thread with sigwait, so the loop never runs a handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Must come before any thread starts, because new threads inherit the mask. A thread with these
  // signals unblocked could take SIGTERM by its default action, which ends the process without the
  // orderly stop below.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  velkaro::Log log;
  try {
    // Declared before the server and so destroyed after it, because the server is handed only a
    // raw pointer. Without --redis that pointer is null and the shard runs without a directory.
    std::unique_ptr<RedisDirectory> directory;
    if (!redis.empty()) directory = std::make_unique<RedisDirectory>(redis, options.core.advertise, log);
    EnetRoomServer server(options, log, directory.get());
    // Sleeps until the first SIGTERM or SIGINT, then asks the server to stop while Run is still
    // busy on the main thread.
    std::thread stopper([&] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      server.Stop();
    });
    std::string more;
    // Starts at 1 because the log line prints the first port through server.port(): three hosts
    // from 5000 on read as "5000,5001,5002".
    for (std::size_t i = 1; i < server.ports().size(); ++i) more += "," + std::to_string(server.ports()[i]);
    log.Write("velkaro-rooms: serving on " + options.host + ":" + std::to_string(server.port()) + more +
              ", at most " + std::to_string(options.core.maxRooms) + " rooms");
    server.Run();
    stopper.join();
    log.Write("velkaro-rooms: stopped with " + std::to_string(server.peers()) + " peers, " +
              std::to_string(server.rooms()) + " rooms, " + std::to_string(server.members()) + " members");
  } catch (const std::exception& e) {
    log.Write(std::string("velkaro-rooms: ") + e.what());
    return 1;
  }
  return 0;
}
