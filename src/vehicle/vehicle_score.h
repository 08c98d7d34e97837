// A car's score record: drifts (counted once they last more than a second), their total time,
// collisions begun with any body, and the top speed. The driving step starts a drift while any
// wheel slides and stops it once none does; the race results read the totals.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"

namespace velkaro {

class VehicleControl;

class VehicleScore : public Component {
 public:
  Handle<VehicleControl> vehicleControl;
  bool isDrifting = false;
  bool isCollision = false;  // hit something since the last counted drift
  float driftTime = 0;       // seconds of the drift in progress
  float topSpeed = 0;        // speed units
  int collisions = 0;
  int drifts = 0;
  float finalDriftTime = 0;  // seconds of all counted drifts

  void DriftStart();
  // Ends the drift in progress: counted if it lasted more than a second, dropped otherwise.
  void DriftStop();

  void Start() override;
  void Update() override;
  void OnCollisionEnter(const Collision& collision) override;
};

}  // namespace velkaro
