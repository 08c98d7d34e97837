#include "scenes/race_car.h"

#include <cassert>
#include <cmath>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "content/car_builder.h"
#include "content/sound_clips.h"
#include "platform/audio/audio_source.h"
#include "platform/render/scene_parts.h"
#include "platform/rooms/network_identity.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "race/vehicle_personalization.h"
#include "vehicle/police_lights.h"

namespace velkaro {

namespace {

// How a bot paces itself. The driver's desired speed is top × (0.05 + 0.95 × d / caution distance)
// for a target d metres ahead (its TargetDistance rule, kept). Two choices make that a pace:
//   - the tracker's target runs kBotTargetAhead m plus kBotTargetAheadPerSpeed m per m/s ahead of
//     the car, so on a straight the desired speed settles near 29 m/s (79 speed units) instead of
//     the crawl a target a few metres ahead gives; in a bend the target's chord shortens and the
//     bot slows, the more the tighter the bend; the far target also keeps the lateral wander from
//     turning into full steering lock;
//   - the caution distance grows with the car's top speed (100 m for a top speed of 220), which
//     takes the top speed out of the rule but for its 5 % floor: every car's bot aims at about the
//     same pace, and how fast a bot finishes depends on how its car accelerates, brakes and holds
//     the road. (With a fixed distance the pace grows faster than the top speed, and a bot in the
//     fastest car laps the slowest's by far more than the cars differ.)
constexpr float kBotTargetAhead = 15;                      // m
constexpr float kBotTargetAheadPerSpeed = 0.6f;            // m per m/s
constexpr float kBotCautionPerTopSpeed = 100.0f / 220.0f;  // m per speed unit of top speed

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
  // Dark and silent until the driver switches them on (the lights button or key E).
  lights.activeLight = false;
  GameObject* red = car.transform().FindDeep(kRedLampName);
  GameObject* blue = car.transform().FindDeep(kBlueLampName);
  if (red && red->GetComponent<Light>()) lights.RedLights.emplace_back(*red->GetComponent<Light>());
  if (blue && blue->GetComponent<Light>()) lights.BlueLights.emplace_back(*blue->GetComponent<Light>());
  GameObject& sirenNode = car.world().CreateObject("Siren", &car);
  const GameObject* bar = car.transform().FindDeep("PoliceLightBar");
  sirenNode.transform().localPosition = bar ? bar->transform().localPosition : Vec3(0, 1.5f, 0);
  AudioSource& siren = sirenNode.AddComponent<AudioSource>();
  siren.loop = true;
  siren.spatialBlend = 1;
  siren.minDistance = 8;
  siren.maxDistance = 250;
  siren.volume = 0.8f;
  lights.policeAudioSource = siren;
  lights.policeAudioClips = {std::string(kSirenTwoToneClip), std::string(kSirenTwoToneFastClip)};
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
  WaypointProgressTracker& route = car.AddComponent<WaypointProgressTracker>();
  route.lookAheadForTargetOffset = kBotTargetAhead;
  route.lookAheadForTargetOffsetFactor = kBotTargetAheadPerSpeed;
  VahicleControllerAI& driver = car.AddComponent<VahicleControllerAI>();
  driver.m_BrakeCondition = BrakeCondition::TargetDistance;
  driver.m_CautiousMaxDistance = kBotCautionPerTopSpeed * def.setting.LimitForwardSpeed;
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
