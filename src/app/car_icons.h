// The car icons of the catalogue, rendered from the car models when the window opens, so the
// pictures always match the cars: "car_" + the car's template name, the names the avatar and
// car-icon catalogue hands out.
#pragma once

#include "base/math.h"

namespace velkaro {

class SceneRenderer;
class Pictures;

// Each car of the catalogue in its first paint, seen from the front three-quarter on a
// see-through back, `size` pixels.
void RenderCarIcons(SceneRenderer& renderer, Pictures& pictures, glm::ivec2 size = {512, 256});

}  // namespace velkaro
