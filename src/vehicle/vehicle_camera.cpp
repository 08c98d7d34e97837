// Sections: display rules | binding | every frame | views | handlers
#include "vehicle/vehicle_camera.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "platform/core/world.h"
#include "platform/render/scene_parts.h"
#include "vehicle/police_lights.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

namespace {

// How fast a fixed viewpoint's rotation is taken over, per second.
constexpr float kFixedViewTurnRate = 5;

// The speed text is the whole part; a speed too large for any integer never comes from a real body.
long long WholeSpeed(float speed) {
  // Converting NaN or infinity to an integer is undefined, so both show as 0; the clamp below
  // keeps finite values within long long.
  if (!std::isfinite(speed)) return 0;
  return static_cast<long long>(std::clamp(speed, -1e15f, 1e15f));
}

// The rotation the needle's ancestors already give it, so the needle's own angle is meant on screen.
float InheritedRotation(const GameObject& element) {
  float sum = 0;
  for (const GameObject* o = element.transform().parent(); o; o = o->transform().parent())
    if (const RectTransform* rt = o->GetComponent<RectTransform>()) sum += rt->rotation;
  return sum;
}

}  // namespace

// --- display rules ---------------------------------------------------------------------------

GearDisplay GearDisplayFor(bool automaticGear, bool neutralGear, int currentGear, float speed) {
  // With the automatic gearbox the neutral flag is ignored and speed decides: gear 3 at speed 40
  // shows 3, at 0.5 it shows N.
  if (automaticGear) {
    // Rolling slowly, the gearbox's choice means nothing to the player: neutral.
    if (currentGear >= 1 && speed > 1) return {FormatInt(currentGear), kGearForwardColor};
    if (speed > 1) return {"R", kGearReverseColor};
    return {"N", kGearNeutralColor};
  }
  // Tested before the gear, because manual shifting sets neutral while currentGear is 0, which
  // would otherwise show as R.
  if (neutralGear) return {"N", kGearNeutralColor};
  if (currentGear == 0) return {"R", kGearReverseColor};
  return {FormatInt(currentGear), kGearForwardColor};
}

// 20 rpm make one degree: 3000 rpm gives 150 - 175 = -25.
float NeedleAngle(float motorRPM) { return Clamp(motorRPM / 20 - 175, -180.0f, 90.0f); }

float FieldOfViewForSpeed(float speed) { return Clamp(speed / 10 + 60, 60.0f, 90.0f); }

// --- binding ---------------------------------------------------------------------------------

void VehicleCamera::Start() { Bind(); }

void VehicleCamera::SetTarget(GameObject& car) {
  target = car;
  Bind();
}

// Without a target the earlier bindings stay. Switch is not reset here; FixedView falls back to
// the follow view if the new car's list is too short for it.
void VehicleCamera::Bind() {
  if (!target) return;
  carScript = target->GetComponent<VehicleControl>();
  myRigidbody = target->GetComponent<Rigidbody>();
  if (carScript) {
    cameraSwitchView = carScript->carSetting.cameraSwitchView;
  } else {
    cameraSwitchView.clear();
    world().log().Write("VehicleCamera: \"" + target->Path() + "\" has no VehicleControl; nothing to follow");
  }
}

// --- every frame -----------------------------------------------------------------------------

void VehicleCamera::LateUpdate() {
  if (!target) return;
  // Only the controller is looked up again each frame. The body and viewpoints come from Bind, so
  // a new car has to be set through SetTarget, not by writing target.
  carScript = target->GetComponent<VehicleControl>();
  if (!carScript) return;

  Input& input = world().input();
  if (input.GetKeyDown("g")) RestCar();
  if (input.GetKeyDown("r")) world().LoadScene(world().activeScene());
  if (input.GetKeyDown("e")) PoliceLightSwitch();

  const float dt = world().time().deltaTime();
  // MoveTowards stops exactly at 0, which is what lets RestCar compare restTime with 0.
  if (restTime != 0) restTime = MoveTowards(restTime, 0, dt);

  ShowCarUI();
  if (Camera* camera = GetComponent<Camera>()) camera->fieldOfView = FieldOfViewForSpeed(carScript->speed);

  // Handled before the view is chosen, so the new viewpoint shows in this same frame.
  if (input.GetKeyDown("c")) CameraSwitch();
  if (Switch >= 1)
    FixedView(dt);
  else
    FollowView(dt);
}

// --- views -----------------------------------------------------------------------------------

void VehicleCamera::FixedView(float dt) {
  const auto k = static_cast<size_t>(Switch - 1);
  if (k >= cameraSwitchView.size()) {
    // The followed car changed to one with fewer viewpoints.
    Switch = 0;
    FollowView(dt);
    return;
  }
  const GameObject* view = cameraSwitchView[k].get();
  if (!view) return;
  transform().SetPosition(view->transform().position());
  // The position is taken over at once but the rotation is eased: a 0.02 s frame covers 0.02 * 5 =
  // 10% of the remaining turn.
  transform().SetRotation(
      Slerp(transform().rotation(), view->transform().rotation(), dt * kFixedViewTurnRate));
}

