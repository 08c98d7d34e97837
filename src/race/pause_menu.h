// The pause menu of the map scenes: the way back to the start scene from any race mode.
#pragma once

#include "platform/core/object.h"

namespace velkaro {

class PauseMenu : public Component {
 public:
  // Bound to the exit control. Leaves the room (in every mode: outside a room the request does
  // nothing) keeping the slot open, then loads the start scene. Nothing is paid or stored.
  void GoBackToHome();
};

}  // namespace velkaro
