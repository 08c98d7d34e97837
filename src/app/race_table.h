// `velkaro races`: many headless races at once, one table. Every combination of maps, seeds and
// bot counts runs as its own `velkaro race --json` process (a fresh profile each, so no race's
// rewards change the power of the next), `jobs` at a time. The table has a row per race and a
// summary that checks the races against what a bot race must be:
//   - every race opens its results;
//   - no car stalls (advances less than 10 m along the route) for more than 20 s in more than 1 %
//     of the races, and none for more than 40 s;
//   - the slowest bot needs at most 1.6 times the fastest bot's time in at least 95 % of the
//     races (a bot that did not finish fails it);
//   - the autopilot beats at least one bot in most races.
//
// Sections: options | one race's row | the summary | the command
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless.h"

namespace velkaro {

// --- options ---------------------------------------------------------------------------------

struct RaceTableOptions {
  std::vector<int> maps{0, 1, 2, 3, 4};
  std::vector<int> seeds{1, 2, 3, 4, 5};
  std::vector<int> bots{4};
  int jobs = 1;
  int car = 0;
  double frameDt = kHeadlessFrameDt;
  double maxSeconds = 600;
  bool check = false;  // exit with kRaceTableFailed when the summary's checks fail
};

inline constexpr int kRaceTableFailed = 4;

// "1-50", "0,2,4", "1-3,7": ascending ranges and single numbers; nothing for anything else.
std::optional<std::vector<int>> ParseNumberList(std::string_view text);

// --- one race's row --------------------------------------------------------------------------

struct RaceRow {
  int map = 0;
  std::string mapName;
  std::uint64_t seed = 0;
  int bots = 0;
  std::string outcome;  // as `velkaro race --json` reports it, or "crashed"
  std::string error;    // why a race gave no report
  double simSeconds = 0;
  double wallSeconds = 0;
  int place = 0;  // the player's place; 0 when no ranked results opened
  int cars = 0;   // cars on the results cards
  int unfinishedBots = 0;
  float fastestBot = 0;  // s, among the bots that finished
  float slowestBot = 0;
  double longestStall = 0;  // s, over every car
  std::string stalledCar;   // whose it was
};

// The row of one race from its JSON report; a report that cannot be read gives a row with
// outcome "crashed" and the reason in `error`.
RaceRow RowFromReport(std::string_view json);

// --- the summary -----------------------------------------------------------------------------

struct RaceCheck {
  std::string what;
  std::string seen;
  bool passed = false;
};

inline constexpr double kStallWarn = 20;          // s
inline constexpr double kStallShareLimit = 0.01;  // of the races may stall above kStallWarn
inline constexpr double kStallLimit = 40;         // s: no race
inline constexpr float kBotSpreadLimit = 1.6f;    // slowest bot over the fastest
inline constexpr double kBotSpreadShare = 0.95;   // of the races within it

// The four checks above, over the rows given.
std::vector<RaceCheck> CheckRaces(const std::vector<RaceRow>& rows);

// The table: a header, a row per race, then per map and overall the checks.
std::string RaceTableText(const std::vector<RaceRow>& rows);

// --- the command -----------------------------------------------------------------------------

// 0 when every race gave its report (and, with `check`, every check passed), kRaceTableFailed
// when a check failed, 1 when a race could not run. Options are validated by the caller.
int RunRaceTable(const RaceTableOptions& options);

}  // namespace velkaro
