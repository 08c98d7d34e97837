// One physics step (0.02 s, four 0.005 s sub-steps) for 1, 10 and 20 four-wheel cars driving in
// circles on a flat ground: our WheelCollider cars, and Bullet's own btRaycastVehicle as the peer,
// set up with the same body, mounts, suspension and sub-steps. Each iteration also runs the bit of
// "game code" that sets the throttle and the steering, the same for both. The ground is one box,
// or a 500 × 500 m triangle mesh of 2.5 m squares (80 000 triangles), as a track would be.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"

namespace velkaro {
namespace {

constexpr float kStep = 0.02f;
constexpr int kSubSteps = 4;
constexpr float kMass = 1200;
constexpr float kSteerDegrees = 6;  // circles of about 25 m radius
constexpr float kCruise = 10;       // m/s
constexpr float kSpacing = 80;      // m between circle centres: the cars never meet
const Vec3 kMounts[4] = {
    {0.8f, -0.35f, 1.3f}, {-0.8f, -0.35f, 1.3f}, {0.8f, -0.35f, -1.3f}, {-0.8f, -0.35f, -1.3f}};
constexpr float kMountToCentre = 0.8f;  // the body's origin is 0.8 m above its centre of mass

// Rows of five: car 7 gets x = 40 + 2 × 80 = 200 and z = 40 + 1 × 80 = 120. The last of 20 cars
// stands at (360, 280), so its circle still fits on the 500 m mesh.
Vec3 GridPosition(int i) { return Vec3(40 + (i % 5) * kSpacing, 0, 40 + (i / 5) * kSpacing); }

// The mesh ground: (kCells + 1)² vertices at y = 0 from (0, 0, 0) to (500, 0, 500).
constexpr int kCells = 200;
constexpr float kCell = 2.5f;
struct GroundMesh {
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;
  GroundMesh() {
    // Row by row with x running fastest, so vertex (x, z) has index z × 201 + x; the triangles
    // below rely on this order.
    for (int z = 0; z <= kCells; ++z)
      for (int x = 0; x <= kCells; ++x) vertices.emplace_back(x * kCell, 0, z * kCell);
    for (int z = 0; z < kCells; ++z)
      for (int x = 0; x < kCells; ++x) {
        // The square's corners: for x = 0, z = 0 they are a = 0, b = 1, c = 201, d = 202. Both
        // triangles, a-c-b and b-c-d, are wound so that the cross product of their edges points
        // up.
        const std::uint32_t a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
  }
};
// Built on the first call and then shared, so both kinds of cars drive on the same triangles and
// the mesh is not rebuilt for every run.
const GroundMesh& Mesh() {
  static const GroundMesh mesh;
  return mesh;
}

// The cars must be driving on their wheels, or the figures mean nothing.
template <class Cars>
bool Sane(const Cars& cars, benchmark::State& state) {
  for (int i = 0; i < static_cast<int>(cars.cars.size()); ++i) {
    const float height = cars.Height(i), speed = cars.Speed(i);
    // The height is that of the body's origin, which starts at 0.832 m, so a car that sank, tipped
    // over or took off falls outside 0.6 to 1.1 m. The speed must be at least 8 m/s, which is 80%
    // of the cruise speed.
    if (height < 0.6f || height > 1.1f || speed < kCruise * 0.8f) {
      state.SkipWithError(("car " + std::to_string(i) + " is not driving: height " + std::to_string(height) +
                           ", speed " + std::to_string(speed))
                              .c_str());
      return false;
    }
  }
  return true;
}

// --- ours ------------------------------------------------------------------------------------

struct OurCars {
  World world;
  // Initialised from the world, so it must be declared after it.
  PhysicsWorld& physics = world.AddSystem<PhysicsWorld>();
  struct Car {
    Rigidbody* body;
    std::array<WheelCollider*, 4> wheels;
  };
  std::vector<Car> cars;

