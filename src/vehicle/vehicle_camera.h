// The race camera: it follows one car from behind and above (or sits at one of the car's fixed
// viewpoints), widens its field of view with speed, fills the driving display, and carries the
// handlers the on-screen controls call. The spawner points it at the player's car.
//
// Sections: CarUIClass | VehicleCamera
#pragma once

#include <string>
#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace velkaro {

class VehicleControl;

// Colours of the gear text.
inline constexpr Vec4 kGearForwardColor{0, 1, 0, 1};
inline constexpr Vec4 kGearReverseColor{1, 0, 0, 1};
inline constexpr Vec4 kGearNeutralColor{1, 1, 1, 1};

// The driving display's elements, set by the scene. Any of them may be missing.
struct CarUIClass {
  Handle<RectTransform> tachometerNeedle;  // turned with the engine speed
  Handle<RectTransform> barShiftGUI;       // scaled horizontally with the boost reserve
  Handle<Text> speedText;
  Handle<Text> GearText;
};

// The gear text and its colour for a car's state.
struct GearDisplay {
  std::string text;
  Vec4 color{1};
};
GearDisplay GearDisplayFor(bool automaticGear, bool neutralGear, int currentGear, float speed);
// The needle angle, degrees: -175 at engine speed 0 up to 90 from 5300. The needle's rotation is its
// negation (175 down to -90, counter-clockwise positive), so it turns clockwise as the engine speeds up.
float NeedleAngle(float motorRPM);
// Vertical field of view in degrees for a speed in speed units: 60 at rest, 90 from 300.
float FieldOfViewForSpeed(float speed);

class VehicleCamera : public Component {
 public:
  // Reset: the upward push and how long another reset is refused.
  static constexpr float kResetForce = 500000.0f;  // N along world up, for one physics step
  static constexpr float kResetCoolDown = 2.0f;    // s

  Handle<GameObject> target;                         // root of the followed car
  float smooth = 0.3f;                               // s, smoothing time of the follow angles
  float distance = 5;                                // m behind the pivot
  float height = 1;                                  // m, pivot above the car's origin
  float Angle = 20;                                  // degrees of pitch added to the car's pitch
  std::vector<Handle<GameObject>> cameraSwitchView;  // the followed car's fixed viewpoints
  LayerMask lineOfSightMask = 0;  // layers that pull the camera in when between it and the car
  CarUIClass CarUI;
  float yVelocity = 0;               // smoothing state of the yaw
  float xVelocity = 0;               // smoothing state of the pitch
  int Switch = 0;                    // 0: follow view; k >= 1: fixed viewpoint k - 1
  int gearst = 0;                    // gear shown
  float thisAngle = -150;            // needle angle, degrees
  float restTime = 0;                // s until another reset is accepted
  Handle<Rigidbody> myRigidbody;     // the body a reset acts on (bound with the target, see SetTarget)
  Handle<VehicleControl> carScript;  // the followed car's controller
  int PLValue = 0;                   // police-light switch state, 0 or 1

  // Follows `car` from now on and binds its controller, body and viewpoints.
  void SetTarget(GameObject& car);

  // --- on-screen control handlers: each writes one input field of the followed car ---
  void CarAccelForward(float amount);
  void CarAccelBack(float amount);
  void CarSteer(float amount);
  void CarHandBrake(bool HBrakeing);
  void CarShift(bool Shifting);  // boost
  // Next viewpoint; after the last one, back to the follow view.
  void CameraSwitch();
  // Rights the car: a push upwards and the camera's heading; refused for 2 s after the last one.
  void RestCar();
  // Toggles the followed car's police lights, if it has any.
  void PoliceLightSwitch();
  // Refreshes speed, gear, needle and boost bar.
  void ShowCarUI();

  // The free distance from `from` along `direction`, at most `distance`: where a ray against
  // lineOfSightMask hits, or `distance` when nothing does (always, with the empty mask).
  float AdjustLineOfSight(Vec3 from, Vec3 direction) const;

  void Start() override;
  // After Update: the cars have moved and every script of this frame has written its inputs.
  void LateUpdate() override;

 private:
  void Bind();
  void FixedView(float dt);
  void FollowView(float dt);
};

}  // namespace velkaro
