/*
 * Measures a room server by driving it with many simulated players and timing how long their poses
 * take to reach their room mates. RunBench splits the clients among Worker threads; each worker
 * pumps one ENet host and walks its clients through connecting, greeting, entering a room and
 * sending. The threads meet in Shared, whose clock stamps the poses and whose flags open the
 * measured window and end the run. Each worker keeps its own totals, which RunBench merges after
 * the joins. The server's CPU time and memory come from Linux's /proc.
 */
#include "server/rooms/load_generator.h"

#include <dirent.h>
#include <enet/enet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "protocol/rooms/room_codec.h"
#include "server/rooms/enet_room_server.h"

namespace velkaro::rooms {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPoseBytes = 4 + 7 * 4;  // view, position, rotation

// Relay times in 10 µs buckets up to 1 s.
struct Histogram {
  // Bucket b holds times from 10b up to 10(b + 1) µs; the extra last one takes everything from 1 s
  // up, so no sample is lost.
  static constexpr int kBuckets = 100000;
  std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(kBuckets + 1, 0);
  std::uint64_t total = 0;
  void Add(double micros) {
    const int b = micros < 0 ? 0 : static_cast<int>(std::min<double>(micros / 10, kBuckets));
    ++counts[static_cast<std::size_t>(b)];
    ++total;
  }
  void Merge(const Histogram& o) {
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += o.counts[i];
    total += o.total;
  }
  // Upper edge of the bucket that holds the sample of that rank. With 250 samples, p 0.99 wants
  // the 248th; if that took 1234 µs it is in bucket 123 and reads 1.24 ms. Zero without samples.
  double Percentile(double p) const {  // ms
    if (total == 0) return 0;
    const auto want = static_cast<std::uint64_t>(std::ceil(p * static_cast<double>(total)));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      seen += counts[i];
      if (seen >= want) return static_cast<double>(i + 1) * 0.01;
    }
    return kBuckets * 0.01;
  }
};

struct Shared {
  // One origin for all workers, so a stamp taken by one client can be subtracted when another
  // receives it.
  Clock::time_point epoch = Clock::now();
  std::atomic<bool> measuring{false}, stop{false};
  std::atomic<int> inRoom{0};
  double Now() const { return std::chrono::duration<double>(Clock::now() - epoch).count(); }
};

enum class Phase { kConnecting, kGreeting, kReady, kEntering, kIn, kLeaving, kDropped };

struct Client {
  ENetAddress address{};
  ENetPeer* peer = nullptr;
  int room = 0;
  bool create = false;  // the next attempt creates the room rather than joins it
  Phase phase = Phase::kConnecting;
  int number = 0;
  double nextPose = 0, nextCall = 0, nextAction = 0;
  int calls = 0;
};

