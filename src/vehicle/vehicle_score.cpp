#include "vehicle/vehicle_score.h"

#include <string>

#include "base/format.h"
#include "platform/core/world.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

void VehicleScore::DriftStart() { isDrifting = true; }

void VehicleScore::DriftStop() {
  if (!isDrifting) return;
  isDrifting = false;
  // A slide of a second or less is no drift; its time goes with it, so the next slide starts
  // from nothing.
  if (driftTime <= 1.0f) {
    driftTime = 0;
    return;
  }
  world().log().Write("Drift With a Time Of : " + FormatFloat(driftTime) +
                      " | isCollision : " + (isCollision ? "True" : "False"));
  finalDriftTime += driftTime;
  drifts += 1;
  driftTime = 0;
  isCollision = false;
}

void VehicleScore::Start() { vehicleControl = GetComponent<VehicleControl>(); }

void VehicleScore::Update() {
  if (isDrifting) driftTime += world().time().deltaTime();
  if (vehicleControl && vehicleControl->speed > topSpeed) topSpeed = vehicleControl->speed;
}

void VehicleScore::OnCollisionEnter(const Collision&) {
  isCollision = true;
  collisions += 1;
}

}  // namespace velkaro
