/*
 * Builds a small world with one car and steps it by a fixed frame time, printing the car's state
 * at regular intervals. The arguments and the script are checked before the world exists, so bad
 * ones end with exit code 2 before any trace line. In the loop, script events that are due are
 * applied first, the frame runs, and then a line may be printed from the state it left. The score
 * component is optional; without it the fields it feeds print as zero or false.
 */
#include "app/drive.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "app/engine_setup.h"
#include "app/script_option.h"
#include "base/format.h"
#include "content/car_builder.h"
#include "content/car_catalogue.h"
#include "content/proving_ground.h"
#include "platform/core/world.h"
#include "platform/input/scripted_input.h"
#include "vehicle/vehicle_control.h"
#include "vehicle/vehicle_score.h"

namespace velkaro {

namespace {

// The line interval below counts frames, so changing this changes the time between lines as well.
constexpr float kFrameSeconds = 0.02f;
constexpr int kFramesPerLine = 5;  // a line every 0.1 s of game time

// The proving ground has no UI: a script that clicks or types is refused.
class NoUi : public UiActions {
 public:
  // Like the other overrides, returns the reason for the refusal and never an empty optional.
  std::optional<std::string> Click(std::string_view path) override {
    return "the proving ground has no UI to click (\"" + std::string(path) + "\")";
  }
  std::optional<std::string> Type(std::string_view path, std::string_view) override {
    return "the proving ground has no UI to type into (\"" + std::string(path) + "\")";
  }
  std::optional<std::string> Choose(std::string_view path, int) override { return Refuse(path); }
  std::optional<std::string> Slide(std::string_view path, float) override { return Refuse(path); }
  std::optional<std::string> Toggle(std::string_view path, bool) override { return Refuse(path); }

