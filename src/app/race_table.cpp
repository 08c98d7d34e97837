// Sections: options | one race's row | the summary | the table | the command
#include "app/race_table.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "app/child_processes.h"

namespace velkaro {

// --- options ---------------------------------------------------------------------------------

namespace {

// Runs a batch of races as child processes of this same program and prints them as a table with
// pass or fail checks. RunRaceTable builds a command for every combination of map, bot count and
// seed, hands them to RunChildren and lets RowFromReport turn each child's JSON into a RaceRow.
// RaceTableText prints the rows and applies CheckRaces to each map's rows and then to all of them.
// Results are matched to races by index, so the commands, the races and the results have to keep
// the same order.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// Reads comma-separated numbers and ranges: "1,3-5" gives 1, 3, 4, 5. Order and duplicates are
// kept, and one bad item rejects the whole list.
std::optional<std::vector<int>> ParseNumberList(std::string_view text) {
  constexpr std::size_t kMaxCount = 100000;  // a list longer than this is a typing error
  std::vector<int> out;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (comma != std::string_view::npos && text.empty()) return std::nullopt;  // a trailing comma
    // In "-3--1" the dash found is the one at index 2, so the range runs from -3 to -1.
    const std::size_t dash = item.find('-', 1);                                // not a leading minus
    const auto from = Number(item.substr(0, dash));
    const auto to = dash == std::string_view::npos ? from : Number(item.substr(dash + 1));
    // Refuses a descending range such as "5-3". The size is tested before numbers are added:
    // "1-100000" still fits, as 0 + 99999 is below the limit.
    if (!from || !to || *to < *from || out.size() + static_cast<std::size_t>(*to - *from) >= kMaxCount)
      return std::nullopt;
    for (int v = *from; v <= *to; ++v) out.push_back(v);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// --- one race's row --------------------------------------------------------------------------

RaceRow RowFromReport(std::string_view text) {
  RaceRow row;
  // A row counts as crashed until a report says otherwise, which covers a child that printed
  // nothing or no JSON.
  row.outcome = "crashed";
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object() || !j.contains("outcome")) {
    row.error = "no report";
    return row;
  }
  // at() throws on a missing field or a wrong type; the report is then unreadable.
  try {
    row.outcome = j.at("outcome").get<std::string>();
    row.error = j.value("error", "");
    row.map = j.at("map").get<int>();
    row.mapName = j.at("map_name").get<std::string>();
    row.seed = j.at("seed").get<std::uint64_t>();
    row.simSeconds = j.at("sim_seconds").get<double>();
    row.wallSeconds = j.at("wall_seconds").get<double>();
    const nlohmann::json& place = j.at("player").at("place");
    if (place.is_number()) row.place = place.get<int>();
    bool anyBot = false;
    auto stall = [&](const nlohmann::json& car) {
      const double s = car.at("longest_stall").get<double>();
      // The test for an empty name lets the first car in even when its stall is 0, so the table
      // has a car to show. On a tie the earlier car stays.
      if (s > row.longestStall || row.stalledCar.empty()) {
        row.longestStall = std::max(row.longestStall, s);
        row.stalledCar = car.at("is_player").get<bool>() ? "(autopilot)" : car.at("name").get<std::string>();
      }
    };
    for (const auto& car : j.at("results")) {
      ++row.cars;
      stall(car);
      if (car.at("is_player").get<bool>()) continue;
      ++row.bots;
      // Tested before finish_time is read, because an unfinished car has null there and
      // get<float>() would throw.
      if (!car.at("finished").get<bool>()) {
        ++row.unfinishedBots;
        continue;
      }
      const float t = car.at("finish_time").get<float>();
      // The first finished bot sets both ends. Times of 90, 84 and 101 leave 84 as fastest and 101
      // as slowest.
      row.fastestBot = anyBot ? std::min(row.fastestBot, t) : t;
      row.slowestBot = anyBot ? std::max(row.slowestBot, t) : t;
      anyBot = true;
    }
    for (const auto& car : j.at("unfinished")) {
      stall(car);
      if (!car.at("is_player").get<bool>()) {
        ++row.bots;
        ++row.unfinishedBots;
      }
    }
  } catch (const nlohmann::json::exception& e) {
    // Fields read before the exception keep their values, so the outcome is set back to mark the
    // row as unusable.
    row.outcome = "crashed";
    row.error = std::string("unreadable report: ") + e.what();
  }
  return row;
}

// --- the summary -----------------------------------------------------------------------------

namespace {

// Needs at least one bot and all of them home. At the 1.6 of the printed check, a fastest time of
// 100 s allows a slowest of 160 s.
bool BotsClose(const RaceRow& r) {
  return r.outcome == "finished" && r.unfinishedBots == 0 && r.bots > 0 &&
         r.slowestBot <= kBotSpreadLimit * r.fastestBot;
}

// The player's place is above last: some bot came in behind, or never came in.
bool BeatABot(const RaceRow& r) { return r.place > 0 && r.place < r.cars; }

std::string Share(int count, std::size_t of) {
  char text[64];
  std::snprintf(text, sizeof text, "%d of %zu (%.1f %%)", count, of,
                of ? 100.0 * count / static_cast<double>(of) : 0.0);
  return text;
}

}  // namespace

// Every row counts in n, a crashed one too, so a crash fails the first check and lowers the share
// of close races.
std::vector<RaceCheck> CheckRaces(const std::vector<RaceRow>& rows) {
  const std::size_t n = rows.size();
  int opened = 0, stallWarn = 0, stallOver = 0, close = 0, beat = 0;
  for (const RaceRow& r : rows) {
    opened += r.outcome == "finished";
    stallWarn += r.longestStall > kStallWarn;
    stallOver += r.longestStall > kStallLimit;
    close += BotsClose(r);
    beat += BeatABot(r);
  }
  std::vector<RaceCheck> checks;
  checks.push_back({"every race opens its results", Share(opened, n), opened == static_cast<int>(n)});
  // floor rounds the allowance down: at 1 %, 99 races allow no such stall and 250 allow two.
  checks.push_back({"a stall over 20 s in at most 1 % of races", Share(stallWarn, n),
                    stallWarn <= std::floor(kStallShareLimit * static_cast<double>(n))});
  checks.push_back({"no stall over 40 s", Share(stallOver, n), stallOver == 0});
  // ceil rounds the required count up: at 95 %, 30 races need 29, since 28.5 is asked for.
  checks.push_back({"slowest bot within 1.6x the fastest in 95 % of races", Share(close, n),
                    close >= std::ceil(kBotSpreadShare * static_cast<double>(n))});
  // Doubling keeps the test in whole numbers and makes an exact half fail: 2 of 4 is not enough, 3
  // of 4 is.
  checks.push_back(
      {"the autopilot beats a bot in most races", Share(beat, n), 2 * beat > static_cast<int>(n)});
  return checks;
}

// --- the table -------------------------------------------------------------------------------

std::string RaceTableText(const std::vector<RaceRow>& rows) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "%-10s %5s %4s %-10s %8s %5s %8s %8s %6s %7s  %-12s %7s\n", "map", "seed",
                "bots", "outcome", "results", "place", "fastest", "slowest", "spread", "stall", "(car)",
                "speed");
  out += line;
  for (const RaceRow& r : rows) {
    const double spread = r.fastestBot > 0 ? r.slowestBot / r.fastestBot : 0;
    const double speed = r.wallSeconds > 0 ? r.simSeconds / r.wallSeconds : 0;
    const std::string place = r.place ? std::to_string(r.place) : "-";
    const std::string note =
        r.unfinishedBots ? "  " + std::to_string(r.unfinishedBots) + " bot(s) not finished" : "";
    std::snprintf(line, sizeof line,
                  "%-10s %5llu %4d %-10s %7.1fs %5s %8.2f %8.2f %6.2f %6.1fs  %-12s %6.0fx%s\n",
                  r.mapName.c_str(), static_cast<unsigned long long>(r.seed), r.bots, r.outcome.c_str(),
                  r.simSeconds, place.c_str(), r.fastestBot, r.slowestBot, spread, r.longestStall,
                  r.stalledCar.c_str(), speed, note.c_str());
    out += line;
    if (!r.error.empty()) out += "    " + r.error + "\n";
  }

