// Body damage: hard hits dent the car's body meshes around the contact point.
//
// On the car's root object. When the car's body starts touching another body, the hit's strength
// is estimated from the relative velocity and the contact geometry, the crash sound plays, and the
// vertices within demolutionRange of the contact point move away from it (or, by
// impactDirManipulator, towards the car's vertical centre line), most near the point and nothing at
// the edge of the range. Dents accumulate for the life of the car; the physics shape is untouched.
// A dented mesh is copied first if other holders share it, so one car's dents never show on another.
#pragma once

#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/audio/audio_source.h"
#include "platform/core/collision.h"
#include "platform/core/object.h"
#include "platform/render/mesh.h"

namespace velkaro {

class VehicleDamage : public Cloneable<VehicleDamage> {
 public:
  float maxMoveDelta = 1.0f;           // largest displacement of a vertex in one hit, metres
  float maxCollisionStrength = 50.0f;  // hit strength that gives the full dent
  float YforceDamp = 0.1f;             // factor on the vertical part of the relative velocity
  float demolutionRange = 0.5f;        // radius around the contact point within which vertices move, m
  float impactDirManipulator = 0.0f;   // 0: straight away from the contact, 1: towards the centre line
  std::vector<Handle<MeshFilter>> optionalMeshList;  // meshes to dent; empty: every mesh of the car
  Handle<AudioSource> crashSound;
  std::vector<Handle<MeshFilter>> meshfilters;  // the meshes actually dented, set at start
  float sqrDemRange = 0;                        // demolutionRange squared, set at start
  Vec3 colPointToMe{0};                         // last contact point to the car's origin
  float colStrength = 0;                        // strength of the last hit

  void Start() override;
  void OnCollisionEnter(const Collision& collision) override;

  // Dents every mesh of `meshfilters` around a world point with a strength 0..1 (clamped).
  void OnMeshForce(Vec3 originPos, float force);
  // The same with the point in x, y, z and the strength in w.
  void OnMeshForce(Vec4 originPosAndForce);
};

}  // namespace velkaro