 private:
  static std::string Refuse(std::string_view path) {
    return "the proving ground has no UI controls (\"" + std::string(path) + "\")";
  }
};

// A number rounded to `decimals` places, as plain JSON text ("-0.052", "360", never an exponent).
std::string Num(double v, int decimals) {
  const double unit = std::pow(10.0, decimals);
  // Rounds by scaling: -0.0523 at 3 places becomes -52.3, then -52, then -0.052.
  const double rounded = std::round(v * unit) / unit;
  // -0.0004 at 3 places rounds to negative zero, which compares equal to 0 and is replaced, so no
  // minus sign is left on a zero.
  return FormatFloat(static_cast<float>(rounded == 0 ? 0.0 : rounded));
}

// Yaw in degrees, 0 <= heading < 360 after rounding to two places.
double Heading(const Transform& t) {
  double h = std::round(static_cast<double>(t.eulerAngles().y) * 100) / 100;
  // Rounding can reach the full turn: 359.996 becomes 360 and is given as 0.
  return h >= 360 ? h - 360 : h;
}

void PrintLine(double t, const VehicleControl& car, const VehicleScore* score, bool json) {
  const Vec3 p = car.transform().position();
  const double heading = Heading(car.transform());
  const int drifts = score ? score->drifts : 0;
  const float driftTime = score ? score->finalDriftTime : 0;
  const int collisions = score ? score->collisions : 0;
  const float top = score ? score->topSpeed : 0;
  const bool drifting = score && score->isDrifting;
  // JSON needs the words true and false; the text form prints 1 and 0.
  auto flag = [](bool b) { return b ? "true" : "false"; };
  if (json) {
    std::string line = "{\"t\":" + Num(t, 3) + ",\"speed\":" + Num(car.speed, 3) +
                       ",\"gear\":" + std::to_string(car.currentGear) +
                       ",\"neutral\":" + flag(car.NeutralGear) + ",\"rpm\":" + Num(car.motorRPM, 1) +
                       ",\"slip\":" + Num(car.slip, 4) + ",\"slip2\":" + Num(car.slip2, 4) +
                       ",\"steer\":" + Num(car.steer, 4) + ",\"drifting\":" + flag(drifting) +
                       ",\"drifts\":" + std::to_string(drifts) + ",\"drift_time\":" + Num(driftTime, 3) +
                       ",\"collisions\":" + std::to_string(collisions) + ",\"top_speed\":" + Num(top, 3) +
                       ",\"pos\":[" + Num(p.x, 3) + "," + Num(p.y, 3) + "," + Num(p.z, 3) +
                       "],\"heading\":" + Num(heading, 2) + "}";
    std::printf("%s\n", line.c_str());
  } else {
    // An N follows the gear number while in neutral, as in gear=1N.
    std::printf(
        "t=%6.2f speed=%7.2f gear=%d%s rpm=%6.0f slip=%.3f slip2=%.2f steer=%+.2f drifting=%d drifts=%d "
        "drift_time=%.2f collisions=%d top=%.1f pos=(%.2f, %.2f, %.2f) heading=%.1f\n",
        t, car.speed, car.currentGear, car.NeutralGear ? "N" : "", car.motorRPM, car.slip, car.slip2,
        car.steer, drifting ? 1 : 0, drifts, driftTime, collisions, top, p.x, p.y, p.z, heading);
  }
}

}  // namespace

int RunDrive(const DriveOptions& options) {
  if (const auto& error = CarCatalogueError()) {
    std::fprintf(stderr, "velkaro: cannot load the cars: %s\n", error->c_str());
    return 2;
  }
  // Needs the catalogue loaded, so the load error is tested first. An empty name means that no car
  // has this ID.
  const std::string templateName = CarTemplateName(options.car);
  if (templateName.empty()) {
    std::fprintf(stderr, "velkaro: no car with ID %d (IDs are 0 to %zu)\n", options.car,
                 CarCatalogue().size() - 1);
    return 2;
  }
  // Checked here as well as by the option parser, so a direct caller cannot pass another name on.
  if (options.surface != kStreetTag && options.surface != kSandTag) {
    std::fprintf(stderr, "velkaro: unknown surface \"%s\" (street or sand)\n", options.surface.c_str());
    return 2;
  }
  std::optional<ScriptedInput> script;
  if (!LoadScriptOption(options.input, script)) return 2;

  WorldOptions worldOptions;
  worldOptions.seed = options.seed;
  World world(worldOptions);
  InstallHeadlessEngine(world);
  // The templates must be registered before Instantiate can build a car by name.
  RegisterCarTemplates(world);
  BuildProvingGround(world, options.surface);
  const StartPose start = ProvingGroundStart(options.surface);
  GameObject* car = world.Instantiate(templateName, start.position, start.rotation);
  // A template that built nothing and one without a VehicleControl are treated alike.
  VehicleControl* control = car ? car->GetComponent<VehicleControl>() : nullptr;
  if (!control) {
    std::fprintf(stderr, "velkaro: the template \"%s\" did not build a car\n", templateName.c_str());
    return 2;
  }
  control->activeControl = true;
  control->controlMode = ControlMode::simple;
  const VehicleScore* score = car->GetComponent<VehicleScore>();

  NoUi ui;
  // Rounds to whole frames: 10 s give 500 frames and so 100 lines; 0 s give none.
  const long long frames = std::llround(options.seconds / kFrameSeconds);
  // Counts from 1, so the first line comes after the fifth frame, at 0.1 s, and no line shows the
  // untouched start.
  for (long long f = 1; f <= frames; ++f) {
    if (script) {
      // Applied before the frame, so input due now already affects it.
      if (auto error = script->ApplyDue(world.time().time(), world.input(), ui)) {
        std::fprintf(stderr, "velkaro: %s\n", error->c_str());
        return 2;
      }
    }
    world.Frame(kFrameSeconds);
    if (f % kFramesPerLine == 0) PrintLine(world.time().time(), *control, score, options.json);
  }
  return 0;
}

}  // namespace velkaro
