// The local player's name, level, progress within the level and avatar, on the compact profile
// button and on the full profile panel, from the profile keys. Nothing is cached: every refresh
// reads the keys afresh.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class PlayerProfileManager : public Component {
 public:
  struct _UIElemets {
    Handle<Text> txtbtnName;
    Handle<Text> txtbtnLevel;
    Handle<Slider> sliderbtnLevel;
    Handle<Image> imgBtnAvatar;
    Handle<Text> txtName;
    Handle<Text> txtLevel;
    Handle<Text> txtLevelXPs;
    Handle<Slider> sliderLevel;
    Handle<Image> imgAvatar;
  };
  _UIElemets UIElemets;

  // Refreshes, then runs the game at normal speed again (a race's pause may have stopped it).
  void Start() override;
  void UpdatePanelData();
};

}  // namespace velkaro
