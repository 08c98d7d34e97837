/*
 * Builds the 3D showroom behind the start scene's menus: a room, a turntable, lights, an orbiting
 * camera and one car for each catalogue entry whose template can be created. The cars come from
 * the same templates the races use, so StandCar switches off what would drive, synchronise or
 * flash them. They all stand on the same spot, and the garage's picker shows one at a time. Only
 * the room and its lights hang under the returned root; the camera pivot and the cars are separate
 * objects.
 */
#include "scenes/garage_room.h"

#include <string>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "content/car_catalogue.h"
#include "content/car_meshes.h"
#include "garage/garage_camera_rotate.h"
#include "platform/audio/audio_listener.h"
#include "platform/physics/physics.h"
#include "platform/render/scene_parts.h"
#include "platform/rooms/network_identity.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "vehicle/police_lights.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

namespace {

constexpr float kTurntableTop = 0.08f;  // m; the cars stand on it
constexpr Vec4 kGarageSky{0.10f, 0.11f, 0.14f, 1};

// Gives a box a mesh and a material but no collider, so nothing can rest on the floor or be
// stopped by the walls. The position is local to the parent and marks the centre of the box.
void Solid(World& world, const char* name, GameObject& parent, Vec3 size, Vec3 position,
           std::shared_ptr<const Material> material) {
  GameObject& o = world.CreateObject(name, &parent);
  o.transform().localPosition = position;
  o.AddComponent<MeshFilter>().mesh = BuildBoxMesh(size, name);
  o.AddComponent<MeshRenderer>().material = std::move(material);
}

// A template without the component is simply left as it is.
template <class T>
void Disable(GameObject& car) {
  if (T* c = car.GetComponent<T>()) c->SetEnabled(false);
}

GameObject* StandCar(World& world, const CarDefinition& def) {
  // Facing the camera's start, turned a little to show its side.
  GameObject* car = world.Instantiate(def.templateName, {0, kTurntableTop, 0}, Euler(0, 150, 0));
  if (!car) return nullptr;
  // The room has no colliders, so a body under gravity would drop through the turntable.
  if (Rigidbody* body = car->GetComponent<Rigidbody>()) body->isKinematic = true;
  // VehiclePersonalization is not among the components switched off here, as the car on show still
  // needs its paint and power.
  Disable<VehicleControl>(*car);
  Disable<VahicleControllerAI>(*car);
  Disable<VehicleAIRaceTracker>(*car);
  Disable<WaypointProgressTracker>(*car);
  Disable<NetworkTransformSync>(*car);
  Disable<PoliceLights>(*car);  // no siren in the showroom
  return car;
}

}  // namespace

GarageRoom BuildGarageRoom(World& world) {
  GarageRoom room;
  GameObject& root = world.CreateObject("Garage");
  room.root = &root;

  const auto concrete = MakeMaterial("garage_floor", {0.34f, 0.35f, 0.37f, 1}, 0, 0.35f);
  const auto wall = MakeMaterial("garage_wall", {0.16f, 0.17f, 0.20f, 1}, 0, 0.2f);
  const auto plate = MakeMaterial("garage_turntable", {0.12f, 0.12f, 0.13f, 1}, 0.8f, 0.8f);
  // The slab is 0.2 m thick and centred at -0.1, so its top is at y = 0. The walls, 10 m high and
  // centred at 5, stand on that level.
  Solid(world, "Floor", root, {40, 0.2f, 40}, {0, -0.1f, 0}, concrete);
  Solid(world, "BackWall", root, {40, 10, 0.4f}, {0, 5, -9}, wall);
  Solid(world, "LeftWall", root, {0.4f, 10, 40}, {-12, 5, 0}, wall);
  Solid(world, "RightWall", root, {0.4f, 10, 40}, {12, 5, 0}, wall);

  // The turntable: a wheel-shaped disc stood on its face.
  GameObject& table = world.CreateObject("Turntable", &root);
  // Centred at half its thickness, the disc fills y from 0 to 0.08, and its top is the height at
  // which StandCar places the cars.
  table.transform().localPosition = {0, kTurntableTop * 0.5f, 0};
  // A quarter turn about z brings the wheel's axle from x to vertical.
  table.transform().localRotation = Euler(0, 0, 90);
  table.AddComponent<MeshFilter>().mesh = BuildWheelMesh(3.2f, kTurntableTop);
  table.AddComponent<MeshRenderer>().material = plate;

  GameObject& sun = world.CreateObject("Sun", &root);
  sun.transform().SetEulerAngles({60, 200, 0});
  Light& key = sun.AddComponent<Light>();
  key.type = LightType::Directional;
  key.color = {1.0f, 0.97f, 0.92f, 1};
  key.intensity = 1.0f;
  key.shadows = true;
  // Only the sun sets shadows; these three points fill in the sides it leaves dark.
  const Vec3 lamps[] = {{-4, 4.5f, 3}, {4, 4.5f, 3}, {0, 5, -4}};
  for (int i = 0; i < 3; ++i) {
    GameObject& lamp = world.CreateObject("Lamp" + std::to_string(i), &root);
    lamp.transform().localPosition = lamps[i];
    Light& light = lamp.AddComponent<Light>();
    light.type = LightType::Point;
    light.color = {1.0f, 0.9f, 0.78f, 1};
    light.intensity = 1.4f;
    light.range = 12;
  }

  // The camera sits 9 m from the car and 12 degrees above it, at its front three-quarter: the car
  // fills the middle third, clear of the panels' cards and arrows.
  GameObject& pivot = world.CreateObject("GaragePivot");
  // The camera is a child 9 m behind the pivot, so turning the pivot swings it around the car with
  // the car still in view. At a pitch of 12 degrees it is 0.7 + 9 * sin(12) = about 2.6 m high.
  pivot.transform().SetPositionAndRotation({0, 0.7f, 0}, Euler(12, 200, 0));
  room.orbit = &pivot.AddComponent<GarageCameraRotate>();
  GameObject& cameraObject = world.CreateObject("GarageCamera", &pivot);
  cameraObject.transform().localPosition = {0, 0, -9};
  Camera& camera = cameraObject.AddComponent<Camera>();
  cameraObject.AddComponent<AudioListener>();
  camera.fieldOfView = 40;
  camera.clearColor = kGarageSky;

  // The cars keep the catalogue's order, but one whose template is not found is left out and those
  // after it move up a place, so an index matches the catalogue only while all of them are found.
  for (const CarDefinition& def : CarCatalogue())
    if (GameObject* car = StandCar(world, def)) room.cars.push_back(car);
  return room;
}

}  // namespace velkaro
