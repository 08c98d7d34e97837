#include "ai/vehicle_ai_race_tracker.h"

#include "ai/vahicle_controller_ai.h"
#include "platform/core/world.h"

namespace velkaro {

void VehicleAIRaceTracker::Start() { controllerAI = GetComponent<VahicleControllerAI>(); }

// The race may start a bot created in the same frame, before its Start has bound the driver.
VahicleControllerAI* VehicleAIRaceTracker::Driver() {
  if (!controllerAI) controllerAI = GetComponent<VahicleControllerAI>();
  return controllerAI.get();
}

void VehicleAIRaceTracker::Update() {
  if (isStarted) raceTime += world().time().deltaTime();
}

void VehicleAIRaceTracker::StartRace() {
  if (VahicleControllerAI* driver = Driver()) driver->m_Driving = true;
  isStarted = true;
}

void VehicleAIRaceTracker::StopRace() {
  isStarted = false;
  StartCoroutine(StopDriving(world().random().Range(kStopDelayMin, kStopDelayMax)));
}

Task VehicleAIRaceTracker::StopDriving(float _time) {
  co_await Wait{_time};
  if (VahicleControllerAI* driver = Driver()) driver->m_Driving = false;
}

}  // namespace velkaro
