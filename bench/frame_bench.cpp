// One frame of a scene with many objects that have per-frame and fixed-step calls.
#include <benchmark/benchmark.h>

#include "platform/core/world.h"

namespace velkaro {
namespace {

// The speed climbs by 1 per fixed step up to 90 and stays there; a 1/60 s frame then turns the
// object by 1.5 degrees, with the angle wrapped at 360.
struct Spinner : Component {
  float angle = 0;
  float speed = 0;
  void FixedUpdate() override { speed = MoveTowards(speed, 90, 1); }
  void Update() override {
    angle = Repeat(angle + speed * world().time().deltaTime(), 360);
    transform().localRotation = Euler(0, angle, 0);
  }
};

void BM_FrameWithObjects(benchmark::State& state) {
  World world;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    GameObject& o = world.CreateObject("spinner" + std::to_string(i));
    o.transform().localPosition = {static_cast<float>(i), 0, 0};
    o.AddComponent<Spinner>();
  }
  // One frame runs untimed, so that work done only on the first frame stays out of the figure.
  world.Frame(1.0f / 60);
  for (auto _ : state) world.Frame(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithObjects)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velkaro

BENCHMARK_MAIN();
