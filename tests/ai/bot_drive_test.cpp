// A bot on a real car: the driver, the route tracker and the race tracker together drive the
// garage's first car round the test circuit once the race starts, and stop it after the finish.
#include <gtest/gtest.h>

#include <algorithm>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "circuit_fixture.h"
#include "platform/route/waypoint_progress_tracker.h"

namespace velkaro::testing {
namespace {

class BotOnCircuit : public CircuitTest {
 protected:
  // A bot as the spawner makes one: control mode ai, the scene's route on its route tracker. The
  // bot parts come from the template when it carries them.
  void SpawnBot(float at) {
    GameObject& root = SpawnCar(RouteAt(at), YawAt(at));
    car->controlMode = ControlMode::ai;
    route = root.GetComponent<WaypointProgressTracker>();
    if (!route) route = &root.AddComponent<WaypointProgressTracker>();
    driver = root.GetComponent<VahicleControllerAI>();
    if (!driver) driver = &root.AddComponent<VahicleControllerAI>();
    race = root.GetComponent<VehicleAIRaceTracker>();
    if (!race) race = &root.AddComponent<VehicleAIRaceTracker>();
    route->SetCircuit(*circuit);
    world.CompleteCreation();
  }

  WaypointProgressTracker* route = nullptr;
  VahicleControllerAI* driver = nullptr;
  VehicleAIRaceTracker* race = nullptr;
};

TEST_F(BotOnCircuit, WaitsForTheStartThenLapsOnItsTrackersTarget) {
  const float start = 40;
  SpawnBot(start);
  for (int i = 0; i < 100; ++i) Frame();
  ASSERT_TRUE(driver->m_Target);
  EXPECT_EQ(driver->m_Target.get(), route->target.get());
  EXPECT_LT(car->speed, 1) << "a bot waits for its start with the handbrake on";

  race->StartRace();
  float travelled = 0, worstOffLine = 0, fastest = 0;
  float last = route->progressDistance;
  const int maxSteps = static_cast<int>(240 / kFrame);
  int steps = 0;
  for (; steps < maxSteps && travelled < circuit->length(); ++steps) {
    Frame();
    float d = route->progressDistance - last;
    if (d < -circuit->length() / 2) d += circuit->length();  // the progress wraps at the line
    travelled += d;
    last = route->progressDistance;
    if (steps > 100) worstOffLine = std::max(worstOffLine, OffLine(route->progressDistance));
    fastest = std::max(fastest, car->speed);
  }
  EXPECT_GE(travelled, circuit->length()) << "a lap in " << steps * kFrame << " s";
  EXPECT_LT(worstOffLine, 8);
  EXPECT_GT(fastest, 20) << "it drives, not crawls";
  RecordProperty("lapSeconds", std::to_string(steps * kFrame));
  RecordProperty("fastest", std::to_string(fastest));

  race->StopRace();
  const float raceTime = race->raceTime;
  EXPECT_NEAR(raceTime, steps * kFrame, 0.05f);
  for (int i = 0; i < 150; ++i) Frame();
  EXPECT_FALSE(driver->m_Driving) << "stopped within 2 s of the finish";
  for (int i = 0; i < 300; ++i) Frame();
  EXPECT_LT(car->speed, 1) << "and held still";
  EXPECT_EQ(race->raceTime, raceTime);
}

}  // namespace
}  // namespace velkaro::testing
