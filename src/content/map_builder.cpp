/*
 * Turns a map's data into a tree of objects in the World. BuildMap with an id loads the data and
 * passes it to the other BuildMap, which computes the geometry before it creates the first object,
 * so a failure leaves only a log line and an error text in the layout. Surfaces, ground and walls
 * get colliders on kMapGeometryLayer, checkpoints get triggers, and scenery is drawn without
 * colliders. CompleteCreation runs last, once the tree and its values are set.
 */
#include "content/map_builder.h"

#include <memory>
#include <utility>

#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/render/scene_parts.h"

namespace velkaro {

namespace {

// The catch-all ground reaches this far beyond the landscape on every side.
constexpr float kGroundReach = 2000;
// BuildMap lowers the box's centre by half of this, so a change here moves the underside while the
// top stays at groundHeight.
constexpr float kGroundThickness = 2;

std::shared_ptr<const Material> MakeMaterial(const std::string& name, Vec4 colour) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->color = colour;
  m->smoothness = 0.2f;
  return m;
}

GameObject& AddMeshObject(World& world, GameObject& parent, const MapMesh& m, bool collider) {
  GameObject& o = world.CreateObject(m.name, &parent);
  if (!m.tag.empty()) o.tag = m.tag;
  o.AddComponent<MeshFilter>().mesh = m.mesh;
  MeshRenderer& r = o.AddComponent<MeshRenderer>();
  r.material = MakeMaterial(m.name, m.colour);
  if (collider) {
    o.layer = kMapGeometryLayer;
    MeshCollider& c = o.AddComponent<MeshCollider>();
    c.vertices = m.mesh->vertices;
    c.indices = m.mesh->indices;
    // The tag sets the grip: "sand" gives 0.8, and other tags, an empty one included, give 1.
    c.material.tyreGrip = TyreGripOfSurface(m.tag);
  }
  return o;
}

// The size is left to the caller, which puts it on the BoxCollider; nothing here scales the
// object.
void PlaceBox(GameObject& o, const MapBox& box) {
  o.transform().SetPositionAndRotation(box.centre, box.rotation);
}

}  // namespace

MapLayout BuildMap(World& world, int mapId) {
  auto loaded = LoadMapData(DataFolder(), mapId);
  if (auto* e = std::get_if<MapDataError>(&loaded)) {
    world.log().Write("Map " + std::to_string(mapId) + " not built: " + e->message);
    MapLayout failed;
    failed.error = e->message;
    return failed;
  }
  return BuildMap(world, std::get<MapData>(loaded));
}

MapLayout BuildMap(World& world, const MapData& data) {
  MapLayout layout;
  auto computed = ComputeMapGeometry(data);
  if (auto* e = std::get_if<MapDataError>(&computed)) {
    world.log().Write("Map " + data.name + " not built: " + e->message);
    layout.error = e->message;
    return layout;
  }
  const MapGeometry& g = std::get<MapGeometry>(computed);

  GameObject& root = world.CreateObject(data.name);
  layout.root = &root;

  for (const MapMesh& m : g.surfaces) AddMeshObject(world, root, m, true);

  // Whatever leaves the landscape lands here.
  GameObject& ground = world.CreateObject("Ground", &root);
  ground.tag = std::string(kMapSandTag);
  ground.layer = kMapGeometryLayer;
  {
    const Vec3 middle = (g.boundsMin + g.boundsMax) * 0.5f;
    const Vec3 span = g.boundsMax - g.boundsMin;
    ground.transform().localPosition = {middle.x, g.groundHeight - kGroundThickness / 2, middle.z};
    BoxCollider& box = ground.AddComponent<BoxCollider>();
    // A landscape 600 m across gets a box of 600 + 2 * 2000 = 4600 m, centred under it.
    box.size = {span.x + 2 * kGroundReach, kGroundThickness, span.z + 2 * kGroundReach};
    box.material.tyreGrip = TyreGripOfSurface(ground.tag);
  }

  GameObject& walls = world.CreateObject("Walls", &root);
  // These objects only collide: g.walls holds the barriers too, and AddScenery has already put
  // both into the scenery meshes that draw them.
  for (const MapBox& b : g.walls) {
    GameObject& w = world.CreateObject("Wall", &walls);
    w.layer = kMapGeometryLayer;
    PlaceBox(w, b);
    w.AddComponent<BoxCollider>().size = b.size;
  }
  GameObject& scenery = world.CreateObject("Scenery", &root);
  for (const MapMesh& m : g.scenery) AddMeshObject(world, scenery, m, false);

  GameObject& checkpoints = world.CreateObject("Checkpoints", &root);
  // The names count from 1 while the layout counts from 0, so "Checkpoint1" is checkpoints[0]; the
  // geometry lists the finish last, and this loop keeps that order.
  for (std::size_t i = 0; i < g.checkpoints.size(); ++i) {
    GameObject& c = world.CreateObject("Checkpoint" + std::to_string(i + 1), &checkpoints);
    PlaceBox(c, g.checkpoints[i].box);
    BoxCollider& trigger = c.AddComponent<BoxCollider>();
    trigger.isTrigger = true;
    trigger.size = g.checkpoints[i].box.size;
    layout.checkpoints.push_back(&c);
  }

  GameObject& route = world.CreateObject("WaypointCircuit", &root);
  layout.route = &route.AddComponent<WaypointCircuit>(g.route);

  GameObject& sun = world.CreateObject("Sun", &root);
  sun.transform().SetEulerAngles({50, 150, 0});
  Light& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;
  light.color = data.palette.sun;
  light.intensity = 1.1f;
  light.shadows = true;

  layout.grid = g.grid;
  layout.preRaceCameraPosition = g.cameraPosition;
  layout.preRaceCameraRotation = g.cameraRotation;
  world.CompleteCreation();
  return layout;
}

}  // namespace velkaro
