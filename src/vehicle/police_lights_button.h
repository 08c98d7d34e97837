// Shows the police-lights button only while the chase camera follows a car that has police lights.
// It sits on the control scheme, so it runs while the scheme is on screen.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"
#include "vehicle/vehicle_camera.h"

namespace velkaro {

class PoliceLightsButton : public Component {
 public:
  Handle<VehicleCamera> vehicleCamera;
  Handle<GameObject> button;

  void Update() override;
};

}  // namespace velkaro
