#include "vehicle/vehicle_score.h"

#include <string>

#include "base/format.h"
#include "platform/core/world.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

void VehicleScore::DriftStart() { isDrifting = true; }

void VehicleScore::DriftStop() {
  // A drift of a second or less is not ended: it stays in progress and keeps its time.
  if (!isDrifting || driftTime <= 1.0f) return;
  world().log().Write("Drift With a Time Of : " + FormatFloat(driftTime) +
                      " | isCollision : " + (isCollision ? "True" : "False"));
  finalDriftTime += driftTime;
  drifts += 1;
  driftTime = 0;
  isDrifting = false;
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
