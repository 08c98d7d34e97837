/*
 * Turns pointer drags into a steering target. Each drag event adds the change in pointer angle
 * since the previous event to wheelAngle, and Update turns the picture and hands the car
 * wheelAngle as a fraction of full lock. A pointer-down has to come first, because it sets the
 * angle the first drag is measured from.
 */
#include "vehicle/ui_steer_controller.h"

#include <cmath>

#include "platform/core/world.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

float UISteerController::PointerAngle(Vec2 p, Vec2 centre) { return Angle(Vec2(0, 1), p - centre); }

void UISteerController::Start() {
  rect = GetComponent<RectTransform>();
  // Midpoint of the bottom-left and top-right corners: the centre even when the picture is turned.
  const std::array<Vec2, 4> corners = WorldCorners(gameObject());
  centerPoint = (corners[0] + corners[2]) * 0.5f;
}

void UISteerController::OnPointerDown(const PointerEventData& event) {
  wheelBeingHeld = true;
  wheelPrevAngle = PointerAngle(event.position, centerPoint);
}

void UISteerController::OnDrag(const PointerEventData& event) { DragTo(event.position); }

void UISteerController::OnPointerUp(const PointerEventData& event) {
  DragTo(event.position);
  wheelBeingHeld = false;
}

void UISteerController::DragTo(Vec2 p) {
  const float a = PointerAngle(p, centerPoint);
  if (Length(p - centerPoint) > kDeadZone) {
    if (p.x > centerPoint.x)
      wheelAngle += a - wheelPrevAngle;
    else
      wheelAngle -= a - wheelPrevAngle;
  }
  wheelAngle = Clamp(wheelAngle, -maximumSteeringAngle, maximumSteeringAngle);
  // Stored even inside the dead zone, so a drag that leaves it adds only its last event's change.
  wheelPrevAngle = a;
}

void UISteerController::Update() {
  if (!wheelBeingHeld && std::abs(wheelAngle) > 1e-6f) {
    const float step = wheelReleasedSpeed * world().time().deltaTime();
    wheelAngle = step > std::abs(wheelAngle) ? 0 : MoveTowards(wheelAngle, 0, step);
  }
  if (rect) rect->rotation = -wheelAngle;  // the screen turns counter-clockwise for positive angles
  // Written every frame, held or not, so it overwrites what CarSteer set before. Full lock 200 and
  // wheelAngle -50 give -0.25.
  if (vehicleCamera && vehicleCamera->carScript && maximumSteeringAngle != 0)
    vehicleCamera->carScript->steerAmount = wheelAngle / maximumSteeringAngle;
}

}  // namespace velkaro
