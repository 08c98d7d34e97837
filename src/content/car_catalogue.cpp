// Sections: field reader | surfaces and paints | one car | the garage list | data folder
#include "content/car_catalogue.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <utility>

namespace velkaro {

namespace {

using nlohmann::json;

// 1,048,576 bytes; ReadFile accepts a file of exactly this size and refuses a larger one before
// reading any of it.
constexpr size_t kMaxDataFileBytes = 1u << 20;

// --- field reader ----------------------------------------------------------------------------

// Reads the fields of one JSON object, remembers the first problem with its path, and rejects
// keys it was never asked about (a misspelt key is an error, not a silent default).
class Fields {
 public:
  // Keeps references to the JSON value and to the error string, so both must outlive this reader.
  // Nested readers are given the same string, which is how a failure deep in the document stops
  // the readers above it too.
  Fields(const json& object, std::string path, std::string& error)
      : object_(object), path_(std::move(path)), error_(error) {
    if (!object_.is_object()) Fail(path_, "must be an object");
  }

  // False as soon as any reader sharing the error string has failed, not just this one.
  bool ok() const { return error_.empty(); }

  // Only the first problem is kept; later calls change nothing. It returns void so that the void
  // readers below can report and leave in one `return Fail(...)`.
  void Fail(const std::string& where, const std::string& problem) {
    if (error_.empty()) error_ = (where.empty() ? std::string("(top)") : where) + ": " + problem;
  }

  // Builds the dotted path shown in messages: "length" inside "body" becomes "body.length", while
  // a top-level key stands alone.
  std::string Where(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  }

  // The value under key, or null when absent (then an error if required).
  const json* Get(std::string_view key, bool required) {
    // The key is noted before any early return, so Finish accepts it whether or not it was
    // present.
    seen_.insert(std::string(key));
    // After a failure every lookup gives null, so the remaining reads of a document fall through
    // without effect and callers need not test for errors after each field.
    if (!ok() || !object_.is_object()) return nullptr;
    auto it = object_.find(key);
    if (it == object_.end()) {
      if (required) Fail(Where(key), "is missing");
      return nullptr;
    }
    return &*it;
  }

  // When the key is absent or its value is refused, `out` keeps what it held, so the defaults of
  // the target struct serve as the defaults of the file format. The other single-value readers
  // work the same way.
  void Number(std::string_view key, float& out, float lo, float hi, bool required = false) {
    const json* v = Get(key, required);
    if (!v) return;
    if (!v->is_number()) return Fail(Where(key), "must be a number");
    // The range is checked on the double, before narrowing to float. A body length of 8 gives
    // "body.length: must be between 2.5 and 7 (is 8)".
    const double d = v->get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) {
      std::ostringstream s;
      s << "must be between " << lo << " and " << hi << " (is " << d << ")";
      return Fail(Where(key), s.str());
    }
    out = static_cast<float>(d);
  }

  void Integer(std::string_view key, int& out, int lo, int hi, bool required = false) {
    const json* v = Get(key, required);
    if (!v) return;
    // nlohmann stores 3.0 as a floating-point number, so it is refused here although its value is
    // whole.
    if (!v->is_number_integer()) return Fail(Where(key), "must be a whole number");
    // Read as long long so that a value too big for int is caught by the range check instead of
    // being cut down by the cast.
    const long long n = v->get<long long>();
    if (n < lo || n > hi) {
      return Fail(Where(key), "must be between " + std::to_string(lo) + " and " + std::to_string(hi) +
                                  " (is " + std::to_string(n) + ")");
    }
    out = static_cast<int>(n);
  }

  void Bool(std::string_view key, bool& out, bool required = false) {
    const json* v = Get(key, required);
    if (!v) return;
    if (!v->is_boolean()) return Fail(Where(key), "must be true or false");
    out = v->get<bool>();
  }

