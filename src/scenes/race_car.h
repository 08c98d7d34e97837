// Race car templates: the physical car of the car builder plus the parts that let one template
// serve as the player's car, a bot and an online car. The spawner keeps, disables or removes
// them by role, so every template carries all of them:
//
//   VehiclePersonalization   ID, name, picture "car_<template>", required level, power range,
//                            the paint list and the body parts a paint goes on
//   WaypointProgressTracker  the target node that runs ahead along the route (route set by the
//                            spawner)
//   VahicleControllerAI      drives at the tracker's target; idle until its race tracker starts
//   VehicleAIRaceTracker     the bot's race clock and its car ID for the results
//   NetworkIdentity, NetworkTransformSync   the car as a room object
//   PoliceLights             on cars with a light bar, wired to its red and blue lamps
#pragma once

#include <string>

#include "content/car_catalogue.h"
#include "platform/core/object.h"
#include "platform/core/world.h"

namespace velkaro {

// Picture name of a car in the garage and on the car reward panel.
std::string RaceCarPicture(const CarDefinition& def);

// Adds the race parts to a car that BuildCar(world, def) has just built (its creation not yet
// completed, or completed: the parts wake with the car or at the next CompleteCreation). The paint
// list and body parts are the ones the car builder records in the car's CarProfile, so the
// personalization paints exactly the renderers and materials the builder made.
void AddRaceParts(GameObject& car, const CarDefinition& def);

// Registers what RegisterCarTemplates registers (the wheel emitter and one template per car of
// CarCatalogue()), with each car template building the car and then adding the race parts.
void RegisterRaceCarTemplates(World& world);

}  // namespace velkaro
