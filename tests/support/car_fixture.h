// A fresh World with the proving ground and the real car templates, and helpers to drive a car
// through its input fields (touch mode, as the on-screen controls do).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "content/car_builder.h"
#include "content/car_catalogue.h"
#include "content/proving_ground.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "support/world_with.h"
#include "vehicle/vehicle_control.h"
#include "vehicle/vehicle_score.h"

namespace velkaro::testing {

inline constexpr float kStep = 0.02f;

class CarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(CarCatalogueError().has_value()) << *CarCatalogueError();
    RegisterCarTemplates(world);
    BuildProvingGround(world, kStreetTag);
  }

  static const CarDefinition& DefaultCar() { return CarCatalogue().front(); }

  // A car from a (possibly edited) definition, at a pose; registered as a template of its own so
  // that its set-up runs exactly as for a garage car.
  VehicleControl& Spawn(const CarDefinition& def, StartPose pose) {
    const std::string name = "TestCar" + std::to_string(++spawned_);
    world.templates().Add(name, [def](World& w) -> GameObject& { return BuildCar(w, def); });
    GameObject* root = world.Instantiate(name, pose.position, pose.rotation);
    EXPECT_NE(root, nullptr);
    VehicleControl* vc = root->GetComponent<VehicleControl>();
    EXPECT_NE(vc, nullptr);
    return *vc;
  }
  VehicleControl& Spawn(const CarDefinition& def = DefaultCar(), std::string_view surface = kStreetTag) {
    return Spawn(def, ProvingGroundStart(surface));
  }

  static VehicleScore& Score(VehicleControl& car) { return *car.GetComponent<VehicleScore>(); }

  // Touch-mode inputs: accel > 0 is the forward pedal, < 0 the back pedal.
  static void Drive(VehicleControl& car, float accel, float steer = 0, bool handbrake = false) {
    car.controlMode = ControlMode::touch;
    car.activeControl = true;
    car.accelFwd = accel > 0 ? accel : 0;
    car.accelBack = accel < 0 ? accel : 0;
    car.steerAmount = steer;
    car.brake = handbrake;
  }

  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world.Frame(kStep);
  }
  void Run(float seconds) { Step(static_cast<int>(seconds / kStep + 0.5f)); }

  // Steps until the condition holds (checked after each step); the game time it took, or nullopt.
  std::optional<float> RunUntil(const std::function<bool()>& done, float maxSeconds) {
    const int steps = static_cast<int>(maxSeconds / kStep + 0.5f);
    for (int i = 1; i <= steps; ++i) {
      Step();
      if (done()) return static_cast<float>(i) * kStep;
    }
    return std::nullopt;
  }

  // Full throttle from where the car is until it reaches a speed; false if it never does.
  bool AccelerateTo(VehicleControl& car, float speed, float maxSeconds = 20) {
    Drive(car, 1);
    return RunUntil([&] { return car.speed >= speed; }, maxSeconds).has_value();
  }

  static Vec3 Horizontal(Vec3 v) { return {v.x, 0, v.z}; }

  WorldWith<PhysicsWorld> world;

 private:
  int spawned_ = 0;
};

}  // namespace velkaro::testing
