// Sections: small builders | the car tree | registration
#include "content/car_builder.h"

#include <string>
#include <utility>

#include "content/car_meshes.h"
#include "content/sound_clips.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/physics.h"
#include "vehicle/vehicle_control.h"
#include "vehicle/vehicle_damage.h"
#include "vehicle/vehicle_score.h"

namespace velkaro {

namespace {

// --- small builders --------------------------------------------------------------------------

GameObject& Node(World& world, GameObject& parent, std::string name, Vec3 localPosition) {
  GameObject& o = world.CreateObject(std::move(name), &parent);
  o.transform().localPosition = localPosition;
  return o;
}

// The filter holds the shape and the renderer the material. The renderer is returned so that
// BuildCar can list painted parts for later recolouring and denting.
MeshRenderer& AddMesh(GameObject& o, std::shared_ptr<Mesh> mesh, std::shared_ptr<const Material> material) {
  o.AddComponent<MeshFilter>().mesh = std::move(mesh);
  MeshRenderer& r = o.AddComponent<MeshRenderer>();
  r.material = std::move(material);
  return r;
}

Light& AddLamp(World& world, GameObject& parent, std::string name, Vec3 at, Vec4 color, float range) {
  GameObject& o = Node(world, parent, std::move(name), at);
  Light& light = o.AddComponent<Light>();
  light.type = LightType::Point;
  light.color = color;
  light.range = range;
  light.intensity = 0;  // the driving step fades it in
  // Intensity 0 alone is not the whole off state: the component is disabled too, so whoever lights
  // the lamp has to enable it as well.
  light.SetEnabled(false);
  return light;
}

AudioSource& AddSound(World& world, GameObject& parent, std::string name, Vec3 at, const std::string& clip,
                      bool engineLayer) {
  GameObject& o = Node(world, parent, std::move(name), at);
  AudioSource& a = o.AddComponent<AudioSource>();
  a.clip = clip;
  a.spatialBlend = 1;
  // Full level out to the chase camera's distance, so the player's own car is not faint.
  a.minDistance = 6;
  a.maxDistance = 150;
  // An engine layer loops, starts by itself and begins at half volume; any other sound is a
  // one-shot at full volume that waits to be played.
  a.loop = engineLayer;
  a.playOnAwake = engineLayer;
  a.volume = engineLayer ? 0.5f : 1;
  return a;
}

ParticleEmitter& AddExhaust(World& world, GameObject& parent, std::string name, Vec3 at) {
  GameObject& o = Node(world, parent, std::move(name), at);
  o.transform().localRotation = Euler(0, 180, 0);  // blows backwards
  ParticleEmitter& e = o.AddComponent<ParticleEmitter>();
  // The emitter is left on with a rate of zero, so raising the rate is enough to make it blow.
  e.emitting = true;
  e.rateOverTime = 0;  // the boost raises it towards 50
  e.startColor = Vec4(0.45f, 0.65f, 1.0f, 0.9f);
  e.startSize = 0.25f;
  e.startLifetime = 0.25f;
  e.startSpeed = 4;
  return e;
}

GameObject& BuildWheelParticle(World& world) {
  // The object carries the same name that the template is registered under and that BuildCar
  // stores for the brake particles.
  GameObject& root = world.CreateObject(std::string(kWheelParticleTemplate));
  ParticleEmitter& e = root.AddComponent<ParticleEmitter>();
  e.emitting = false;
  e.rateOverTime = 60;
  e.startSize = 0.8f;
  e.startLifetime = 1.2f;
  e.startSpeed = 0.6f;
  e.startColor = Vec4(0.8f, 0.8f, 0.8f, 0.5f);
  return root;
}

}  // namespace

// --- the car tree ----------------------------------------------------------------------------

GameObject& BuildCar(World& world, const CarDefinition& car) {
  // Everything below is placed relative to this root: x to the right, z towards the nose, heights
  // measured from the root's origin. Component references such as vc, profile and damage are held
  // while more components are added, so AddComponent must leave existing ones in place.
  GameObject& root = world.CreateObject(car.name);
  root.tag = std::string(kPlayerTag);

  const float halfL = car.length * 0.5f;
  const float halfW = car.width * 0.5f;
  // Halfway between the underside and the roof: clearance 0.2 and height 1.4 give 0.2 + 1.2 * 0.5
  // = 0.8.
  const float beltY = car.clearance + (car.height - car.clearance) * 0.5f;

  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.mass = car.mass;
  BoxCollider& box = root.AddComponent<BoxCollider>();
  // With clearance 0.2 and height 1.4 the centre is at 0.8 and the box 1.2 high, so it spans 0.2
  // to 1.4 and leaves the gap under the car free.
  box.center = Vec3(0, (car.height + car.clearance) * 0.5f, 0);
  box.size = Vec3(car.width, car.height - car.clearance, car.length);

  VehicleControl& vc = root.AddComponent<VehicleControl>();
  root.AddComponent<VehicleScore>();
  CarProfile& profile = root.AddComponent<CarProfile>();

  // Paints and materials.
  profile.carId = car.id;
  profile.carName = car.name;
  profile.requiredLevel = car.requiredLevel;
  profile.basePower = car.basePower;
  profile.maxPower = car.maxPower;
  // Keeps the order of the definition, so an index into profile.paints matches one into
  // car.paints.
  for (const PaintDefinition& p : car.paints) {
    profile.paints.push_back(MakeMaterial(p.name, p.color, p.metallic, p.smoothness));
  }
  // The first paint is what the car starts with; the definition must list at least one, as front()
  // on an empty list is undefined.
  const std::shared_ptr<const Material> paint = profile.paints.front();
  const auto tyre = MakeMaterial("Tyre", {0.08f, 0.08f, 0.09f, 1}, 0, 0.3f);
  const auto trim = MakeMaterial("Trim", {0.15f, 0.15f, 0.16f, 1});

  // Body parts that take the paint.
  GameObject& shell = Node(world, root, "Body", Vec3(0));
  profile.bodyParts.emplace_back(AddMesh(shell, BuildCarBodyMesh(car), paint));
  // One mesh object serves both mirrors.
  const auto mirror = BuildBoxMesh({0.16f, 0.1f, 0.08f}, "mirror");
  for (float side : {-1.0f, 1.0f}) {
    // Negative x is the left side. At a width of 1.8 the mirrors sit at x = -0.94 and 0.94, just
    // outside the body.
    GameObject& m = Node(world, root, side < 0 ? "MirrorL" : "MirrorR",
                         {side * (halfW + 0.04f), beltY + 0.08f, halfL * 0.3f});
    profile.bodyParts.emplace_back(AddMesh(m, mirror, paint));
  }
  if (car.spoiler) {
    GameObject& wing = Node(world, root, "Spoiler", {0, beltY + 0.22f, -halfL + 0.18f});
    profile.bodyParts.emplace_back(
        AddMesh(wing, BuildBoxMesh({car.width * 0.85f, 0.05f, 0.32f}, "spoiler"), paint));
  }

  // Hard hits dent the painted body (not the wheels, lamps or cabin parts).
  VehicleDamage& damage = root.AddComponent<VehicleDamage>();
  // Has to run after the shell, mirrors and spoiler have been listed; a part added to bodyParts
  // later would take paint but no dents.
  for (const Handle<MeshRenderer>& part : profile.bodyParts)
    if (MeshFilter* filter = part->GetComponent<MeshFilter>()) damage.optionalMeshList.emplace_back(*filter);

  // Wheel models; their physics wheels are made by VehicleControl at creation.
  const float mountY = car.wheel.Radius + car.wheel.Distance;
  const auto wheelMesh = BuildWheelMesh(car.wheel.Radius, 0.24f);
  const float halfTrack = car.track * 0.5f;
  const float halfBase = car.wheelbase * 0.5f;
  // Places one wheel by its signed offsets: a track of 1.6 and a wheelbase of 2.6 put the front
  // right one at x 0.8, z 1.3. All four share one mesh and one material.
  auto wheel = [&](const char* name, float x, float z) -> GameObject& {
    GameObject& w = Node(world, root, name, {x, mountY, z});
    AddMesh(w, wheelMesh, tyre);
    return w;
  };
  ConnectWheel& cw = vc.carWheels.wheels;
  cw.frontRight = wheel("WheelFR", halfTrack, halfBase);
  cw.frontLeft = wheel("WheelFL", -halfTrack, halfBase);
  cw.backRight = wheel("WheelRR", halfTrack, -halfBase);
  cw.backLeft = wheel("WheelRL", -halfTrack, -halfBase);
  // Each axle is driven unless the layout names the other one alone, so a layout that is neither
  // front nor rear drives both.
  cw.frontWheelDrive = car.drive != DriveLayout::rear;
  cw.backWheelDrive = car.drive != DriveLayout::front;
  vc.carWheels.setting = car.wheel;

  // Lights.
  const Vec4 red{1, 0.05f, 0.05f, 1};
  const Vec4 white{1, 0.97f, 0.9f, 1};
  // The right side comes first, so index 0 in both light lists is the right lamp.
  for (float side : {1.0f, -1.0f}) {
    const char* suffix = side > 0 ? "R" : "L";
    // At a half width of 0.9 the brake lamp is 0.648 from the middle and the reverse lamp 0.36, a
    // little lower, so the pairs do not overlap.
    vc.carLights.brakeLights.emplace_back(AddLamp(world, root, std::string("BrakeLight") + suffix,
                                                  {side * halfW * 0.72f, beltY, -halfL}, red, 6));
    vc.carLights.reverseLights.emplace_back(AddLamp(world, root, std::string("ReverseLight") + suffix,
                                                    {side * halfW * 0.4f, beltY - 0.1f, -halfL}, white, 8));
  }
  if (car.policeLights) {
    GameObject& bar = Node(world, root, "PoliceLightBar", {0, car.height + 0.05f, -0.1f});
    // The bar is not added to bodyParts, so it keeps the trim material and is not dented.
    AddMesh(bar, BuildBoxMesh({1.0f, 0.1f, 0.22f}, "light bar"), trim);
    // Full strength from the start: the light bar flashes by switching its lamps on and off.
    for (Light* lamp : {&AddLamp(world, bar, "PoliceLightRed", {-0.3f, 0.08f, 0}, red, 12),
                        &AddLamp(world, bar, "PoliceLightBlue", {0.3f, 0.08f, 0}, {0.1f, 0.3f, 1, 1}, 12)}) {
      // Replaces the zero set by AddLamp; the lamps are still disabled until something switches
      // them on.
      lamp->intensity = 1.5f;
      profile.policeLights.emplace_back(*lamp);
    }
  }

  // Sounds.
  const Vec3 engineAt{0, beltY, halfL - 0.8f};
  // The three layers sit at the same point and all run from the start, so the engine sound can be
  // changed by volume and pitch without starting clips.
  vc.carSounds.IdleEngine = AddSound(world, root, "IdleEngine", engineAt, car.sounds.idle, true);
  vc.carSounds.LowEngine = AddSound(world, root, "LowEngine", engineAt, car.sounds.low, true);
  vc.carSounds.HighEngine = AddSound(world, root, "HighEngine", engineAt, car.sounds.high, true);
  // Passed as a one-shot so that it does not start by itself, then made to loop silently until it
  // is played and turned up.
  AudioSource& nitro = AddSound(world, root, "Nitro", {0, car.clearance, -halfL}, car.sounds.boost, false);
  nitro.loop = true;
  nitro.volume = 0;
  vc.carSounds.nitro = nitro;
  vc.carSounds.switchGear = AddSound(world, root, "SwitchGear", engineAt, car.sounds.gear, false);
  // CrashSoundOf looks this node up by name, so both must keep using kCrashSoundName.
  damage.crashSound =
      AddSound(world, root, std::string(kCrashSoundName), {0, beltY, 0}, std::string(kCrashClip), false);

  // Emitters.
  vc.carParticles.brakeParticlePerfab = std::string(kWheelParticleTemplate);
  vc.carParticles.shiftParticle1 =
      AddExhaust(world, root, "ShiftParticle1", {halfW * 0.3f, car.clearance + 0.1f, -halfL});
  vc.carParticles.shiftParticle2 =
      AddExhaust(world, root, "ShiftParticle2", {-halfW * 0.3f, car.clearance + 0.1f, -halfL});

  // Settings, then the cabin wheel and camera viewpoints.
  vc.carSetting = car.setting;
  GameObject& steering = Node(world, root, "SteeringWheel", {-0.36f, beltY + 0.12f, halfL * 0.12f});
  steering.transform().localRotation = Euler(-25, 0, 0);
  AddMesh(steering, BuildBoxMesh({0.36f, 0.36f, 0.04f}, "steering wheel"), trim);
  vc.carSetting.carSteer = steering;
  // The viewpoints are bare nodes that only mark a place. The order of adding is the order in the
  // list: the near view first, then the one 4 behind the tail and 1.4 above the roof.
  vc.carSetting.cameraSwitchView.emplace_back(
      Node(world, root, "CameraView1", {0, car.height * 0.9f, halfL * 0.25f}));
  vc.carSetting.cameraSwitchView.emplace_back(
      Node(world, root, "CameraView2", {0, car.height + 1.4f, -halfL - 4.0f}));

  vc.controlMode = ControlMode::simple;
  vc.activeControl = true;
  return root;
}

// --- registration ----------------------------------------------------------------------------

void RegisterCarTemplates(World& world) {
  // Registered before the catalogue is checked, so the wheel particles exist even when no car can
  // be offered.
  world.templates().Add(std::string(kWheelParticleTemplate), BuildWheelParticle);
  if (const auto& error = CarCatalogueError()) {
    world.log().Write("No car templates: " + *error);
    return;
  }
  for (const CarDefinition& car : CarCatalogue())
    world.templates().Add(car.templateName, [car](World& w) -> GameObject& { return BuildCar(w, car); });
}

AudioSource* CrashSoundOf(GameObject& car) {
  // Gives null both when the car has no such node and when the node has no audio source, so
  // callers must test the result.
  GameObject* node = car.transform().Find(kCrashSoundName);
  return node ? node->GetComponent<AudioSource>() : nullptr;
}

std::string CarTemplateName(int carId) {
  const auto& cars = CarCatalogue();
  // The id is used as a position in the catalogue. Negative ids are ruled out before the cast
  // below, which would turn -1 into a huge index; an id out of range gives an empty name.
  if (carId < 0 || carId >= static_cast<int>(cars.size())) return {};
  return cars[static_cast<size_t>(carId)].templateName;
}

}  // namespace velkaro
