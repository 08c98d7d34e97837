/*
 * Tracks the pointers resting on the control and runs actions only when that set stops or starts
 * being empty.
 */
#include "vehicle/hold_button.h"

#include <algorithm>

namespace velkaro {

namespace {

// A listener may add another; run the ones there were.
void Run(const std::vector<std::function<void()>>& actions) {
  const std::vector<std::function<void()>> now = actions;
  for (const auto& action : now) action();
}

}  // namespace

void HoldButton::OnPointerDown(const PointerEventData& event) {
  if (std::find(pointers_.begin(), pointers_.end(), event.pointerId) != pointers_.end()) return;
  pointers_.push_back(event.pointerId);
  if (pointers_.size() == 1) Run(onPress);
}

void HoldButton::OnPointerUp(const PointerEventData& event) {
  const auto it = std::find(pointers_.begin(), pointers_.end(), event.pointerId);
  // A finger lifted after Release has cleared the list is unknown here, so the release actions do
  // not run twice.
  if (it == pointers_.end()) return;
  pointers_.erase(it);
  if (pointers_.empty()) Run(onRelease);
}

void HoldButton::OnDisable() { Release(); }

void HoldButton::Release() {
  if (pointers_.empty()) return;
  // Cleared before the actions run, so they see held() as false and a nested Release returns at
  // once.
  pointers_.clear();
  Run(onRelease);
}

}  // namespace velkaro
