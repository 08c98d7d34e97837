#include "vehicle/skidmarks.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace velkaro {

// --- Skidmarks -------------------------------------------------------------------------------

std::size_t Skidmarks::Slot(int markNumber) const {
  assert(markNumber >= 0 && "mark numbers are never negative");
  assert(skidmarks.size() == static_cast<std::size_t>(maxMarks) &&
         "maxMarks changed after the ring was made");
  return static_cast<std::size_t>(markNumber % maxMarks);
}

Mesh* Skidmarks::mesh() const {
  MeshFilter* filter = filter_.get();
  Mesh* m = filter ? filter->mesh.get() : nullptr;
  if (m) m->Prepare();
  return m;
}

void Skidmarks::Awake() {
  if (maxMarks < 1) {
    world().log().Write("Skidmarks: maxMarks must be at least 1, got " + std::to_string(maxMarks) +
                        "; using 1");
    maxMarks = 1;
  }
  skidmarks.assign(static_cast<std::size_t>(maxMarks), markSection{});

  MeshFilter* filter = GetComponent<MeshFilter>();
  if (!filter) filter = &gameObject().AddComponent<MeshFilter>();
  if (!filter->mesh) {
    filter->mesh = std::make_shared<Mesh>();
    filter->mesh->name = "Skidmarks";
  }
  filter_ = filter;
  filter->mesh->refresh = [self = Handle<Skidmarks>(this)](Mesh& m) {
    if (self) WriteSkidmarkMesh(*self, m);
  };
  if (!GetComponent<MeshRenderer>()) {
    auto material = std::make_shared<Material>();
    material->name = "Skidmarks";
    material->color = Vec4(0.05f, 0.05f, 0.05f, 1);  // vertex alpha carries each mark's darkness
    material->smoothness = 0;
    material->transparent = true;
    MeshRenderer& renderer = gameObject().AddComponent<MeshRenderer>();
    renderer.material = std::move(material);
    renderer.castShadows = false;
  }
}

void Skidmarks::Start() {
  // The mesh is built in world coordinates.
  if (transform().position() != Vec3(0)) transform().SetPosition(Vec3(0));
}

void Skidmarks::LateUpdate() {
  if (!skidmake) {
    // Only the wheels present on the first frame are equipped; a wheel that appears later marks the
    // road only if its car template carries a WheelSkidmarks.
    std::vector<WheelCollider*> wheels;
    world().FindObjectsOfType(wheels);
    for (WheelCollider* wheel : wheels)
      if (!wheel->GetComponent<WheelSkidmarks>()) wheel->gameObject().AddComponent<WheelSkidmarks>();
    skidmake = true;
  }
  if (!updated) return;
  updated = false;
  // Rebuilt from the ring when something reads the mesh.
  if (MeshFilter* filter = filter_.get(); filter && filter->mesh) {
    filter->mesh->stale = true;
    filter->mesh->MarkChanged();
  }
}

int Skidmarks::AddSkidMark(Vec3 pos, Vec3 normal, float intensity, int lastIndex) {
  intensity = std::min(intensity, 1.0f);
  if (intensity < 0) return -1;
  assert(lastIndex >= -1 && lastIndex < numMarks && "lastIndex must name an earlier mark or be -1");

  const int number = numMarks;
  markSection& c = Section(number);
  c.pos = pos + normal * groundOffset;
  c.normal = normal;
  c.intensity = intensity;
  c.lastIndex = lastIndex;

  if (lastIndex != -1) {
    markSection& l = Section(lastIndex);
    const Vec3 x = Normalized(Cross(c.pos - l.pos, normal));
    const Vec3 half = x * (markWidth * 0.5f);
    c.posl = c.pos + half;
    c.posr = c.pos - half;
    c.tangent = Vec4(x, 1);
    if (l.lastIndex == -1) {
      // A trail's first point has no direction of its own: it takes the second point's edges, so
      // the first segment has no area and the visible trail starts at the second point.
      l.tangent = c.tangent;
      l.posl = c.pos + half;
      l.posr = c.pos - half;
    }
  }

  updated = true;
  ++numMarks;
  return number;
}

// --- WheelSkidmarks --------------------------------------------------------------------------

void WheelSkidmarks::Start() {
  skidCaller = &transform().root();
  wheel_col = GetComponent<WheelCollider>();
  skidmarks = world().FindObjectOfType<Skidmarks>();
  if (!skidmarks) world().log().Write(std::string(kNoSkidmarksMessage));
}

