// The garage's cars as data: one JSON file per car under data/cars/, listed in garage order by
// data/cars/garage.json together with the surface table and the paint palette they share. A car's
// ID is its position in that list. Loading validates everything and names the file and field of
// the first problem.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/math.h"
#include "content/data_folder.h"
#include "vehicle/car_records.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

enum class DriveLayout { front, rear, all };
// Proportions of the procedural body: where the cabin sits and how tall it is.
enum class BodyStyle { hatch, coupe, sedan, muscle, rally, super };

struct PaintDefinition {
  std::string name;
  Vec4 color{1};
  float metallic = 0;
  float smoothness = 0.5f;
};

struct CarSoundClips {
  std::string idle, low, high, boost, gear;
};

struct CarDefinition {
  int id = 0;  // garage position
  std::string name;
  std::string templateName;
  int requiredLevel = 0;  // player level that unlocks it
  float basePower = 120;  // engine torque factor at car level 0
  float maxPower = 120;   // engine torque factor at the highest car level

  // Body: metres and kilograms. The car's origin is on the ground under the middle of the car
  // with the suspension fully extended.
  BodyStyle style = BodyStyle::coupe;
  float length = 4.2f;
  float width = 1.8f;
  float height = 1.3f;
  float clearance = 0.3f;  // body floor above the origin
  float mass = 1200;
  bool spoiler = false;
  bool policeLights = false;

  // Wheels.
  DriveLayout drive = DriveLayout::rear;
  float wheelbase = 2.6f;
  float track = 1.55f;
  WheelSetting wheel;

  // Engine, gearbox, brakes, suspension, steering; surfaces are filled from the shared table.
  // carPower is set from basePower.
  CarSetting setting;

  CarSoundClips sounds;
  std::vector<PaintDefinition> paints;
};

struct CatalogueError {
  std::string message;  // "<file>: <field>: <problem>"
};

struct CarCatalogueData {
  std::vector<HitGround> surfaces;
  std::vector<CarDefinition> cars;  // in garage order, cars[i].id == i
};

inline constexpr size_t kMinPaints = 15;
inline constexpr size_t kMinCars = 6;

// Parses one car file against the shared surfaces and palette (the palette applies when the car
// lists no paints of its own). `source` names the file in messages.
std::variant<CarDefinition, CatalogueError> ParseCarDefinition(std::string_view jsonText,
                                                               std::string_view source,
                                                               const std::vector<HitGround>& surfaces,
                                                               const std::vector<PaintDefinition>& palette);
// Reads <folder>/cars/garage.json and every car file it lists.
std::variant<CarCatalogueData, CatalogueError> LoadCarCatalogue(const std::filesystem::path& dataFolder);

// The cars of DataFolder(), loaded once. Empty when loading failed; CarCatalogueError() says why.
const std::vector<CarDefinition>& CarCatalogue();
const std::optional<std::string>& CarCatalogueError();

}  // namespace velkaro
