/*
 * Turns the command line into one filled options struct and hands it to the matching runner, whose
 * result becomes the return value. RunCommandLine first declares each command with its defaults,
 * then parses, then converts the values CLI11 took as plain text, such as map names, number lists
 * and window size. With no command the options on the app itself open the game's window. Input
 * rejected here is reported on standard error with a return value of 2, before any runner starts.
 */
#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/drive.h"
#include "app/headless.h"
#include "app/prefs_tool.h"
#include "app/race_command.h"
#include "app/race_table.h"
#include "app/windowed.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/render_settings.h"

namespace velkaro {

namespace {

// A number in lo..hi. CLI11's own range check lets "nan" through (every comparison with NaN is
// false), and a run of NaN seconds would end at once and report success.
CLI::Validator FiniteRange(double lo, double hi) {
  // Built once and copied into the check, because the validator is kept by the option and runs
  // after this function has returned.
  const std::string range = "a number in " + CLI::detail::to_string(lo) + ".." + CLI::detail::to_string(hi);
  return CLI::Validator(
      [lo, hi, range](std::string& text) -> std::string {
        double v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole text must be consumed, so "1.5s" is refused although it begins with a number.
        // The isfinite test catches "nan" and "inf", which from_chars accepts. An empty string
        // returned from the check means the value is accepted.
        if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < lo || v > hi)
          return "expected " + range + ", got " + text;
        return {};
      },
      "FLOAT in " + CLI::detail::to_string(lo) + ".." + CLI::detail::to_string(hi));
}

// A seed is any whole number 0..2^64-1, written in digits; "-1" or "1e23" would otherwise wrap or
// round to another seed without a word.
void AddSeedOption(CLI::App& command, std::uint64_t& seed) {
  command.add_option("--seed", seed, "random seed, 0 to 18446744073709551615")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            std::uint64_t v = 0;
            // Parsing into an unsigned type refuses a minus sign, 18446744073709551616 fails as
            // out of range, and "1e23" stops at the "e", leaving text unread. The check sees the
            // raw text before CLI11 converts it into the seed.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size())
              return "expected a whole number in 0..18446744073709551615, got " + text;
            return {};
          },
          "UINT64"));
}

// The caller has to put the default folder into `profile` first: an omitted option leaves the
// variable as it was.
void AddProfileOption(CLI::App& command, std::filesystem::path& profile) {
  command.add_option("--profile", profile, "profile folder (default: the user's data folder)");
}

