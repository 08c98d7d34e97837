/*
 * Checks the camera's target each frame and calls SetActive only on a change; without a camera or
 * target the button hides.
 */
#include "vehicle/police_lights_button.h"

#include "vehicle/police_lights.h"

namespace velkaro {

void PoliceLightsButton::Update() {
  if (!button) return;
  const GameObject* car = vehicleCamera ? vehicleCamera->target.get() : nullptr;
  const bool police = car && car->GetComponent<PoliceLights>();
  if (button->activeSelf() != police) button->SetActive(police);
}

}  // namespace velkaro
