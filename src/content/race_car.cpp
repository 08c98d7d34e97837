#include "content/race_car.h"

#include <cassert>
#include <cmath>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "content/car_builder.h"
#include "platform/render/scene_parts.h"
#include "platform/rooms/network_identity.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "race/vehicle_personalization.h"
#include "vehicle/police_lights.h"

namespace velkaro {

namespace {

// Names the car builder gives the lamps of its light bar.
constexpr const char* kRedLampName = "PoliceLightRed";
constexpr const char* kBlueLampName = "PoliceLightBlue";

void AddPersonalization(GameObject& car, const CarDefinition& def) {
  VehiclePersonalization& look = car.AddComponent<VehiclePersonalization>();
  look.ID = def.id;
  look.VehicleName = def.name;
  look.img = RaceCarPicture(def);
  look.RequredLevel = def.requiredLevel;
  // The catalogue holds the power range as floats; the personalization counts whole units.
  look.defaultCarPower = static_cast<int>(std::lround(def.basePower));
  look.maxCarPower = static_cast<int>(std::lround(def.maxPower));

  const CarProfile* profile = car.GetComponent<CarProfile>();
  assert(profile && "AddRaceParts needs a car made by BuildCar, which records paints and body parts");
  if (!profile) {
    car.world().log().Write("AddRaceParts: \"" + car.name + "\" has no CarProfile; it cannot be painted");
    return;
  }
  look.materials = profile->paints;
  look.meshRenderers = profile->bodyParts;
}

void AddPoliceLights(GameObject& car) {
  PoliceLights& lights = car.AddComponent<PoliceLights>();
  GameObject* red = car.transform().FindDeep(kRedLampName);
  GameObject* blue = car.transform().FindDeep(kBlueLampName);
  if (red && red->GetComponent<Light>()) lights.RedLights.emplace_back(*red->GetComponent<Light>());
  if (blue && blue->GetComponent<Light>()) lights.BlueLights.emplace_back(*blue->GetComponent<Light>());
  if (lights.RedLights.empty() || lights.BlueLights.empty())
    car.world().log().Write("AddRaceParts: \"" + car.name + "\" has police lights but no lamp \"" +
                            (lights.RedLights.empty() ? kRedLampName : kBlueLampName) + "\"");
}

}  // namespace

std::string RaceCarPicture(const CarDefinition& def) { return "car_" + def.templateName; }

void AddRaceParts(GameObject& car, const CarDefinition& def) {
  AddPersonalization(car, def);

  // The tracker first: it makes its target node when it wakes, and the driver, waking after it,
  // links itself to that node.
  car.AddComponent<WaypointProgressTracker>();
  VahicleControllerAI& driver = car.AddComponent<VahicleControllerAI>();
  VehicleAIRaceTracker& tracker = car.AddComponent<VehicleAIRaceTracker>();
  tracker.carID = def.id;
  tracker.controllerAI = driver;

  car.AddComponent<NetworkIdentity>();
  car.AddComponent<NetworkTransformSync>();

  if (def.policeLights) AddPoliceLights(car);
}

void RegisterRaceCarTemplates(World& world) {
  // The emitter template and the catalogue's error report come from the car builder; the car
  // templates registered there are then replaced by the race cars under the same names.
  RegisterCarTemplates(world);
  for (const CarDefinition& def : CarCatalogue()) {
    world.templates().Add(def.templateName, [def](World& w) -> GameObject& {
      GameObject& car = BuildCar(w, def);
      AddRaceParts(car, def);
      return car;
    });
  }
}

}  // namespace velkaro
