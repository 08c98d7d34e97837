// One car on the proving ground, stepped in whole frames and measured: what `velkaro drive` and
// the handling battery run on. The state row it measures is the one the drive tool prints.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/world.h"
#include "platform/render/mesh.h"

namespace velkaro {

class VehicleControl;
class VehicleScore;

// The frame time of the proving ground: one physics step per frame.
inline constexpr float kProvingFrameSeconds = 0.02f;
// 1 km/h in speed units (speed units are m/s × 2.7).
inline constexpr float kSpeedUnitsPerKmh = 0.75f;
inline constexpr float kGravity = 9.81f;

// The car's state after a frame, in the units a driver thinks in.
struct ProvingRow {
  double t = 0;     // game seconds
  float speed = 0;  // speed units
  float kmh = 0;    // the same in km/h
  int gear = 0;
  bool neutral = false;
  float rpm = 0;
  float slip = 0, slip2 = 0;
  float steer = 0;
  bool drifting = false;
  int drifts = 0;
  float driftTime = 0;
  int collisions = 0;
  float topSpeed = 0;
  Vec3 position{0};
  float heading = 0;   // yaw, degrees, 0 <= heading < 360
  float beta = 0;      // heading minus direction of travel, degrees, -180..180 (0 below 1 m/s)
  float lateralG = 0;  // acceleration across the body over the last frame, in g, positive to the right
  float yawRate = 0;   // degrees per second over the last frame, positive turning right
  float damage = 0;    // largest displacement of a body vertex, m
};

class ProvingSession {
 public:
  // Builds the world and the car on `surface` ("street" or "sand"); check ok() / error().
  // `audioOut`: a WAV of the car's sound as a chase camera would hear it; empty: silent.
  ProvingSession(int carId, std::string_view surface, std::uint64_t seed = 1,
                 const std::filesystem::path& audioOut = {});
  ~ProvingSession();
  ProvingSession(const ProvingSession&) = delete;
  ProvingSession& operator=(const ProvingSession&) = delete;

  bool ok() const { return car_ != nullptr; }
  const std::string& error() const { return error_; }

  World& world() { return *world_; }
  VehicleControl& car() { return *car_; }
  Input& input() { return world_->input(); }

  // One frame of kProvingFrameSeconds; the row is measured after it.
  void Frame();
  // Whole frames covering `seconds` (rounded to the nearest frame).
  void Advance(double seconds);
  const ProvingRow& row() const { return row_; }

 private:
  void Measure();

  std::unique_ptr<World> world_;
  VehicleControl* car_ = nullptr;
  const VehicleScore* score_ = nullptr;
  std::string error_;
  ProvingRow row_;
  Vec3 lastVelocity_{0};
  float lastHeading_ = 0;
  // The body meshes as built, to measure dents against.
  struct BodyMesh {
    Handle<MeshFilter> filter;
    std::shared_ptr<const Mesh> original;
  };
  std::vector<BodyMesh> bodyMeshes_;
};

// The row as one JSON object (no newline): the drive tool's --json and --control format.
std::string ProvingRowJson(const ProvingRow& row);
// The row as one line of text for a person.
std::string ProvingRowText(const ProvingRow& row);

}  // namespace velkaro
