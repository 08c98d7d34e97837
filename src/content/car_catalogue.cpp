// Sections: field reader | surfaces and paints | one car | the garage list | data folder
#include "content/car_catalogue.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "base/files.h"
#include "base/json_reader.h"

namespace velkaro {

namespace {

// Turns the JSON files under the data folder into checked car definitions. LoadCarCatalogue reads
// the garage list first, because its surfaces and paint palette are handed to ParseCarDefinition
// for each car file it names. The field readers check one value or object at a time against fixed
// ranges, then compare fields with each other once both are known. A failure inside a reader comes
// out of ReadJson as a DataError and is passed on as a CatalogueError, so the first problem ends
// the whole load. The result for the default data folder is kept in one process-wide static that
// the two accessors at the end share.
constexpr size_t kMaxDataFileBytes = 1u << 20;

// --- field reader ----------------------------------------------------------------------------

// A fixed-size list of numbers in lo..hi.
template <size_t N>
std::array<float, N> Numbers(const JsonField& f, float lo, float hi) {
  // Pins the length to exactly N before any element is read, so the loop fills every slot and
  // never indexes past the list.
  f.ArraySize(N, N);
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = f.Index(i).Float(lo, hi);
  return out;
}

// The list order is red, green, blue, alpha, each 0 to 1. Alpha can't be left out, since a list of
// three fails the length check.
Vec4 Colour(const JsonField& f) {
  const std::array<float, 4> rgba = Numbers<4>(f, 0, 1);
  return Vec4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Folds the two ways a file can fail, reading and parsing, into one CatalogueError. The same byte
// limit is given to both steps, so a file that passes the first isn't refused by a smaller limit
// in the second.
template <class T, class Read>
std::variant<T, CatalogueError> ReadFile(const std::filesystem::path& file, Read&& read) {
  auto text = ReadFileBounded(file, kMaxDataFileBytes);
  if (auto* e = std::get_if<FileReadError>(&text)) return CatalogueError{e->message};
  JsonLimits limits;
  limits.maxBytes = kMaxDataFileBytes;
  auto result = ReadJson<T>(std::get<std::string>(text), file.string(), limits, std::forward<Read>(read));
  if (auto* e = std::get_if<DataError>(&result)) return CatalogueError{std::move(e->message)};
  return std::get<T>(std::move(result));
}

// --- surfaces and paints ---------------------------------------------------------------------

PaintDefinition ReadPaint(const JsonField& f) {
  f.ExpectObject({"name", "color", "metallic", "smoothness"});
  PaintDefinition p;
  p.name = f.At("name").NonEmptyString();
  p.color = Colour(f.At("color"));
  // The current member value is passed as the fallback, so the defaults live in PaintDefinition
  // alone: 0 for metallic and 0.5 for smoothness.
  p.metallic = f.Float("metallic", p.metallic, 0, 1);
  p.smoothness = f.Float("smoothness", p.smoothness, 0, 1);
  return p;
}

// Used for the shared palette as well as for a car's own list, so the minimum of kMinPaints holds
// for both.
std::vector<PaintDefinition> ReadPaints(const JsonField& list) {
  std::vector<PaintDefinition> paints;
  const size_t n = list.ArraySize();
  if (n < kMinPaints)
    list.Fail("needs at least " + std::to_string(kMinPaints) + " paints (has " + std::to_string(n) + ")");
  for (size_t i = 0; i < n; ++i) paints.push_back(ReadPaint(list.Index(i)));
  return paints;
}

HitGround ReadSurface(const JsonField& f) {
  f.ExpectObject({"tag", "grounded", "brakeSound", "groundSound", "brakeColor"});
  HitGround row;
  row.tag = f.At("tag").NonEmptyString();
  row.grounded = f.At("grounded").Bool();
  row.brakeSound = f.At("brakeSound").NonEmptyString();
  row.groundSound = f.At("groundSound").NonEmptyString();
  row.brakeColor = Colour(f.At("brakeColor"));
  return row;
}

// --- one car ---------------------------------------------------------------------------------

constexpr std::array<std::pair<std::string_view, DriveLayout>, 3> kDriveNames{
    {{"front", DriveLayout::front}, {"rear", DriveLayout::rear}, {"all", DriveLayout::all}}};
// The entry count is part of the type, so a new body style needs both a row here and a larger
// count.
constexpr std::array<std::pair<std::string_view, BodyStyle>, 6> kStyleNames{{{"hatch", BodyStyle::hatch},
                                                                             {"coupe", BodyStyle::coupe},
                                                                             {"sedan", BodyStyle::sedan},
                                                                             {"muscle", BodyStyle::muscle},
                                                                             {"rally", BodyStyle::rally},
                                                                             {"super", BodyStyle::super}}};

// Index 0 is reverse and the forward gears follow from first upwards. For example -3.2, 3.5, 2.1,
// 1.4 passes, while -3.2, 2.1, 2.1 fails because equal neighbours don't count as getting smaller.
std::vector<float> ReadGears(const JsonField& f) {
  const size_t n = f.ArraySize();
  if (n < 3 || n > 8) f.Fail("must be a list of 3 to 8 ratios (reverse first)");
  std::vector<float> gears;
  for (size_t i = 0; i < n; ++i) gears.push_back(f.Index(i).Float(-1000, 1000));
  // Written as a negated comparison so that zero is refused, and NaN would be too. Reading element
  // 0 relies on the size check above having ended the read for short lists.
  if (!(gears[0] < 0)) f.Fail("the reverse ratio (first) must be negative");
  for (size_t i = 1; i < gears.size(); ++i) {
    if (!(gears[i] > 0)) f.Index(i).Fail("forward ratios must be positive");
    // Starts at the second forward gear: first gear's neighbour is the negative reverse ratio,
    // which no positive ratio could be smaller than.
    if (i > 1 && !(gears[i] < gears[i - 1])) f.Fail("forward ratios must get smaller gear by gear");
  }
  return gears;
}

// Overwrites the setting in place, and a field the file leaves out keeps the value already there.
// The surface table and carPower aren't accepted as fields; ParseCarDefinition fills them
// afterwards.
void ReadSetting(const JsonField& f, CarSetting& s) {
  f.ExpectObject({"springs", "dampers", "shiftPower", "brakePower", "centreOfMass", "maxSteerAngle",
                  "shiftDownRPM", "shiftUpRPM", "idleRPM", "stiffness", "automaticGear", "gears",
                  "limitBackwardSpeed", "limitForwardSpeed"});
  s.springs = f.Float("springs", s.springs, 1000, 1e6);
  s.dampers = f.Float("dampers", s.dampers, 0, 1e5);
  s.shiftPower = f.Float("shiftPower", s.shiftPower, 1, 1e4);
  s.brakePower = f.Float("brakePower", s.brakePower, 0, 1e5);
  if (auto centre = f.Find("centreOfMass")) {
    const std::array<float, 3> c = Numbers<3>(*centre, -5, 5);
    s.shiftCentre = Vec3(c[0], c[1], c[2]);
  }
  s.maxSteerAngle = f.Float("maxSteerAngle", s.maxSteerAngle, 1, 60);
  s.shiftDownRPM = f.Float("shiftDownRPM", s.shiftDownRPM, 100, 10000);
  s.shiftUpRPM = f.Float("shiftUpRPM", s.shiftUpRPM, 100, 10000);
  s.idleRPM = f.Float("idleRPM", s.idleRPM, 0, 5000);
  s.stiffness = f.Float("stiffness", s.stiffness, 0.01, 100);
  s.automaticGear = f.Bool("automaticGear", s.automaticGear);
  if (auto gears = f.Find("gears")) s.gears = ReadGears(*gears);
  s.LimitBackwardSpeed = f.Float("limitBackwardSpeed", s.LimitBackwardSpeed, 1, 1000);
  s.LimitForwardSpeed = f.Float("limitForwardSpeed", s.LimitForwardSpeed, 1, 1000);
  // Compares the final values, after defaults have been applied, so changing just one of the two
  // shift points can break the rule against the default of the other.
  if (!(s.shiftUpRPM > s.shiftDownRPM)) f.At("shiftUpRPM").Fail("must be above shiftDownRPM");
  if (!(s.idleRPM < s.shiftUpRPM)) f.At("idleRPM").Fail("must be below shiftUpRPM");
}

CarDefinition ReadCar(const JsonField& f, const std::vector<PaintDefinition>& palette) {
  f.ExpectObject({"id", "name", "template", "requiredLevel", "basePower", "maxPower", "body", "wheels",
                  "setting", "sounds", "paints"});
  CarDefinition car;
  // The shared palette goes in first and stays unless the car lists its own paints further down.
  car.paints = palette;
  car.id = f.At("id").Int(0, 1000);
  car.name = f.At("name").NonEmptyString();
  car.templateName = f.At("template").NonEmptyString();
  car.requiredLevel = f.At("requiredLevel").Int(0, 1000);
  car.basePower = f.At("basePower").Float(1, 10000);
  car.maxPower = f.At("maxPower").Float(1, 10000);

  const JsonField b = f.At("body");
  b.ExpectObject({"style", "length", "width", "height", "clearance", "mass", "spoiler", "policeLights"});
  car.style = b.At("style").Choice(kStyleNames);
  car.length = b.At("length").Float(2.5, 7);
  car.width = b.At("width").Float(1.2, 2.6);
  car.height = b.At("height").Float(0.8, 2.5);
  car.clearance = b.At("clearance").Float(0.05, 1);
  car.mass = b.At("mass").Float(200, 10000);
  car.spoiler = b.Bool("spoiler", car.spoiler);
  car.policeLights = b.Bool("policeLights", car.policeLights);
  // Keeps more than 0.4 between the body floor and the roof. A clearance of 0.3 under a height of
  // 1.3 passes (0.7 < 1.3); 0.5 under 0.8 fails (0.9), though each value is within its own range.
  if (!(car.clearance + 0.4f < car.height)) b.At("clearance").Fail("leaves no room for a body");

  const JsonField w = f.At("wheels");
  w.ExpectObject({"drive", "wheelbase", "track", "radius", "weight", "suspensionDistance", "forwardPeak",
                  "sidewaysPeak", "tractionSlip"});
  car.drive = w.At("drive").Choice(kDriveNames);
  car.wheelbase = w.At("wheelbase").Float(1.5, 5);
  car.track = w.At("track").Float(1, 2.4);
  car.wheel.Radius = w.At("radius").Float(0.2, 1);
  car.wheel.Weight = w.Float("weight", car.wheel.Weight, 1, 5000);
  car.wheel.Distance = w.Float("suspensionDistance", car.wheel.Distance, 0.02, 1);
  // Only the peaks are the template's; slips, asymptotes and stiffness are written by the car.
  car.wheel.forwardFriction.extremumValue =
      w.Float("forwardPeak", car.wheel.forwardFriction.extremumValue, 100, 1e6);
  car.wheel.sidewaysFriction.extremumValue =
      w.Float("sidewaysPeak", car.wheel.sidewaysFriction.extremumValue, 100, 1e6);
  car.wheel.tractionSlip = w.Float("tractionSlip", car.wheel.tractionSlip, 0.1f, 100);
  // The separate ranges overlap, so a wheelbase of 4 could otherwise be paired with a length of 3.
  // Equality is refused here but allowed for track and width below.
  if (!(car.wheelbase < car.length)) w.At("wheelbase").Fail("must be shorter than the body");
  if (!(car.track <= car.width)) w.At("track").Fail("must not be wider than the body");

  ReadSetting(f.At("setting"), car.setting);

  const JsonField s = f.At("sounds");
  s.ExpectObject({"idle", "low", "high", "boost", "gear"});
  car.sounds.idle = s.At("idle").NonEmptyString();
  car.sounds.low = s.At("low").NonEmptyString();
  car.sounds.high = s.At("high").NonEmptyString();
  car.sounds.boost = s.At("boost").NonEmptyString();
  car.sounds.gear = s.At("gear").NonEmptyString();

  // A car's own list replaces the palette entirely; the two are not merged.
  if (auto paints = f.Find("paints")) car.paints = ReadPaints(*paints);
  // Equal powers are accepted, which gives a car whose power range is a single value.
  if (car.maxPower < car.basePower) f.At("maxPower").Fail("must not be below basePower");
  // ReadPaints has already checked a car's own list, so this matters for a palette passed in by a
  // caller that is too short.
  if (car.paints.size() < kMinPaints)
    f.Fail("the car has fewer than " + std::to_string(kMinPaints) + " paints");
  return car;
}

}  // namespace

// Checks the car on its own only. Rules that depend on its place in the garage or on other cars
// are applied by LoadCarCatalogue.
std::variant<CarDefinition, CatalogueError> ParseCarDefinition(std::string_view jsonText,
                                                               std::string_view source,
                                                               const std::vector<HitGround>& surfaces,
                                                               const std::vector<PaintDefinition>& palette) {
  JsonLimits limits;
  limits.maxBytes = kMaxDataFileBytes;
  auto read = ReadJson<CarDefinition>(jsonText, source, limits,
                                      [&](const JsonField& root) { return ReadCar(root, palette); });
  if (auto* e = std::get_if<DataError>(&read)) return CatalogueError{std::move(e->message)};
  CarDefinition car = std::get<CarDefinition>(std::move(read));
  // Each car gets its own copy of the table, so the definition doesn't depend on the caller's
  // vector staying alive.
  car.setting.hitGround = surfaces;
  car.setting.carPower = car.basePower;
  return car;
}

// --- the garage list -------------------------------------------------------------------------

namespace {

struct GarageFile {
  std::vector<HitGround> surfaces;
  std::vector<PaintDefinition> palette;
  std::vector<std::string> carFiles;
};

GarageFile ReadGarage(const JsonField& root) {
  root.ExpectObject({"surfaces", "paints", "cars"});
  GarageFile g;
  const JsonField rows = root.At("surfaces");
  // The minimum of 1 is tested in the first loop condition, so an empty list fails instead of
  // skipping the loop.
  for (size_t i = 0; i < rows.ArraySize(1); ++i) g.surfaces.push_back(ReadSurface(rows.Index(i)));
  g.palette = ReadPaints(root.At("paints"));
  const JsonField list = root.At("cars");
  if (list.ArraySize() < kMinCars)
    list.Fail("must list at least " + std::to_string(kMinCars) + " car files in garage order");
  for (size_t i = 0; i < list.ArraySize(); ++i) {
    const std::string name = list.Index(i).NonEmptyString();
    // The name is later appended to the cars folder, so it has to be a plain file name. Any two
    // dots in a row are refused, so "a..json" fails as well as "../a.json".
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
      list.Index(i).Fail("expected a file name in this folder, got " + QuoteForMessage(name));
    g.carFiles.push_back(name);
  }
  return g;
}

}  // namespace

std::variant<CarCatalogueData, CatalogueError> LoadCarCatalogue(const std::filesystem::path& dataFolder) {
  const std::filesystem::path folder = dataFolder / "cars";
  auto garage = ReadFile<GarageFile>(folder / "garage.json", ReadGarage);
  if (auto* e = std::get_if<CatalogueError>(&garage)) return *e;
  // These references point into the garage variant, which must stay alive and unchanged until the
  // loop ends.
  const std::vector<PaintDefinition>& palette = std::get<GarageFile>(garage).palette;
  const std::vector<std::string>& carFiles = std::get<GarageFile>(garage).carFiles;
  CarCatalogueData data;
  data.surfaces = std::get<GarageFile>(garage).surfaces;

  std::set<std::string> templates;
  for (size_t i = 0; i < carFiles.size(); ++i) {
    const std::filesystem::path file = folder / carFiles[i];
    const std::string fileName = file.string();
    auto text = ReadFileBounded(file, kMaxDataFileBytes);
    if (auto* e = std::get_if<FileReadError>(&text)) return CatalogueError{e->message};
    auto parsed = ParseCarDefinition(std::get<std::string>(text), fileName, data.surfaces, palette);
    if (auto* e = std::get_if<CatalogueError>(&parsed)) return *e;
    CarDefinition& car = std::get<CarDefinition>(parsed);
    // Makes the ID usable as an index into the cars: the third file listed must carry ID 2. It
    // also catches a file listed twice, as its single ID can't match both positions.
    if (car.id != static_cast<int>(i))
      return CatalogueError{fileName + ": id: is " + std::to_string(car.id) + " but the file is number " +
                            std::to_string(i) + " in garage.json (IDs follow the garage order from 0)"};
    if (i == 0 && car.templateName != kDefaultCarTemplate)
      return CatalogueError{fileName +
                            ": template: the first car of the garage is the default car and must be \"" +
                            std::string(kDefaultCarTemplate) + "\""};
    if (i < 2 && car.requiredLevel != 0)
      return CatalogueError{fileName + ": requiredLevel: the first two cars of the garage must be free (0)"};
    // insert reports false when the name is already in the set, so one call both tests and records
    // it.
    if (!templates.insert(car.templateName).second)
      return CatalogueError{fileName + ": template: \"" + car.templateName + "\" is used by an earlier car"};
    // Moved last because the checks above still read the car for their messages. The set holds its
    // own copy of the template name, so later comparisons are unaffected.
    data.cars.push_back(std::move(car));
  }
  return data;
}

namespace {

// Holds either the cars or an error: a failed load leaves the list empty, even if some files
// parsed before the failing one.
struct LoadedCatalogue {
  std::vector<CarDefinition> cars;
  std::optional<std::string> error;
};

// Loads on the first call, and the language guarantees that concurrent first callers wait for that
// one load. A failure is kept as well, so later calls return the same error without reading the
// files again.
const LoadedCatalogue& Loaded() {
  // Immutable once loaded, so every World of the process may share it.
  static const LoadedCatalogue loaded = [] {
    LoadedCatalogue l;
    auto result = LoadCarCatalogue(DataFolder());
    if (auto* e = std::get_if<CatalogueError>(&result))
      l.error = e->message;
    else
      l.cars = std::move(std::get<CarCatalogueData>(result).cars);
    return l;
  }();
  return loaded;
}

}  // namespace

// Either accessor may be called first, since both go through Loaded. The returned references stay
// valid until the static is destroyed at program exit.
const std::vector<CarDefinition>& CarCatalogue() { return Loaded().cars; }
const std::optional<std::string>& CarCatalogueError() { return Loaded().error; }

}  // namespace velkaro
