// `velkaro-rooms bench`: many clients against a room server, as the game would load it. Clients
// meet in rooms of 10, send poses at 10 Hz and a call (a chat line or a finish time) every second;
// each pose carries its send time, so every receiver measures the relay time through the server.
// The soak form (`churn`) also makes members leave and rejoin their rooms and drop their
// connections without a word, at random.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velkaro::rooms {

struct BenchOptions {
  std::string server = "127.0.0.1:47320";
  int clients = 1000;
  double seconds = 10;  // measured, after every client has entered its room
  int roomSize = 10;
  double poseHz = 10;
  double callEvery = 1;  // seconds between one client's calls
  int threads = 0;       // 0: one per 500 clients, at most the machine's cores
  int ports = 1;         // the server's ports from `server`'s on; client i uses the (i mod ports)th
  bool churn = false;
  std::uint64_t seed = 1;
};

struct BenchResult {
  int clients = 0;
  int members = 0;                                  // clients in a room when the measurement ended
  double seconds = 0;                               // measured
  double sentPerSecond = 0;                         // messages the clients sent
  double messagesPerSecond = 0;                     // messages the clients received
  double relayP50 = 0, relayP99 = 0, relayMax = 0;  // ms, a pose from its sender to a receiver
  double cpuPercent = -1;                           // the server process's, when it runs on this machine
  long serverRssKb = -1;
  long leaves = 0, drops = 0;  // churn
  long refusals = 0;           // refusals the clients did not expect
};

// Throws std::runtime_error when the server cannot be reached at all.
BenchResult RunBench(const BenchOptions& options, const std::function<void(std::string_view)>& progress);
std::string FormatBench(const BenchResult& result, bool json);

// The process holding UDP `port` on this machine (from /proc), or 0.
int FindUdpPortOwner(std::uint16_t port);

}  // namespace velkaro::rooms
