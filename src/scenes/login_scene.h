// Scene 0, the login scene: the services' start-up check, the login controller and its panels
// (sign-in first, sign-up, guest entry, password reset), the user-name panel and the overlay shown
// while a stored sign-in is restored. docs/scenes.md lists every object.
#pragma once

namespace velkaro {

class World;

void BuildLoginScene(World& world);

}  // namespace velkaro
