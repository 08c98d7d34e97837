// Applies the stored settings when a scene starts: the target frame rate (the menus' own in scenes
// 0 and 1), the chase camera's angle, which control scheme's on-screen controls show, and the sun's
// real-time shadows; and the stored quality level and render scale, so that they hold from the
// game's first scene on. (The car's own control mode follows "SettingsControl" in the spawner.)
#pragma once

#include <vector>

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/render/scene_parts.h"
#include "vehicle/vehicle_camera.h"

namespace velkaro {

class SettingsApplyer : public Component {
 public:
  Handle<VehicleCamera> vehicleCamera;       // takes the angle
  Handle<Light> sun;                         // the scene's directional light
  std::vector<Handle<GameObject>> controls;  // one object per control scheme, in scheme order

  void Start() override;
};

}  // namespace velkaro
