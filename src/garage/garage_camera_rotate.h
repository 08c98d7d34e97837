// The garage camera's orbit: dragging a finger (or the mouse, as a touch) turns the camera pivot
// this component sits on. A drag across the whole screen width turns it 180 degrees about the
// vertical axis; one over the whole height tilts it 90 degrees, upwards for a drag upwards. No
// limits apply. Each new touch re-bases the drag, so a second drag continues from where the first
// one left the camera.
//
// Screen size and touch positions are in the UI's pixels (the root canvas's size, y up).
#pragma once

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

class GarageCameraRotate : public Component {
 public:
  float speed = 1;  // kept for the scene; the drag alone sets the angle
  bool enableRotate = false;
  float yDir = 0;        // kept for the scene
  Vec3 FirstPoint{0};    // screen point where the drag began (z 0)
  Vec3 SecondPoint{0};   // screen point the drag is at now (z 0)
  float xAngle = 0;      // degrees about the vertical axis (yaw)
  float yAngle = 0;      // degrees of tilt; the pivot's pitch is its negation
  float xAngleTemp = 0;  // the angles when the drag began
  float yAngleTemp = 0;

  // Takes the angles from the pivot's rotation as the scene set it.
  void Start() override;
  // Once per frame rather than once per physics step: a touch that begins in a frame without a
  // physics step would otherwise never re-base the drag, and the camera would jump.
  void Update() override;
  // Bound to the controls that allow (the garage) or forbid (the other panels) the orbit.
  void EnableRotate(bool enable) { enableRotate = enable; }
};

}  // namespace velkaro