class Worker {
 public:
  Worker(const BenchOptions& o, Shared& shared, ENetAddress server, int first, int count, std::uint64_t seed)
      : o_(o), shared_(shared), random_(seed) {
    host_ = enet_host_create(nullptr, static_cast<size_t>(count), kChannelCount, 0, 0);
    if (!host_) throw std::runtime_error("cannot open a client socket");
    WidenSocketBuffers(host_);
    // Sized once: each peer's data points at its Client, so the vector must not reallocate
    // afterwards.
    clients_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      Client& c = clients_[static_cast<std::size_t>(i)];
      // With rooms of 8, client 19 is in room 2 and joins it; client 16 is the one that creates
      // it.
      c.room = (first + i) / o.roomSize;
      c.create = (first + i) % o.roomSize == 0;
      // Room mates on different ports: a room spans the server's hosts.
      c.address = server;
      c.address.port = static_cast<enet_uint16>(server.port + (first + i) % o.ports);
      Connect(c);
    }
  }
  ~Worker() { enet_host_destroy(host_); }

  void Run() {
    while (!shared_.stop) {
      ENetEvent e;
      int got = enet_host_service(host_, &e, 1);
      while (got > 0) {
        OnEvent(e);
        got = enet_host_check_events(host_, &e);
      }
      const double now = shared_.Now();
      const double dt = now - lastRound_;
      lastRound_ = now;
      for (Client& c : clients_) Step(c, now, dt);
      // Sends what the round queued now rather than at the next service call, which would add to
      // the relay times.
      enet_host_flush(host_);
    }
    for (Client& c : clients_)
      if (c.peer) enet_peer_disconnect_now(c.peer, 0);
    enet_host_flush(host_);
  }

  // Written by the worker's own thread without locks, so other threads may read these only after
  // joining it.
  Histogram relay;
  std::uint64_t sent = 0, received = 0;
  long leaves = 0, drops = 0, refusals = 0;
  int InRoom() const {
    return static_cast<int>(std::count_if(clients_.begin(), clients_.end(),
                                          [](const Client& c) { return c.phase == Phase::kIn; }));
  }

 private:
  void Connect(Client& c) {
    c.peer = enet_host_connect(host_, &c.address, kChannelCount, 0);
    if (!c.peer) throw std::runtime_error("cannot open a connection");
    c.peer->data = &c;
    c.phase = Phase::kConnecting;
  }
  void Send(Client& c, const Message& m) {
    if (!c.peer) return;
    buffer_.clear();
    EncodeInto(m, buffer_);
    const Channel ch = ChannelOf(m);
    ENetPacket* p = enet_packet_create(buffer_.data(), buffer_.size(),
                                       ch == Channel::kReliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // A packet ENet does not accept stays the caller's to free.
    if (enet_peer_send(c.peer, static_cast<enet_uint8>(ch), p) != 0) enet_packet_destroy(p);
    if (shared_.measuring) ++sent;
  }
  // The process id keeps two runs on one machine out of each other's rooms: room 3 of process 4711
  // is bench-4711-3.
  std::string Code(const Client& c) const {
    return "bench-" + std::to_string(getpid()) + "-" + std::to_string(c.room);
  }
  // Scales the rate by the round's length, so events over time hardly depend on how often rounds
  // come: 0.02 per second over 1 ms is a chance of 0.00002.
  bool Chance(double perSecond, double dt) {
    return std::uniform_real_distribution<double>(0, 1)(random_) < perSecond * dt;
  }

  // Compares with the old phase and does not change it, so it must be called before c.phase is
  // assigned; afterwards the count would miss the change.
  void SetIn(Client& c, bool in) {
    if ((c.phase == Phase::kIn) != in) shared_.inRoom += in ? 1 : -1;
  }

  void OnEvent(const ENetEvent& e) {
    Client* c = static_cast<Client*>(e.peer->data);
    if (e.type == ENET_EVENT_TYPE_RECEIVE) {
      if (c) OnMessage(*c, std::span(e.packet->data, e.packet->dataLength));
      enet_packet_destroy(e.packet);
    } else if (e.type == ENET_EVENT_TYPE_CONNECT && c) {
      c->phase = Phase::kGreeting;
      enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
      Send(*c, Hello{kProtocolVersion, "bench"});
    } else if (e.type == ENET_EVENT_TYPE_DISCONNECT && c) {
      // Also reached when a connection attempt fails. ENet may reuse the peer, so the pointer is
      // cleared and Step connects afresh a second later.
      SetIn(*c, false);
      c->peer = nullptr;
      c->phase = Phase::kDropped;
      c->nextAction = shared_.Now() + 1;
    }
  }

  void OnMessage(Client& c, std::span<const std::uint8_t> bytes) {
    const bool measuring = shared_.measuring;
    // Poses are most of the traffic: a batch is walked for its stamps without a full decode. Each
    // room mate in it counts as one message received, as its poses would without the batching.
    if (!bytes.empty() && bytes[0] == KindOf<Transforms>()) {
      if (!measuring || bytes.size() < 2) return;
      // Microseconds cut to 32 bits, like the stamp. They wrap after about 71 minutes, but the
      // unsigned difference stays right across the wrap: 5 minus 4294967290 is 11.
      const auto now = static_cast<std::uint32_t>(static_cast<std::uint64_t>(shared_.Now() * 1e6));
      std::size_t at = 2;  // kind, count, then per member: sender, stamp, pose count, poses
      // The check on at keeps the 9 bytes read per member inside the message. A member with one
      // pose takes 9 + 32 = 41 bytes, so the next starts at 43.
      for (int i = 0; i < bytes[1] && at + 9 <= bytes.size(); ++i) {
        const std::uint32_t stamp = std::uint32_t{bytes[at + 4]} | std::uint32_t{bytes[at + 5]} << 8 |
                                    std::uint32_t{bytes[at + 6]} << 16 | std::uint32_t{bytes[at + 7]} << 24;
        relay.Add(static_cast<double>(now - stamp));
        ++received;
        at += 9 + std::size_t{bytes[at + 8]} * kPoseBytes;
      }
      return;
    }
    if (measuring) ++received;
    Decoded d = Decode(bytes);
    if (!d.message) return;
    const double now = shared_.Now();
    if (std::holds_alternative<Welcome>(*d.message)) {
      c.phase = Phase::kReady;
      // The room's creator goes first; the others give it a moment.
      c.nextAction = now + (c.create ? 0 : 0.3);
    } else if (auto* r = std::get_if<RoomEntered>(&*d.message)) {
      SetIn(c, true);
      c.phase = Phase::kIn;
      c.number = r->you;
      // A random first due time spreads clients that enter together over the interval, so they
      // don't all send at once.
      c.nextPose = now + std::uniform_real_distribution<double>(0, 1 / o_.poseHz)(random_);
      c.nextCall = now + std::uniform_real_distribution<double>(0, o_.callEvery)(random_);
      Send(c, CreateObject{c.number * kViewIdsPerMember + 1, "Car", {}});
    } else if (auto* f = std::get_if<Refused>(&*d.message)) {
      // The next attempt follows the answer: no such room means create it, code in use means
      // another was first, so join. A full room under churn is not counted, since a member that
      // vanished may hold its place until the server times it out.
      if (c.phase == Phase::kEntering) {
        c.phase = Phase::kReady;
        c.nextAction = now + 0.2;
        if (f->code == Refusal::kNoSuchRoom)
          c.create = true;
        else if (f->code == Refusal::kRoomCodeInUse)
          c.create = false;
        else if (f->code != Refusal::kRoomFull || !o_.churn)
          ++refusals;
      } else {
        ++refusals;
      }
    } else if (std::holds_alternative<RoomLeft>(*d.message)) {
      c.phase = Phase::kReady;
      c.create = false;
      c.nextAction = now + 0.5;
    }
  }

  void Step(Client& c, double now, double dt) {
    switch (c.phase) {
      case Phase::kReady:
        if (now < c.nextAction) break;
        c.phase = Phase::kEntering;
        if (c.create)
          Send(c, CreateRoom{Code(c), static_cast<std::uint8_t>(o_.roomSize), true, true, {}});
        else
          Send(c, JoinRoom{Code(c), {}});
        break;
      case Phase::kIn:
        if (now >= c.nextPose) {
          // Steps from the due time, so small delays do not lower the rate; a client a whole
          // interval behind starts over instead of bursting. At 10 Hz, a pose due at 5.00 and sent
          // at 5.03 is followed at 5.10; sent at 5.25, at 5.35.
          c.nextPose += 1 / o_.poseHz;
          if (c.nextPose < now) c.nextPose = now + 1 / o_.poseHz;
          // The round's time, so the relay time includes the wait for the flush at the round's
          // end.
          const auto stamp = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now * 1e6));
          const float x = static_cast<float>(std::fmod(now, 100.0));
          Send(c, SendTransforms{stamp, {{c.number * kViewIdsPerMember + 1, {{x, 0, 1}, {1, 0, 0, 0}}}}});
        }
        if (now >= c.nextCall) {
          c.nextCall += o_.callEvery;
          if (c.calls++ % 2 == 0)
            Send(c, SendCall{7, "WriteMessageFromPlayer", std::string("gg")});
          else
            Send(c, SendCall{5, "PlayerFinishedRace", static_cast<float>(now)});
        }
        if (o_.churn && shared_.measuring && dt > 0) {
          // On average a member leaves about once in 50 s and drops silently about once in 200 s.
          if (Chance(0.02, dt)) {
            SetIn(c, false);
            c.phase = Phase::kLeaving;
            ++leaves;
            Send(c, LeaveRoom{true});
          } else if (Chance(0.005, dt)) {
            // Gone without a word: the server finds out by its timeout.
            SetIn(c, false);
            // Tells the server nothing and raises no event here, so the state OnEvent would set is
            // set by hand. It also frees the peer slot that Connect needs later: the host has one
            // per client.
            enet_peer_reset(c.peer);
            c.peer = nullptr;
            c.phase = Phase::kDropped;
            c.nextAction = now + 1;
            ++drops;
          }
        }
        break;
      case Phase::kDropped:
        if (now >= c.nextAction) {
          c.create = false;
          Connect(c);
        }
        break;
      default:
        break;
    }
  }

  const BenchOptions& o_;
  Shared& shared_;
  std::mt19937_64 random_;
  ENetHost* host_ = nullptr;
  std::vector<Client> clients_;
  Bytes buffer_;
  double lastRound_ = 0;
};

