// Where the game is heard from: the scene's active camera carries one. With several, the first
// enabled one on an active object hears; with none, the world's origin does, facing +z.
#pragma once

#include "platform/core/object.h"

namespace velkaro {

class AudioListener : public Cloneable<AudioListener> {};

}  // namespace velkaro
