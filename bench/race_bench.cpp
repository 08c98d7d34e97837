// A whole headless bot race: four bots and the autopilot on one map, from the scene load to the
// results (or the time limit), at the headless frame time (1/60 s). The figure that matters is game seconds
// simulated per wall second on one core ("sim_s_per_wall_s", measured around the frame loop, so
// the scene build is left out of it).
#include <benchmark/benchmark.h>

#include "app/race_command.h"

namespace velkaro {
namespace {

void BM_BotRace(benchmark::State& state) {
  RaceOptions options;
  options.mode = RaceMode::bots;
  options.bots = 4;
  options.map = static_cast<int>(state.range(0));
  options.seed = 1;
  // A race that never ends would measure nothing more after this.
  options.maxSeconds = 300;
  if (const auto error = ValidateRaceOptions(options)) {
    state.SkipWithError(error->c_str());
    return;
  }
  double simSeconds = 0;
  double wallSeconds = 0;
  bool finished = true;
  for (auto _ : state) {
    const RaceReport report = RunRace(options);
    simSeconds += report.simSeconds;
    wallSeconds += report.wallSeconds;
    finished = finished && report.outcome == RaceReport::Outcome::finished;
  }
  state.counters["sim_s"] = simSeconds / static_cast<double>(state.iterations());
  state.counters["sim_s_per_wall_s"] = wallSeconds > 0 ? simSeconds / wallSeconds : 0;
  state.counters["finished"] = finished ? 1 : 0;
}
BENCHMARK(BM_BotRace)->DenseRange(0, 4)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace velkaro