// utime + stime of `pid` in seconds, or -1.
double CpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The command name in parentheses may itself hold spaces or parentheses, so fields are counted
  // from the last one. Skipping fields 3 to 13 leaves utime and stime, in clock ticks: at 100 a
  // second, 250 + 50 make 3 s.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory in kB, or -1 when the status file cannot be read or has no VmRSS line.
long RssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

// The kernel's UDP tables give the inodes of the sockets bound to the port; the owner is the
// process with a descriptor linked to socket:[inode]. Returns 0 when none is found, also when only
// this process holds the port.
int FindUdpPortOwner(std::uint16_t port) {
  std::vector<std::string> inodes;
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
      f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      // The port is in hex: 0100007F:13BA is port 5050.
      if (colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port)
        inodes.push_back(inode);
    }
  }
  if (inodes.empty()) return 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  int found = 0;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == getpid()) continue;
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      // readlink adds no terminator; the zeroed buffer and the byte held back provide it.
      char target[128] = {};
      const std::string link = fdDir + "/" + fd->d_name;
      if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
      for (const std::string& inode : inodes)
        if (std::string(target) == "socket:[" + inode + "]") found = std::stoi(pid);
    }
    closedir(fds);
    if (found) break;
  }
  closedir(proc);
  return found;
}

