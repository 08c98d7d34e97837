// The proving ground with a small closed circuit laid on it and the real car templates: for the
// tests that drive a whole car (the autopilot, a bot on its route tracker).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "content/car_builder.h"
#include "content/car_catalogue.h"
#include "content/proving_ground.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/route/waypoint_circuit.h"
#include "support/world_with.h"
#include "vehicle/vehicle_control.h"

namespace velkaro::testing {

inline constexpr float kFrame = 0.02f;

// Corners of the circuit with the radius of each bend, in driving order; the bends are rounded
// with a few waypoints each. Five left-handers and one right-hander, the bend at (180, -300)
// the tightest. About 1.3 km, clear of the proving ground's sand and wall.
struct Corner {
  Vec3 at;
  float radius;
};
inline const std::vector<Corner> kCorners = {
    {{-120, 0, -680}, 25}, {{180, 0, -680}, 25}, {{180, 0, -300}, 12},
    {{60, 0, -300}, 15},   {{60, 0, -450}, 15},  {{-120, 0, -450}, 25},
};
inline const Vec3 kTightBend(180, 0, -300);

inline std::vector<Vec3> RoundedWaypoints(const std::vector<Corner>& corners) {
  std::vector<Vec3> out;
  const size_t n = corners.size();
  for (size_t i = 0; i < n; ++i) {
    const Vec3 prev = corners[(i + n - 1) % n].at, c = corners[i].at, next = corners[(i + 1) % n].at;
    const Vec3 in = Normalized(c - prev), outDir = Normalized(next - c);
    const float turn = Angle(in, outDir) * kDeg2Rad;
    const float tangent = corners[i].radius * std::tan(turn / 2);
    const Vec3 a = c - in * tangent, b = c + outDir * tangent;
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {  // a quadratic arc from a through c to b
      const float u = 1 - t;
      out.push_back(a * (u * u) + c * (2 * u * t) + b * (t * t));
    }
  }
  return out;
}

class CircuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(CarCatalogueError().has_value()) << *CarCatalogueError();
    RegisterCarTemplates(world);
    BuildProvingGround(world, kStreetTag);
    GameObject& circuitNode = world.CreateObject("Waypoints");
    circuit = &circuitNode.AddComponent<WaypointCircuit>();
    circuit->SetWaypoints(RoundedWaypoints(kCorners));
    world.CompleteCreation();
  }

  // The garage's first car on the ground at `position`, facing `yaw`, turned by `extra` first.
  GameObject& SpawnCar(Vec3 position, float yaw, Quat extra = IdentityQuat()) {
    GameObject* root = world.Instantiate(CarTemplateName(0), position, Euler(0, yaw, 0) * extra);
    EXPECT_NE(root, nullptr);
    car = root->GetComponent<VehicleControl>();
    EXPECT_NE(car, nullptr);
    return *root;
  }

  // Where the route is `distance` m along, and the yaw that faces along it there.
  Vec3 RouteAt(float distance) const { return circuit->GetRoutePosition(distance); }
  float YawAt(float distance) const {
    const Vec3 d = circuit->GetRoutePoint(distance).direction;
    return std::atan2(d.x, d.z) * kRad2Deg;
  }
  // How far the car is from the route point at `progress`.
  float OffLine(float progress) const {
    return Distance(circuit->GetRoutePosition(progress), car->transform().position());
  }

  void Frame() { world.Frame(kFrame); }

  WorldWith<PhysicsWorld> world;
  WaypointCircuit* circuit = nullptr;
  VehicleControl* car = nullptr;
};

}  // namespace velkaro::testing
