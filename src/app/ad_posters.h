// The pictures of the house adverts, drawn at start: a poster per promotion of the game's own
// maps (the map's colours, its road running to the horizon), cars (the car in its paint, in a
// studio) and modes (cars on a road). The window adds them to its picture catalogue under the
// promotions' picture names.
#pragma once

#include "platform/gl/pictures.h"

namespace velkaro {

inline constexpr int kPosterWidth = 720;
inline constexpr int kPosterHeight = 270;

// Adds one poster for every promotion of HousePromotions().
void AddAdPosters(Pictures& pictures);

}  // namespace velkaro