  void String(std::string_view key, std::string& out, bool required = false) {
    const json* v = Get(key, required);
    if (!v) return;
    // An empty string is an error even for an optional field; leaving the key out is the way to
    // get the default.
    if (!v->is_string() || v->get_ref<const std::string&>().empty())
      return Fail(Where(key), "must be a non-empty string");
    out = v->get<std::string>();
  }

  // A fixed-size array of numbers in lo..hi.
  template <size_t N>
  void Numbers(std::string_view key, std::array<float, N>& out, float lo, float hi, bool required = false) {
    const json* v = Get(key, required);
    if (!v) return;
    if (!v->is_array() || v->size() != N)
      return Fail(Where(key), "must be a list of " + std::to_string(N) + " numbers");
    // Entries are stored as they pass, so a failure at entry 2 leaves 0 and 1 already overwritten.
    // That is acceptable here because the callers' results are dropped once an error is set.
    for (size_t i = 0; i < N; ++i) {
      const json& e = (*v)[i];
      if (!e.is_number() || !std::isfinite(e.get<double>()) || e.get<double>() < lo || e.get<double>() > hi) {
        std::ostringstream s;
        s << "entry " << i << " must be a number between " << lo << " and " << hi;
        return Fail(Where(key), s.str());
      }
      out[i] = e.get<float>();
    }
  }

  // One of the names, as its index.
  template <class E, size_t N>
  void Choice(std::string_view key, E& out, const std::array<std::pair<const char*, E>, N>& names,
              bool required = false) {
    const json* v = Get(key, required);
    if (!v) return;
    std::string all;
    // The list of names for the message is built while searching. A value that is not a string
    // matches none of them and ends in the same error, such as: must be one of "front", "rear",
    // "all".
    for (const auto& [name, value] : names) {
      if (v->is_string() && v->get_ref<const std::string&>() == name) {
        out = value;
        return;
      }
      all += all.empty() ? std::string("\"") + name + "\"" : std::string(", \"") + name + "\"";
    }
    Fail(Where(key), "must be one of " + all);
  }

  // A nested object, read by `read`.
  template <class F>
  void Object(std::string_view key, F&& read, bool required = false) {
    const json* v = Get(key, required);
    if (!v) return;
    // The inner reader has its own set of seen keys, so its Finish checks only the nested object,
    // while the outer reader just needs to have asked for `key`. A value that is not an object
    // fails in the constructor, and `read` is then not called.
    Fields inner(*v, Where(key), error_);
    if (!inner.ok()) return;
    read(inner);
    inner.Finish();
  }

  // Call after the last field: any key not asked about is an error.
  void Finish() {
    // Skipped after an error, since a reader that stopped early may not have asked for all its
    // keys and would report good ones as unknown.
    if (!ok() || !object_.is_object()) return;
    for (auto it = object_.begin(); it != object_.end(); ++it)
      if (!seen_.count(it.key())) return Fail(Where(it.key()), "is not a known field");
  }

