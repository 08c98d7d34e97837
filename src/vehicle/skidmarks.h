// Skid marks: dark trails that sliding tyres leave on the road.
//
// One Skidmarks object per race scene owns a ring of mark points and one mesh in world
// coordinates. A WheelSkidmarks on every physics wheel adds a point on each physics step in which
// its wheel slides sideways, chained to that wheel's previous point; once per frame, after all
// other per-frame work, the mesh is marked stale if anything was added, and the ring is turned
// into quads when the mesh is next read (see Mesh::Prepare), so a headless race builds none. The newest point
// overwrites the oldest when the ring is full, and a segment whose older end was overwritten
// disappears at the next rebuild. Purely visual: the drift score uses its own slip threshold.
//
// Sections: markSection | Skidmarks | WheelSkidmarks | free functions
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/mesh.h"

namespace velkaro {

inline constexpr std::string_view kNoSkidmarksMessage =
    "No skidmarks object found. Skidmarks will not be drawn";

// One mark point. Every vector is in world coordinates; all zero until the slot is first used.
struct markSection {
  Vec3 pos{0};          // contact point lifted by groundOffset along the normal
  Vec3 normal{0};       // road normal at the contact
  Vec4 tangent{0};      // the trail's sideways direction, w = 1
  Vec3 posl{0};         // left edge point
  Vec3 posr{0};         // right edge point
  float intensity = 0;  // darkness 0..1, drawn as vertex alpha
  int lastIndex = 0;    // mark number of the previous point of the trail, -1 at a trail's start
};

// ---------------------------------------------------------------------------------------------
// The scene's mark owner. Set maxMarks before the object's creation completes: the ring is
// allocated once, in Awake, and never resized.
class Skidmarks : public Component {
 public:
  int maxMarks = 1024;         // ring size, mark points
  float markWidth = 0.275f;    // trail width, metres
  float groundOffset = 0.02f;  // lift above the road along the normal, metres (against z-fighting)
  float minDistance = 0.1f;    // kept for scene data; marks are added every sliding step regardless
  int indexShift = 0;          // kept for scene data
  int numMarks = 0;            // marks added so far, never wraps; the next goes to numMarks % maxMarks
  std::vector<markSection> skidmarks;  // the ring
  bool updated = false;                // a mark was added since the last rebuild
  bool skidmake = false;               // the scene's wheels have been equipped

  // Adds one point; returns its mark number, or -1 (nothing added) for a negative intensity.
  // Intensity above 1 is stored as 1. lastIndex: the trail's previous mark number, or -1.
  int AddSkidMark(Vec3 pos, Vec3 normal, float intensity, int lastIndex);

  // The slot of a mark number.
  markSection& Section(int markNumber) { return skidmarks[Slot(markNumber)]; }
  const markSection& Section(int markNumber) const { return skidmarks[Slot(markNumber)]; }

  // The mesh the marks are drawn into (on this object's MeshFilter); null if it was removed.
  Mesh* mesh() const;

  void Awake() override;
  void Start() override;
  void LateUpdate() override;

 private:
  std::size_t Slot(int markNumber) const;
  Handle<MeshFilter> filter_;
};

// ---------------------------------------------------------------------------------------------
// Watches one physics wheel and lays its trail. Skidmarks attaches one to every wheel of the scene
// on its first frame; a car template may carry one too.
class WheelSkidmarks : public Cloneable<WheelSkidmarks> {
 public:
  Handle<GameObject> skidCaller;  // root object of the wheel's car (its Rigidbody gives the velocity)
  float startSlipValue = 0.4f;    // sideways slip above which the wheel marks the road (as the skid sound)
  Handle<Skidmarks> skidmarks;    // the scene's mark owner; empty when the scene has none
  int lastSkidmark = -1;          // this wheel's previous mark number, -1 when not sliding
  Handle<WheelCollider> wheel_col;

  void Start() override;
  void FixedUpdate() override;
};

// ---------------------------------------------------------------------------------------------
// One physics step of a wheel's trail from its ground contact (an all-zero hit when the wheel is in
// the air) and the car's velocity: the point is laid two steps ahead along the car's motion, so
// it lands under the tyre by the time the frame is drawn. Returns the wheel's new lastSkidmark.
// Without an owner the trail state is kept and nothing is added.
int StepWheelSkidmark(Skidmarks* owner, const WheelHit& hit, Vec3 carVelocity, float stepLength,
                      float startSlipValue, int lastSkidmark);

// Segments the mesh draws: used slots whose predecessor is newer than numMarks - maxMarks, the
// oldest mark a full ring still holds. A trail running through a full ring so also loses the
// segment that starts at that oldest mark.
int CountLiveSegments(const Skidmarks& marks);

// Rebuilds `mesh` from the ring: 4 vertices and 6 indices per live segment, arrays sized exactly.
// Keeps the arrays' capacity, so a steady trail count allocates nothing.
void WriteSkidmarkMesh(const Skidmarks& marks, Mesh& mesh);

}  // namespace velkaro
