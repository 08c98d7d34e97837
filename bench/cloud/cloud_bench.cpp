// The cloud service's figures: merge writes of a player document on SQLite (service layer, one
// thread), document reads over loopback HTTP with 200 clients at once (p50/p99), and a sign-in
// (argon2id at 19 MiB, 2 passes). Run: build/velkaro_cloud_bench.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "accounts.h"
#include "cloud_server.h"
#include "documents.h"
#include "protocol/cloud/cloud_documents.h"

namespace velkaro::cloud {
namespace {

// Gives an empty directory under the system's temp folder. The process id in the name keeps two
// runs at the same time apart, and the removal clears what an earlier process with the same id
// left. A second call with the same name wipes the first one's files.
std::filesystem::path Folder(const char* name) {
  auto p = std::filesystem::temp_directory_path() /
           (std::string("velkaro-bench-") + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

PlayerData Profile(int level) {
  PlayerData d;
  d.UserName = "Bencher";
  d.Level = level;
  d.Cars = std::vector<Car>(10, Car{1, 2000});
  return d;
}

void BM_MergePlayerDocumentSqlite(benchmark::State& state) {
  const auto folder = Folder("merge");
  auto store = OpenStore("sqlite:" + (folder / "cloud.db").string(), 2);
  auto mailer = MakeOutboxMailer(folder / "outbox", "x@y.z");
  ServiceContext ctx(*store, *mailer, ServiceSettings{}, {});
  DocumentService documents(ctx);
  const Actor player{ActorKind::kPlayer, "benchuid"};
  int level = 0;
  for (auto _ : state) {
    // Level goes up with every write, so no merge repeats the stored value. The actor's uid equals
    // the document id, as the rule for writing to Players demands.
    const auto o = documents.Write(player, "Players", "benchuid", ToStored(Profile(++level)),
                                   WriteMode::kMerge, std::nullopt, "127.0.0.1");
    if (!o.ok()) state.SkipWithError(o.error.message.c_str());
  }
  state.SetItemsProcessed(state.iterations());
  // Closing the store first lets go of the database file before its folder is deleted.
  store.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MergePlayerDocumentSqlite)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A live server in its own folder with one account and that account's player document, ready
// before the timing starts. The folder is declared first because the constructor builds the
// database path from it.
struct RunningCloud {
  std::filesystem::path folder = Folder("http");
  std::unique_ptr<CloudServer> server;
  std::string uid, token, email = "bench@example.com", password = "benchmark pass";
  RunningCloud() {
    ServerOptions o;
    // Port 0 lets the system pick a free port, so the address is read from the server after Start.
    o.port = 0;
    o.database = "sqlite:" + (folder / "cloud.db").string();
    o.mail_outbox = folder / "outbox";
    // More threads than the 200 clients that read at once, so each open connection can have one.
    o.threads = 256;
    // All sign-ins come from one client and count against one limit; a million per 60 s keeps the
    // sign-in loop below it.
    o.service.limits.sign_in_per_client = {1000000, 60};
    server = std::make_unique<CloudServer>(o, [](std::string_view) {});
    server->Start();
    httplib::Client c(server->url());
    const auto r = c.Post("/v1/accounts", EncodeCredentials({email, password}).dump(), "application/json");
    const Json g = Json::parse(r->body);
    uid = g["uid"];
    token = g["token"];
    c.Patch("/v1/documents/Players/" + uid, {{"Authorization", "Bearer " + token}},
            ToStored(Profile(1)).dump(), "application/json");
  }
  ~RunningCloud() {
    server.reset();
    std::filesystem::remove_all(folder);
  }
};

// 200 clients, each on its own keep-alive connection, read the same player document in a loop.
void BM_ReadDocument200Clients(benchmark::State& state) {
  RunningCloud cloud;
  constexpr int kClients = 200;
  constexpr int kReadsEach = 100;
  std::vector<double> all;
  for (auto _ : state) {
    // Sized before the threads start and not resized after, and each thread appends only to its
    // own inner vector, so no lock is needed.
    std::vector<std::vector<double>> latencies(kClients);
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    // Taken before the threads exist, so the wall time includes starting them and opening their
    // connections.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] {
        httplib::Client c(cloud.server->url());
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        const httplib::Headers h{{"Authorization", "Bearer " + cloud.token}};
        for (int n = 0; n < kReadsEach; ++n) {
          const auto s = std::chrono::steady_clock::now();
          const auto r = c.Get("/v1/documents/Players/" + cloud.uid, h);
          const auto e = std::chrono::steady_clock::now();
          if (!r || r->status != 200) ++failures;
          latencies[i].push_back(std::chrono::duration<double, std::milli>(e - s).count());
        }
      });
    for (auto& t : clients) t.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    state.counters["reads_per_s"] = kClients * kReadsEach / wall;
    if (failures) state.SkipWithError("some reads failed");
  }
  std::sort(all.begin(), all.end());
  // With 3 iterations of 200 × 100 reads there are 60 000 samples, so p50 is sorted entry 30 000
  // and p99 is entry 59 400.
  state.counters["p50_ms"] = all[all.size() / 2];
  state.counters["p99_ms"] = all[all.size() * 99 / 100];
}
// Real time is used because the work happens on other threads than the one that runs the loop.
BENCHMARK(BM_ReadDocument200Clients)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SignIn(benchmark::State& state) {
  RunningCloud cloud;
  httplib::Client c(cloud.server->url());
  c.set_keep_alive(true);
  const std::string body = EncodeCredentials({cloud.email, cloud.password}).dump();
  for (auto _ : state) {
    const auto r = c.Post("/v1/sessions", body, "application/json");
    if (!r || r->status != 200) state.SkipWithError("sign-in failed");
  }
}
BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace velkaro::cloud

BENCHMARK_MAIN();