// The lists of `velkaro races` checked as a single race's options would be, before any race runs.
int RunRaceTableCommand(RaceTableOptions table, const std::string& maps, const std::string& seeds,
                        const std::string& bots) {
  const auto mapList = ParseNumberList(maps);
  const auto seedList = ParseNumberList(seeds);
  const auto botList = ParseNumberList(bots);
  // Names the first list that failed, in the order maps, seeds, bots. The lists may be
  // dereferenced only after this test.
  const char* bad = !mapList ? "--maps" : !seedList ? "--seeds" : !botList ? "--bots" : nullptr;
  if (bad) {
    std::fprintf(stderr, "velkaro races: %s: not a list of numbers such as 1-50 or 0,2,4\n", bad);
    return 2;
  }
  table.maps = *mapList;
  table.seeds = *seedList;
  table.bots = *botList;
  // Each map is paired with each bot count, so five maps and two counts make ten checks. The first
  // failure ends the command, which keeps a bad last pair from surfacing after earlier races have
  // already run. Seeds play no part in these checks and are tested once each below.
  for (int map : table.maps)
    for (int count : table.bots) {
      RaceOptions race;
      race.map = map;
      race.bots = count;
      race.car = table.car;
      race.frameDt = table.frameDt;
      race.maxSeconds = table.maxSeconds;
      if (const auto error = ValidateRaceOptions(race)) {
        std::fprintf(stderr, "velkaro races: %s\n", error->c_str());
        return 2;
      }
    }
  for (int seed : table.seeds) {
    // The list parser yields signed numbers, while a single race's seed is unsigned, so a negative
    // one has no counterpart there.
    if (seed < 0) {
      std::fprintf(stderr, "velkaro races: --seeds: %d is below 0\n", seed);
      return 2;
    }
  }
  return RunRaceTable(table);
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  CLI::App app{"Velkaro, a racing game built around drifting.", "velkaro"};
  app.set_version_flag("--version", std::string("velkaro ") + VELKARO_VERSION);
  // No command is valid and means the window; two commands are an error. The dispatch after
  // parsing depends on there being at most one.
  app.require_subcommand(0, 1);

  // CLI11 keeps references to the variables bound to options, so these structs must stay alive in
  // this function until parse has run.
  HeadlessOptions headless;
  headless.profile = DefaultProfileFolder();
  CLI::App* headlessCommand =
      app.add_subcommand("headless", "run without window, deterministically (silent unless recording)");
  headlessCommand->add_option("--scene", headless.scene, "scene build number to start in")
      ->check(CLI::NonNegativeNumber);
  headlessCommand->add_option("--seconds", headless.seconds, "game seconds to run")
      ->check(FiniteRange(0.0, 1e6));
  // The lower bound keeps the frame time above zero, so game time moves forward each frame.
  headlessCommand->add_option("--frame-dt", headless.frameDt, "frame time in seconds")
      ->check(FiniteRange(1e-4, 0.2));
  headlessCommand->add_option("--input", headless.input, "scripted input (JSON)")->check(CLI::ExistingFile);
  headlessCommand->add_option("--trace", headless.trace, "write a JSON-lines trace here");
  AddSeedOption(*headlessCommand, headless.seed);
  headlessCommand->add_option("--audio-out", headless.audioOut, "record the mixed sound into this WAV file");
  headlessCommand->add_option("--cloud", headless.cloud,
                              "URL of a cloud service to use instead of the game's own");
  AddProfileOption(*headlessCommand, headless.profile);

  PrefsCommand prefs;
  prefs.profile = DefaultProfileFolder();
  CLI::App* prefsCommand = app.add_subcommand("prefs", "list, read, write or reset stored profile values");
  // Exactly one action is needed, so a bare "velkaro prefs" is refused by the parser.
  prefsCommand->require_subcommand(1);
  CLI::App* list = prefsCommand->add_subcommand("list", "every stored key, its type and value");
  CLI::App* get = prefsCommand->add_subcommand("get", "print one stored value");
  get->add_option("key", prefs.key)->required();
  CLI::App* set = prefsCommand->add_subcommand("set", "store one value");
  set->add_option("key", prefs.key)->required();
  set->add_option("type", prefs.type, "int, float or string")
      ->required()
      ->check(CLI::IsMember({"int", "float", "string"}));
  set->add_option("value", prefs.value)->required();
  CLI::App* reset = prefsCommand->add_subcommand("reset", "remove every stored value");
  // Registered on the group and on each action, all writing the same variable, so the option works
  // both before and after the action's word.
  for (CLI::App* c : {prefsCommand, list, get, set, reset}) AddProfileOption(*c, prefs.profile);

  DriveOptions drive;
  CLI::App* driveCommand =
      app.add_subcommand("drive", "drive one car on the proving ground with scripted input");
  driveCommand->add_option("--car", drive.car, "car ID")->check(CLI::NonNegativeNumber);
  driveCommand->add_option("--surface", drive.surface)->check(CLI::IsMember({"street", "sand"}));
  driveCommand->add_option("--input", drive.input, "scripted input (JSON)")->check(CLI::ExistingFile);
  driveCommand->add_option("--seconds", drive.seconds, "game seconds to drive")
      ->check(FiniteRange(0.0, 3600.0));
  driveCommand->add_flag("--json", drive.json, "one JSON object per line");
  AddSeedOption(*driveCommand, drive.seed);
  // Has no existing-file check, unlike --input, because "-" stands for standard input.
  driveCommand->add_option("--control", drive.control,
                           "closed loop: JSON lines from a file or - (standard input), a state row for each");
  driveCommand->add_flag("--report", drive.report, "the handling battery for every car, as a table");
  driveCommand->add_flag("--quick", drive.quick, "with --report: the short drift sweep");
  driveCommand->add_option("--audio-out", drive.audioOut, "record the mixed sound into this WAV file");

  RaceOptions race;
  race.profile = DefaultProfileFolder();
  // Mode, map and driver stay text during parsing and are converted to their final types in the
  // dispatch below.
  std::string raceMode = "bots";
  std::string raceMap = "0";
  std::string raceDriver = "autopilot";
  bool raceJson = false;
  CLI::App* raceCommand =
      app.add_subcommand("race", "run a practice, bot or online race headless to its results");
  raceCommand->add_option("--mode", raceMode, "practice, bots or online")
      ->check(CLI::IsMember({"practice", "bots", "online"}));
  raceCommand->add_option("--map", raceMap, "map ID (0 to 4) or name");
  raceCommand->add_option("--bots", race.bots, "number of bots (0 to 9)");
  raceCommand->add_option("--car", race.car, "the player's car ID");
  raceCommand->add_option("--driver", raceDriver, "who drives the player's car: autopilot or idle")
      ->check(CLI::IsMember({"autopilot", "idle"}));
  AddSeedOption(*raceCommand, race.seed);
  raceCommand->add_option("--trace", race.trace, "write a JSON-lines trace here");
  raceCommand->add_flag("--json", raceJson, "print the report as one JSON object");
  raceCommand->add_option("--max-seconds", race.maxSeconds, "game seconds before giving up");
  raceCommand->add_option("--frame-dt", race.frameDt, "frame time in seconds");
  raceCommand->add_option("--audio-out", race.audioOut, "record the mixed sound into this WAV file");
  int racePaint = 0;
  // The option itself is kept because its value cannot tell "--paint 0" from no --paint at all;
  // the dispatch asks whether it was given.
  CLI::Option* paintOption =
      raceCommand->add_option("--paint", racePaint, "the car's paint, stored before the race");
  raceCommand->add_option("--server", race.online.server, "online: the room server, as HOST:PORT");
  raceCommand->add_flag("--create", race.online.create,
                        "online: make a room (its code is the first line on standard error) and start the "
                        "race once --members are in it");
  raceCommand->add_option("--members", race.online.members,
                          "online, with --create: the members to wait for, this one included (1 to 10)");
  raceCommand->add_option("--join", race.online.join,
                          "online: join the room with this code; its master starts");
  raceCommand->add_option("--name", race.online.name, "online: the display name in the room");
  raceCommand->add_option("--pace", race.online.pace,
                          "online: game seconds per wall second, the same on every member (default 1)");
  AddProfileOption(*raceCommand, race.profile);

  RaceTableOptions table;
  // Held as text until RunRaceTableCommand parses them. The defaults come to 25 races: five maps,
  // five seeds and one bot count.
  std::string tableMaps = "0-4", tableSeeds = "1-5", tableBots = "4";
  CLI::App* racesCommand = app.add_subcommand(
      "races", "run many bot races at once (maps x seeds x bot counts) and print one table with its checks");
  racesCommand->add_option("--maps", tableMaps, "map IDs, as 0-4 or 0,2");
  racesCommand->add_option("--seeds", tableSeeds, "seeds, as 1-50 or 1,7,9");
  racesCommand->add_option("--bots", tableBots, "bot counts, as 4 or 1-9");
  racesCommand->add_option("--jobs", table.jobs, "races run at once")->check(CLI::Range(1, 256));
  racesCommand->add_option("--car", table.car, "the player's car ID");
  racesCommand->add_option("--frame-dt", table.frameDt, "frame time in seconds");
  racesCommand->add_option("--max-seconds", table.maxSeconds, "game seconds before a race gives up");
  racesCommand->add_flag("--check", table.check, "exit with 4 when a check of the summary fails");

  // With no command: the game in a window. These options are its test and measurement hooks.
  WindowedOptions window;
  // These options belong to the app, not to a command, though several share a name with one of a
  // command's. Position decides which is meant: in "velkaro --seed 3 race" the seed goes to the
  // window's options and the race keeps its default.
  window.profile = DefaultProfileFolder();
  std::string windowSize = "1280x720";
  std::vector<std::string> windowShots;
  std::string windowDriver = "player";
  bool noVsync = false;
  bool keepRunning = false;
  app.add_option("--scene", window.scene,
                 "window: scene build number to start in (default 0, the login scene)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--input", window.input, "window: scripted input (JSON) driving the window")
      ->check(CLI::ExistingFile);
  app.add_option("--profile", window.profile, "window: profile folder (default: the user's data folder)");
  app.add_option("--seed", window.seed, "window: random seed");
  app.add_option("--cloud", window.cloud, "window: URL of a cloud service to use instead of the game's own");
  app.add_option("--size", windowSize, "window: size as WxH (default 1280x720)");
  // The upper bound follows the number of quality levels, so adding a level needs no change here.
  app.add_option("--quality", window.quality, "window: quality level index, held over the stored setting")
      ->check(CLI::Range(0, static_cast<int>(QualityLevels().size()) - 1));
  // Collected as raw text, one entry per use, and split into time and path after parsing.
  app.add_option("--screenshot", windowShots, "window: T:FILE saves a PNG at game time T (repeatable)");
  app.add_option("--frame-stats", window.frameStats,
                 "window: write frame time statistics (JSON) here on exit");
  app.add_option("--frame-stats-after", window.frameStatsAfter,
                 "window: game seconds before frames count in the statistics")
      ->check(CLI::Range(0.0, 1e6));
  app.add_option("--audio-out", window.audioOut,
                 "window: record the mixed sound into this WAV file instead of playing it");
  app.add_option("--quit-after", window.quitAfter, "window: close after this many game seconds")
      ->check(CLI::Range(0.0, 1e6));
  app.add_option("--frame-dt", window.frameDt,
                 "window: a fixed game time per frame, not the wall clock's (with --input the frames also "
                 "wait for the cloud)")
      ->check(CLI::Range(1e-4, 0.2));
  app.add_option("--driver", windowDriver, "window: who drives the player's car: player or autopilot")
      ->check(CLI::IsMember({"player", "autopilot"}));
  app.add_flag("--no-vsync", noVsync, "window: do not wait for the display's refresh");
  app.add_flag("--keep-running-unfocused", keepRunning,
               "window: a race goes on when the window loses the focus");
  app.add_flag("--fullscreen", window.fullscreen, "window: start fullscreen (F11 toggles)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version by throwing too, with exit code 0; app.exit prints their
    // text. Real errors are printed as one line and return 2 in place of CLI11's own codes.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "velkaro: %s (see velkaro --help)\n", e.what());
    return 2;
  }

  // A command converts to true when it appeared on the command line. At most one can, so the order
  // of these tests does not matter.
  if (*headlessCommand) return RunHeadless(headless);
  if (*driveCommand) return RunDrive(drive);
  if (*raceCommand) {
    // Accepts an ID or a name; an empty result means neither matched, and the message then lists
    // the choices.
    const std::optional<int> map = ParseMapArgument(raceMap);
    if (!map) {
      std::fprintf(stderr, "velkaro race: --map: no map \"%s\" (%s)\n", raceMap.c_str(),
                   MapChoices().c_str());
      return 2;
    }
    race.map = *map;
    // The last branch is bots without a further test, since the option's check lets only the three
    // words through. A new mode has to be added in both places.
    race.mode = raceMode == "practice" ? RaceMode::practice
                : raceMode == "online" ? RaceMode::online
                                       : RaceMode::bots;
    // Left unset when the option is absent, so RunRaceCommand can tell that no paint was asked
    // for.
    if (*paintOption) race.paint = racePaint;
    race.driver = raceDriver == "idle" ? RaceDriver::idle : RaceDriver::autopilot;
    return RunRaceCommand(race, raceJson);
  }
  if (*racesCommand) return RunRaceTableCommand(table, tableMaps, tableSeeds, tableBots);
  if (*prefsCommand) {
    // The parser has made sure that exactly one of the four is set, so one assignment takes
    // effect.
    if (*list) prefs.action = PrefsCommand::Action::List;
    if (*get) prefs.action = PrefsCommand::Action::Get;
    if (*set) prefs.action = PrefsCommand::Action::Set;
    if (*reset) prefs.action = PrefsCommand::Action::Reset;
    return RunPrefsTool(prefs);
  }

  // Reached only without a command, so the window's size and screenshot texts are not examined
  // when a command runs. "1280x720" becomes width 1280 and height 720.
  const auto size = ParseWindowSize(windowSize);
  if (!size) {
    std::fprintf(stderr, "velkaro: --size: \"%s\" is not WxH with each side 64 to 8192\n",
                 windowSize.c_str());
    return 2;
  }
  window.width = size->first;
  window.height = size->second;
  // The first malformed entry ends the program before the window opens, rather than at the moment
  // the picture would be due.
  for (const std::string& shot : windowShots) {
    const auto parsed = ParseTimedScreenshot(shot);
    if (!parsed) {
      std::fprintf(stderr, "velkaro: --screenshot: \"%s\" is not T:FILE (game seconds, a PNG path)\n",
                   shot.c_str());
      return 2;
    }
    window.screenshots.push_back(*parsed);
  }
  window.autopilot = windowDriver == "autopilot";
  // The flags name the exception, so both are inverted: without them the window waits for the
  // display's refresh and a race pauses when focus is lost.
  window.vsync = !noVsync;
  window.pauseOnFocusLoss = !keepRunning;
  return RunWindowed(window);
}

}  // namespace velkaro
