#include "vehicle/vehicle_damage.h"

#include <cmath>
#include <cstddef>
#include <memory>

#include "platform/core/world.h"

namespace velkaro {

void VehicleDamage::Start() {
  meshfilters.clear();
  if (!optionalMeshList.empty()) {
    meshfilters = optionalMeshList;
  } else {
    std::vector<MeshFilter*> found;
    gameObject().GetComponentsInChildren(found);
    meshfilters.assign(found.begin(), found.end());
  }
  sqrDemRange = demolutionRange * demolutionRange;
  if (!(maxCollisionStrength > 0))
    world().log().Write("VehicleDamage on " + gameObject().Path() +
                        ": maxCollisionStrength must be above 0; hits will not dent");
}

void VehicleDamage::OnCollisionEnter(const Collision& collision) {
  Vec3 v = collision.relativeVelocity;
  v.y *= YforceDamp;  // kerbs and landings should not crumple the roof
  if (collision.contacts.empty()) return;
  const ContactPoint& contact = collision.contacts.front();

  colPointToMe = transform().position() - contact.point;
  colStrength = Length(v) * Dot(contact.normal, Normalized(colPointToMe));
  // Contacts this close to the origin are the car's own underside on the road, not a crash.
  if (SqrLength(colPointToMe) <= 1.0f) return;

  // A contact whose normal points away from the car pushes nothing in: no sound (it would start
  // at a negative volume and, playing, hold off the next real hit's dent) and no dent.
  if (!(colStrength > 0)) return;

  // One dent per crash sound: the bodies keep re-touching for a few steps after a crash.
  if (AudioSource* sound = crashSound.get()) {
    if (sound->isPlaying()) return;
    sound->volume = colStrength / 200.0f;
    sound->Play();
  }
  const float strength = maxCollisionStrength > 0 ? colStrength / maxCollisionStrength : 0.0f;
  OnMeshForce(contact.point, Clamp(strength, 0.0f, 1.0f));
}

void VehicleDamage::OnMeshForce(Vec4 originPosAndForce) {
  OnMeshForce(Vec3(originPosAndForce), originPosAndForce.w);
}

void VehicleDamage::OnMeshForce(Vec3 originPos, float force) {
  if (std::isnan(force)) return;
  force = Clamp(force, 0.0f, 1.0f);
  if (force == 0.0f) return;  // nothing can move

  const Transform& car = transform();
  const Vec3 carPos = car.position();
  const Vec3 carScale = car.localScale;
  const Quat toCar = glm::inverse(car.rotation());

  for (const Handle<MeshFilter>& holder : meshfilters) {
    MeshFilter* filter = holder.get();
    if (!filter || !filter->mesh) continue;
    const Vec3 holderPos = filter->transform().position();
    const Quat holderRot = filter->transform().rotation();
    bool owned = false;

    const std::size_t count = filter->mesh->vertices.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Vec3 p = filter->mesh->vertices[i];
      const Vec3 w = holderPos + holderRot * (p * carScale);
      const Vec3 d = w - originPos;
      const float sqrDistance = SqrLength(d);
      if (sqrDistance >= sqrDemRange) continue;

      if (!owned) {
        // Car templates hand every copy the same mesh; the first dent gives this car its own.
        if (filter->mesh.use_count() > 1) filter->mesh = std::make_shared<Mesh>(*filter->mesh);
        owned = true;
      }
      const Vec3 towardsCentreLine(carPos.x - w.x, 0, carPos.z - w.z);
      const float r = Clamp(sqrDistance / sqrDemRange, 0.0f, 1.0f);
      const float delta = force * (1 - r) * maxMoveDelta;
      const Vec3 move = Normalized(SlerpVector(d, towardsCentreLine, impactDirManipulator)) * delta;
      filter->mesh->vertices[i] = p + toCar * move;
    }

    if (owned) {
      filter->mesh->RecalculateBounds();
      filter->mesh->MarkChanged();
    }
  }
}

}  // namespace velkaro
