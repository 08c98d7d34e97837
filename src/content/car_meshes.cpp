#include "content/car_meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace velkaro {

namespace {

// Where along the length (−1 tail .. +1 nose) the glasshouse starts and ends, and how high the
// beltline sits between floor and roof.
struct Profile {
  float backStart;   // rear window meets the boot
  float roofRear;    // rear end of the flat roof
  float roofFront;   // front end of the flat roof
  float windscreen;  // windscreen meets the bonnet
  float belt;        // beltline, 0 floor .. 1 roof
  float tumblehome;  // roof width over body width
};

Profile ProfileOf(BodyStyle style) {
  switch (style) {
    case BodyStyle::hatch:
      return {-0.88f, -0.72f, 0.10f, 0.45f, 0.50f, 0.80f};
    case BodyStyle::coupe:
      return {-0.62f, -0.25f, 0.05f, 0.40f, 0.50f, 0.76f};
    case BodyStyle::sedan:
      return {-0.58f, -0.36f, 0.16f, 0.46f, 0.50f, 0.80f};
    case BodyStyle::muscle:
      return {-0.56f, -0.30f, -0.02f, 0.28f, 0.56f, 0.74f};
    case BodyStyle::rally:
      return {-0.84f, -0.66f, 0.14f, 0.50f, 0.48f, 0.82f};
    case BodyStyle::super:
      return {-0.50f, -0.22f, 0.00f, 0.44f, 0.42f, 0.70f};
  }
  return {-0.6f, -0.3f, 0.1f, 0.4f, 0.5f, 0.8f};
}

float SmoothStep(float t) {
  t = Clamp01(t);
  return t * t * (3 - 2 * t);
}

// Maps a point of the cube [−1,1]³ (x across, y up, z along) onto the car's shell. Each output
// coordinate grows with its own input, so the map keeps the cube's orientation and outward
// triangles stay outward.
class Shaper {
 public:
  explicit Shaper(const CarDefinition& car) : car_(car), p_(ProfileOf(car.style)) {
    beltY_ = car.clearance + (car.height - car.clearance) * p_.belt;
  }

  Vec3 operator()(Vec3 c) const {
    const float s = c.z;
    const float top = Top(s);
    // The floor lifts towards the bumpers.
    const float lift = 0.12f * SmoothStep((std::abs(s) - 0.82f) / 0.18f);
    const float bottom = car_.clearance + lift;
    const float y = bottom + (c.y + 1) * 0.5f * (top - bottom);
    // Plan view: the ends taper; section: the glasshouse leans in above the beltline.
    const float plan = 1 - 0.14f * SmoothStep((std::abs(s) - 0.6f) / 0.4f);
    const float above = car_.height > beltY_ ? Clamp01((y - beltY_) / (car_.height - beltY_)) : 0;
    const float section = Lerp(1.0f, p_.tumblehome, above);
    const float x = c.x * car_.width * 0.5f * plan * section;
    return {x, y, s * car_.length * 0.5f};
  }

 private:
  // Height of the shell's top at a point along the length.
  float Top(float s) const {
    const float roof = car_.height;
    const float bonnetNose = beltY_ - 0.10f;
    if (s >= p_.windscreen) return Lerp(beltY_, bonnetNose, (s - p_.windscreen) / (1 - p_.windscreen));
    if (s >= p_.roofFront)
      return Lerp(roof, beltY_, SmoothStep((s - p_.roofFront) / (p_.windscreen - p_.roofFront)));
    if (s >= p_.roofRear) return roof;
    if (s >= p_.backStart)
      return Lerp(beltY_, roof, SmoothStep((s - p_.backStart) / (p_.roofRear - p_.backStart)));
    return beltY_ - 0.04f * SmoothStep((p_.backStart - s) / (1 + p_.backStart));
  }

