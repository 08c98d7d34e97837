// An on-screen control held down rather than clicked: a pedal, a steering button, the handbrake,
// the boost. It runs its press actions when the first finger (or the mouse) goes down on it and its
// release actions when the last one lets go, wherever that finger is by then. Hidden while held,
// it releases, so a pedal never sticks down.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/object.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class HoldButton : public Cloneable<HoldButton>, public PointerHandler {
 public:
  std::vector<std::function<void()>> onPress;
  std::vector<std::function<void()>> onRelease;

  bool held() const { return !pointers_.empty(); }

  void OnPointerDown(const PointerEventData& event) override;
  void OnDrag(const PointerEventData&) override {}
  void OnPointerUp(const PointerEventData& event) override;
  void OnDisable() override;

 private:
  void Release();
  std::vector<int> pointers_;  // ids of the fingers on it
};

}  // namespace velkaro
