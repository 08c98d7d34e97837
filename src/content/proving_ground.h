// The proving ground: a flat street of 4 × 10 km with a field of loose sand beside it and a wall,
// where one car is driven by `velkaro drive` and by the vehicle tests.
#pragma once

#include <string_view>

#include "base/math.h"

namespace velkaro {

class World;

struct StartPose {
  Vec3 position{0};
  Quat rotation = IdentityQuat();
};

inline constexpr std::string_view kStreetTag = "street";
inline constexpr std::string_view kSandTag = "sand";
inline constexpr std::string_view kWallTag = "wall";

// Builds the ground, the sand patch and the wall. `surface` ("street" or "sand") picks where the
// start is; see ProvingGroundStart.
void BuildProvingGround(World& world, std::string_view surface);
// Where a car starts on that surface: on the ground (origin at ground level), facing +z, with a long
// straight run ahead. Any surface other than "sand" starts on the street.
StartPose ProvingGroundStart(std::string_view surface);

}  // namespace velkaro
