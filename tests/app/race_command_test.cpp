// Whole races on the real maps with the real cars, run in-process by RunRace, and the pieces that
// make them possible: the race command's options and the stall meter its reports use.
//
// Sections: options and stall meter | the command | bot races | practice
#include "app/race_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "base/format.h"
#include "content/car_builder.h"
#include "content/car_catalogue.h"
#include "content/map_list.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs_store.h"
#include "platform/render/scene_parts.h"
#include "platform/rooms/network_identity.h"
#include "platform/route/waypoint_circuit.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "race/race_manager.h"
#include "race/vehicle_personalization.h"
#include "vehicle/police_lights.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

// Outcomes by name in assertion messages.
void PrintTo(RaceReport::Outcome outcome, std::ostream* os) { *os << RaceOutcomeName(outcome); }

namespace {

// --- options and stall meter -----------------------------------------------------------------

TEST(RaceOptions, MapArgumentByIdOrName) {
  struct Case {
    const char* text;
    std::optional<int> map;
  };
  const Case cases[] = {
      {"0", 0},   {"4", 4}, {"desert", 0}, {"ARIZONA", 4},  {"Mountains", 3}, {"5", {}},
      {"-1", {}}, {"", {}}, {"Des", {}},   {"desert ", {}}, {"0004", {}},  // more digits than any map id
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMapArgument(c.text), c.map) << '"' << c.text << '"';
}

TEST(RaceOptions, RefusesWhatTheRaceCannotHold) {
  struct Case {
    const char* why;
    RaceOptions options;
    const char* mentions;  // the message names the option
  };
  auto with = [](auto change) {
    RaceOptions o;
    change(o);
    return o;
  };
  const Case cases[] = {
      {"ten bots need eleven grid places", with([](RaceOptions& o) { o.bots = 10; }), "--bots"},
      {"negative bots", with([](RaceOptions& o) { o.bots = -1; }), "--bots"},
      {"no such car", with([](RaceOptions& o) { o.car = static_cast<int>(CarCatalogue().size()); }), "--car"},
      {"no such map", with([](RaceOptions& o) { o.map = 5; }), "--map"},
      {"no time to race", with([](RaceOptions& o) { o.maxSeconds = 0; }), "--max-seconds"},
      {"frames too long", with([](RaceOptions& o) { o.frameDt = 0.5; }), "--frame-dt"},
      {"trace into a missing folder", with([](RaceOptions& o) { o.trace = "/nonexistent-folder/t.jsonl"; }),
       "--trace"},
  };
  for (const Case& c : cases) {
    const auto error = ValidateRaceOptions(c.options);
    ASSERT_TRUE(error) << c.why;
    EXPECT_NE(error->find(c.mentions), std::string::npos) << c.why << ": " << *error;
  }
  RaceOptions nine;
  nine.bots = kMaxRaceBots;
  EXPECT_FALSE(ValidateRaceOptions(nine));
}

TEST(StallMeter, MeasuresTheLongestTimeWithLessThanTenMetresOfProgress) {
  struct Case {
    const char* what;
    std::function<float(double)> progress;         // m along the route at t s
    double racingUntil;                            // s; samples after it are not racing
    double expected;                               // longest stall, s
    float offRoute = 0;                            // m from the route
    std::function<float(double)> offRouteAt = {};  // m from the route at t s, instead of offRoute
  };
  const auto speed = [](double v) { return [v](double t) { return static_cast<float>(v * t); }; };
  const Case cases[] = {
      {"standing still the whole 30 s", speed(0), 30, 30},
      {"driving at 10 m/s: each 10 m takes a second", speed(10), 30, 1},
      {"crawling at 0.2 m/s: 6 m in 30 s", speed(0.2), 30, 30},
      {"crawling at 0.5 m/s: 10 m every 20 s", speed(0.5), 30, 20},
      {"9 m in the first second, a stall, 2 m, a stall: from 1 m on, less than 10 m in 41.9 s",
       [](double t) {
         return static_cast<float>(t < 1 ? 9 * t : t < 21 ? 9 : t < 22 ? 9 + 2 * (t - 21) : 11);
       },
       42, 42 - 1.0 / 9},
      {"backing 30 m away and returning gains nothing",
       [](double t) {
         return static_cast<float>(t < 10 ? -3 * t : t < 20 ? -30 + 3 * (t - 10) : 10 * (t - 20));
       },
       30, 21},
      {"the finish ends the stall", speed(0), 12, 12},
      {"driving 40 m beside the route is not racing", speed(10), 30, 30, 40},
      {"nor is a jump of the progress: 5 s still, the jump, then 10 m at 1 m/s",
       [](double t) { return t < 5 ? 0.0f : 100 + static_cast<float>(t); }, 30, 15},
      {"a wide line, 3 s more than 30 m off the route at 10 m/s, then on along the road", speed(10), 30, 4, 0,
       [](double t) { return t >= 10 && t < 13 ? 35.0f : 0.0f; }},
  };
  for (const Case& c : cases) {
    StallMeter meter;
    for (int i = 0; i <= 1500 + 600; ++i) {  // 42 s in 0.02 s samples
      const double t = i * 0.02;
      const float off = c.offRouteAt ? c.offRouteAt(t) : c.offRoute;
      meter.Sample(t, c.progress(t), off, Vec3(0), t <= c.racingUntil);
    }
    EXPECT_NEAR(meter.longest, c.expected, 0.05) << c.what;
  }
}

// A car's progress keeps counting across the route's first waypoint, and finds a car that was
// moved far along (a put-back) from anywhere on the loop.
TEST(RouteFollower, FollowsACarRoundTheLoopAndFindsItWhenMoved) {
  World world;
  WaypointCircuit& route = world.CreateObject("Route").AddComponent<WaypointCircuit>();
  route.SetWaypoints({{0, 0, 0}, {0, 0, 300}, {200, 0, 300}, {200, 0, 0}});
  const float length = route.length();
  RouteFollower follower;
  float progress = follower.Follow(route, route.GetRoutePosition(length - 20));
  EXPECT_NEAR(progress, length - 20, 0.5f);
  for (float d = length - 20; d < length + 30; d += 0.5f)
    progress = follower.Follow(route, route.GetRoutePosition(d));
  EXPECT_NEAR(progress, length + 29.5f, 0.5f) << "one lap on, not back at the start";
  progress = follower.Follow(route, route.GetRoutePosition(length + 400));
  EXPECT_NEAR(progress, length + 400, 0.5f) << "moved 370 m on";
}

// --- the command -----------------------------------------------------------------------------

namespace fs = std::filesystem;

// A fresh profile folder per test, removed afterwards.
class RaceCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "velkaro-race-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }
  bool FolderEmpty() const { return fs::is_empty(folder); }
  std::string Stored(std::string_view key) const {
    Log log;
    log.SetEcho(false);
    const PrefsStore store = PrefsStore::Open(folder, log);
    return store.GetString(key, "<none>");
  }
  int StoredInt(std::string_view key) const {
    Log log;
    log.SetEcho(false);
    return PrefsStore::Open(folder, log).GetInt(key, -1);
  }
  fs::path folder;
};