BenchResult RunBench(const BenchOptions& o, const std::function<void(std::string_view)>& progress) {
  if (enet_initialize() != 0) throw std::runtime_error("ENet could not be initialised");
  std::string host;
  std::uint16_t port = 0;
  if (!ParseHostPort(o.server, host, port) || port == 0)
    throw std::runtime_error("--server must be HOST:PORT");
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, host.c_str()) != 0 &&
      enet_address_set_host(&address, host.c_str()) != 0)
    throw std::runtime_error("cannot resolve " + host);
  address.port = port;
  const int pid = FindUdpPortOwner(port);

  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Unless given, one thread per 500 clients, rounded up, within the hardware's thread count: 1200
  // clients ask for 3.
  const int threads = o.threads > 0 ? o.threads : std::clamp((o.clients + 499) / 500, 1, hardware);
  Shared shared;
  std::vector<std::unique_ptr<Worker>> workers;
  // Whole rooms per worker, so a room's creator and joiners share a thread.
  const int rooms = (o.clients + o.roomSize - 1) / o.roomSize;
  int first = 0;
  for (int t = 0; t < threads; ++t) {
    // The first rooms % threads workers take one room more. 1000 clients in rooms of 16 make 63
    // rooms; two threads get 32 and 31, so 512 clients and then the 488 left, the last room half
    // full.
    const int roomsHere = rooms / threads + (t < rooms % threads ? 1 : 0);
    const int count = std::min(roomsHere * o.roomSize, o.clients - first);
    if (count <= 0) break;
    // Stays under the 4,095 peers one ENet host can hold.
    if (count > 4000) throw std::runtime_error("more than 4000 clients a thread: raise --threads");
    workers.push_back(std::make_unique<Worker>(o, shared, address, first, count,
                                               o.seed * 7919 + static_cast<std::uint64_t>(t)));
    first += count;
  }
  // Started only once every worker is built, so an exception above leaves no thread running. The
  // lambdas refer to elements of workers, which must stay unchanged until the joins.
  std::vector<std::thread> running;
  for (auto& w : workers) running.emplace_back([&w] { w->Run(); });

  // Everyone in (or 60 s gone), then the measured window.
  const auto enterBy = Clock::now() + std::chrono::seconds(60);
  while (shared.inRoom < o.clients && Clock::now() < enterBy)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (progress)
    progress(std::to_string(shared.inRoom.load()) + " of " + std::to_string(o.clients) +
             " clients in their rooms; measuring");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a first round of poses
  const double cpu0 = pid ? CpuSeconds(pid) : -1;
  const double t0 = shared.Now();
  shared.measuring = true;
  const auto end = Clock::now() + std::chrono::duration<double>(o.seconds);
  long rss = -1;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (pid) rss = std::max(rss, RssKb(pid));
  }
  shared.measuring = false;
  // The 200 ms sleeps can overrun the end, so rates divide by the measured time, not by o.seconds.
  const double t1 = shared.Now();
  const double cpu1 = pid ? CpuSeconds(pid) : -1;
  BenchResult r;
  r.clients = o.clients;
  r.members = shared.inRoom;
  shared.stop = true;
  for (auto& t : running) t.join();

  Histogram relay;
  std::uint64_t sent = 0, received = 0;
  for (auto& w : workers) {
    relay.Merge(w->relay);
    sent += w->sent;
    received += w->received;
    r.leaves += w->leaves;
    r.drops += w->drops;
    r.refusals += w->refusals;
  }
  workers.clear();
  r.seconds = t1 - t0;
  r.sentPerSecond = static_cast<double>(sent) / r.seconds;
  r.messagesPerSecond = static_cast<double>(received) / r.seconds;
  r.relayP50 = relay.Percentile(0.50);
  r.relayP99 = relay.Percentile(0.99);
  r.relayMax = relay.Percentile(1.0);
  // 100 is one core kept fully busy: 3 s of CPU time in a 2 s window gives 150.
  if (pid && cpu0 >= 0 && cpu1 >= 0) r.cpuPercent = 100 * (cpu1 - cpu0) / r.seconds;
  r.serverRssKb = rss;
  return r;
}

