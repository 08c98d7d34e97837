// A map button of the start scene. One row of these serves both the room lobby and the practice
// panel: a press chooses its map for both.
#pragma once

#include "platform/core/object.h"

namespace velkaro {

class LobbySetMapButton : public Component {
 public:
  int MapID = 0;  // the map id the button chooses

  // Bound to the button: the room's map (ChangeMap), then the practice panel's (SetPracticeMap),
  // on the live lobby controller.
  void SetMap();
};

}  // namespace velkaro
