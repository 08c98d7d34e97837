/*
 * Keeps one position, selectedCar, and redraws the whole picker from it. Start reads it from the
 * profile, the arrows move it within the list, and each of them ends in SetCars, which shows the
 * car and fills the labels and sliders. Browsing leaves the profile alone; SelectCar alone writes
 * the choice, after checking the lock again.
 */
#include "garage/vehicle_selector.h"

#include <string>

#include "base/format.h"
#include "platform/core/world.h"
#include "race/vehicle_personalization.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

void Show(const Handle<GameObject>& o, bool shown) {
  if (o) o->SetActive(shown);
}

void Say(const Handle<Text>& label, const std::string& text) {
  if (label) label->SetText(text);
}

// Maximum before value: the slider clamps the value to the range it has at the time.
void Fill(const Handle<Slider>& slider, float value, float max) {
  if (!slider) return;
  // With the old maximum at 100, setting 250 first would leave the bar at 100 even after the
  // maximum rose to 300.
  slider->SetMaxValue(max);
  slider->SetValue(value);
}

}  // namespace

void VehicleSelector::Start() {
  selectedCar = world().prefs().GetInt(keys::SelectedCar, 0);
  if (selectedCar < 0 || static_cast<size_t>(selectedCar) >= cars.size()) {
    world().log().Write("VehicleSelector: stored car " + std::to_string(selectedCar) +
                        " is not in the garage of " + std::to_string(cars.size()) + "; showing car 0");
    // The fallback is not written to the profile, which keeps the old number until SelectCar
    // stores a new one.
    selectedCar = 0;
  }
  SetCars();
}

void VehicleSelector::BTNNextCar() {
  // Compared as int: in an empty garage size() - 1 would wrap round to a huge unsigned number,
  // while here it is -1 and the position stays 0.
  if (selectedCar < static_cast<int>(cars.size()) - 1) ++selectedCar;
  SetCars();
}

void VehicleSelector::BTNPreviousCar() {
  if (selectedCar > 0) --selectedCar;
  SetCars();
}

// Null for a position outside the list, an empty handle or a car object without the component;
// callers must test it.
VehiclePersonalization* VehicleSelector::CarOnShow() const {
  if (selectedCar < 0 || static_cast<size_t>(selectedCar) >= cars.size()) return nullptr;
  GameObject* car = cars[static_cast<size_t>(selectedCar)].get();
  return car ? car->GetComponent<VehiclePersonalization>() : nullptr;
}

bool VehicleSelector::CarOnShowLocked() const {
  const VehiclePersonalization* car = CarOnShow();
  return car && PlayerLevel(world().prefs()) < car->RequredLevel;
}

void VehicleSelector::SetCars() {
  // 1. Only the car on show stands in the garage.
  for (const Handle<GameObject>& car : cars) Show(car, false);
  if (selectedCar >= 0 && static_cast<size_t>(selectedCar) < cars.size())
    Show(cars[static_cast<size_t>(selectedCar)], true);

  // 2. Arrows.
  const int count = static_cast<int>(cars.size());
  Show(btnPrevious, selectedCar > 0);
  Show(btnNext, selectedCar <= 0 || selectedCar < count - 1);

  VehiclePersonalization* car = CarOnShow();
  // Without a car on show the lock, labels and sliders keep what they last showed.
  if (!car) return;
  const PrefsStore& prefs = world().prefs();

  // 3. Lock.
  const bool locked = CarOnShowLocked();
  Show(objLock, locked);
  Show(btnStart, !locked);
  if (locked) Say(txtLockLevel, "Level\n" + FormatInt(car->RequredLevel));

  // 4. Name and picture.
  Say(txtCarName, car->VehicleName);
  if (imgCarImage) imgCarImage->picture = car->img;

  // 5. Level: the car's own points in whole levels, and the points into the current one.
  const int divisor = prefs.GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor);
  const int points = prefs.GetInt(CarLevelKey(car->ID), 0);
  Say(txtCarLevel, FormatInt(LevelOf(points, divisor)));
  // The divisor is the bar's maximum, so a full bar stands for one whole level.
  Fill(sliderCarLevel, static_cast<float>(ProgressOf(points, divisor)), static_cast<float>(divisor));

  // 6. Power and 7. grip, from the car's controller.
  const VehicleControl* control = car->GetComponent<VehicleControl>();
  if (!control) return;
  const float power = control->carSetting.carPower;
  const float maxPower = static_cast<float>(car->maxCarPower);
  Fill(sliderCarPower, power, maxPower);
  // At a maximum of 300, a power of 300 or more reads "MAX" and 250 reads as its number.
  Say(txtCarPower, power >= maxPower ? std::string("MAX") : FormatFloat(power));
  const float stiffness = control->carSetting.stiffness;
  Fill(sliderCarStifftness, stiffness, kMaxShownStiffness);
  Say(txtCarStifftness, FormatFloat(stiffness));
}

void VehicleSelector::SelectCar() {
  VehiclePersonalization* car = CarOnShow();
  if (!car) return;
  // Checked here as well because hiding btnStart only changes the screen.
  if (CarOnShowLocked()) {
    world().log().Write("VehicleSelector: \"" + car->gameObject().name + "\" needs level " +
                        FormatInt(car->RequredLevel) + "; the stored car stays");
    return;
  }
  PrefsStore& prefs = world().prefs();
  prefs.SetInt(keys::SelectedCar, selectedCar);
  prefs.SetInt(keys::SelectedCarID, car->ID);
  prefs.SetString(keys::SelectedCarName, car->gameObject().name);
  prefs.Save();
}

void VehicleSelector::SetActiveCarsCamo(int camo) {
  if (VehiclePersonalization* car = CarOnShow()) car->SetVehicleCamo(camo);
}

}  // namespace velkaro
