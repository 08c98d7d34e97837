// Sections: start | paint | power
#include "race/vehicle_personalization.h"

#include <cmath>
#include <string_view>
#include <variant>

#include "base/format.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/rooms/room_service_host.h"
#include "vehicle/passive_car_wheels.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

// Player properties this component writes into this client's own view in the menus.
constexpr std::string_view kBodyCamoProperty = "BodyCamo";
constexpr std::string_view kPlayerLevelProperty = "PlayerLevel";

// A profile that has never stored a mode counts as kDefaultGameMode. Paint and power both decide
// by this value.
std::string GameMode(const PrefsStore& prefs) {
  return prefs.GetString(keys::CurrentGameType, kDefaultGameMode);
}

// A published number as a paint position; floats count when they hold a whole number.
std::optional<int> AsPaint(const RoomValue& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
  const float f = std::get<float>(value);
  // Rejects NaN, infinities, fractions and huge values before the cast, since converting a float
  // outside int's range is undefined. So 3.0 gives 3, while 2.5 and 2e9 give no paint. Whether the
  // car has that paint is left to Paint.
  if (!std::isfinite(f) || f != std::trunc(f) || std::abs(f) > 1e9f) return std::nullopt;
  return static_cast<int>(f);
}

}  // namespace

// --- start -----------------------------------------------------------------------------------

void VehiclePersonalization::Start() {
  vehicleControl = GetComponent<VehicleControl>();
  netView = GetComponent<NetworkIdentity>();
  if (IsMenuScene(world().activeScene())) {
    LoadVehicleCamo();
    LoadVehiclePower();
    return;
  }
  // Another member's copy knows its owner from the moment the room service built it, so it loses
  // its physics before its first step rather than driving (and colliding) on its own for the
  // paint's delay; the paint still waits for it.
  if (GameMode(world().prefs()) == game_mode::OnlinePrivateRace && netView &&
      netView->ownerMemberNumber != 0 && !netView->IsMine())
    BecomePassiveImage();
  StartCoroutine(LoadCamoDelay());
}

// Outside the menus paint and power are worked out only after the wait, so the control mode, owner
// and stored values are those in force at that moment, not at Start.
Task VehiclePersonalization::LoadCamoDelay() {
  co_await Wait{kPersonalizationDelay};
  LoadVehicleCamo();
  LoadVehiclePower();
}

// --- paint -----------------------------------------------------------------------------------

bool VehiclePersonalization::ValidPaint(int paint) const {
  // With four materials the positions 0 to 3 are valid; with an empty list none is.
  return paint >= 0 && static_cast<size_t>(paint) < materials.size();
}

// The position is checked once, before the loop, so a bad number leaves the whole car as it was
// instead of partly painted. Empty renderer slots are skipped.
void VehiclePersonalization::Paint(int paint) {
  if (!ValidPaint(paint)) {
    world().log().Write("VehiclePersonalization on \"" + gameObject().Path() + "\": paint " +
                        std::to_string(paint) + " is not one of its " + std::to_string(materials.size()) +
                        " paints; the car keeps its colours");
    return;
  }
  for (const Handle<MeshRenderer>& renderer : meshRenderers)
    if (renderer) renderer->material = materials[static_cast<size_t>(paint)];
}

// The paint is stored per car under its ID, and a car without an entry gets paint 0. A stored
// number the car lacks is caught in Paint.
void VehiclePersonalization::PaintOwn() { Paint(world().prefs().GetInt(CarCamoKey(ID), 0)); }

// Draws a new number for each renderer, so the parts of one bot can end up in different paints.
// The list size is checked first because the draw is bounded by kBotPaintCount, not by the car's
// own list.
void VehiclePersonalization::SetVehicleAsAI() {
  if (materials.size() < static_cast<size_t>(kBotPaintCount)) {
    world().log().Write("VehiclePersonalization on \"" + gameObject().Path() + "\": a bot needs " +
                        std::to_string(kBotPaintCount) + " paints, the car has " +
                        std::to_string(materials.size()) + "; it keeps its colours");
    return;
  }
  for (const Handle<MeshRenderer>& renderer : meshRenderers) {
    if (!renderer) continue;
    renderer->material = materials[static_cast<size_t>(world().random().Range(0, kBotPaintCount))];
  }
}

// Stores first and then reloads, because LoadVehicleCamo takes the paint from the profile, not
// from an argument. In a menu scene the reload also rewrites the room properties.
void VehiclePersonalization::SetVehicleCamo(int camoID) {
  if (!ValidPaint(camoID)) {
    world().log().Write("VehiclePersonalization on \"" + gameObject().Path() + "\": paint " +
                        std::to_string(camoID) + " does not exist; nothing stored");
    return;
  }
  PrefsStore& prefs = world().prefs();
  prefs.SetInt(CarCamoKey(ID), camoID);
  prefs.Save();
  LoadVehicleCamo();
}

