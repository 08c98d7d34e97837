/*
 * Runs one car on the proving ground, or measures every car for a table, and prints the results to
 * standard output. RunDrive picks the mode; the scripted and the controlled run then share one
 * ProvingSession, and both hand input events to ScriptedInput::ApplyDue before they advance the
 * session and print its row. Both pass a NoUi there, which answers each UI action with a refusal
 * text. Errors come back up as text or through Fail and end the run with exit code 2.
 */
#include "app/drive.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "app/handling_report.h"
#include "app/proving_session.h"
#include "app/script_option.h"
#include "content/car_catalogue.h"
#include "content/proving_ground.h"

namespace velkaro {

namespace {

constexpr int kFramesPerLine = 5;            // a line every 0.1 s of game time
constexpr double kMaxControlAdvance = 3600;  // s of game time one control line may ask for

// The proving ground has no UI: a script that clicks or types is refused.
class NoUi : public UiActions {
 public:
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

void PrintRow(const ProvingRow& row, bool json) {
  std::printf("%s\n", (json ? ProvingRowJson(row) : ProvingRowText(row)).c_str());
}

// Returns the exit code as well as printing, so a caller can stop with a single return statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "velkaro: %s\n", message.c_str());
  return 2;
}

int RunScripted(ProvingSession& session, const DriveOptions& options) {
  std::optional<ScriptedInput> script;
  if (!LoadScriptOption(options.input, script)) return 2;
  NoUi ui;
  // Rounds to the nearest whole frame, so a quotient that lands just under a whole number does not
  // lose its last frame. Zero or negative seconds run no frames and still exit with 0.
  const long long frames = std::llround(options.seconds / kProvingFrameSeconds);
  for (long long f = 1; f <= frames; ++f) {
    // Events go in before the frame is run, so the row printed after it already shows their
    // effect. Counting from 1 puts the first line after five full frames; a run of 12 frames
    // prints after frames 5 and 10, and the last two print nothing.
    if (script) {
      if (auto error = script->ApplyDue(session.world().time().time(), session.input(), ui))
        return Fail(*error);
    }
    session.Frame();
    if (f % kFramesPerLine == 0) PrintRow(session.row(), options.json);
  }
  return 0;
}

// One control line: the events as a script whose every event is due now, and the seconds to run.
// An error message instead when the line is not one.
std::variant<std::pair<ScriptedInput, double>, std::string> ParseControlLine(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value, which the next check
  // reports like any other bad line.
  const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
  if (line.is_discarded() || !line.is_object()) return std::string("not a JSON object");
  const auto advance = line.find("advance");
  if (advance == line.end() || !advance->is_number())
    return std::string("\"advance\" (seconds, a number) is missing");
  const double seconds = advance->get<double>();
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxControlAdvance)
    return "\"advance\" must be 0 to " + std::to_string(static_cast<int>(kMaxControlAdvance)) + " seconds";
  // Refusing unknown fields keeps a misspelling from passing unnoticed: {"advance": 1, "event":
  // []} is an error, not a second run without input.
  for (const auto& [key, value] : line.items())
    if (key != "advance" && key != "events") return "unknown field \"" + key + "\"";
  nlohmann::json events = nlohmann::json::array();
  if (const auto list = line.find("events"); list != line.end()) {
    if (!list->is_array()) return std::string("\"events\" must be a list");
    for (const nlohmann::json& e : *list) {
      if (!e.is_object()) return std::string("an event must be an object");
      if (e.contains("t")) return std::string("events take effect at once and carry no \"t\"");
      nlohmann::json timed = e;
      // A time of 0 is never later than the session's clock, so the single ApplyDue call for this
      // line finds every event due. A "t" from the controller was refused above, since it would be
      // overwritten here.
      timed["t"] = 0;
      events.push_back(std::move(timed));
    }
  }
  // Parse takes text, so the rebuilt list is written out again; a line without "events" becomes a
  // script with an empty list.
  auto script = ScriptedInput::Parse(nlohmann::json{{"events", events}}.dump());
  if (auto* error = std::get_if<ScriptError>(&script)) return error->message;
  return std::pair{std::move(std::get<ScriptedInput>(script)), seconds};
}

int RunControlled(ProvingSession& session, const std::string& source) {
  // Declared outside the branch because `in` may refer to it for the whole loop; for "-" it stays
  // unopened.
  std::ifstream file;
  if (source != "-") {
    file.open(source);
    if (!file) return Fail("cannot read the control file \"" + source + "\"");
  }
  std::istream& in = source == "-" ? std::cin : file;
  NoUi ui;
  long long number = 0;
  for (std::string text; std::getline(in, text);) {
    // Blank lines are counted before they are skipped, so the number in an error matches the line
    // in the source.
    ++number;
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Each line gets a script of its own, used for this pass only. The first bad line ends the
    // run, and rows already printed stand.
    auto parsed = ParseControlLine(text);
    if (auto* error = std::get_if<std::string>(&parsed))
      return Fail("control line " + std::to_string(number) + ": " + *error);
    auto& [script, seconds] = std::get<std::pair<ScriptedInput, double>>(parsed);
    if (auto error = script.ApplyDue(session.world().time().time(), session.input(), ui))
      return Fail("control line " + std::to_string(number) + ": " + *error);
    session.Advance(seconds);
    PrintRow(session.row(), true);
    std::fflush(stdout);  // the controller waits for this row before it sends the next line
  }
  return 0;
}

int RunReport(const DriveOptions& options) {
  if (const auto& error = CarCatalogueError()) return Fail("cannot load the cars: " + *error);
  const DriftSweep sweep = options.quick ? QuickDriftSweep() : FullDriftSweep();
  std::vector<CarHandling> cars;
  // The catalogue index is the car ID. The table is printed only after the last car has been
  // measured.
  for (size_t id = 0; id < CarCatalogue().size(); ++id)
    cars.push_back(MeasureHandling(static_cast<int>(id), sweep));
  std::printf("%s", HandlingTable(cars).c_str());
  return 0;
}

}  // namespace

int RunDrive(const DriveOptions& options) {
  // The report comes first because it uses none of the options checked below, only `quick`.
  if (options.report) return RunReport(options);
  if (options.surface != kStreetTag && options.surface != kSandTag)
    return Fail("unknown surface \"" + options.surface + "\" (street or sand)");
  if (options.control && options.input) return Fail("--control and --input do not go together");
  ProvingSession session(options.car, options.surface, options.seed, options.audioOut);
  if (!session.ok()) return Fail(session.error());
  if (options.control) return RunControlled(session, *options.control);
  return RunScripted(session, options);
}

}  // namespace velkaro