  OurCars(int n, bool mesh) {
    GameObject& ground = world.CreateObject("ground");
    if (mesh) {
      auto& m = ground.AddComponent<MeshCollider>();
      m.vertices = Mesh().vertices;
      m.indices = Mesh().indices;
    } else {
      // The box is 2 m high with its centre at y = -1, so its top is at y = 0 like the mesh.
      ground.transform().SetPosition(Vec3(200, -1, 200));
      ground.AddComponent<BoxCollider>().size = Vec3(1000, 2, 1000);
    }
    for (int i = 0; i < n; ++i) {
      GameObject& o = world.CreateObject("car");
      // The start height is close to the resting height. A hanging wheel ends 0.35 + 0.2 + 0.4 =
      // 0.95 m under the origin, so 0.832 m presses the springs in by 0.118 m, and 4 × 25000 ×
      // 0.118 = 11 800 N nearly equals the weight, 1200 × 9.81 = 11 772 N.
      o.transform().SetPosition(GridPosition(i) + Vec3(0, 0.832f, 0));
      o.AddComponent<BoxCollider>().size = Vec3(1.8f, 1.0f, 4.0f);
      Car car{&o.AddComponent<Rigidbody>(), {}};
      car.body->mass = kMass;
      car.body->SetCenterOfMass(Vec3(0, -kMountToCentre, 0));
      for (int k = 0; k < 4; ++k) {
        GameObject& w = world.CreateObject("wheel", &o);
        w.transform().localPosition = kMounts[k];
        w.layer = 3;
        WheelCollider& wc = w.AddComponent<WheelCollider>();
        wc.radius = 0.4f;
        wc.mass = 1000;
        wc.suspensionDistance = 0.2f;
        wc.suspensionSpring.spring = 25000;
        wc.suspensionSpring.damper = 1500;
        wc.forwardFriction = {2, 6500, 20, 5000, 2 / 1.5f};
        wc.sidewaysFriction = {kSteerDegrees / 25 + 0.2f, 9500, 2, 7500, 2 / 1.5f};
        car.wheels[k] = &wc;
      }
      cars.push_back(car);
    }
    world.CompleteCreation();
    // 200 steps of 0.02 s are 4 s of driving. The rear wheels push with 2 × 1500 / 0.4 = 7500 N,
    // about 6 m/s² for 1200 kg, so the cruise speed is reached well before the end.
    for (int i = 0; i < 200; ++i) Step();  // under way
  }
  float Height(int i) const { return cars[i].body->transform().position().y; }
  float Speed(int i) const { return cars[i].body->speed(); }

  void Step() {
    for (Car& car : cars)
      for (int k = 0; k < 4; ++k) {
        WheelCollider& w = *car.wheels[k];
        const bool front = k < 2;
        w.steerAngle = front ? kSteerDegrees : 0;
        // Mounts 0 and 1 have positive z and are the front wheels, which only steer. The rear ones
        // drive while the car is below the cruise speed and otherwise roll, which holds the speed
        // near 10 m/s.
        w.motorTorque = !front && car.body->speed() < kCruise ? 1500 : 0;
      }
    physics.PhysicsStep(kStep);
  }
};

// --- the peer: btRaycastVehicle ---------------------------------------------------------------

struct BulletCars {
  // The order of these members matters: the world keeps plain pointers to the four objects
  // declared before it, and members are destroyed in reverse order, so the world goes first.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Bullet takes half extents, so this is the same 1000 × 2 × 1000 m box as on the other side.
  btBoxShape groundBox{btVector3(500, 1, 500)};
  // Bullet's index and vertex array points into these two vectors instead of copying them, so they
  // must live as long as the shape and must not be resized after it is built.
  std::vector<int> meshIndices;
  std::vector<btScalar> meshVertices;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::unique_ptr<btBvhTriangleMeshShape> groundMesh;
  std::unique_ptr<btRigidBody> ground;
  btBoxShape chassisBox{btVector3(0.9f, 0.5f, 2.0f)};
  btCompoundShape chassisShape;
  btRaycastVehicle::btVehicleTuning tuning;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
  struct Car {
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btRaycastVehicle> vehicle;
  };
  std::vector<Car> cars;