void VehicleCamera::FollowView(float dt) {
  const Transform& car = target->transform();
  const Vec3 carAngles = car.eulerAngles();
  const Vec3 own = transform().eulerAngles();
  // xVelocity and yVelocity carry the smoothing from frame to frame, so each must stay with its
  // own angle. Roll is set to 0 below, which keeps the horizon level when the car leans.
  const float pitch = SmoothDampAngle(own.x, carAngles.x + Angle, xVelocity, smooth, dt);
  const float yaw = SmoothDampAngle(own.y, carAngles.y, yVelocity, smooth, dt);
  transform().SetEulerAngles({pitch, yaw, 0});

  // Uses the rotation just set, so the camera lags in angle but not in distance. On a level car
  // with the defaults, once settled, it sits about 4.7 m behind the pivot and 1.7 m above it.
  const Vec3 dir = transform().rotation() * -kForward;
  const Vec3 pivot = car.position() + Vec3(0, height, 0);
  transform().SetPosition(pivot + dir * AdjustLineOfSight(pivot, dir));
}

float VehicleCamera::AdjustLineOfSight(Vec3 from, Vec3 direction) const {
  if (lineOfSightMask == 0) return distance;
  RaycastHit hit;
  if (world().System<PhysicsWorld>().Raycast(from, direction, distance, lineOfSightMask, &hit))
    return hit.distance;
  return distance;
}

// --- handlers --------------------------------------------------------------------------------

void VehicleCamera::CarAccelForward(float amount) {
  if (carScript) carScript->accelFwd = amount;
}

// In touch and ai modes the car reads accelBack only while accelFwd is 0, so a held forward pedal
// wins.
void VehicleCamera::CarAccelBack(float amount) {
  if (carScript) carScript->accelBack = amount;
}

void VehicleCamera::CarSteer(float amount) {
  if (carScript) carScript->steerAmount = amount;
}

void VehicleCamera::CarHandBrake(bool HBrakeing) {
  if (carScript) carScript->brake = HBrakeing;
}

void VehicleCamera::CarShift(bool Shifting) {
  if (carScript) carScript->shift = Shifting;
}

void VehicleCamera::CameraSwitch() {
  Switch += 1;
  // With two viewpoints Switch runs 0, 1, 2, 0; with none it stays at 0.
  if (Switch > static_cast<int>(cameraSwitchView.size())) Switch = 0;
}

void VehicleCamera::RestCar() {
  if (restTime != 0) return;
  Rigidbody* body = myRigidbody.get();
  // Returns before the cool-down is set, so a car without a body does not use up a reset.
  if (!body) return;
  body->AddForce(kUp * kResetForce, ForceMode::Force);
  // Keeps only the camera's yaw; zero pitch and roll put the car upright. The push before it gives
  // a 1000 kg car about 10 m/s upwards in a 0.02 s step, before gravity.
  body->SetRotation(Euler(0, transform().eulerAngles().y, 0));
  restTime = kResetCoolDown;
}

void VehicleCamera::PoliceLightSwitch() {
  if (!target) return;
  PoliceLights* lights = target->GetComponentInChildren<PoliceLights>(true);
  if (!lights) return;
  PLValue = PLValue + 1 > 1 ? 0 : PLValue + 1;
  lights->activeLight = PLValue == 1;
}

void VehicleCamera::ShowCarUI() {
  if (!carScript) return;
  const VehicleControl& car = *carScript;
  gearst = car.currentGear;

  if (Text* speed = CarUI.speedText.get()) speed->SetText(FormatInt(WholeSpeed(car.speed)));
  if (Text* gear = CarUI.GearText.get()) {
    GearDisplay shown = GearDisplayFor(car.carSetting.automaticGear, car.NeutralGear, gearst, car.speed);
    gear->SetText(shown.text);
    gear->color = shown.color;
  }

  thisAngle = NeedleAngle(car.motorRPM);
  // Subtracting the ancestors' rotation cancels what they add: with thisAngle -75 under a parent
  // turned 30, the needle gets 75 - 30 = 45 and shows 75 on screen.
  if (RectTransform* needle = CarUI.tachometerNeedle.get())
    needle->rotation = -thisAngle - InheritedRotation(needle->gameObject());

  // The car moves powerShift between 0 and 100, so a reserve of 40 draws the bar at 0.4 of its
  // width.
  if (RectTransform* bar = CarUI.barShiftGUI.get()) bar->scale = {car.powerShift / 100, 1};
}

}  // namespace velkaro
