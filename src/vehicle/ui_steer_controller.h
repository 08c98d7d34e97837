// The on-screen steering wheel: a picture on the driving display that a finger (or the mouse)
// grabs and turns. Its rotation sets the steering target of the car the chase camera follows;
// let go, it spins back to the centre at a fixed rate. The car eases its road wheels towards the
// target (0.07 per physics step), so the wheel sets a target, not the road wheels.
//
// Angles are degrees, positive clockwise on screen. The pointer angle is unsigned (0 straight above
// the centre, 180 straight below, on either side), so a drag adds its change on the right half and
// subtracts it on the left: clockwise motion turns the wheel clockwise on both halves. Within
// kDeadZone pixels of the centre a drag turns nothing, so a finger passing over the middle cannot
// make the wheel jump.
#pragma once

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "vehicle/vehicle_camera.h"

namespace velkaro {

class UISteerController : public Cloneable<UISteerController>, public PointerHandler {
 public:
  static constexpr float kDeadZone = 20;  // pixels around the centre

  Handle<RectTransform> rect;           // the turning picture: this object's own
  Vec2 centerPoint{0, 0};               // the wheel's centre in screen pixels, fixed at start
  Handle<VehicleCamera> vehicleCamera;  // steers the car it follows (its carScript)
  bool wheelBeingHeld = false;
  float wheelPrevAngle = 0;          // pointer angle at the previous event
  float wheelAngle = 0;              // -maximumSteeringAngle..maximumSteeringAngle
  float maximumSteeringAngle = 200;  // at full lock
  float wheelReleasedSpeed = 250;    // degrees per second back to the centre once let go

  // The unsigned angle between the screen's up and p - centre; 0 at the centre itself.
  static float PointerAngle(Vec2 p, Vec2 centre);

  // Takes its own rect and fixes the centre (a later change of screen size leaves it stale).
  void Start() override;
  // Returns towards the centre when let go, turns the picture, writes the car's steerAmount.
  void Update() override;

  void OnPointerDown(const PointerEventData& event) override;
  void OnDrag(const PointerEventData& event) override;
  // Handled as a drag at the release point, then let go.
  void OnPointerUp(const PointerEventData& event) override;
  // Hidden with a finger on it (another control scheme chosen, the race left): let go.
  void OnDisable() override { wheelBeingHeld = false; }

 private:
  void DragTo(Vec2 p);
};

}  // namespace velkaro
