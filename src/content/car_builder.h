// Car templates: each car of the catalogue as an object tree (rigid body, body collider, body
// mesh, wheel nodes, lights, sounds, emitters, camera viewpoints) with its VehicleControl and
// VehicleScore, registered by name with the World's template store.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/car_catalogue.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/render/mesh.h"
#include "platform/render/scene_parts.h"

namespace velkaro {

// Template of a wheel's contact emitter, copied by the driving step on first ground contact.
inline constexpr std::string_view kWheelParticleTemplate = "WheelParticle";
// The car's crash sound: a child of the root with an AudioSource playing the crash clip, for the
// car's VehicleDamage.
inline constexpr std::string_view kCrashSoundName = "CrashSound";
// Tag of the car root; checkpoints look for it.
inline constexpr std::string_view kPlayerTag = "Player";

// What a car is in the garage, beside how it drives: its identity, power range, paints and the
// renderers a paint goes on. Personalization reads it.
class CarProfile : public Component {
 public:
  int carId = 0;
  std::string carName;
  int requiredLevel = 0;
  float basePower = 0;
  float maxPower = 0;
  std::vector<std::shared_ptr<const Material>> paints;
  std::vector<Handle<MeshRenderer>> bodyParts;  // painted parts
  std::vector<Handle<Light>> policeLights;      // empty on cars without them
};

// Builds the car's object tree at the origin and returns its root (tagged "Player").
GameObject& BuildCar(World& world, const CarDefinition& car);
// Registers the wheel emitter template and one template per car of CarCatalogue(), under the
// car's template name. When the catalogue did not load, logs why and registers only the emitter.
void RegisterCarTemplates(World& world);
// The crash sound BuildCar gave the car; null for a car built otherwise.
AudioSource* CrashSoundOf(GameObject& car);
// The template name of a garage car, or empty for an unknown ID.
std::string CarTemplateName(int carId);

}  // namespace velkaro
