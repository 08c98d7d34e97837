// A paint button of the garage. Its paint is locked until the car on show has reached
// `requredLevel` in its own points ("CarLevel" + garage position over "CarLevelDevition"); a
// locked button shows its lock and ignores presses.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"

namespace velkaro {

class VehicleSelector;

class VehicleCamoButton : public Component {
 public:
  Handle<VehicleSelector> vehicleSelector;
  int requredLevel = 0;  // car level that unlocks the paint; 0 never locks
  int material = 0;      // paint number
  Handle<GameObject> objLock;

  // Each time the button is shown, the lock follows the car on show.
  void OnEnable() override;
  // Bound to the button: paints the car on show unless the lock is shown.
  void SetCamo();
  // Shows or hides the lock for the car on show. The garage calls it when the car on show changes
  // while the buttons stay on screen.
  void RefreshLock();
};

}  // namespace velkaro