  std::map<std::string, std::vector<RaceRow>> byMap;
  // The id leads the key so that groups print in id order. Keys compare as text, which matches
  // number order for single-digit ids.
  for (const RaceRow& r : rows) byMap[std::to_string(r.map) + " " + r.mapName].push_back(r);
  out += "\n";
  for (const auto& [name, mapRows] : byMap) {
    double sim = 0, wall = 0;
    for (const RaceRow& r : mapRows) {
      sim += r.simSeconds;
      wall += r.wallSeconds;
    }
    // Divides total by total, so slow races weigh more: 100 s in 1 s and 100 s in 4 s give 200 / 5
    // = 40x.
    std::snprintf(line, sizeof line, "%s: %zu races, %.0fx real time per race\n", name.c_str(),
                  mapRows.size(), wall > 0 ? sim / wall : 0.0);
    out += line;
    for (const RaceCheck& c : CheckRaces(mapRows)) {
      std::snprintf(line, sizeof line, "  %-4s %-55s %s\n", c.passed ? "ok" : "FAIL", c.what.c_str(),
                    c.seen.c_str());
      out += line;
    }
  }
  std::snprintf(line, sizeof line, "all maps: %zu races\n", rows.size());
  out += line;
  for (const RaceCheck& c : CheckRaces(rows)) {
    std::snprintf(line, sizeof line, "  %-4s %-55s %s\n", c.passed ? "ok" : "FAIL", c.what.c_str(),
                  c.seen.c_str());
    out += line;
  }
  return out;
}

