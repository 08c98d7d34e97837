#include "garage/vehicle_camo_button.h"

#include "garage/vehicle_selector.h"
#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void VehicleCamoButton::OnEnable() { RefreshLock(); }

void VehicleCamoButton::RefreshLock() {
  if (!objLock) return;
  const int garagePosition = vehicleSelector ? vehicleSelector->selectedCar : 0;
  // A position below 0 has no key of its own; it reads as a car without points.
  const int level = garagePosition >= 0 ? CarLevel(world().prefs(), garagePosition) : 0;
  objLock->SetActive(level < requredLevel);
}

void VehicleCamoButton::SetCamo() {
  if (objLock && objLock->activeSelf()) return;
  if (vehicleSelector) vehicleSelector->SetActiveCarsCamo(material);
}

}  // namespace velkaro
