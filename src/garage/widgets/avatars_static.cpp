/*
 * Looks pictures up by index in the catalogue registered with the world. Both an index outside the
 * list and a world without a catalogue give the placeholder, so callers get a name to show without
 * checking either.
 */
#include "garage/widgets/avatars_static.h"

#include "platform/core/world.h"

namespace velkaro {

namespace {

std::string PictureAt(const std::vector<std::string>& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return std::string(kPlaceholderPicture);
  return list[static_cast<size_t>(index)];
}

}  // namespace

void AvatarsStatic::Start() {
  Handle<AvatarsStatic>& instance = world().Instance<AvatarsStatic>();
  // Returning before DontDestroyOnLoad matters: a later catalogue must go away with its scene and
  // not pile up at each load.
  if (instance) return;
  instance = this;
  world().DontDestroyOnLoad(gameObject());
}

std::string AvatarsStatic::GetTextureByID(int avatar) const { return PictureAt(avatars, avatar); }

std::string AvatarsStatic::GetCarIconByID(int garagePosition) const {
  return PictureAt(cars, garagePosition);
}

std::string AvatarPicture(World& world, int avatar) {
  const Handle<AvatarsStatic>& catalogue = world.Instance<AvatarsStatic>();
  return catalogue ? catalogue->GetTextureByID(avatar) : std::string(kPlaceholderPicture);
}

std::string CarIconPicture(World& world, int garagePosition) {
  const Handle<AvatarsStatic>& catalogue = world.Instance<AvatarsStatic>();
  return catalogue ? catalogue->GetCarIconByID(garagePosition) : std::string(kPlaceholderPicture);
}

}  // namespace velkaro