// Needs a non-null netView, which LoadVehicleCamo checks before calling. The result is empty when
// the owner is not among the members, has no such property, or published a number that AsPaint
// refuses.
std::optional<int> VehiclePersonalization::OwnerPublishedPaint() const {
  const int owner = netView->ownerMemberNumber;
  for (const RoomMember& member : Rooms(world()).Members()) {
    if (member.number != owner) continue;
    const auto it = member.properties.find(kBodyCamoProperty);
    if (it == member.properties.end()) return std::nullopt;
    return AsPaint(it->second);
  }
  return std::nullopt;
}

void VehiclePersonalization::BecomePassiveImage() {
  // Moved only by the owner's transform updates from now on: no own driving, no body, and nothing
  // that could touch a checkpoint or another car.
  if (vehicleControl) vehicleControl->SetEnabled(false);
  if (Rigidbody* body = GetComponent<Rigidbody>()) world().Destroy(*body);
  std::vector<Collider*> colliders;
  gameObject().GetComponentsInChildren(colliders, true);
  for (Collider* c : colliders) c->SetEnabled(false);
  std::vector<WheelCollider*> wheels;
  gameObject().GetComponentsInChildren(wheels, true);
  for (WheelCollider* w : wheels) w->SetEnabled(false);
  // The wheel models, which the physics wheels turned, now follow how the car moves.
  if (vehicleControl && !GetComponent<PassiveCarWheels>()) gameObject().AddComponent<PassiveCarWheels>();
}

// The scene is tested before the mode, since the profile still holds a mode while the player is in
// the menus. In a race the mode picks the source: own stored paint, random bot paint or the
// owner's published one. A mode outside the three handled here leaves the car unchanged.
void VehiclePersonalization::LoadVehicleCamo() {
  PrefsStore& prefs = world().prefs();
  if (IsMenuScene(world().activeScene())) {
    PaintOwn();
    // The paint and points travel with the next room entry.
    RoomService& rooms = Rooms(world());
    // The stored number goes out without a check against this car's materials; the reader runs it
    // through AsPaint and Paint.
    rooms.LocalWriteProperty(rooms.LocalMemberNumber(), kBodyCamoProperty, prefs.GetInt(CarCamoKey(ID), 0));
    rooms.LocalWriteProperty(rooms.LocalMemberNumber(), kPlayerLevelProperty,
                             prefs.GetInt(keys::PlayerLevel, 0));
    return;
  }

  const std::string mode = GameMode(prefs);
  if (mode == game_mode::Practice) {
    PaintOwn();
  } else if (mode == game_mode::PlayingWithBots) {
    // A car without a VehicleControl counts as the player's and takes the stored paint.
    if (vehicleControl && vehicleControl->controlMode == ControlMode::ai)
      SetVehicleAsAI();
    else
      PaintOwn();
  } else if (mode == game_mode::OnlinePrivateRace) {
    if (!netView) {
      world().log().Write("VehiclePersonalization on \"" + gameObject().Path() +
                          "\": an online car without a NetworkIdentity; left as it is");
      return;
    }
    if (const std::optional<int> paint = OwnerPublishedPaint())
      Paint(*paint);
    else
      world().log().Write("VehiclePersonalization on \"" + gameObject().Path() + "\": member " +
                          std::to_string(netView->ownerMemberNumber) + " published no usable \"BodyCamo\"");
    // Runs whether or not a paint was found, so another member's car becomes passive even when it
    // keeps its colours.
    if (!netView->IsMine()) BecomePassiveImage();
  }
}

// --- power -----------------------------------------------------------------------------------

void VehiclePersonalization::LoadVehiclePower() {
  if (!vehicleControl) {
    world().log().Write("VehiclePersonalization on \"" + gameObject().Path() +
                        "\": no VehicleControl to power");
    return;
  }
  const PrefsStore& prefs = world().prefs();
  // In a bot race every car, bots too, takes the selected car's bonus. Only in the race: the
  // stored mode outlives the race, and in the garage every car shows the power of its own points.
  const bool botRace = GameMode(prefs) == game_mode::PlayingWithBots && !IsMenuScene(world().activeScene());
  // With car 2 selected, a bot whose ID is 5 reads the level of car 2 in a bot race, but its own
  // level elsewhere. Only the level is borrowed: the default and maximum power passed below remain
  // this component's own.
  const int id = botRace ? prefs.GetInt(keys::SelectedCarID, 0) : ID;
  if (id < 0) {
    world().log().Write("VehiclePersonalization: \"SelectedCarID\" " + std::to_string(id) +
                        " is no car; the power stays " + FormatFloat(vehicleControl->carSetting.carPower));
    return;
  }
  const int power = CarPower(defaultCarPower, maxCarPower, prefs.GetInt(CarLevelKey(id), 0),
                             prefs.GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor));
  // The power is assigned, not added to the old value, so loading again does not stack the bonus.
  vehicleControl->carSetting.carPower = static_cast<float>(power);
}

}  // namespace velkaro
