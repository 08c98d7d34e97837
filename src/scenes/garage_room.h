// The 3D garage of the start scene: a lit showroom with a turntable, the garage's cars standing on
// it (one shown at a time by the car picker), and the orbiting camera.
//
//   Garage/{Floor, BackWall, LeftWall, RightWall, Turntable, Sun, Lamp0..Lamp2}
//   GaragePivot (GarageCameraRotate) / GarageCamera (Camera)
//   the cars: roots named as their templates, in garage order
#pragma once

#include <vector>

#include "platform/core/world.h"

namespace velkaro {

class GarageCameraRotate;

struct GarageRoom {
  GameObject* root = nullptr;
  GarageCameraRotate* orbit = nullptr;
  std::vector<GameObject*> cars;  // garage order; a car whose template is missing is left out
};

// Cars are show pieces here: their bodies kinematic, their driving, bot and room parts off.
GarageRoom BuildGarageRoom(World& world);

}  // namespace velkaro
