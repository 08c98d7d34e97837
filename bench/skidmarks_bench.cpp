// The skid-mark mesh rebuild with a full ring: four wheels sliding for long enough that every slot
// holds a chained point, as in a long drift.
#include <benchmark/benchmark.h>

#include "platform/core/world.h"
#include "vehicle/skidmarks.h"

namespace velkaro {
namespace {

constexpr int kWheels = 4;

struct SlidingCar {
  int last[kWheels] = {-1, -1, -1, -1};
  float z = 0;

  // One physics step: every wheel adds a point chained to its own trail.
  void Step(Skidmarks& marks) {
    z += 0.4f;
    for (int w = 0; w < kWheels; ++w)
      last[w] = marks.AddSkidMark(Vec3(static_cast<float>(w) * 1.5f, 0, z), Vec3(0, 1, 0), 0.6f, last[w]);
  }
};

// Fills a 1024-mark ring (and wraps it once) before timing.
Skidmarks& FullRing(World& world, SlidingCar& car) {
  Skidmarks& marks = world.CreateObject("Skidmarks").AddComponent<Skidmarks>();
  world.CompleteCreation();
  marks.skidmake = true;  // no wheels to equip: time the rebuild only
  for (int i = 0; i < 2 * marks.maxMarks / kWheels; ++i) car.Step(marks);
  marks.LateUpdate();
  return marks;
}

void BM_SkidmarkRebuildFullRing(benchmark::State& state) {
  World world;
  SlidingCar car;
  Skidmarks& marks = FullRing(world, car);
  for (auto _ : state) {
    marks.updated = true;
    marks.LateUpdate();
    benchmark::DoNotOptimize(marks.mesh()->vertices.data());
  }
  state.counters["segments"] = static_cast<double>(CountLiveSegments(marks));
  state.SetItemsProcessed(state.iterations() * CountLiveSegments(marks));
}
BENCHMARK(BM_SkidmarkRebuildFullRing)->Unit(benchmark::kMicrosecond);

// A frame of a drift: one physics step of four sliding wheels, then the rebuild.
void BM_SkidmarkFrameFourSlidingWheels(benchmark::State& state) {
  World world;
  SlidingCar car;
  Skidmarks& marks = FullRing(world, car);
  for (auto _ : state) {
    car.Step(marks);
    marks.LateUpdate();
    benchmark::DoNotOptimize(marks.mesh()->vertices.data());
  }
}
BENCHMARK(BM_SkidmarkFrameFourSlidingWheels)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velkaro
