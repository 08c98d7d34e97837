/*
 * Switches panels by comparing each object's address with the requested one, so one pass both
 * shows it and hides the others.
 */
#include "garage/menu_navigation.h"

#include "garage/garage_camera_rotate.h"
#include "platform/core/world.h"

namespace velkaro {

void MenuNavigation::Show(const GameObject& panel) {
  for (const Handle<GameObject>& p : panels)
    if (p) p->SetActive(p.get() == &panel);
  if (home) home->SetActive(home.get() == &panel);
  if (orbit) orbit->EnableRotate(garagePanel.get() == &panel);
}

void MenuNavigation::ShowHome() {
  if (home) Show(*home);
}

GameObject* MenuNavigation::Current() const {
  if (home && home->activeSelf()) return home.get();
  for (const Handle<GameObject>& p : panels)
    if (p && p->activeSelf()) return p.get();
  return nullptr;
}

void MenuNavigation::Update() {
  // With no panel up, Current() is null, which differs from a set home, so Escape brings home
  // back.
  if (world().input().GetKeyDown("escape") && Current() != home.get()) ShowHome();
}

}  // namespace velkaro
