// `velkaro race`: does what the launchers do (stores the game mode, the bot count and the selected
// car, saves, loads the map's scene) and runs the race headless, with a fixed frame time, until a
// results panel opens. An online race first meets the other members in a room of a room server
// (online_race.h), its frames paced to the wall clock so that the members race on one clock.
// Then it reports the results as the panel shows them, the player's
// statistics and rewards, and for every car whether it finished and its longest stall (see
// StallMeter).
//
// RunRace is the whole run in-process, for tests and benchmarks; RunRaceCommand is the command
// with its printing and exit codes.
//
// Sections: options | report | running
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/headless.h"
#include "app/stall_meter.h"
#include "base/math.h"

namespace velkaro {

// --- options ---------------------------------------------------------------------------------

enum class RaceMode { practice, bots, online };
enum class RaceDriver {
  autopilot,  // the Autopilot drives the player's car from "! GO !"
  idle,       // nobody touches the player's car (a bot race then ends only by the time limit)
};

inline constexpr int kMaxRaceBots = 9;  // the grids hold ten cars with the player
inline constexpr double kMaxRacePace = 50;

// Where an online race meets: the room server, and whether this member makes the room and starts
// the race once `members` are in it (itself included), or joins a room by its code.
struct OnlineRaceOptions {
  std::string server;  // HOST:PORT
  bool create = false;
  int members = 2;   // 1..10, with create
  std::string join;  // the room code, without create
  std::string name;  // display name; empty: "PlayerName", else "Player:" and a number
  // Game seconds per wall second, which every member of the room must share; 1 is real time.
  double pace = 1;
  // Hears the new room's code as soon as the room exists (the command prints it).
  std::function<void(const std::string&)> onRoomCode;
};

struct RaceOptions {
  RaceMode mode = RaceMode::bots;
  int map = 0;  // map id 0..4
  int bots = 4;
  int car = 0;               // the player's car, a garage position
  std::optional<int> paint;  // stored as the car's paint ("CarCamo" + car) before the race
  RaceDriver driver = RaceDriver::autopilot;
  std::uint64_t seed = 1;
  // Profile folder; empty keeps the profile in memory (tests). The command defaults it to the
  // user's profile folder.
  std::filesystem::path profile;
  std::optional<std::filesystem::path> trace;  // JSON-lines trace of the run
  double maxSeconds = 600;                     // game seconds before giving up
  double frameDt = kHeadlessFrameDt;           // s of game time per frame
  std::filesystem::path audioOut;              // a WAV of the mixed sound; empty: silent
  OnlineRaceOptions online;                    // mode online only
};

// A map by id ("0".."4") or by label, case-insensitive ("desert", "Hills"); nothing if neither.
std::optional<int> ParseMapArgument(std::string_view text);
// "0 to 4, or Desert, Hills, ...", for messages.
std::string MapChoices();
// Why the options cannot run (one line), or nothing. Reads the car catalogue.
std::optional<std::string> ValidateRaceOptions(const RaceOptions& options);

// --- report ----------------------------------------------------------------------------------

// One card of the results, in the panel's order: the arrivals, then (in a bot race closed after
// the player's finish) the bots still racing. `rank` and `name` are read from the card as shown.
struct RaceResult {
  int rank = 0;
  std::string name;
  bool finished = true;
  float finishTime = 0;  // s, the car's race clock at its finish, or when the results opened
  bool isPlayer = false;
  int car = 0;     // garage position of its car model
  int member = 0;  // online: the member's number in the room
  std::string carName;
  std::vector<std::string> paints;  // material of each painted body part, in body-part order
  double longestStall = 0;          // s, see StallMeter
  Vec3 stallAt{0};                  // where that stall began
};

// A car on no results card: the run ended before the results opened.
struct RaceStraggler {
  std::string name;
  bool isPlayer = false;
  int car = 0;
  Vec3 position{0};
  std::vector<std::string> paints;
  double longestStall = 0;
  Vec3 stallAt{0};
};

struct RacePlayerReport {
  int place = 0;  // 0: no ranked panel opened (practice, or no results)
  float raceTime = 0;
  float topSpeed = 0;  // speed units
  int collisions = 0;
  int drifts = 0;
  float driftTime = 0;  // s
  int reward = 0;       // points stored by this race: pointsAfter - pointsBefore
  int pointsBefore = 0;
  int pointsAfter = 0;
  int carId = 0;
  int carPointsBefore = 0;
  int carPointsAfter = 0;
};

// The labels of the opened results panel, exactly as shown, and in a ranked race those of the
// two progress panels, each as (field name, text) in the panel's field order.
struct RaceTexts {
  std::string txtNumber;
  std::string txtReward;
  std::string txtFinalReward;
  std::vector<std::pair<std::string, std::string>> rewardPanel;
  std::vector<std::pair<std::string, std::string>> carRewardPanel;
};

struct RaceReport {
  enum class Outcome {
    finished,  // a results panel opened
    timedOut,  // maxSeconds ran out first
    notSetUp,  // the scene could not hold the race (the log line says why, in `error`)
  };
  Outcome outcome = Outcome::notSetUp;
  std::string error;
  std::optional<std::string> traceError;  // the trace could not be put in place
  std::optional<std::string> saveError;   // the race's rewards could not be written to the profile
  RaceMode mode = RaceMode::bots;
  int map = 0;
  std::string mapName;
  std::string room;  // online: the room's code
  int member = 0;    // online: this member's number
  std::uint64_t seed = 1;
  double simSeconds = 0;   // game time at the end of the run
  double wallSeconds = 0;  // wall time of the frame loop; a report, never simulation input
  std::vector<RaceResult> results;
  std::vector<RaceStraggler> unfinished;
  RacePlayerReport player;
  RaceTexts texts;
};

// "practice", "bots" or "online", and "finished", "timed_out" or "not_set_up", as the JSON report
// writes them.
const char* RaceModeName(RaceMode mode);
const char* RaceOutcomeName(RaceReport::Outcome outcome);

// --- running ---------------------------------------------------------------------------------

// The whole run. Options must have passed ValidateRaceOptions (asserted). Stores the launcher's
// keys in the profile, saves it and runs until a results panel opens or maxSeconds pass.
RaceReport RunRace(const RaceOptions& options);

// The report as one JSON object (no trailing newline), or as a few lines for a person.
std::string RaceReportJson(const RaceReport& report);
std::string RaceReportText(const RaceReport& report);

// The command: 0 results opened, 3 out of time (what is known is printed), 1 the race could not
// be set up or its trace not written (online: nor the room met), 2 bad options (one line on
// stderr, nothing stored), 5 the rewards were paid but could not be saved (one line on stderr
// after the report). An online race's creator prints the room's code as the first line of its
// standard error as soon as the room exists.
int RunRaceCommand(const RaceOptions& options, bool json);

}  // namespace velkaro
