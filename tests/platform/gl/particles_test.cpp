// The particles drawn for the emitters: emitted at their rate, within the budget, frozen at dt 0,
// gone with their emitter's object.
#include "platform/gl/particles.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

ParticleEmitter& Emitter(World& world, float rate, float lifetime) {
  GameObject& o = world.CreateObject("Exhaust");
  ParticleEmitter& e = o.AddComponent<ParticleEmitter>();
  e.emitting = true;
  e.rateOverTime = rate;
  e.startLifetime = lifetime;
  world.CompleteCreation();
  return e;
}

TEST(Particles, EmitAtTheirRateAndEndAtTheirLifetime) {
  for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 144}) {
    World world;
    Emitter(world, 50, 0.5f);
    ParticleField field;
    const int steps = static_cast<int>(std::lround(0.4 / dt));
    for (int i = 0; i < steps; ++i) field.Step(world, dt, 10000);
    // 0.4 s at 50 per second; none has reached its (at least 0.4 s) lifetime yet.
    EXPECT_NEAR(static_cast<double>(field.particles().size()), 20, 1.5) << dt;
    for (int i = 0; i < steps * 4; ++i) field.Step(world, dt, 10000);
    // In the steady state the count is the rate times the mean lifetime.
    EXPECT_NEAR(static_cast<double>(field.particles().size()), 25, 6) << dt;
  }
}

TEST(Particles, TheBudgetCapsTheCount) {
  World world;
  Emitter(world, 1000, 5);
  Emitter(world, 1000, 5);
  ParticleField field;
  for (int i = 0; i < 60; ++i) field.Step(world, 1.0f / 60, 300);
  EXPECT_EQ(field.particles().size(), 300u);
}

TEST(Particles, PausedTimeFreezesThemAndAStoppedEmitterEmitsNothing) {
  World world;
  ParticleEmitter& e = Emitter(world, 100, 2);
  ParticleField field;
  for (int i = 0; i < 30; ++i) field.Step(world, 1.0f / 60, 1000);
  const auto frozen = field.particles();
  for (int i = 0; i < 30; ++i) field.Step(world, 0, 1000);
  ASSERT_EQ(field.particles().size(), frozen.size());
  EXPECT_EQ(field.particles().front().position, frozen.front().position);
  e.Stop();
  const size_t before = field.particles().size();
  field.Step(world, 1.0f / 60, 1000);
  EXPECT_LE(field.particles().size(), before);
}

TEST(Particles, FadeOutAndGrowWithAge) {
  Particle p;
  p.color = {1, 1, 1, 0.8f};
  p.size = 1;
  p.lifetime = 2;
  p.age = 0.5f;
  const float early = ParticleField::ColorAt(p).w;
  const float earlySize = ParticleField::SizeAt(p);
  p.age = 1.9f;
  EXPECT_LT(ParticleField::ColorAt(p).w, early);
  EXPECT_GT(ParticleField::SizeAt(p), earlySize);
  p.age = 2;
  EXPECT_EQ(ParticleField::ColorAt(p).w, 0);
}

}  // namespace
}  // namespace velkaro
