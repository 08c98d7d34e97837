/*
 * Builds a world with one car on a test surface, steps it frame by frame and turns the car's state
 * into a row that can be written as JSON or text. The constructor stops at the first failure with
 * a message in error_ and car_ still null, so stepping needs ok() to hold first. Frame() steps the
 * world and then calls Measure(), which compares velocity and yaw with the values kept from its
 * last call. The rates are divided by a fixed frame time, so they hold only if one measurement
 * follows each frame.
 */
#include "app/proving_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/engine_setup.h"
#include "base/format.h"
#include "content/car_builder.h"
#include "content/car_catalogue.h"
#include "content/proving_ground.h"
#include "platform/audio/audio_listener.h"
#include "platform/physics/physics.h"
#include "vehicle/vehicle_control.h"
#include "vehicle/vehicle_score.h"

namespace velkaro {

namespace {

// Below this the direction of travel means nothing: body slip reads 0.
constexpr float kBetaMinSpeed = 1.0f;  // m/s

float YawOf(Vec3 v) { return std::atan2(v.x, v.z) * kRad2Deg; }

// An angle wrapped into -180..180.
float Wrap180(float a) {
  // Shifting by 180 first lets one fmod do the wrap: 270 becomes 450, then 90, then -90. fmod
  // keeps the sign of its input, hence the added turn: -190 becomes -10, then 350, then 170.
  // Exactly 180 comes out as -180.
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0) a += 360.0f;
  return a - 180.0f;
}

// Yaw in degrees, 0 <= heading < 360 after rounding to two places.
float Heading(const Transform& t) {
  // Rounding comes before the range check because 359.997 rounds up to 360 and has to read 0. A
  // negative angle is not lifted, so this relies on eulerAngles() giving 0 to 360.
  double h = std::round(static_cast<double>(t.eulerAngles().y) * 100) / 100;
  return static_cast<float>(h >= 360 ? h - 360 : h);
}

// A number rounded to `decimals` places, as plain JSON text ("-0.052", "360", never an exponent).
std::string Num(double v, int decimals) {
  const double unit = std::pow(10.0, decimals);
  const double rounded = std::round(v * unit) / unit;
  // The comparison also catches negative zero: -0.0004 at three places prints as 0, not "-0".
  return FormatFloat(static_cast<float>(rounded == 0 ? 0.0 : rounded));
}

const char* Flag(bool b) { return b ? "true" : "false"; }

}  // namespace

ProvingSession::ProvingSession(int carId, std::string_view surface, std::uint64_t seed,
                               const std::filesystem::path& audioOut) {
  if (const auto& error = CarCatalogueError()) {
    error_ = "cannot load the cars: " + *error;
    return;
  }
  const std::string templateName = CarTemplateName(carId);
  if (templateName.empty()) {
    error_ = "no car with ID " + std::to_string(carId) + " (IDs are 0 to " +
             std::to_string(CarCatalogue().size() - 1) + ")";
    return;
  }
  WorldOptions options;
  options.seed = seed;
  world_ = std::make_unique<World>(options);
  if (!InstallHeadlessEngine(*world_, {.record = audioOut})) {
    error_ = "cannot record the sound into " + audioOut.string();
    return;
  }
  RegisterCarTemplates(*world_);
  BuildProvingGround(*world_, surface);
  const StartPose start = ProvingGroundStart(surface);
  GameObject* root = world_->Instantiate(templateName, start.position, start.rotation);
  // A missing root and a root without a VehicleControl both end as a null car_, which is what ok()
  // tests.
  car_ = root ? root->GetComponent<VehicleControl>() : nullptr;
  if (!car_) {
    error_ = "the template \"" + templateName + "\" did not build a car";
    return;
  }
  car_->activeControl = true;
  car_->controlMode = ControlMode::simple;
  score_ = root->GetComponent<VehicleScore>();
  // Heard from where a chase camera would be.
  GameObject& ears = world_->CreateObject("Listener", root);
  ears.transform().localPosition = Vec3(0, 2, -5);
  ears.AddComponent<AudioListener>();
  std::vector<MeshFilter*> filters;
  root->GetComponentsInChildren(filters);
  // The shared pointer keeps the built mesh alive after a filter moves on to another one, and
  // Measure() tells a dented body by that change of pointer.
  for (MeshFilter* f : filters)
    if (f->mesh) bodyMeshes_.push_back({Handle<MeshFilter>(*f), f->mesh});
  // Without this the first row would show a turn from yaw 0 to the start pose as a huge yaw rate.
  lastHeading_ = YawOf(car_->transform().forward());
  Measure();
}

ProvingSession::~ProvingSession() = default;

void ProvingSession::Frame() {
  world_->Frame(kProvingFrameSeconds);
  Measure();
}

void ProvingSession::Advance(double seconds) {
  // 1 s divided by the float 0.02 lands a hair above 50, so rounding up would step one frame too
  // many. Less than half a frame, such as 0.005 s, steps none.
  const long long frames = std::llround(seconds / kProvingFrameSeconds);
  for (long long i = 0; i < frames; ++i) Frame();
}

