// The spawner of a map scene. When the scene starts it creates the race's cars by the stored game
// mode: the player's car from the template named by "SelectedCarName" and, in a bot race,
// "PlayingWithBotsCount" bots from AICars. It hands the player's car to the camera and the race
// controller, applies the stored control scheme, and strips from each car what its role does not
// use, so one car template serves as player car, bot and online car:
//
//   role                 driving controller   AI driver, bot tracker, route   room identity, sync
//   player, practice     disabled until GO    disabled                        removed
//   player, bot race     disabled until GO    removed                         removed
//   player, online       disabled until GO    disabled                        kept
//   bot                  enabled, mode ai     kept                            kept
//
// In a bot race the player's AI parts are removed rather than disabled: the checkpoints and the
// finish tell a bot from the player by whether they are there.
//
// Start order: the race controller reads the player's car in its own Start, so this Start must run
// first. Objects start in creation order, so a map scene creates its GameCenter object before its
// RaceManager object.
#pragma once

#include <string>
#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"
#include "platform/route/waypoint_circuit.h"
#include "race/race_manager.h"
#include "vehicle/vehicle_camera.h"

namespace velkaro {

class GameCenter : public Component {
 public:
  // A place on the starting grid.
  struct SpawnPosition {
    Vec3 position{0};
    Quat rotation = IdentityQuat();
  };

  Handle<VehicleCamera> vehicleCamera;        // follows the player's car
  Handle<RaceManager> raceManager;            // receives the player's car and the bots
  Handle<WaypointCircuit> waypointAI;         // the route every bot follows
  std::vector<std::string> AICars;            // template names the bots are drawn from
  std::vector<SpawnPosition> spawnPositions;  // the grid, index 0 first

  // Runs SpawnPlayer; see the start order above.
  void Start() override;
  // Creates the cars for "CurrentGameType". A scene that cannot hold the race (grid too short, no
  // bot templates, no template for the selected car, camera or race controller missing) gets a log
  // line and no cars.
  void SpawnPlayer();

 private:
  void SpawnPractice();
  void SpawnBotRace();
  void SpawnOnline();
  // Camera, race controller and control scheme for the player's car; false if it has no controller.
  bool AttachPlayer(GameObject& car);
  bool CanSetUp(const std::string& playerTemplate, size_t gridNeeded);
  void Refuse(const std::string& reason);
};

}  // namespace velkaro
