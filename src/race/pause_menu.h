// The pause menu of the map scenes: pauses the race, and is the way back to the start scene from
// any race mode.
//
// Pausing stops game time (the time scale is 0 while the menu is open): physics, the cars, the
// race clocks, the countdown and every timed wait stand still; sounds pause with it, as the audio
// system keeps no time while the time scale is 0. An online race is not this client's to stop:
// there the menu opens and the race runs on.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"

namespace velkaro {

class PauseMenu : public Component {
 public:
  Handle<GameObject> panelPause;  // shown while the menu is open

  // Bound to the pause control: opens the menu and stops game time.
  void Pause();
  // Bound to the menu's resume control: closes it and lets time run again.
  void Resume();
  bool paused() const { return paused_; }
  // Bound to the exit control. Leaves the room (in every mode: outside a room the request does
  // nothing) keeping the slot open, then loads the start scene with time running. Nothing is paid
  // or stored.
  void GoBackToHome();

  void OnDestroy() override;

 private:
  bool paused_ = false;
};

}  // namespace velkaro
