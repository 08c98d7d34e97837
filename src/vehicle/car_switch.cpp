/*
 * Goes through the car list once, handing camera and input to the chosen car and switching off the
 * others' controls.
 */
#include "vehicle/car_switch.h"

#include "platform/core/world.h"
#include "vehicle/vehicle_camera.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

void CarSwitch::CurrentCarActive(int current) {
  VehicleCamera* camera = MyCamera ? MyCamera->GetComponent<VehicleCamera>() : nullptr;
  if (!camera) world().log().Write("CarSwitch: MyCamera carries no VehicleCamera; only the controls change");
  for (size_t i = 0; i < Cars.size(); ++i) {
    GameObject* car = Cars[i].get();
    if (!car) continue;
    VehicleControl* control = car->GetComponent<VehicleControl>();
    // An index that matches no car, such as -1, switches every control off and leaves the camera's
    // target alone.
    if (static_cast<int>(i) == current) {
      if (camera) {
        camera->target = car;
        camera->Switch = 0;
        // A car without a VehicleControl gets an empty list, so the previous car's views do not
        // linger.
        camera->cameraSwitchView =
            control ? control->carSetting.cameraSwitchView : std::vector<Handle<GameObject>>{};
      }
      if (control) control->activeControl = true;
    } else if (control) {
      control->activeControl = false;
    }
  }
}

}  // namespace velkaro
