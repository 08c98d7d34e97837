// `velkaro races`: its lists, the row it reads from a race's report, and the checks of its summary.
#include "app/race_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velkaro {
namespace {

TEST(RaceTable, NumberLists) {
  struct Case {
    const char* text;
    std::optional<std::vector<int>> expected;
  };
  const Case cases[] = {
      {"4", std::vector<int>{4}},
      {"1-3", std::vector<int>{1, 2, 3}},
      {"0,2,4", std::vector<int>{0, 2, 4}},
      {"1-2,7,9-10", std::vector<int>{1, 2, 7, 9, 10}},
      {"-1", std::vector<int>{-1}},  // a negative number is a number; the command refuses it
      {"", std::nullopt},
      {"3-1", std::nullopt},
      {"1,", std::nullopt},
      {"a", std::nullopt},
      {"1-", std::nullopt},
      {"1-1000000", std::nullopt},  // more races than anyone means
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumberList(c.text), c.expected) << '"' << c.text << '"';
}

// A report as `velkaro race --json` prints it, cut to what the table reads: bots with finish
// times (0 for not finished) and stalls, the player's place and stall.
std::string Report(const std::vector<std::pair<float, double>>& bots, int place, double playerStall,
                   const char* outcome = "finished") {
  std::string results;
  int rank = 0;
  for (const auto& [time, stall] : bots) {
    const std::string comma = rank ? "," : "";
    ++rank;
    results += comma + R"({"rank":)" + std::to_string(rank) + R"(,"name":"BOT-0)" + std::to_string(rank) +
               R"(","finished":)" + (time > 0 ? "true" : "false") + R"(,"finish_time":)" +
               (time > 0 ? std::to_string(time) : "null") + R"(,"is_player":false,"longest_stall":)" +
               std::to_string(stall) + "}";
  }
  results += R"(,{"rank":9,"name":"","finished":true,"finish_time":50,"is_player":true,"longest_stall":)" +
             std::to_string(playerStall) + "}";
  return std::string(R"({"outcome":")") + outcome +
         R"(","map":2,"map_name":"Barriers","seed":7,"sim_seconds":130,"wall_seconds":0.5,"results":[)" +
         results + R"(],"unfinished":[],"player":{"place":)" + (place ? std::to_string(place) : "null") +
         "}}";
}

TEST(RaceTable, ARowFromAReport) {
  const RaceRow row = RowFromReport(Report({{80, 3}, {0, 25}, {100, 1}}, 3, 4));
  EXPECT_EQ(row.outcome, "finished");
  EXPECT_EQ(row.map, 2);
  EXPECT_EQ(row.mapName, "Barriers");
  EXPECT_EQ(row.seed, 7u);
  EXPECT_EQ(row.bots, 3);
  EXPECT_EQ(row.cars, 4);
  EXPECT_EQ(row.unfinishedBots, 1);
  EXPECT_FLOAT_EQ(row.fastestBot, 80);
  EXPECT_FLOAT_EQ(row.slowestBot, 100);
  EXPECT_EQ(row.place, 3);
  EXPECT_DOUBLE_EQ(row.longestStall, 25);
  EXPECT_EQ(row.stalledCar, "BOT-02");
  EXPECT_DOUBLE_EQ(row.simSeconds, 130);

  for (const char* broken :
       {"", "not json", R"({"outcome":"finished"})", R"({"outcome":1,"results":[],"unfinished":[]})"}) {
    const RaceRow bad = RowFromReport(broken);
    EXPECT_EQ(bad.outcome, "crashed") << broken;
    EXPECT_FALSE(bad.error.empty()) << broken;
  }
}

// Each check on its own over 100 races: all good but for `bad` races of one kind.
TEST(RaceTable, ChecksFailOnlyPastTheirLimits) {
  struct Case {
    const char* what;
    std::string badReport;
    int bad;              // races of that kind among the 100
    const char* failing;  // the check that fails, or none
  };
  const std::string good = Report({{80, 3}, {90, 2}}, 1, 4);
  const Case cases[] = {
      {"all good", good, 0, nullptr},
      {"one race without results", Report({{80, 3}, {90, 2}}, 0, 4, "timed_out"), 1,
       "every race opens its results"},
      {"one stall over 20 s", Report({{80, 21}, {90, 2}}, 1, 4), 1, nullptr},
      {"two stalls over 20 s", Report({{80, 21}, {90, 2}}, 1, 4), 2,
       "a stall over 20 s in at most 1 % of races"},
      {"a stall over 40 s", Report({{80, 3}, {90, 2}}, 1, 41), 1, "no stall over 40 s"},
      {"five bots far behind", Report({{80, 3}, {129, 2}}, 1, 4), 5, nullptr},
      {"six bots far behind", Report({{80, 3}, {129, 2}}, 1, 4), 6,
       "slowest bot within 1.6x the fastest in 95 % of races"},
      {"six bots not finished", Report({{80, 3}, {0, 2}}, 1, 4), 6,
       "slowest bot within 1.6x the fastest in 95 % of races"},
      {"the autopilot last in half the races", Report({{80, 3}, {90, 2}}, 3, 4), 50,
       "the autopilot beats a bot in most races"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RaceRow> rows;
    for (int i = 0; i < 100; ++i) rows.push_back(RowFromReport(i < c.bad ? c.badReport : good));
    for (const RaceCheck& check : CheckRaces(rows)) {
      const bool shouldFail = c.failing && check.what == c.failing;
      EXPECT_EQ(check.passed, !shouldFail) << check.what << ": " << check.seen;
    }
  }
}

}  // namespace
}  // namespace velkaro