// --- the command -----------------------------------------------------------------------------

int RunRaceTable(const RaceTableOptions& options) {
  const std::string self = SelfExecutable();
  if (self.empty()) {
    std::fprintf(stderr, "velkaro races: cannot find the running program to start the races\n");
    return 1;
  }
  // One fresh profile per race, all under one temporary folder removed at the end.
  std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-races-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in the string itself, so scratch is taken
  // from pattern only afterwards.
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "velkaro races: cannot make a temporary folder under %s\n",
                 std::filesystem::temp_directory_path().c_str());
    return 1;
  }
  const std::filesystem::path scratch = pattern;

  struct Race {
    int map, seed, bots;
  };
  std::vector<Race> races;
  std::vector<std::vector<std::string>> commands;
  auto number = [](double v) {
    char text[32];
    // Seventeen significant digits carry a double through text unchanged, so the child gets
    // exactly the same value.
    std::snprintf(text, sizeof text, "%.17g", v);
    return std::string(text);
  };
  for (int map : options.maps)
    for (int bots : options.bots)
      for (int seed : options.seeds) {
        // Named by the race's index, read before its command is added, so no two races share a
        // profile and the points in it.
        const std::filesystem::path profile = scratch / (std::to_string(commands.size()));
        races.push_back({map, seed, bots});
        commands.push_back({self, "race", "--json", "--map", std::to_string(map), "--bots",
                            std::to_string(bots), "--seed", std::to_string(seed), "--car",
                            std::to_string(options.car), "--frame-dt", number(options.frameDt),
                            "--max-seconds", number(options.maxSeconds), "--profile", profile.string()});
      }

  std::size_t done = 0;
  const bool interactive = isatty(STDERR_FILENO) != 0;  // a count that overwrites itself
  const std::vector<ChildResult> results =
      RunChildren(commands, options.jobs, [&](std::size_t, const ChildResult&) {
        // Changed without a lock, so the callback counts on being called one at a time.
        ++done;
        if (interactive) std::fprintf(stderr, "\rvelkaro races: %zu of %zu done", done, commands.size());
      });
  if (interactive) std::fprintf(stderr, "\n");
  std::error_code ec;
  // The reports are already in memory, so the profiles can go before parsing. This overload does
  // not throw, and a failed removal is ignored.
  std::filesystem::remove_all(scratch, ec);

  std::vector<RaceRow> rows;
  bool allRan = true;
  for (std::size_t i = 0; i < results.size(); ++i) {
    RaceRow row = RowFromReport(results[i].out);
    // Exit codes 0 (results), 3 (out of time) and 1 (not set up) all come with a report.
    if (row.outcome == "crashed") {
      // Without a readable report the row is filled from what was requested, so the table still
      // shows which race failed.
      allRan = false;
      row.map = races[i].map;
      row.mapName = "map " + std::to_string(races[i].map);
      row.seed = static_cast<std::uint64_t>(races[i].seed);
      row.bots = races[i].bots;
      row.error += " (exit code " + std::to_string(results[i].exitCode) + ")";
      if (!results[i].err.empty()) row.error += ": " + results[i].err.substr(0, 400);
    }
    rows.push_back(std::move(row));
  }
  std::fputs(RaceTableText(rows).c_str(), stdout);
  if (!allRan) return 1;
  if (options.check) {
    // Judges all races together; a check that fails for a single map shows in the table but does
    // not change the exit code.
    for (const RaceCheck& c : CheckRaces(rows))
      if (!c.passed) return kRaceTableFailed;
  }
  return 0;
}

}  // namespace velkaro