TEST_F(RaceCommandTest, BadOptionsExitWithTwoAndStoreNothing) {
  RaceOptions options;
  options.profile = folder;
  options.bots = kMaxRaceBots + 1;
  EXPECT_EQ(RunRaceCommand(options, /*json=*/true), 2);
  EXPECT_TRUE(FolderEmpty());
}

// The idle driver never leaves the grid: the time limit ends the run, after the launcher's keys
// were stored and saved.
TEST_F(RaceCommandTest, OutOfTimeExitsWithThreeAfterStoringTheLaunchersKeys) {
  RaceOptions options;
  options.profile = folder;
  options.mode = RaceMode::practice;
  options.map = 3;
  options.car = 2;
  options.driver = RaceDriver::idle;
  options.maxSeconds = 20;
  EXPECT_EQ(RunRaceCommand(options, /*json=*/true), 3);
  EXPECT_EQ(Stored(keys::CurrentGameType), "Practice");
  EXPECT_EQ(StoredInt(keys::SelectedCar), 2);
  EXPECT_EQ(StoredInt(keys::SelectedCarID), 2);
  EXPECT_EQ(Stored(keys::SelectedCarName), CarCatalogue()[2].templateName);
  EXPECT_EQ(StoredInt(keys::PlayingWithBotsCount), -1) << "practice stores no bot count";
}

