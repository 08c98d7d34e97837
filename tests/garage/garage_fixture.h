// A garage as the picker and the paint buttons see it: stand-in cars that carry exactly what they
// read (a VehiclePersonalization with ID, required level, name, picture and power range, and a
// VehicleControl whose set-up holds power and stiffness), the picker's labels, sliders, arrows,
// lock and start button.
//
// The stand-in cars have no wheels, so their VehicleControl says so in the log and stays disabled;
// nothing here drives. They are created before the picker, so their personalization starts first
// and sets the power from the car's points, as in the start scene.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "garage/vehicle_selector.h"
#include "platform/core/world.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_builders.h"
#include "race/vehicle_personalization.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro::test {

struct GarageCar {
  const char* name;
  int requiredLevel;
  int basePower;
  int maxPower;
  float stiffness;
};

inline constexpr float kGarageFrame = 1.0f / 64;

class GarageFixture : public ::testing::Test {
 protected:
  GarageFixture() : log(world.log()) {
    world.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>());
  }

  // Builds the garage and runs the first frame, in which the cars and then the picker start.
  void Build(const std::vector<GarageCar>& garage) {
    for (size_t i = 0; i < garage.size(); ++i) {
      const GarageCar& c = garage[i];
      GameObject& car = world.CreateObject(c.name);
      VehiclePersonalization& look = car.AddComponent<VehiclePersonalization>();
      look.ID = static_cast<int>(i);
      look.VehicleName = std::string(c.name) + " GT";
      look.img = std::string("car_") + c.name;
      look.RequredLevel = c.requiredLevel;
      look.defaultCarPower = c.basePower;
      look.maxCarPower = c.maxPower;
      VehicleControl& control = car.AddComponent<VehicleControl>();
      control.carSetting.stiffness = c.stiffness;
      cars.push_back(&car);
    }
    GameObject& canvas = CreateCanvas(world).gameObject();
    GameObject& panel = CreateUiElement(world, "panelGarage", &canvas, {0, 0}, {1280, 720});
    selector = &panel.AddComponent<VehicleSelector>();
    for (GameObject* car : cars) selector->cars.emplace_back(*car);
    selector->btnNext = CreateButton(world, "btnNext", &panel, {500, 0}, {96, 96}, ">").gameObject();
    selector->btnPrevious = CreateButton(world, "btnPrevious", &panel, {-500, 0}, {96, 96}, "<").gameObject();
    selector->btnStart = CreateButton(world, "btnStart", &panel, {0, -300}, {300, 72}, "Select").gameObject();
    selector->objLock = CreateUiElement(world, "objLock", &panel, {0, 100}, {200, 200});
    selector->txtLockLevel =
        CreateText(world, "txtLockLevel", selector->objLock.get(), {0, 0}, {200, 80}, "");
    selector->txtCarName = CreateText(world, "txtCarName", &panel, {0, 300}, {600, 60}, "");
    selector->txtCarLevel = CreateText(world, "txtCarLevel", &panel, {-400, 100}, {100, 40}, "");
    selector->sliderCarLevel = Slider(panel, "sliderCarLevel");
    selector->txtCarPower = CreateText(world, "txtCarPower", &panel, {-400, 0}, {100, 40}, "");
    selector->sliderCarPower = Slider(panel, "sliderCarPower");
    selector->txtCarStifftness = CreateText(world, "txtCarStifftness", &panel, {-400, -100}, {100, 40}, "");
    selector->sliderCarStifftness = Slider(panel, "sliderCarStifftness");
    selector->imgCarImage = CreateImage(world, "imgCarImage", &panel, {0, 200}, {200, 100});
    world.CompleteCreation();
    world.Frame(kGarageFrame);
  }

  velkaro::Slider& Slider(GameObject& panel, std::string name) {
    return CreateUiElement(world, std::move(name), &panel, {0, 0}, {300, 20}).AddComponent<velkaro::Slider>();
  }

  bool Shown(const Handle<GameObject>& o) const { return o && o->activeSelf(); }
  int CarsShown() const {
    int n = 0;
    for (const GameObject* car : cars) n += car->activeSelf() ? 1 : 0;
    return n;
  }

  World world;
  LogCapture log;
  std::vector<GameObject*> cars;
  VehicleSelector* selector = nullptr;
};

// Three cars: free, level 5, level 10.
inline const std::vector<GarageCar> kThreeCars = {
    {"Kestrel", 0, 100, 200, 2.5f}, {"Tundra", 5, 120, 150, 3.4f}, {"Halcyon", 10, 70, 100, 5.0f}};

}  // namespace velkaro::test
