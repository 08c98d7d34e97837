// The race car templates: every car of the garage carries the parts of every role (player, bot,
// online car), and the stored paint and points reach the real car.
#include "scenes/race_car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "content/car_catalogue.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/scene_parts.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/room_service_host.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "race/vehicle_personalization.h"
#include "support/world_with.h"
#include "vehicle/police_lights.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// One car of the catalogue made from its registered template, its creation complete and one frame
// run, so every part has started (outside a map scene: the personalization paints at once).
struct TemplateCar {
  explicit TemplateCar(const CarDefinition& def, int paint = 0, int points = 0) {
    world.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>());
    world.prefs().SetInt(CarCamoKey(def.id), paint);
    world.prefs().SetInt(CarLevelKey(def.id), points);
    RegisterRaceCarTemplates(world);
    car = world.Instantiate(def.templateName, Vec3(0), IdentityQuat());
    world.Frame(0.02f);
  }
  WorldWith<PhysicsWorld> world;
  GameObject* car = nullptr;
};

TEST(RaceCarTemplates, EveryCarCarriesThePartsOfEveryRole) {
  ASSERT_FALSE(CarCatalogueError()) << *CarCatalogueError();
  for (const CarDefinition& def : CarCatalogue()) {
    SCOPED_TRACE(def.templateName);
    TemplateCar t(def);
    ASSERT_NE(t.car, nullptr);
    GameObject& car = *t.car;

    const VehiclePersonalization* look = car.GetComponent<VehiclePersonalization>();
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->ID, def.id);
    EXPECT_EQ(look->VehicleName, def.name);
    EXPECT_EQ(look->img, "car_" + def.templateName);
    EXPECT_EQ(look->RequredLevel, def.requiredLevel);
    EXPECT_EQ(look->defaultCarPower, std::lround(def.basePower));
    EXPECT_EQ(look->maxCarPower, std::lround(def.maxPower));
    ASSERT_EQ(look->materials.size(), def.paints.size());
    EXPECT_GE(look->materials.size(), static_cast<size_t>(kBotPaintCount)) << "every car can be a bot";
    for (size_t i = 0; i < def.paints.size(); ++i) EXPECT_EQ(look->materials[i]->name, def.paints[i].name);
    // The painted parts are the builder's body shell and its painted trim, never the wheels.
    ASSERT_FALSE(look->meshRenderers.empty());
    std::set<std::string> parts;
    for (const Handle<MeshRenderer>& r : look->meshRenderers) {
      ASSERT_TRUE(r);
      parts.insert(r->gameObject().name);
    }
    EXPECT_TRUE(parts.count("Body"));
    for (const char* wheel : {"WheelFR", "WheelFL", "WheelRR", "WheelRL"}) EXPECT_FALSE(parts.count(wheel));

    const WaypointProgressTracker* route = car.GetComponent<WaypointProgressTracker>();
    const VahicleControllerAI* driver = car.GetComponent<VahicleControllerAI>();
    const VehicleAIRaceTracker* tracker = car.GetComponent<VehicleAIRaceTracker>();
    ASSERT_TRUE(route && driver && tracker);
    ASSERT_TRUE(route->target);
    EXPECT_EQ(driver->m_Target.get(), route->target.get()) << "the driver chases the tracker's target";
    EXPECT_FALSE(driver->m_Driving) << "a bot waits for its race start";
    EXPECT_EQ(tracker->carID, def.id);
    EXPECT_EQ(tracker->controllerAI.get(), driver);
    EXPECT_TRUE(car.GetComponent<NetworkIdentity>());
    EXPECT_TRUE(car.GetComponent<NetworkTransformSync>());

    const PoliceLights* lights = car.GetComponentInChildren<PoliceLights>(true);
    ASSERT_EQ(lights != nullptr, def.policeLights);
    if (lights) {
      ASSERT_EQ(lights->RedLights.size(), 1u);
      ASSERT_EQ(lights->BlueLights.size(), 1u);
      EXPECT_EQ(lights->RedLights[0]->gameObject().name, "PoliceLightRed");
      EXPECT_EQ(lights->BlueLights[0]->gameObject().name, "PoliceLightBlue");
      ASSERT_TRUE(lights->policeAudioSource) << "a siren";
      EXPECT_TRUE(lights->policeAudioSource->loop);
      EXPECT_EQ(lights->policeAudioClips.size(), 2u) << "two two-tone sirens to pick from";
    }
  }
}

// The stored paint reaches every painted part of the real car, and the stored points its power.
TEST(RaceCarTemplates, StoredPaintAndPointsReachTheCar) {
  ASSERT_FALSE(CarCatalogueError()) << *CarCatalogueError();
  for (const CarDefinition& def : CarCatalogue()) {
    SCOPED_TRACE(def.templateName);
    // 25000 points are ten power steps (a step per 2500 with the default divisor).
    TemplateCar t(def, /*paint=*/7, /*points=*/25000);
    const VehiclePersonalization& look = *t.car->GetComponent<VehiclePersonalization>();
    for (const Handle<MeshRenderer>& r : look.meshRenderers)
      EXPECT_EQ(r->material->name, def.paints[7].name) << r->gameObject().name;
    const long expected = std::min(std::lround(def.basePower) + 10, std::lround(def.maxPower));
    EXPECT_EQ(t.car->GetComponent<VehicleControl>()->carSetting.carPower, static_cast<float>(expected));
  }
}

TEST(RaceCarTemplates, PoliceLightsStayDarkUntilSwitchedOnThenFlashTheBuildersLamps) {
  const auto& cars = CarCatalogue();
  const auto police =
      std::find_if(cars.begin(), cars.end(), [](const CarDefinition& d) { return d.policeLights; });
  ASSERT_NE(police, cars.end()) << "the garage has a police car";
  TemplateCar t(*police);
  Light* red = t.car->transform().FindDeep("PoliceLightRed")->GetComponent<Light>();
  Light* blue = t.car->transform().FindDeep("PoliceLightBlue")->GetComponent<Light>();
  PoliceLights* lights = t.car->GetComponentInChildren<PoliceLights>(true);
  ASSERT_NE(lights, nullptr);
  // A second each way: the twelve phases run at twenty per second. Lit is what the renderer
  // draws a glow and casts light for: switched on, with an intensity.
  auto lit = [](const Light* l) { return l->enabled() && l->intensity > 0; };
  auto second = [&](bool& redOn, bool& blueOn) {
    redOn = blueOn = false;
    for (int i = 0; i < 50; ++i) {
      t.world.Frame(0.02f);
      redOn = redOn || lit(red);
      blueOn = blueOn || lit(blue);
    }
  };
  bool redOn, blueOn;
  second(redOn, blueOn);
  EXPECT_FALSE(redOn || blueOn) << "the lights flash from the start";
  lights->activeLight = true;
  second(redOn, blueOn);
  EXPECT_TRUE(redOn);
  EXPECT_TRUE(blueOn);
  lights->activeLight = false;
  second(redOn, blueOn);
  EXPECT_FALSE(redOn || blueOn);
}

}  // namespace
}  // namespace velkaro
