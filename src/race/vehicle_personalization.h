// What makes a car object this car: its garage identity (ID, name, picture, required level), its
// paint and its engine power from the car's points. In an online race it paints every car with its
// owner's published paint and turns the other members' cars into images without physics.
//
// In a race scene the paint and power wait 0.1 s, so the spawner has set the car's role (control
// mode, removed components) before the paint rule reads it. In a bot race every car's power comes
// from the selected car's points; in the menu scenes each car's from its own, whatever mode the
// last race stored.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/core/task.h"
#include "platform/render/mesh.h"
#include "platform/rooms/network_identity.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

// A bot's paint is drawn from the first this many paints, so a car that can be a bot needs them all.
inline constexpr int kBotPaintCount = 15;
// How long a race-scene car waits before its paint and power, s of game time.
inline constexpr double kPersonalizationDelay = 0.1;

class VehiclePersonalization : public Component {
 public:
  int defaultCarPower = 100;  // engine power with 0 points
  int maxCarPower = 200;
  Handle<VehicleControl> vehicleControl;  // looked up at start
  std::string img;                        // picture name in the garage and the reward panel
  std::string VehicleName;
  int ID = 0;  // the car's number in the per-car profile keys, its garage position
  int RequredLevel = 0;
  Handle<NetworkIdentity> netView;                         // looked up at start
  std::vector<Handle<MeshRenderer>> meshRenderers;         // body parts that take the paint
  std::vector<std::shared_ptr<const Material>> materials;  // the paints; a paint number indexes it

  void Start() override;

  // The paint rule of the current scene and game mode.
  void LoadVehicleCamo();
  // Power from the car's points (in a bot race: from the selected car's points, for every car).
  void LoadVehiclePower();
  // Waits kPersonalizationDelay, then paints and sets the power.
  Task LoadCamoDelay();
  // Stores a new paint for this car, saves, and repaints.
  void SetVehicleCamo(int camoID);
  // Every body part its own random paint among the first kBotPaintCount.
  void SetVehicleAsAI();

 private:
  bool ValidPaint(int paint) const;
  void Paint(int paint);
  void PaintOwn();
  std::optional<int> OwnerPublishedPaint() const;
  void BecomePassiveImage();
};

}  // namespace velkaro
