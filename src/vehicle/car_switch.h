// Hands the camera and the controls from one car to another (a scene with several drivable cars).
#pragma once

#include <vector>

#include "base/handle.h"
#include "platform/core/object.h"

namespace velkaro {

class CarSwitch : public Component {
 public:
  std::vector<Handle<GameObject>> Cars;  // car roots
  Handle<GameObject> MyCamera;           // the object carrying the VehicleCamera

  // Car `current` becomes the driven and followed one; every other car stops taking input. The
  // camera keeps its reset body: only its own set-up binds that.
  void CurrentCarActive(int current);
};

}  // namespace velkaro
