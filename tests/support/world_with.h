// A fresh World for a test, with the engine systems it names registered in that order, as a front
// end registers them: WorldWith<PhysicsWorld> world;
#pragma once

#include <utility>

#include "platform/core/world.h"

namespace velkaro {

template <class... Systems>
class WorldWith : public World {
 public:
  explicit WorldWith(WorldOptions options = {}) : World(std::move(options)) { (AddSystem<Systems>(), ...); }
};

}  // namespace velkaro
