// The particles of the scene's emitters, simulated for drawing only: the game never reads them, so
// they follow the frame's scaled time (they stand still while the game is paused) and use their
// own random source, never the game's.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/world.h"
#include "platform/render/scene_parts.h"

namespace velkaro {

struct Particle {
  Vec3 position{0};
  Vec3 velocity{0};
  Vec4 color{1};
  float size = 0.5f;
  float age = 0;
  float lifetime = 1;
};

class ParticleField {
 public:
  // Moves live particles `dt` seconds on, ends the old ones and emits new ones from every active,
  // emitting ParticleEmitter, never holding more than `budget` at once.
  void Step(World& world, float dt, int budget);
  const std::vector<Particle>& particles() const { return particles_; }

  // A particle's drawn colour (fading out) and size (growing) at its age.
  static Vec4 ColorAt(const Particle& p);
  static float SizeAt(const Particle& p);

 private:
  struct Source {
    Handle<ParticleEmitter> emitter;
    float carry = 0;  // a part of a particle owed from earlier frames
  };
  float Unit();

  std::vector<Particle> particles_;
  std::map<std::uint64_t, Source> sources_;  // by the emitter's object id, so the order is fixed
  std::uint32_t state_ = 0x9e3779b9u;
};

}  // namespace velkaro