void ProvingSession::Measure() {
  const VehicleControl& c = *car_;
  const Transform& t = c.transform();
  ProvingRow& r = row_;
  r.t = world_->time().time();
  r.speed = c.speed;
  r.kmh = c.speed / kSpeedUnitsPerKmh;
  r.gear = c.currentGear;
  r.neutral = c.NeutralGear;
  r.rpm = c.motorRPM;
  r.slip = c.slip;
  r.slip2 = c.slip2;
  r.steer = c.steer;
  r.drifting = score_ && score_->isDrifting;
  r.drifts = score_ ? score_->drifts : 0;
  r.driftTime = score_ ? score_->finalDriftTime : 0;
  r.collisions = score_ ? score_->collisions : 0;
  r.topSpeed = score_ ? score_->topSpeed : 0;
  r.position = t.position();
  r.heading = Heading(t);

  const Vec3 v = c.myRigidbody->velocity();
  const Vec3 flat{v.x, 0, v.z};
  const Vec3 forward = t.forward();
  const float yaw = YawOf(forward);
  // Positive when the nose points right of the travel. With the nose at 170 and the travel at -170
  // the difference of 340 wraps to -20.
  r.beta = Length(flat) >= kBetaMinSpeed ? Wrap180(yaw - YawOf(flat)) : 0.0f;
  // Going from 179 to -179 is a turn of 2 degrees, which wrapping turns into 100 degrees per
  // second instead of a jump of -358 degrees.
  r.yawRate = Wrap180(yaw - lastHeading_) / kProvingFrameSeconds;
  lastHeading_ = yaw;
  // Crossing with the up axis gives a level right vector, so roll does not tilt it. A sideways
  // change of 0.1962 m/s in one frame is 9.81 m/s², or 1 g.
  const Vec3 right = Normalized(Cross(kUp, forward));
  r.lateralG = Dot(v - lastVelocity_, right) / kProvingFrameSeconds / kGravity;
  lastVelocity_ = v;

  float dent = 0;
  for (const BodyMesh& b : bodyMeshes_) {
    const MeshFilter* f = b.filter.get();
    if (!f || !f->mesh || f->mesh == b.original) continue;  // never dented: still the built mesh
    // Vertices are paired by index, so a dented mesh must keep the built order. The smaller count
    // keeps the loop inside both arrays.
    const size_t n = std::min(f->mesh->vertices.size(), b.original->vertices.size());
    for (size_t i = 0; i < n; ++i)
      dent = std::max(dent, Length(f->mesh->vertices[i] - b.original->vertices[i]));
  }
  r.damage = dent;
}

std::string ProvingRowJson(const ProvingRow& r) {
  return "{\"t\":" + Num(r.t, 3) + ",\"speed\":" + Num(r.speed, 3) + ",\"gear\":" + std::to_string(r.gear) +
         ",\"neutral\":" + Flag(r.neutral) + ",\"rpm\":" + Num(r.rpm, 1) + ",\"slip\":" + Num(r.slip, 4) +
         ",\"slip2\":" + Num(r.slip2, 4) + ",\"steer\":" + Num(r.steer, 4) +
         ",\"drifting\":" + Flag(r.drifting) + ",\"drifts\":" + std::to_string(r.drifts) +
         ",\"drift_time\":" + Num(r.driftTime, 3) + ",\"collisions\":" + std::to_string(r.collisions) +
         ",\"top_speed\":" + Num(r.topSpeed, 3) + ",\"pos\":[" + Num(r.position.x, 3) + "," +
         Num(r.position.y, 3) + "," + Num(r.position.z, 3) + "],\"heading\":" + Num(r.heading, 2) +
         ",\"beta\":" + Num(r.beta, 2) + ",\"lateral_g\":" + Num(r.lateralG, 3) +
         ",\"yaw_rate\":" + Num(r.yawRate, 2) + ",\"damage\":" + Num(r.damage, 4) + "}";
}

std::string ProvingRowText(const ProvingRow& r) {
  char line[512];
  // A longer line is cut at the buffer's size. Neutral shows as an N after the gear number.
  std::snprintf(
      line, sizeof line,
      "t=%6.2f speed=%7.2f gear=%d%s rpm=%6.0f slip=%.3f slip2=%.2f steer=%+.2f drifting=%d drifts=%d "
      "drift_time=%.2f collisions=%d top=%.1f pos=(%.2f, %.2f, %.2f) heading=%.1f beta=%+.1f "
      "lateral_g=%+.2f yaw_rate=%+.1f damage=%.3f",
      r.t, r.speed, r.gear, r.neutral ? "N" : "", r.rpm, r.slip, r.slip2, r.steer, r.drifting ? 1 : 0,
      r.drifts, r.driftTime, r.collisions, r.topSpeed, r.position.x, r.position.y, r.position.z, r.heading,
      r.beta, r.lateralG, r.yawRate, r.damage);
  return line;
}

}  // namespace velkaro
