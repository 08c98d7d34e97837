// The bot race tracker: the race clock, and the timed stop after the finish.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/random.h"
#include "bot_fixture.h"
#include "platform/physics/physics.h"
#include "support/world_with.h"

namespace velkaro::testing {
namespace {

// Steps until the bot stops driving; the game time at which it did, or nullopt.
std::optional<double> StopTime(World& world, const Bot& b, float maxSeconds = 3) {
  const int steps = static_cast<int>(maxSeconds / kStep + 0.5f);
  for (int i = 0; i < steps; ++i) {
    StepFrames(world);
    if (!b.ai->m_Driving) return world.time().time();
  }
  return std::nullopt;
}

// A fresh game of `seed` with one raced bot that has run for a second and just finished.
struct FinishedBot {
  explicit FinishedBot(std::uint64_t seed) : world(Options(seed)) {
    bot = MakeBot(world, "bot", Vec3(50, 0, 50), IdentityQuat(), /*withTracker=*/true);
    bot.tracker->StartRace();
    RunFor(world, 1);
    bot.tracker->StopRace();
    finishedAt = world.time().time();
  }
  static WorldOptions Options(std::uint64_t seed) {
    WorldOptions options;
    options.seed = seed;
    return options;
  }
  WorldWith<PhysicsWorld> world;
  Bot bot;
  double finishedAt = 0;
};

class RaceTracker : public BotTest {
 protected:
  // One raced bot far from the origin, waiting for its start.
  Bot Raced() { return AddBot(Vec3(50, 0, 50), IdentityQuat(), /*withTracker=*/true); }
};

TEST_F(RaceTracker, BindsTheDriverAndWaitsForTheStart) {
  Bot b = Raced();
  Run(1);
  EXPECT_EQ(b.tracker->controllerAI.get(), b.ai);
  EXPECT_FALSE(b.ai->m_Driving);
  EXPECT_FALSE(b.tracker->isStarted);
  EXPECT_EQ(b.tracker->raceTime, 0) << "the clock does not run from scene load";
  EXPECT_TRUE(b.control->brake) << "a waiting bot holds still";
}

TEST_F(RaceTracker, CountsFromTheStartAndFreezesAtTheFinish) {
  Bot b = Raced();
  Run(1.5f);
  b.tracker->StartRace();
  EXPECT_TRUE(b.ai->m_Driving);
  EXPECT_TRUE(b.tracker->isStarted);
  Run(3);
  EXPECT_NEAR(b.tracker->raceTime, 3, 1e-3f);
  EXPECT_FALSE(b.control->brake) << "a started bot drives";

  b.tracker->StopRace();
  const float finalTime = b.tracker->raceTime;
  EXPECT_FALSE(b.tracker->isStarted);
  Run(0.4f);
  EXPECT_TRUE(b.ai->m_Driving) << "the bot coasts on past the finish";
  Run(3);
  EXPECT_FALSE(b.ai->m_Driving);
  EXPECT_EQ(b.tracker->raceTime, finalTime) << "the recorded time does not change";
  Step();
  EXPECT_TRUE(b.control->brake) << "a stopped bot holds still with the handbrake";
}

TEST_F(RaceTracker, ABotThatNeverFinishesKeepsCounting) {
  Bot b = Raced();
  b.tracker->StartRace();
  Run(20);
  EXPECT_NEAR(b.tracker->raceTime, 20, 1e-2f);
  EXPECT_TRUE(b.ai->m_Driving);
}

TEST(RaceTrackerDelay, TheStopDelayIsDrawnFromHalfASecondToTwoSeconds) {
  // A fresh game per seed; the delays spread over the range and never leave it.
  double shortest = 1e9, longest = 0;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    FinishedBot race(seed);
    const std::optional<double> stop = StopTime(race.world, race.bot);
    ASSERT_TRUE(stop.has_value()) << "seed " << seed;
    const double delay = *stop - race.finishedAt;
    EXPECT_GE(delay, 0.5 - 1e-6) << "seed " << seed;
    EXPECT_LE(delay, 2.0 + kStep + 1e-6) << "seed " << seed << " (one frame of resumption lag)";
    shortest = std::min(shortest, delay);
    longest = std::max(longest, delay);
  }
  EXPECT_GT(longest - shortest, 0.5) << "the delay is random, not fixed";
}

TEST(RaceTrackerDelay, StoppingTwiceStopsAtWhicheverTimedStopEndsFirst) {
  // The draws of a seed, replayed: the bot driver takes one value when it is created, then each
  // StopRace takes one delay. For each case a seed is picked whose draws make that case happen.
  const float gap = 0.3f;  // s between the two calls
  for (const bool secondEndsFirst : {true, false}) {
    std::uint64_t seed = 0;
    float first = 0, second = 0;
    for (std::uint64_t s = 1; s < 200 && seed == 0; ++s) {
      Random replay(s);
      replay.Value();
      first = replay.Range(0.5f, 2.0f);
      second = replay.Range(0.5f, 2.0f);
      if ((gap + second + 0.1f < first) == secondEndsFirst && std::abs(gap + second - first) > 0.1f) seed = s;
    }
    ASSERT_NE(seed, 0u);
    const double expectedDelay = std::min<double>(first, gap + second);

    FinishedBot race(seed);
    World& world = race.world;
    const Bot& b = race.bot;
    const double finishedAt = race.finishedAt;
    const float finalTime = b.tracker->raceTime;
    RunFor(world, gap);
    b.tracker->StopRace();
    EXPECT_EQ(b.tracker->raceTime, finalTime) << "the second call does not move the time";
    const std::optional<double> stop = StopTime(world, b);
    ASSERT_TRUE(stop.has_value());
    EXPECT_NEAR(*stop - finishedAt, expectedDelay, kStep + 1e-6)
        << (secondEndsFirst ? "the second, shorter stop ends first" : "the first stop ends first");
    EXPECT_EQ(b.tracker->raceTime, finalTime);
  }
}

TEST_F(RaceTracker, TheTimedStopWaitsInGameTime) {
  Bot b = Raced();
  b.tracker->StartRace();
  Step();
  world.time().timeScale = 0.5f;
  b.tracker->StartCoroutine(b.tracker->StopDriving(1.0f));
  for (int i = 0; i < 90; ++i) world.Frame(kStep);  // 1.8 s of frames, 0.9 s of game time
  EXPECT_TRUE(b.ai->m_Driving);
  for (int i = 0; i < 15; ++i) world.Frame(kStep);  // past 1 s of game time
  EXPECT_FALSE(b.ai->m_Driving);
}

}  // namespace
}  // namespace velkaro::testing