  const CarDefinition& car_;
  Profile p_;
  float beltY_;
};

// Appends one subdivided face of the cube [−1,1]³: `axis` is the face's normal axis, `sign` its
// side; the two other axes get nu and nv cells.
template <class Map>
void AddCubeFace(Mesh& mesh, int axis, float sign, int nu, int nv, const Map& map) {
  const int ua = (axis + 1) % 3;
  const int va = (axis + 2) % 3;
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  for (int j = 0; j <= nv; ++j) {
    for (int i = 0; i <= nu; ++i) {
      Vec3 c(0);
      c[axis] = sign;
      c[ua] = -1 + 2 * static_cast<float>(i) / static_cast<float>(nu);
      c[va] = -1 + 2 * static_cast<float>(j) / static_cast<float>(nv);
      mesh.vertices.push_back(map(c));
      mesh.uv.emplace_back(static_cast<float>(i) / static_cast<float>(nu),
                           static_cast<float>(j) / static_cast<float>(nv));
    }
  }
  // Winding decided on the cube, where the face normal is known.
  Vec3 du(0), dv(0), normal(0);
  du[ua] = 1;
  dv[va] = 1;
  normal[axis] = sign;
  const bool flip = Dot(Cross(du, du + dv), normal) < 0;
  const auto row = static_cast<std::uint32_t>(nu + 1);
  for (int j = 0; j < nv; ++j) {
    for (int i = 0; i < nu; ++i) {
      const std::uint32_t a = base + static_cast<std::uint32_t>(j) * row + static_cast<std::uint32_t>(i);
      const std::uint32_t b = a + 1, c = a + row + 1, d = a + row;
      const std::array<std::uint32_t, 6> tri = flip ? std::array<std::uint32_t, 6>{a, c, b, a, d, c}
                                                    : std::array<std::uint32_t, 6>{a, b, c, a, c, d};
      mesh.indices.insert(mesh.indices.end(), tri.begin(), tri.end());
    }
  }
}

void Finish(Mesh& mesh) {
  mesh.colors.assign(mesh.vertices.size(), Vec4(1));
  mesh.RecalculateNormals();
  mesh.RecalculateBounds();
}

}  // namespace

std::shared_ptr<Mesh> BuildCarBodyMesh(const CarDefinition& car) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = car.name + " body";
  const Shaper shape(car);
  // Cells across, up and along: 20 x 14 x 48 gives about 4200 vertices.
  constexpr int kAcross = 20, kUp = 14, kAlong = 48;
  const std::array<int, 3> cells{kAcross, kUp, kAlong};
  for (int axis = 0; axis < 3; ++axis) {
    const int nu = cells[(axis + 1) % 3];
    const int nv = cells[(axis + 2) % 3];
    AddCubeFace(*mesh, axis, 1, nu, nv, shape);
    AddCubeFace(*mesh, axis, -1, nu, nv, shape);
  }
  Finish(*mesh);
  return mesh;
}

std::shared_ptr<Mesh> BuildWheelMesh(float radius, float width) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "wheel";
  // A cylinder is the cube with its y-z square mapped onto a disc: rows of the cube faces
  // become rings, which keeps this generator's winding rule.
  const auto disc = [radius, width](Vec3 c) {
    const float ang = std::atan2(c.z, c.y);
    const float r = std::max(std::abs(c.y), std::abs(c.z)) * radius;
    return Vec3(c.x * width * 0.5f, r * std::cos(ang), r * std::sin(ang));
  };
  for (int axis = 0; axis < 3; ++axis) {
    AddCubeFace(*mesh, axis, 1, 6, 6, disc);
    AddCubeFace(*mesh, axis, -1, 6, 6, disc);
  }
  Finish(*mesh);
  return mesh;
}

std::shared_ptr<const Material> MakeMaterial(std::string name, Vec4 color, float metallic, float smoothness) {
  auto m = std::make_shared<Material>();
  m->name = std::move(name);
  m->color = color;
  m->metallic = metallic;
  m->smoothness = smoothness;
  return m;
}

std::shared_ptr<Mesh> BuildBoxMesh(Vec3 size, const char* name) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = name;
  const auto scale = [size](Vec3 c) { return c * size * 0.5f; };
  for (int axis = 0; axis < 3; ++axis) {
    AddCubeFace(*mesh, axis, 1, 1, 1, scale);
    AddCubeFace(*mesh, axis, -1, 1, 1, scale);
  }
  Finish(*mesh);
  return mesh;
}

}  // namespace velkaro
