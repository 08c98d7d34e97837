// The catalogue of avatar pictures (by avatar number) and car icons (by garage position). The first
// catalogue to start is the game's for good: it survives scene loads, and a later one (the start
// scene loaded again) stays in its scene, unregistered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace velkaro {

class World;

// Shown for a number that the catalogue does not hold, so a bad number shows up on screen.
inline constexpr std::string_view kPlaceholderPicture = "placeholder";

class AvatarsStatic : public Component {
 public:
  std::vector<std::string> avatars;  // picture names
  std::vector<std::string> cars;     // car icon picture names

  void Start() override;

  std::string GetTextureByID(int avatar) const;
  std::string GetCarIconByID(int garagePosition) const;
};

// Through the registered catalogue (world.Instance<AvatarsStatic>()); the placeholder when there is none.
std::string AvatarPicture(World& world, int avatar);
std::string CarIconPicture(World& world, int garagePosition);

}  // namespace velkaro
