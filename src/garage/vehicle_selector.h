// The garage's car picker: the player flips through the cars one at a time, sees each one's name,
// picture, level, engine power and grip and whether the player's level unlocks it, and chooses
// it. The choice is stored as three profile keys the rest of the game reads: the garage position
// ("SelectedCar"), the car id ("SelectedCarID") and the template name ("SelectedCarName").
//
// Every car object carries a VehiclePersonalization (ID, RequredLevel, VehicleName, img,
// maxCarPower) and a VehicleControl (carSetting.carPower, carSetting.stiffness); the list is
// numbered 0, 1, 2, ... in garage order, each car's ID its position.
#pragma once

#include <vector>

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class VehiclePersonalization;

// The grip slider's end: the stiffest tyres of any car stay below it.
inline constexpr float kMaxShownStiffness = 6;

class VehicleSelector : public Component {
 public:
  std::vector<Handle<GameObject>> cars;  // garage order; filled by the scene
  int selectedCar = 0;                   // position of the car on show; stored only by SelectCar
  Handle<GameObject> btnNext;
  Handle<GameObject> btnPrevious;
  Handle<GameObject> btnStart;  // hidden while the car on show is locked
  Handle<GameObject> objLock;
  Handle<Text> txtLockLevel;  // "Level\n" and the level that unlocks the car on show
  Handle<Text> txtCarName;
  Handle<Text> txtCarLevel;
  Handle<Slider> sliderCarLevel;  // points into the car's current level
  Handle<Text> txtCarPower;       // the power, or "MAX"
  Handle<Slider> sliderCarPower;
  Handle<Text> txtCarStifftness;
  Handle<Slider> sliderCarStifftness;
  Handle<Image> imgCarImage;

  // Shows the stored choice; a position outside the list shows car 0.
  void Start() override;
  void BTNNextCar();      // never past the last car
  void BTNPreviousCar();  // never before the first
  void SetCars();         // shows the car at selectedCar
  // Stores the car on show as the player's car and saves. A locked car is refused (log line):
  // it must never become the stored choice.
  void SelectCar();
  // A paint button's press: the car on show takes paint `camo` (stored under its "CarCamo" key).
  void SetActiveCarsCamo(int camo);

  // The player's level is below the car on show's RequredLevel (false with no car on show).
  bool CarOnShowLocked() const;
  VehiclePersonalization* CarOnShow() const;
};

}  // namespace velkaro
