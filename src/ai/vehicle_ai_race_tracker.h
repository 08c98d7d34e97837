// The race's handle on a bot: it starts the bot's driver when the race starts, measures the bot's
// race time, and lets the bot coast on for a moment after the finish before it stops driving.
// The results read botName, carID and raceTime.
#pragma once

#include <string>

#include "platform/core/handle.h"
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

  // The bot drives and its clock runs.
  void StartRace();
  // The clock stops; the bot drives on for a random 0.5..2 s, then holds still.
  void StopRace();
  // Waits `_time` seconds of game time, then stops the driver.
  Task StopDriving(float _time);

  void Start() override;
  void Update() override;

 private:
  VahicleControllerAI* Driver();
};

}  // namespace velkaro
