// Which panel of the start scene is on screen. The home screen leads to every panel in one click
// and each panel's "btnBack" (or Escape) leads home; one panel shows at a time. The garage camera
// orbits only while the garage panel is up, so a drag on another panel's slider never turns it.
#pragma once

#include <vector>

#include "base/handle.h"
#include "platform/core/object.h"

namespace velkaro {

class GarageCameraRotate;

class MenuNavigation : public Component {
 public:
  Handle<GameObject> home;
  std::vector<Handle<GameObject>> panels;  // every panel besides home; later parts add theirs
  Handle<GameObject> garagePanel;
  Handle<GarageCameraRotate> orbit;

  // Shows `panel` (home or one of `panels`) and hides the rest.
  void Show(const GameObject& panel);
  void ShowHome();
  // The panel on screen; null while none is.
  GameObject* Current() const;

  void Start() override { ShowHome(); }
  void Update() override;
};

}  // namespace velkaro