// Rewards paid into a profile that cannot be written: the results panel says they were not saved,
// and the command says so on a line of its own and exits with 5. (A lock file that is a folder
// stops every save, for root as well.)
TEST_F(RaceCommandTest, RewardsThatCannotBeSavedAreReportedAndExitWithFive) {
  fs::create_directories(folder / "prefs.lock" / "x");
  RaceOptions options;
  options.profile = folder;
  options.mode = RaceMode::bots;
  options.bots = 0;
  options.map = 0;
  options.trace = folder.parent_path() / (folder.filename().string() + "-unsaved.jsonl");
  EXPECT_EQ(RunRaceCommand(options, /*json=*/true), 5);
  std::ifstream in(*options.trace);
  const std::string trace{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(trace.find("Not saved: the profile cannot be written"), std::string::npos);
  EXPECT_NE(trace.find("Race rewards could not be saved"), std::string::npos);
  fs::remove(*options.trace);
}

// One practice run, shared: the report's JSON carries the labels exactly as the panel shows them,
// the trace records the panel opening, and a second run with the same seed reports the same.
const RaceReport& DesertPractice(const fs::path& trace) {
  static const RaceReport report = [&] {
    RaceOptions options;
    options.mode = RaceMode::practice;
    options.map = 0;
    options.trace = trace;
    return RunRace(options);
  }();
  return report;
}

fs::path PracticeTracePath() { return fs::path(::testing::TempDir()) / "velkaro-race-practice-trace.jsonl"; }

TEST(RaceReport, JsonCarriesThePanelsLabelsAsShown) {
  const RaceReport& r = DesertPractice(PracticeTracePath());
  ASSERT_EQ(r.outcome, RaceReport::Outcome::finished) << RaceReportText(r);
  const auto j = nlohmann::json::parse(RaceReportJson(r));
  EXPECT_EQ(j["mode"], "practice");
  EXPECT_EQ(j["map"], 0);
  EXPECT_EQ(j["map_name"], "Desert");
  EXPECT_EQ(j["seed"], 1);
  ASSERT_EQ(j["results"].size(), 1u);
  EXPECT_EQ(j["results"][0]["is_player"], true);
  EXPECT_EQ(j["results"][0]["car"], 0);
  EXPECT_EQ(j["results"][0]["finished"], true);
  EXPECT_GE(j["results"][0]["longest_stall"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(j["results"][0]["longest_stall"].get<double>(),
                   std::round(r.results[0].longestStall * 100) / 100);
  EXPECT_TRUE(j["player"]["place"].is_null()) << "practice ranks nobody";
  EXPECT_EQ(j["texts"]["txtNumber"], FormatFloat(r.player.raceTime) + "s");
  EXPECT_EQ(j["texts"]["txtReward"], "") << "the stored player name, none here";
  EXPECT_EQ(j["texts"]["txtFinalReward"],
            StatisticsBlock({r.player.topSpeed, r.player.collisions, r.player.drifts, r.player.driftTime},
                            std::nullopt));
  EXPECT_FALSE(j["texts"].contains("rewardPanel")) << "practice has no progress panels";
  EXPECT_GT(j["sim_seconds"].get<double>(), r.player.raceTime) << "the countdown comes first";
}

TEST(RaceReport, TraceRecordsTheResultsOpening) {
  const RaceReport& r = DesertPractice(PracticeTracePath());
  ASSERT_EQ(r.outcome, RaceReport::Outcome::finished) << RaceReportText(r);
  std::ifstream in(PracticeTracePath());
  const std::string trace{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(trace.find(R"("kind":"scene","index":2,"name":"Desert")"), std::string::npos);
  EXPECT_NE(trace.find(R"("kind":"prefs","key":"CurrentGameType","type":"string","value":"Practice")"),
            std::string::npos);
  EXPECT_NE(trace.find(R"("kind":"active","object":"Canvas/winnerPanelPractice","active":true)"),
            std::string::npos);
}

TEST(RaceReport, SameSeedSameRace) {
  const RaceReport& first = DesertPractice(PracticeTracePath());
  RaceOptions options;
  options.mode = RaceMode::practice;
  options.map = 0;
  RaceReport second = RunRace(options);
  second.wallSeconds = first.wallSeconds;  // the one wall-clock value
  EXPECT_EQ(RaceReportJson(second), RaceReportJson(first));
}

// --- bot races -------------------------------------------------------------------------------

// Two maps with different characters: Desert is open and fast with a tight hook, Barriers is
// walled in. Each map's test runs the default race (four bots, the autopilot in car 0) for five
// seeds: one test per map, so a test process runs each race once (ctest starts one process per
// test) and the two maps run side by side.
constexpr int kRaceMaps[] = {0, 1, 2, 3, 4};
constexpr int kSeeds[] = {1, 2, 3, 4, 5};
constexpr double kMaxStall = 20;       // s
constexpr float kMaxBotSpread = 1.6f;  // slowest bot's time over the fastest's
// The slowest race seen to finish took under 180 s of game time, countdown included; this limit
// leaves room and keeps a broken race from costing the default 600 s (slow under the sanitizers).
constexpr double kRaceTimeLimit = 300;  // s of game time

RaceReport BotRace(int map, int seed) {
  RaceOptions options;
  options.mode = RaceMode::bots;
  options.map = map;
  options.seed = static_cast<std::uint64_t>(seed);
  options.maxSeconds = kRaceTimeLimit;
  return RunRace(options);
}

std::string Describe(const RaceReport& r) { return RaceReportText(r); }

// Every car reaches the finish, none stuck for long on the way; the results list the five cars
// in arrival order, the player among them once.
void ExpectEveryCarFinishedUnstuck(const RaceReport& r) {
  ASSERT_EQ(r.outcome, RaceReport::Outcome::finished);
  ASSERT_EQ(r.results.size(), 5u) << "four bots and the player";
  EXPECT_TRUE(r.unfinished.empty());
  int players = 0;
  for (size_t k = 0; k < r.results.size(); ++k) {
    const RaceResult& car = r.results[k];
    EXPECT_EQ(car.rank, static_cast<int>(k) + 1) << "cards in arrival order";
    EXPECT_TRUE(car.finished) << car.name;
    EXPECT_LE(car.longestStall, kMaxStall)
        << car.name << " (" << car.carName << ") stalled at (" << car.stallAt.x << ", " << car.stallAt.y
        << ", " << car.stallAt.z << ")";
    EXPECT_GT(car.finishTime, 0);
    players += car.isPlayer;
  }
  EXPECT_EQ(players, 1);
}

void ExpectBotsCloseTogether(const RaceReport& r) {
  std::vector<float> times;
  for (const RaceResult& car : r.results)
    if (!car.isPlayer) times.push_back(car.finishTime);
  ASSERT_EQ(times.size(), 4u) << "every bot finished";
  const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
  EXPECT_LE(*slowest, kMaxBotSpread * *fastest)
      << "slowest bot " << *slowest << " s, fastest " << *fastest << " s";
}

// Bots take random paints per body part; the player's car shows its stored paint (0 here). Seen
// on every car of the race, whether it finished or not.
void ExpectBotsLookDifferent(const RaceReport& r) {
  struct Car {
    bool isPlayer;
    int car;
    const std::vector<std::string>* paints;
  };
  std::vector<Car> cars;
  for (const RaceResult& c : r.results) cars.push_back({c.isPlayer, c.car, &c.paints});
  for (const RaceStraggler& c : r.unfinished) cars.push_back({c.isPlayer, c.car, &c.paints});
  ASSERT_EQ(cars.size(), 5u);
  std::set<std::vector<std::string>> looks;
  int bots = 0;
  for (const Car& car : cars) {
    ASSERT_FALSE(car.paints->empty());
    if (car.isPlayer) {
      const std::string own = CarCatalogue()[static_cast<size_t>(car.car)].paints[0].name;
      for (const std::string& paint : *car.paints) EXPECT_EQ(paint, own) << "the player's car";
    } else {
      ++bots;
      looks.insert(*car.paints);
    }
  }
  EXPECT_EQ(looks.size(), static_cast<size_t>(bots)) << "no two bots painted alike";
}

// What the results pay is what the panel shows and the profile stores.
void ExpectRewardAsShownAndStored(const RaceReport& r) {
  const RacePlayerReport& p = r.player;
  const auto me =
      std::find_if(r.results.begin(), r.results.end(), [](const RaceResult& c) { return c.isPlayer; });
  ASSERT_NE(me, r.results.end());
  EXPECT_EQ(p.place, me->rank);
  const int points = RacePoints(p.place, {p.topSpeed, p.collisions, p.drifts, p.driftTime});
  EXPECT_EQ(p.reward, points);
  EXPECT_EQ(p.pointsAfter, p.pointsBefore + points);
  EXPECT_EQ(p.carPointsAfter, p.carPointsBefore + CarPoints(points));
  EXPECT_EQ(r.texts.txtFinalReward, "Final <color=yellow>" + FormatInt(points) + "</color>");
  EXPECT_EQ(r.texts.txtNumber, "<<-- " + FormatInt(p.place) + " -->>");
}

class BotRaceTest : public ::testing::TestWithParam<int> {};

// Per seed: every car finishes unstuck, the bots close together, the bots painted apart and the
// reward as shown and stored. Over the seeds: the autopilot is no racing driver, but it should not
// trail the whole field, so it beats at least one bot in one of the five races at least. (How
// often it does is a figure of many races, for `velkaro races`: on Barriers it beats a bot in
// about three races of five, and five races cannot tell that from a coin toss; a check for most
// of five there fails on four builds in ten whatever they change.)
TEST_P(BotRaceTest, FiveSeedsFinishCleanly) {
  int beaten = 0;
  std::string places;
  for (int seed : kSeeds) {
    const RaceReport r = BotRace(GetParam(), seed);
    SCOPED_TRACE(Describe(r));
    ASSERT_NE(r.outcome, RaceReport::Outcome::notSetUp) << r.error;
    ExpectBotsLookDifferent(r);
    ExpectEveryCarFinishedUnstuck(r);
    if (r.outcome != RaceReport::Outcome::finished) continue;  // nothing more to check: reported
    ExpectBotsCloseTogether(r);
    ExpectRewardAsShownAndStored(r);
    places += ' ';
    places += std::to_string(r.player.place);
    beaten += r.player.place < static_cast<int>(r.results.size()) ? 1 : 0;
  }
  EXPECT_GE(beaten, 1) << "the autopilot's places in the races that finished:" << places;
}

INSTANTIATE_TEST_SUITE_P(Maps, BotRaceTest, ::testing::ValuesIn(kRaceMaps),
                         [](const auto& info) { return FindMap(info.param)->name; });

// --- one race at every frame rate ------------------------------------------------------------

// The simulation runs on the fixed step whatever the frame time: the same seed gives the same race
// at 1/30, 1/60, 1/144, 0.02 and 0.04 s frames, the same cars in the same order, each finish time
// within one frame of the others (the frame-rate sweep over more seeds is in README.md).
class FrameRateTest : public ::testing::TestWithParam<int> {};

TEST_P(FrameRateTest, SameRanksAndFinishTimesAtEveryFrameRate) {
  const int map = GetParam();
  const int seed = 11 + map;
  std::optional<RaceReport> reference;
  double referenceDt = 0;
  for (double frameDt : {1.0 / 60, 1.0 / 30, 1.0 / 144, 0.02, 0.04}) {
    RaceOptions options;
    options.map = map;
    options.seed = static_cast<std::uint64_t>(seed);
    options.maxSeconds = kRaceTimeLimit;
    options.frameDt = frameDt;
    const RaceReport r = RunRace(options);
    SCOPED_TRACE(testing::Message() << "frame " << frameDt << " s: " << Describe(r));
    ASSERT_EQ(r.outcome, RaceReport::Outcome::finished);
    if (!reference) {
      reference = r;
      referenceDt = frameDt;
      continue;
    }
    SCOPED_TRACE("at 1/60 s: " + Describe(*reference));
    ASSERT_EQ(r.results.size(), reference->results.size());
    for (size_t k = 0; k < r.results.size(); ++k) {
      const RaceResult& a = r.results[k];
      const RaceResult& b = reference->results[k];
      EXPECT_EQ(a.name, b.name) << "place " << k + 1;
      EXPECT_EQ(a.isPlayer, b.isPlayer) << "place " << k + 1;
      EXPECT_EQ(a.finished, b.finished) << "place " << k + 1;
      EXPECT_NEAR(a.finishTime, b.finishTime, std::max(frameDt, referenceDt)) << "place " << k + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, FrameRateTest, ::testing::Range(0, static_cast<int>(MapList().size())),
                         [](const auto& info) { return FindMap(info.param)->name; });

// --- practice --------------------------------------------------------------------------------

class PracticeTest : public ::testing::TestWithParam<int> {};

TEST_P(PracticeTest, TheAutopilotFinishesAndNothingIsPaid) {
  RaceOptions options;
  options.mode = RaceMode::practice;
  options.map = GetParam();
  const RaceReport r = RunRace(options);
  ASSERT_EQ(r.outcome, RaceReport::Outcome::finished) << Describe(r);
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_TRUE(r.results[0].isPlayer);
  EXPECT_LE(r.results[0].longestStall, kMaxStall) << Describe(r);
  EXPECT_EQ(r.texts.txtNumber, FormatFloat(r.player.raceTime) + "s");
  EXPECT_EQ(r.player.pointsAfter, r.player.pointsBefore);
  EXPECT_EQ(r.player.carPointsAfter, r.player.carPointsBefore);
}

INSTANTIATE_TEST_SUITE_P(EveryMap, PracticeTest, ::testing::Range(0, static_cast<int>(MapList().size())),
                         [](const auto& info) { return FindMap(info.param)->name; });

}  // namespace
}  // namespace velkaro
