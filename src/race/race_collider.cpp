/*
 * Turns a car's entry into a checkpoint volume into race progress. The collider is resolved to its
 * car, checked by tag and remembered, and then the game mode decides whether the entry may count.
 * For the player, the next checkpoint in sequence moves the race controller's currentColliderID
 * on, and the final one also calls FinishTrigger; bots in a bot race go straight to that last
 * step.
 */
#include "race/race_collider.h"

#include <algorithm>
#include <cassert>

#include "ai/vahicle_controller_ai.h"
#include "platform/core/world.h"
#include "race/race_manager.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

GameObject& RaceCarObject(const Collider& collider) {
  if (Rigidbody* body = collider.attachedRigidbody()) return body->gameObject();
  return collider.gameObject();
}

void RaceCollider::OnTriggerEnter(Collider& other) {
  const bool seen = std::any_of(colliders.begin(), colliders.end(),
                                [&](const Handle<Collider>& c) { return c.get() == &other; });
  if (seen) return;
  GameObject& car = RaceCarObject(other);
  if (car.tag != kRaceCarTag) return;
  colliders.emplace_back(other);

  assert(raceManager && "a checkpoint needs the scene's race controller");
  if (!raceManager) return;
  RaceManager& race = *raceManager;

  const std::string mode = world().prefs().GetString(keys::CurrentGameType, kDefaultGameMode);
  if (mode == game_mode::PlayingWithBots && car.GetComponent<VahicleControllerAI>()) {
    // Bots skip the sequence: only their arrival at the finish matters.
    if (isFinal) race.FinishTrigger(other);
    return;
  }
  if (mode != game_mode::PlayingWithBots) {
    // Outside bot races a car whose controller is disabled does not move the sequence on. This
    // also holds back the player's own car before the countdown releases it.
    const VehicleControl* control = car.GetComponent<VehicleControl>();
    if (!control || !control->enabled()) return;
  }
  // With currentColliderID at 2 only checkpoint 3 counts: entering 4 is a skipped checkpoint, and
  // 2 again is a repeat.
  if (colliderID != race.currentColliderID + 1) return;
  race.currentColliderID = colliderID;
  if (isFinal) race.FinishTrigger(other);
}

}  // namespace velkaro
