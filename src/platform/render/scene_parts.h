// Lights, cameras and particle emitters: the fields game code writes. Headless runs keep them as
// data; the renderer reads them.
#pragma once

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

enum class LightType { Point, Spot, Directional };

// A light is on while the component is enabled (Component::SetEnabled).
class Light : public Cloneable<Light> {
 public:
  LightType type = LightType::Point;
  Vec4 color{1, 1, 1, 1};
  float intensity = 1;
  float range = 10;      // metres
  float spotAngle = 30;  // degrees
  bool shadows = false;
};

class Camera : public Cloneable<Camera> {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1500;
  Vec4 clearColor{0.5f, 0.7f, 0.9f, 1};  // the sky's horizon colour, and the fog's
  bool drawSky = true;  // off: the clear colour alone behind the scene (a picture with a see-through back)
};

class ParticleEmitter final : public Cloneable<ParticleEmitter> {
 public:
  bool emitting = false;
  float rateOverTime = 10;  // particles per second while emitting
  Vec4 startColor{1, 1, 1, 1};
  float startSize = 0.5f;
  float startLifetime = 1;
  float startSpeed = 1;

  void Play() { emitting = true; }
  void Stop() { emitting = false; }
};

}  // namespace velkaro