  BulletCars(int n, bool mesh) {
    world.setGravity(btVector3(0, -9.81f, 0));
    btCollisionShape* groundShape = &groundBox;
    if (mesh) {
      for (Vec3 v : Mesh().vertices) meshVertices.insert(meshVertices.end(), {v.x, v.y, v.z});
      meshIndices.assign(Mesh().indices.begin(), Mesh().indices.end());
      meshArray = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(meshIndices.size() / 3), meshIndices.data(), static_cast<int>(3 * sizeof(int)),
          static_cast<int>(meshVertices.size() / 3), meshVertices.data(),
          static_cast<int>(3 * sizeof(btScalar)));
      groundMesh = std::make_unique<btBvhTriangleMeshShape>(meshArray.get(), true);
      groundShape = groundMesh.get();
    }
    // Zero mass makes the body static.
    ground = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(0, nullptr, groundShape, btVector3(0, 0, 0)));
    if (!mesh) ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(200, -1, 200)));
    world.addRigidBody(ground.get());
    // The centre of mass 0.8 m under the box's middle, by shifting the box in a compound.
    chassisShape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, kMountToCentre, 0)),
                               &chassisBox);
    // Worked out once, since all cars share one shape and one mass.
    btVector3 inertia;
    chassisShape.calculateLocalInertia(kMass, inertia);
    raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
    // Per kilogram of body, as btRaycastVehicle scales by the body's mass.
    tuning.m_suspensionStiffness = 25000 / kMass;
    // 1500 / 1200 = 1.25; multiplied by the body's mass it becomes 1500 again, the damper of the
    // other cars.
    tuning.m_suspensionCompression = 1500 / kMass;
    tuning.m_suspensionDamping = 1500 / kMass;
    // In centimetres, so 20 is the same 0.2 m of travel.
    tuning.m_maxSuspensionTravelCm = 20;
    tuning.m_frictionSlip = 1.3f;
    tuning.m_maxSuspensionForce = 30000;
    for (int i = 0; i < n; ++i) {
      Car car;
      // A Bullet body's position is its centre of mass, so the start is 0.8 m lower: y = 0.032
      // puts the chassis box at the same height as in the other cars.
      const Vec3 p = GridPosition(i) + Vec3(0, 0.832f - kMountToCentre, 0);
      btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &chassisShape, inertia);
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
      car.body = std::make_unique<btRigidBody>(info);
      // Without this Bullet may put a slow body to sleep, and the car would stop reacting to its
      // wheels.
      car.body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(car.body.get());
      car.vehicle = std::make_unique<btRaycastVehicle>(tuning, car.body.get(), raycaster.get());
      // Axis indices for right, up and forward: x, y and z.
      car.vehicle->setCoordinateSystem(0, 1, 2);
      world.addAction(car.vehicle.get());
      for (int k = 0; k < 4; ++k) {
        // The mounts are given from the body's origin, but Bullet wants them from the centre of
        // mass, so y becomes -0.35 + 0.8 = 0.45.
        const Vec3 m = kMounts[k] + Vec3(0, kMountToCentre, 0);
        btWheelInfo& w =
            car.vehicle->addWheel(btVector3(m.x, m.y, m.z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.2f,
                                  0.4f, tuning, k < 2);  // relaxed fully extended, as ours
        w.m_rollInfluence = 1;
      }
      cars.push_back(std::move(car));
    }
    for (int i = 0; i < 200; ++i) Step();
  }
  // Of the body's origin as ours has it, 0.8 m above the centre of mass.
  float Height(int i) const { return cars[i].body->getCenterOfMassPosition().y() + kMountToCentre; }
  float Speed(int i) const { return cars[i].body->getLinearVelocity().length(); }
  // The world holds plain pointers, and the cars and the ground are declared after it and so
  // destroyed before it. They have to be taken out here, while they still exist.
  ~BulletCars() {
    for (Car& c : cars) {
      world.removeAction(c.vehicle.get());
      world.removeRigidBody(c.body.get());
    }
    world.removeRigidBody(ground.get());
  }

  void Step() {
    for (Car& car : cars) {
      const bool slow = car.vehicle->getCurrentSpeedKmHour() / 3.6f < kCruise;
      for (int k = 0; k < 4; ++k) {
        const bool front = k < 2;
        car.vehicle->setSteeringValue(front ? kSteerDegrees * kDeg2Rad : 0, k);
        // Bullet takes a force at the contact and not a torque: 1500 Nm / 0.4 m radius = 3750 N
        // per rear wheel.
        car.vehicle->applyEngineForce(!front && slow ? 1500 / 0.4f : 0, k);
      }
    }
    // With 0 as the maximum of sub-steps, Bullet advances by exactly the time given, in one step
    // and without interpolation. Four calls of 0.005 s make up the 0.02 s.
    for (int s = 0; s < kSubSteps; ++s) world.stepSimulation(kStep / kSubSteps, 0, kStep / kSubSteps);
  }
};

// Builds the cars, which also drives them up to speed, and then times Step alone. The check runs
// on both sides of the loop, so a car that goes wrong during the timing also voids the result.
template <class Cars>
void StepCars(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Cars cars(n, state.range(1) != 0);
  if (!Sane(cars, state)) return;
  for (auto _ : state) cars.Step();
  if (!Sane(cars, state)) return;
  // The rate of cars stepped per second, turned upside down: the time for one car and one step. If
  // a step with 20 cars takes 100 µs, this shows 5 µs.
  state.counters["per_car"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PhysicsStep_WheelColliderCars(benchmark::State& state) { StepCars<OurCars>(state); }
void BM_PhysicsStep_BulletRaycastVehicles(benchmark::State& state) { StepCars<BulletCars>(state); }

// Arguments: cars, ground (0 box, 1 mesh).
BENCHMARK(BM_PhysicsStep_WheelColliderCars)
    ->ArgsProduct({{1, 10, 20}, {0, 1}})
    ->ArgNames({"cars", "mesh"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStep_BulletRaycastVehicles)
    ->ArgsProduct({{1, 10, 20}, {0, 1}})
    ->ArgNames({"cars", "mesh"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velkaro
