// A car controller without set-up or driving step: the test owns its fields (speed, gear, engine
// speed, inputs), and the parts under test only read and write them.
#pragma once

#include "vehicle/vehicle_control.h"

namespace velkaro {

class StillCar : public VehicleControl {
 public:
  void Awake() override {}
  void Start() override {}
  void FixedUpdate() override {}
  void Update() override {}
};

}  // namespace velkaro