// A negative cpuPercent means not measured and prints as null in JSON; unmeasured memory prints as
// -1.
std::string FormatBench(const BenchResult& r, bool json) {
  char text[1024];
  if (json) {
    std::snprintf(text, sizeof text,
                  "{\"clients\":%d,\"members\":%d,\"seconds\":%.2f,\"sent_per_second\":%.0f,"
                  "\"messages_per_second\":%.0f,\"relay_ms\":{\"p50\":%.2f,\"p99\":%.2f,\"max\":%.2f},"
                  "\"cpu_percent\":%s,\"server_rss_kb\":%ld,\"leaves\":%ld,\"drops\":%ld,\"refusals\":%ld}",
                  r.clients, r.members, r.seconds, r.sentPerSecond, r.messagesPerSecond, r.relayP50,
                  r.relayP99, r.relayMax, r.cpuPercent < 0 ? "null" : std::to_string(r.cpuPercent).c_str(),
                  r.serverRssKb, r.leaves, r.drops, r.refusals);
  } else {
    std::snprintf(
        text, sizeof text,
        "members %d of %d\nmessages_per_second %.0f (sent %.0f)\nrelay_ms p50 %.2f p99 %.2f max %.2f\n"
        "cpu_percent %s\nserver_rss_kb %ld\nleaves %ld drops %ld refusals %ld",
        r.members, r.clients, r.messagesPerSecond, r.sentPerSecond, r.relayP50, r.relayP99, r.relayMax,
        r.cpuPercent < 0 ? "unknown (the server is not on this machine)"
                         : std::to_string(r.cpuPercent).c_str(),
        r.serverRssKb, r.leaves, r.drops, r.refusals);
  }
  return text;
}

}  // namespace velkaro::rooms
