/*
 * Simulates the smoke and dust that emitters give off, on the CPU. Step first ages, moves and
 * removes the living particles, then matches its sources to the world's emitters, then lets each
 * source emit. ColorAt and SizeAt work out the look from a particle's age when asked, so the
 * stored colour and size stay as they were at birth.
 */
#include "platform/gl/particles.h"

#include <algorithm>
#include <cmath>

namespace velkaro {

// Uniform in [0, 1): the top 24 bits fit a float exactly, so the result cannot round up to 1. The
// state must not be 0, which xorshift would never leave.
float ParticleField::Unit() {
  // xorshift32: cheap, and the look does not need more.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
}

Vec4 ParticleField::ColorAt(const Particle& p) {
  const float t = p.lifetime > 0 ? Clamp01(p.age / p.lifetime) : 1;
  Vec4 c = p.color;
  // The factor is 0.2 at birth, 0.9 at a tenth of the life and 0 at its end.
  c.w *= (1 - t) * std::min(1.0f, t * 8 + 0.2f);  // a quick fade in, a long fade out
  return c;
}

float ParticleField::SizeAt(const Particle& p) {
  const float t = p.lifetime > 0 ? Clamp01(p.age / p.lifetime) : 1;
  return p.size * (0.6f + 1.2f * t);
}

void ParticleField::Step(World& world, float dt, int budget) {
  if (dt <= 0) return;
  for (Particle& p : particles_) {
    p.age += dt;
    p.position += p.velocity * dt;
    // An exponential slows particles equally over a second whatever the frame rate.
    p.velocity *= std::exp(-1.5f * dt);
    p.velocity.y += 0.4f * dt;  // smoke and dust drift upwards
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

  std::vector<ParticleEmitter*> emitters;
  world.FindObjectsOfType(emitters);
  for (ParticleEmitter* e : emitters) {
    auto [it, fresh] = sources_.try_emplace(e->gameObject().id());
    // An object whose emitter was replaced starts again with nothing owed.
    if (fresh || it->second.emitter.get() != e) it->second = Source{Handle<ParticleEmitter>(*e), 0};
  }
  for (auto it = sources_.begin(); it != sources_.end();) {
    ParticleEmitter* e = it->second.emitter.get();
    if (!e) {
      it = sources_.erase(it);
      continue;
    }
    Source& s = it->second;
    // Advanced here so that the early continue below cannot loop on the same source; s still
    // refers to the current one.
    ++it;
    if (!e->isActiveAndEnabled() || !e->emitting || e->rateOverTime <= 0) {
      // Dropping the debt avoids a leftover birth when the emitter resumes.
      s.carry = 0;
      continue;
    }
    // At 30 a second and a dt of 1/60 this adds 0.5, so a particle is born every second frame.
    s.carry += e->rateOverTime * dt;
    const Vec3 origin = e->transform().position();
    const Vec3 forward = e->transform().forward();
    while (s.carry >= 1) {
      s.carry -= 1;
      // Births over budget are paid for and lost, not saved up for a burst later.
      if (static_cast<int>(particles_.size()) >= budget) continue;
      // Shared by position and velocity, so a particle drifts outwards on the side where it was
      // born.
      const Vec3 spread(Unit() - 0.5f, Unit() - 0.5f, Unit() - 0.5f);
      Particle p;
      p.position = origin + spread * 0.2f;
      p.velocity = (forward + spread * 0.6f) * e->startSpeed;
      p.color = e->startColor;
      p.size = e->startSize * (0.8f + 0.4f * Unit());
      p.lifetime = std::max(0.05f, e->startLifetime * (0.8f + 0.4f * Unit()));
      // Spread the births over the frame so a fast car leaves a trail, not clumps.
      p.age = Unit() * std::min(dt, p.lifetime * 0.5f);
      // Moves the particle to where its head start in age would have taken it; that age is at most
      // half its life, so it is not born expired.
      p.position += p.velocity * p.age;
      particles_.push_back(p);
    }
  }
}

}  // namespace velkaro
