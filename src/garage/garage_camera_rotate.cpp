/*
 * Measures yaw and tilt from the angles saved when touch 0 began, not from the previous frame, so
 * rounding does not build up during a drag.
 */
#include "garage/garage_camera_rotate.h"

#include "platform/core/world.h"
#include "platform/ui/rect_transform.h"

namespace velkaro {

namespace {

Vec2 ScreenSize(const World& world) {
  const Canvas* canvas = world.FindObjectOfType<Canvas>();
  return canvas ? canvas->screenSize : kDefaultScreenSize;
}

}  // namespace

void GarageCameraRotate::Start() {
  const Vec3 euler = transform().eulerAngles();
  xAngle = euler.y;
  // Pitch is negated here and again on writing: a pitch of 10 gives yAngle -10, and SetEulerAngles
  // gets 10 back.
  yAngle = -euler.x;
}

void GarageCameraRotate::Update() {
  const Input& input = world().input();
  if (input.touchCount() == 0) return;
  const Touch& touch = input.GetTouch(0);
  if (touch.phase == TouchPhase::Began) {
    FirstPoint = {touch.x, touch.y, 0};
    xAngleTemp = xAngle;
    yAngleTemp = yAngle;
  }
  if (enableRotate && touch.phase == TouchPhase::Moved) {
    const Vec2 screen = ScreenSize(world());
    if (screen.x <= 0 || screen.y <= 0) return;
    SecondPoint = {touch.x, touch.y, 0};
    // A drag of 400 pixels on a screen 1600 wide adds 400 * 180 / 1600 = 45 degrees.
    xAngle = xAngleTemp + (SecondPoint.x - FirstPoint.x) * 180 / screen.x;
    yAngle = yAngleTemp + (SecondPoint.y - FirstPoint.y) * 90 / screen.y;
    transform().SetEulerAngles({-yAngle, xAngle, 0});
  }
}

}  // namespace velkaro
