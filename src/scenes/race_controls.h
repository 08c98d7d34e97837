// The on-screen controls of a race scene, one object per control scheme in "SettingsControl"
// order; SettingsApplyer shows the chosen one and hides the others:
//
//   0  Canvas/controlsKeyboard   nothing on screen: keyboard and gamepad
//   1  Canvas/controlsButtons    btnSteerLeft, btnSteerRight and the common set
//   2  Canvas/controlsWheel      steeringWheel (UISteerController) and the common set
//
// The common set of each touch scheme: btnAccel, btnBrake (held pedals), toggleCruise (holds the
// throttle, so a mouse can steer while the car drives; the brake pedal switches it off),
// btnHandBrake, btnBoost (held), btnReset, btnCameraView and, while the followed car has police
// lights, btnPoliceLights. Each calls the chase camera's handler of the same job.
#pragma once

#include <vector>

#include "platform/core/world.h"
#include "vehicle/vehicle_camera.h"

namespace velkaro {

inline constexpr int kControlSchemeCount = 3;

// Scheme objects in scheme order, built under `canvas`, all shown until a SettingsApplyer picks.
std::vector<GameObject*> BuildControlSchemes(World& world, GameObject& canvas, VehicleCamera& camera);

}  // namespace velkaro
