// Scene 1, the start scene: the 3D garage with the car on show, and over it the home screen and
// its panels (garage, avatar, bot race, practice, settings). docs/scenes.md lists every object.
#pragma once

namespace velkaro {

class World;

void BuildStartScene(World& world);

// The picture catalogue (AvatarsStatic) the start scene holds and every later scene reads.
void BuildAvatarCatalogue(World& world);

// Picture names of the catalogue: avatars by number, car icons by garage position.
inline constexpr int kAvatarCount = 12;

}  // namespace velkaro