 private:
  const json& object_;
  std::string path_;
  std::string& error_;
  // Every key passed to Get, present in the object or not.
  std::set<std::string> seen_;
};

// Returns the problem, or nullopt on success; `text` is assigned only on success.
std::optional<std::string> ReadFile(const std::filesystem::path& file, std::string& text) {
  std::error_code ec;
  // The error_code overload reports a missing file as a value instead of throwing, which lets the
  // caller put the file name in front of the message.
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return "cannot read the file (" + ec.message() + ")";
  if (size > kMaxDataFileBytes)
    return "the file is larger than " + std::to_string(kMaxDataFileBytes) + " bytes";
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string("cannot open the file");
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return std::nullopt;
}

// nlohmann's parser without exceptions: a discarded value means malformed text.
std::optional<std::string> ParseJson(std::string_view text, json& out) {
  out = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (out.is_discarded()) return std::string("is not valid JSON");
  return std::nullopt;
}

// --- surfaces and paints ---------------------------------------------------------------------

void ReadPaint(Fields& f, PaintDefinition& p) {
  // Name and colour are required; metallic and smoothness fall back to the defaults of
  // PaintDefinition.
  f.String("name", p.name, true);
  std::array<float, 4> rgba{1, 1, 1, 1};
  f.Numbers("color", rgba, 0, 1, true);
  p.color = Vec4(rgba[0], rgba[1], rgba[2], rgba[3]);
  f.Number("metallic", p.metallic, 0, 1);
  f.Number("smoothness", p.smoothness, 0, 1);
}

// An absent list leaves `out` alone, which is how a car keeps the garage palette it was seeded
// with. A list that is present replaces the old contents entirely. `error` must be the same string
// that `f` reports to, because the loop stops on it.
void ReadPaints(Fields& f, std::string_view key, std::vector<PaintDefinition>& out, std::string& error) {
  const json* list = f.Get(key, false);
  if (!list) return;
  if (!list->is_array()) return f.Fail(f.Where(key), "must be a list");
  out.clear();
  for (size_t i = 0; i < list->size() && error.empty(); ++i) {
    // The index becomes part of the path, so a fault in the third paint reads "paints[2].color:
    // ...".
    Fields paint((*list)[i], f.Where(key) + "[" + std::to_string(i) + "]", error);
    if (!paint.ok()) return;
    PaintDefinition p;
    ReadPaint(paint, p);
    paint.Finish();
    out.push_back(std::move(p));
  }
  if (error.empty() && out.size() < kMinPaints)
    f.Fail(f.Where(key), "needs at least " + std::to_string(kMinPaints) + " paints (has " +
                             std::to_string(out.size()) + ")");
}

void ReadSurface(Fields& f, HitGround& row) {
  f.String("tag", row.tag, true);
  f.Bool("grounded", row.grounded, true);
  f.String("brakeSound", row.brakeSound, true);
  f.String("groundSound", row.groundSound, true);
  std::array<float, 4> rgba{0, 0, 0, 0};
  f.Numbers("brakeColor", rgba, 0, 1, true);
  row.brakeColor = Vec4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// --- one car ---------------------------------------------------------------------------------

constexpr std::array<std::pair<const char*, DriveLayout>, 3> kDriveNames{
    {{"front", DriveLayout::front}, {"rear", DriveLayout::rear}, {"all", DriveLayout::all}}};
// Choice lists the names in this order in its error message, and compares them exactly, including
// case.
constexpr std::array<std::pair<const char*, BodyStyle>, 6> kStyleNames{{{"hatch", BodyStyle::hatch},
                                                                        {"coupe", BodyStyle::coupe},
                                                                        {"sedan", BodyStyle::sedan},
                                                                        {"muscle", BodyStyle::muscle},
                                                                        {"rally", BodyStyle::rally},
                                                                        {"super", BodyStyle::super}}};

void ReadCurvePeaks(Fields& f, WheelSetting& w) {
  // Only the peaks are the template's; slips, asymptotes and stiffness are written by the car.
  f.Number("forwardPeak", w.forwardFriction.extremumValue, 100, 1e6f);
  f.Number("sidewaysPeak", w.sidewaysFriction.extremumValue, 100, 1e6f);
}

// The ratios go into a local list first, and the setting is replaced only when all of them pass.
// Without a "gears" key the default gears stay.
void ReadGears(Fields& f, CarSetting& s) {
  const json* v = f.Get("gears", false);
  if (!v) return;
  const std::string where = f.Where("gears");
  if (!v->is_array() || v->size() < 3 || v->size() > 8)
    return f.Fail(where, "must be a list of 3 to 8 ratios (reverse first)");
  std::vector<float> gears;
  for (const json& g : *v) {
    if (!g.is_number() || !std::isfinite(g.get<double>())) return f.Fail(where, "ratios must be numbers");
    gears.push_back(g.get<float>());
  }
  // Written as negated comparisons, so zero is refused both as a reverse and as a forward ratio.
  if (!(gears[0] < 0)) return f.Fail(where, "the reverse ratio (first) must be negative");
  for (size_t i = 1; i < gears.size(); ++i) {
    if (!(gears[i] > 0)) return f.Fail(where, "forward ratios must be positive");
    // Starts at the second forward gear, because entry 0 is reverse and not part of the falling
    // order. -3.2, 3.4, 2.1, 1.4 passes; two equal forward ratios do not.
    if (i > 1 && !(gears[i] < gears[i - 1]))
      return f.Fail(where, "forward ratios must get smaller gear by gear");
  }
  s.gears = std::move(gears);
}

void ReadSetting(Fields& f, CarSetting& s) {
  f.Number("springs", s.springs, 1000, 1e6f);
  f.Number("dampers", s.dampers, 0, 1e5f);
  f.Number("shiftPower", s.shiftPower, 1, 1e4f);
  f.Number("brakePower", s.brakePower, 0, 1e5f);
  // Seeded from the current centre, so writing it back when the key is absent changes nothing.
  std::array<float, 3> centre{s.shiftCentre.x, s.shiftCentre.y, s.shiftCentre.z};
  f.Numbers("centreOfMass", centre, -5, 5);
  s.shiftCentre = Vec3(centre[0], centre[1], centre[2]);
  f.Number("maxSteerAngle", s.maxSteerAngle, 1, 60);
  f.Number("shiftDownRPM", s.shiftDownRPM, 100, 10000);
  f.Number("shiftUpRPM", s.shiftUpRPM, 100, 10000);
  f.Number("idleRPM", s.idleRPM, 0, 5000);
  f.Number("stiffness", s.stiffness, 0.01f, 100);
  f.Bool("automaticGear", s.automaticGear);
  ReadGears(f, s);
  f.Number("limitBackwardSpeed", s.LimitBackwardSpeed, 1, 1000);
  f.Number("limitForwardSpeed", s.LimitForwardSpeed, 1, 1000);
  // These checks compare final values, defaults included: a file that sets only shiftUpRPM is
  // measured against the default shiftDownRPM. They wait for f.ok() so that they do not judge
  // half-read settings.
  if (f.ok() && !(s.shiftUpRPM > s.shiftDownRPM)) f.Fail(f.Where("shiftUpRPM"), "must be above shiftDownRPM");
  if (f.ok() && !(s.idleRPM < s.shiftUpRPM)) f.Fail(f.Where("idleRPM"), "must be below shiftUpRPM");
}

}  // namespace

// Turns the text of one car into a definition, or into an error that starts with `source`. The car
// begins with struct defaults and the given palette, the sections overwrite them, and checks that
// need several fields run once those fields are read.
std::variant<CarDefinition, CatalogueError> ParseCarDefinition(std::string_view jsonText,
                                                               std::string_view source,
                                                               const std::vector<HitGround>& surfaces,
                                                               const std::vector<PaintDefinition>& palette) {
  const std::string prefix = std::string(source) + ": ";
  json doc;
  if (auto e = ParseJson(jsonText, doc)) return CatalogueError{prefix + *e};

  CarDefinition car;
  car.paints = palette;
  std::string error;
  Fields f(doc, "", error);
  f.Integer("id", car.id, 0, 1000, true);
  f.String("name", car.name, true);
  f.String("template", car.templateName, true);
  f.Integer("requiredLevel", car.requiredLevel, 0, 1000, true);
  f.Number("basePower", car.basePower, 1, 10000, true);
  f.Number("maxPower", car.maxPower, 1, 10000, true);
  f.Object(
      "body",
      [&](Fields& b) {
        b.Choice("style", car.style, kStyleNames, true);
        b.Number("length", car.length, 2.5f, 7, true);
        b.Number("width", car.width, 1.2f, 2.6f, true);
        b.Number("height", car.height, 0.8f, 2.5f, true);
        b.Number("clearance", car.clearance, 0.05f, 1, true);
        b.Number("mass", car.mass, 200, 10000, true);
        b.Bool("spoiler", car.spoiler);
        b.Bool("policeLights", car.policeLights);
        // BuildCar uses height minus clearance as the height of the collider, so more than 0.4
        // must remain: clearance 0.2 with height 1.4 leaves 1.2.
        if (b.ok() && !(car.clearance + 0.4f < car.height))
          b.Fail(b.Where("clearance"), "leaves no room for a body");
      },
      true);
  // Must come after "body", because the checks at its end compare wheelbase and track with the
  // length and width read there. The wheelbase has to be strictly shorter, while the track may
  // equal the width.
  f.Object(
      "wheels",
      [&](Fields& w) {
        w.Choice("drive", car.drive, kDriveNames, true);
        w.Number("wheelbase", car.wheelbase, 1.5f, 5, true);
        w.Number("track", car.track, 1, 2.4f, true);
        w.Number("radius", car.wheel.Radius, 0.2f, 1, true);
        w.Number("weight", car.wheel.Weight, 1, 5000);
        w.Number("suspensionDistance", car.wheel.Distance, 0.02f, 1);
        ReadCurvePeaks(w, car.wheel);
        if (w.ok() && !(car.wheelbase < car.length))
          w.Fail(w.Where("wheelbase"), "must be shorter than the body");
        if (w.ok() && !(car.track <= car.width)) w.Fail(w.Where("track"), "must not be wider than the body");
      },
      true);
  f.Object(
      "setting", [&](Fields& s) { ReadSetting(s, car.setting); }, true);
  f.Object(
      "sounds",
      [&](Fields& s) {
        s.String("idle", car.sounds.idle, true);
        s.String("low", car.sounds.low, true);
        s.String("high", car.sounds.high, true);
        s.String("boost", car.sounds.boost, true);
        s.String("gear", car.sounds.gear, true);
      },
      true);
  // A car without its own "paints" keeps the palette assigned at the start.
  ReadPaints(f, "paints", car.paints, error);
  f.Finish();
  if (f.ok() && car.maxPower < car.basePower) f.Fail("maxPower", "must not be below basePower");
  // ReadPaints counts only a list that is present in the file, so this covers a car that inherited
  // a palette which is too short.
  if (f.ok() && car.paints.size() < kMinPaints)
    f.Fail("paints", "the car has fewer than " + std::to_string(kMinPaints) + " paints");
  if (!error.empty()) return CatalogueError{prefix + error};

  // Surfaces come from the garage list and not from the car's file, so all cars react to the same
  // ground rows. Starting power is the base power, whatever the defaults of CarSetting say.
  car.setting.hitGround = surfaces;
  car.setting.carPower = car.basePower;
  return car;
}

// --- the garage list -------------------------------------------------------------------------

std::variant<CarCatalogueData, CatalogueError> LoadCarCatalogue(const std::filesystem::path& dataFolder) {
  // Works in two stages: garage.json gives the surfaces, the shared palette and the file list,
  // then each car file is parsed with those surfaces and that palette. The first problem in any
  // file ends the load with an error, so a partial catalogue is not returned.
  const std::filesystem::path folder = dataFolder / "cars";
  const std::filesystem::path garageFile = folder / "garage.json";
  const std::string garageName = garageFile.string();
  std::string text;
  if (auto e = ReadFile(garageFile, text)) return CatalogueError{garageName + ": " + *e};
  json doc;
  if (auto e = ParseJson(text, doc)) return CatalogueError{garageName + ": " + *e};

  CarCatalogueData data;
  std::vector<PaintDefinition> palette;
  std::vector<std::string> carFiles;
  std::string error;
  Fields f(doc, "", error);
  if (const json* rows = f.Get("surfaces", true)) {
    if (!rows->is_array() || rows->empty()) {
      f.Fail("surfaces", "must be a non-empty list");
    } else {
      for (size_t i = 0; i < rows->size() && error.empty(); ++i) {
        Fields row((*rows)[i], "surfaces[" + std::to_string(i) + "]", error);
        HitGround r;
        // A row that is not an object has already set the error, so it is not read, and the loop
        // ends after this pass.
        if (row.ok()) ReadSurface(row, r);
        row.Finish();
        data.surfaces.push_back(std::move(r));
      }
    }
  }
  ReadPaints(f, "paints", palette, error);
  // ReadPaints treats its key as optional, which suits cars but not the garage; an absent palette
  // shows up here as an empty one.
  if (f.ok() && palette.empty()) f.Fail("paints", "is missing");
  if (const json* list = f.Get("cars", true)) {
    if (!list->is_array() || list->size() < kMinCars) {
      f.Fail("cars", "must list at least " + std::to_string(kMinCars) + " car files in garage order");
    } else {
      for (const json& name : *list) {
        // Refuses empty names and names containing "/" or "..", such as "../coupe.json"; the first
        // bad entry ends the list.
        const bool plain = name.is_string() && !name.get_ref<const std::string&>().empty() &&
                           name.get_ref<const std::string&>().find('/') == std::string::npos &&
                           name.get_ref<const std::string&>().find("..") == std::string::npos;
        if (!plain) {
          f.Fail("cars", "entries must be file names in this folder");
          break;
        }
        carFiles.push_back(name.get<std::string>());
      }
    }
  }
  f.Finish();
  if (!error.empty()) return CatalogueError{garageName + ": " + error};

  // Template names taken so far, used below to find duplicates.
  std::set<std::string> templates;
  for (size_t i = 0; i < carFiles.size(); ++i) {
    const std::filesystem::path file = folder / carFiles[i];
    const std::string fileName = file.string();
    if (auto e = ReadFile(file, text)) return CatalogueError{fileName + ": " + *e};
    auto parsed = ParseCarDefinition(text, fileName, data.surfaces, palette);
    // The message already begins with the file name that was passed as `source`, so it is returned
    // as it is.
    if (auto* e = std::get_if<CatalogueError>(&parsed)) return *e;
    CarDefinition& car = std::get<CarDefinition>(parsed);
    // Lets code use an ID as an index into the list, as CarTemplateName does. The third file, with
    // i = 2, must have ID 2.
    if (car.id != static_cast<int>(i))
      return CatalogueError{fileName + ": id: is " + std::to_string(car.id) + " but the file is number " +
                            std::to_string(i) + " in garage.json (IDs follow the garage order from 0)"};
    if (i == 0 && car.templateName != kDefaultCarTemplate)
      return CatalogueError{fileName +
                            ": template: the first car of the garage is the default car and must be \"" +
                            std::string(kDefaultCarTemplate) + "\""};
    if (i < 2 && car.requiredLevel != 0)
      return CatalogueError{fileName + ": requiredLevel: the first two cars of the garage must be free (0)"};
    // insert reports false in `second` when the name is already there. RegisterCarTemplates
    // registers each car under this name, so two cars must not share one.
    if (!templates.insert(car.templateName).second)
      return CatalogueError{fileName + ": template: \"" + car.templateName + "\" is used by an earlier car"};
    // `car` refers into `parsed` and is emptied by the move, so every check has to come before
    // this line.
    data.cars.push_back(std::move(car));
  }
  return data;
}

namespace {

// After a failed load `error` is set and `cars` is empty; after a good one `error` is empty.
struct LoadedCatalogue {
  std::vector<CarDefinition> cars;
  std::optional<std::string> error;
};

// The load runs once, on the first call, and C++ makes that initialisation thread-safe. A failure
// is remembered as well: data files changed afterwards are not read again in this process.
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

// An empty list can mean a failed load, so callers that need the reason ask CarCatalogueError.
// Both references stay valid for as long as the static catalogue lives.
const std::vector<CarDefinition>& CarCatalogue() { return Loaded().cars; }
const std::optional<std::string>& CarCatalogueError() { return Loaded().error; }

}  // namespace velkaro
