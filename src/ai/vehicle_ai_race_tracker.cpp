/*
 * Keeps a bot's clock and its stall watch running between StartRace and StopRace, with isStarted
 * as the gate for both. Update refreshes raceTime once a frame, while FixedUpdate passes the
 * unwrapped route distance to progress_ and calls PutBack once that reports a stall. StartRace and
 * PutBack both hand routeProgress to progress_.Begin, so each stall is measured from a new base.
 */
#include "ai/vehicle_ai_race_tracker.h"

#include <cmath>

#include "ai/vahicle_controller_ai.h"
#include "base/format.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/route/waypoint_progress_tracker.h"

namespace velkaro {

void VehicleAIRaceTracker::Start() { controllerAI = GetComponent<VahicleControllerAI>(); }

// The race may start a bot created in the same frame, before its Start has bound the driver.
VahicleControllerAI* VehicleAIRaceTracker::Driver() {
  // Looked up on demand as well as in Start; the result can still be null, so callers test it.
  if (!controllerAI) controllerAI = GetComponent<VahicleControllerAI>();
  return controllerAI.get();
}

void VehicleAIRaceTracker::RunClock() {
  const double now = world().time().time();
  // Re-anchors when the clock was idle or raceTime was written elsewhere. If 10 is written and the
  // next call comes at game time 101, clockStart_ becomes 91 and raceTime reads 10 again.
  if (!clockRunning_ || raceTime != clockReading_) clockStart_ = now - raceTime;
  clockRunning_ = true;
  raceTime = clockReading_ = static_cast<float>(now - clockStart_);
}

void VehicleAIRaceTracker::Update() {
  if (isStarted)
    RunClock();
  else
    clockRunning_ = false;
}

void VehicleAIRaceTracker::StartRace() {
  if (VahicleControllerAI* driver = Driver()) driver->m_Driving = true;
  if (!isStarted) {
    // The race starts the bots twice (at "! GO !" and a second later); progress counts from the first.
    const WaypointProgressTracker* route = GetComponent<WaypointProgressTracker>();
    routeProgress = route ? route->progressDistance : 0;
    progress_.Begin(routeProgress);
    // Cleared here because a StopRace and StartRace with no Update between them would leave it
    // set, and the pause would be counted as race time.
    clockRunning_ = false;
    RunClock();
  }
  isStarted = true;
}

void VehicleAIRaceTracker::StopRace() {
  // Stopped at the moment of the finish, which the last frame's reading may be a frame short of.
  if (isStarted) RunClock();
  // This also ends the stall watch, so a bot coasting after its finish is not put back.
  isStarted = false;
  StartCoroutine(StopDriving(world().random().Range(kStopDelayMin, kStopDelayMax)));
}

Task VehicleAIRaceTracker::StopDriving(float _time) {
  co_await Wait{_time};
  if (VahicleControllerAI* driver = Driver()) driver->m_Driving = false;
}

// --- progress and putting back -----------------------------------------------------------------

void VehicleAIRaceTracker::FixedUpdate() {
  if (!isStarted) return;
  const WaypointProgressTracker* route = GetComponent<WaypointProgressTracker>();
  if (!route || !route->circuit || route->circuit->length() <= 0) return;
  routeProgress = UnwrapRouteDistance(routeProgress, route->progressDistance, route->circuit->length());
  const float offRoute = Distance(route->progressPoint().position, transform().position());
  progress_.Step(routeProgress, offRoute, world().time().fixedDeltaTime());
  if (progress_.Stalled()) PutBack();
}

void VehicleAIRaceTracker::PutBack() {
  WaypointProgressTracker* route = GetComponent<WaypointProgressTracker>();
  Rigidbody* body = GetComponent<Rigidbody>();
  if (!body) body = transform().root().GetComponent<Rigidbody>();
  if (!route || !body) return;
  const float at = ClearPutBackDistance(
      *route->circuit, progress_.PutBackDistance(), OtherCarPositions(body->gameObject()),
      [&](float d) { return PutBackPointBlocked(body->gameObject(), *route->circuit, d); });
  world().log().Write("Bot \"" + botName + "\" made no progress for " +
                      FormatInt(std::lround(progress_.stalledFor)) + " s; put back on the route at " +
                      FormatInt(std::lround(at)) + " m");
  PutBackOnRoute(*body, *route->circuit, at);
  // Reset follows the move so that progressDistance is read for the new place; the two lines after
  // Driver's call then rebase routeProgress and the stall watch on it.
  route->Reset();
  if (VahicleControllerAI* driver = Driver()) driver->OnPutBack();
  routeProgress = UnwrapRouteDistance(routeProgress, route->progressDistance, route->circuit->length());
  progress_.Begin(routeProgress);
  ++putBacks;
}

}  // namespace velkaro
