// The bot race launcher of the start scene: the player picks a map and a number of bots, and
// starts a race against bots.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class StartScenePlayWithAI : public Component {
 public:
  Handle<Slider> numBotsSlider;  // its range is scene data
  Handle<Text> txtMap;
  int selectedMap = 0;  // scene build number of the chosen map

  // Map 0 ("Desert") until a map button is pressed.
  void Start() override;
  // Bound to the map buttons. An id without a map keeps the label but still picks its scene number.
  void SetMap(int map);
  // Bound to the start control: stores the mode and the bot count, saves, loads the map scene.
  void StartRace();
};

}  // namespace velkaro
