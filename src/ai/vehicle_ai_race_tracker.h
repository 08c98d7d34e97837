// The race's handle on a bot: it starts the bot's driver when the race starts, measures the bot's
// race time, and lets the bot coast on for a moment after the finish before it stops driving.
// The results read botName, carID and raceTime, and rank a bot that has not finished by its
// routeProgress.
//
// While racing it also watches the bot's progress along the route (read from the car's
// WaypointProgressTracker): a bot that has got no further for RouteProgress::kStallLimit seconds
// is put back on the route at the furthest point it reached, upright and at rest, so a bot boxed
// in or lost behind a rail cannot hold a race up for ever.
#pragma once

#include <string>

#include "ai/route_progress.h"
#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/core/task.h"

namespace velkaro {

class VahicleControllerAI;

class VehicleAIRaceTracker : public Component {
 public:
  // How long a bot keeps driving after its finish, s (both ends possible).
  static constexpr float kStopDelayMin = 0.5f;
  static constexpr float kStopDelayMax = 2.0f;

  int carID = 0;                             // car model shown for this bot in the results
  Handle<VahicleControllerAI> controllerAI;  // the driver this tracker switches on and off
  std::string botName;                       // "BOT-0" followed by the bot's index
  float raceTime = 0;                        // s since StartRace, frozen by StopRace
  bool isStarted = false;                    // the race clock runs
  // m along the route, counted on from the route distance of the bot's start without wrapping:
  // comparable between the cars of one grid, which lies on one stretch of route.
  float routeProgress = 0;
  int putBacks = 0;  // times the bot was put back on the route

  // The bot drives and its clock runs.
  void StartRace();
  // The clock stops; the bot drives on for a random 0.5..2 s, then holds still.
  void StopRace();
  // Waits `_time` seconds of game time, then stops the driver.
  Task StopDriving(float _time);

  void Start() override;
  void FixedUpdate() override;
  void Update() override;

 private:
  VahicleControllerAI* Driver();
  void PutBack();
  // Brings raceTime to the clock's reading now: game time since StartRace, not a sum of frame
  // lengths, so a finish time does not depend on the frame rate. A value written into raceTime
  // from outside is the reading at the moment it is next read.
  void RunClock();

  RouteProgress progress_;
  double clockStart_ = 0;   // game time at which raceTime was 0
  float clockReading_ = 0;  // raceTime as RunClock last left it
  bool clockRunning_ = false;
};

}  // namespace velkaro
