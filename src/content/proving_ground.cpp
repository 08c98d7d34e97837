#include "content/proving_ground.h"

#include <memory>
#include <string>

#include "content/car_meshes.h"
#include "content/map_data.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/render/scene_parts.h"

namespace velkaro {

namespace {

// The street, top face at y = 0: 4 km wide and 10 km long, the start 400 m from its back edge,
// so the fastest car at top speed needs over a minute and a half to reach the far end.
constexpr Vec3 kGroundCentre{0, 0, 4000};
constexpr Vec2 kGroundSize{4000, 10000};
constexpr float kStreetStartZ = -600;
// Sand to one side, long enough for the same runs and wide enough to circle on.
constexpr Vec3 kSandCentre{1100, 0, 2050};
constexpr Vec2 kSandSize{1600, 5900};
// The sand's top sits this far above the street so a wheel ray finds the sand, not the street
// beneath it; small enough that no wheel feels the step.
constexpr float kSandRaise = 0.005f;
constexpr Vec3 kWallCentre{-200, 1.5f, -900};
constexpr Vec3 kWallSize{2, 3, 200};

GameObject& StaticBox(World& world, std::string name, std::string_view tag, Vec3 centre, Vec3 size,
                      const std::shared_ptr<const Material>& material) {
  GameObject& o = world.CreateObject(std::move(name));
  o.tag = std::string(tag);
  o.transform().localPosition = centre;
  BoxCollider& box = o.AddComponent<BoxCollider>();
  box.size = size;
  o.AddComponent<MeshFilter>().mesh = BuildBoxMesh(size, "proving ground");
  o.AddComponent<MeshRenderer>().material = material;
  return o;
}

// A flat rectangle of ground at height y, as a static triangle mesh: wheel rays against a mesh are
// exact however large it is.
GameObject& FlatGround(World& world, std::string name, std::string_view tag, Vec3 centre, Vec2 size,
                       const std::shared_ptr<const Material>& material) {
  GameObject& o = world.CreateObject(std::move(name));
  o.tag = std::string(tag);
  o.transform().localPosition = centre;
  const float x = size.x * 0.5f, z = size.y * 0.5f;
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "proving ground";
  mesh->vertices = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}};
  mesh->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh->indices = {0, 3, 2, 0, 2, 1};
  mesh->colors.assign(4, Vec4(1));
  mesh->RecalculateNormals();
  mesh->RecalculateBounds();
  MeshCollider& collider = o.AddComponent<MeshCollider>();
  collider.vertices = mesh->vertices;
  collider.indices = mesh->indices;
  collider.material.tyreGrip = TyreGripOfSurface(tag);
  o.AddComponent<MeshFilter>().mesh = std::move(mesh);
  o.AddComponent<MeshRenderer>().material = material;
  return o;
}

}  // namespace

StartPose ProvingGroundStart(std::string_view surface) {
  if (surface == kSandTag)
    return {{kSandCentre.x, kSandRaise, kSandCentre.z - kSandSize.y * 0.5f + 50}, IdentityQuat()};
  return {{0, 0, kStreetStartZ}, IdentityQuat()};
}

void BuildProvingGround(World& world, std::string_view surface) {
  const auto asphalt = MakeMaterial("Asphalt", {0.22f, 0.22f, 0.24f, 1});
  const auto sand = MakeMaterial("Sand", {0.78f, 0.66f, 0.44f, 1});
  const auto concrete = MakeMaterial("Concrete", {0.6f, 0.6f, 0.58f, 1});

  FlatGround(world, "Ground", kStreetTag, kGroundCentre, kGroundSize, asphalt);
  FlatGround(world, "SandPatch", kSandTag, {kSandCentre.x, kSandRaise, kSandCentre.z}, kSandSize, sand);
  StaticBox(world, "Wall", kWallTag, kWallCentre, kWallSize, concrete);

  GameObject& sun = world.CreateObject("Sun");
  sun.transform().localRotation = Euler(50, -30, 0);
  Light& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;
  light.shadows = true;

  // The start on the chosen surface, for a camera or a tool to find.
  GameObject& start = world.CreateObject("Start");
  const StartPose pose = ProvingGroundStart(surface);
  start.transform().SetPositionAndRotation(pose.position, pose.rotation);
  world.CompleteCreation();
}

}  // namespace velkaro