void WheelSkidmarks::FixedUpdate() {
  // Whether the wheel touches ground is not asked: in the air the hit is all zero, slip included,
  // which ends the trail.
  WheelHit hit;
  if (WheelCollider* wheel = wheel_col.get()) wheel->GetGroundHit(hit);
  Vec3 carVelocity{0};
  if (GameObject* car = skidCaller.get())
    if (const Rigidbody* body = car->GetComponent<Rigidbody>()) carVelocity = body->velocity();
  lastSkidmark = StepWheelSkidmark(skidmarks.get(), hit, carVelocity, world().time().fixedDeltaTime(),
                                   startSlipValue, lastSkidmark);
}

// --- free functions --------------------------------------------------------------------------

int StepWheelSkidmark(Skidmarks* owner, const WheelHit& hit, Vec3 carVelocity, float stepLength,
                      float startSlipValue, int lastSkidmark) {
  const float slip = std::abs(hit.sidewaysSlip);
  if (slip <= startSlipValue) return -1;
  if (!owner) return lastSkidmark;
  const Vec3 ahead = hit.point + carVelocity * (2.0f * stepLength);
  return owner->AddSkidMark(ahead, hit.normal, slip * 0.5f, lastSkidmark);
}

namespace {

// A live segment's slot has a predecessor that the ring has not overwritten yet.
bool IsLiveSegment(const markSection& c, int numMarks, int maxMarks) {
  return c.lastIndex != -1 && c.lastIndex > numMarks - maxMarks;
}

}  // namespace

int CountLiveSegments(const Skidmarks& marks) {
  const int used = std::min(marks.numMarks, marks.maxMarks);
  int n = 0;
  for (int i = 0; i < used; ++i) n += IsLiveSegment(marks.skidmarks[i], marks.numMarks, marks.maxMarks);
  return n;
}

void WriteSkidmarkMesh(const Skidmarks& marks, Mesh& mesh) {
  assert(marks.skidmarks.size() == static_cast<std::size_t>(marks.maxMarks));
  const int n = CountLiveSegments(marks);
  const auto vertexCount = static_cast<std::size_t>(4 * n);
  const auto indexCount = static_cast<std::size_t>(6 * n);

  // Every element below is overwritten, so resizing in place stands in for clearing: it keeps the
  // capacity and skips zero-filling arrays that are about to be written anyway.
  mesh.vertices.resize(vertexCount);
  mesh.normals.resize(vertexCount);
  mesh.tangents.resize(vertexCount);
  mesh.colors.resize(vertexCount);
  mesh.uv.resize(vertexCount);
  mesh.indices.resize(indexCount);

  const int used = std::min(marks.numMarks, marks.maxMarks);
  std::size_t v = 0;
  std::size_t t = 0;
  for (int i = 0; i < used; ++i) {
    const markSection& c = marks.skidmarks[i];
    if (!IsLiveSegment(c, marks.numMarks, marks.maxMarks)) continue;
    const markSection& l = marks.Section(c.lastIndex);

    mesh.vertices[v + 0] = l.posl;
    mesh.vertices[v + 1] = l.posr;
    mesh.vertices[v + 2] = c.posl;
    mesh.vertices[v + 3] = c.posr;

    mesh.normals[v + 0] = l.normal;
    mesh.normals[v + 1] = l.normal;
    mesh.normals[v + 2] = c.normal;
    mesh.normals[v + 3] = c.normal;

    mesh.tangents[v + 0] = l.tangent;
    mesh.tangents[v + 1] = l.tangent;
    mesh.tangents[v + 2] = c.tangent;
    mesh.tangents[v + 3] = c.tangent;

    mesh.colors[v + 0] = Vec4(0, 0, 0, l.intensity);
    mesh.colors[v + 1] = Vec4(0, 0, 0, l.intensity);
    mesh.colors[v + 2] = Vec4(0, 0, 0, c.intensity);
    mesh.colors[v + 3] = Vec4(0, 0, 0, c.intensity);

    mesh.uv[v + 0] = Vec2(0, 0);
    mesh.uv[v + 1] = Vec2(1, 0);
    mesh.uv[v + 2] = Vec2(0, 1);
    mesh.uv[v + 3] = Vec2(1, 1);

    const auto base = static_cast<std::uint32_t>(v);
    mesh.indices[t + 0] = base;
    mesh.indices[t + 1] = base + 2;
    mesh.indices[t + 2] = base + 1;
    mesh.indices[t + 3] = base + 2;
    mesh.indices[t + 4] = base + 3;
    mesh.indices[t + 5] = base + 1;

    v += 4;
    t += 6;
  }
  assert(v == vertexCount && t == indexCount);
  mesh.RecalculateBounds();
  mesh.MarkChanged();
}

}  // namespace velkaro
