// Everything the game registers with a fresh World before its first scene loads: the scenes by
// build number and the object templates by name.
#pragma once

namespace velkaro {

class World;

void InstallGame(World& world);

}  // namespace velkaro
