// Runs an action each time its object is shown (a panel opened): a refresh of what the panel shows
// that depends on choices made elsewhere.
#pragma once

#include <functional>

#include "platform/core/object.h"

namespace velkaro {

class OnShow : public Component {
 public:
  std::function<void()> action;

  void OnEnable() override {
    if (action) action();
  }
};

}  // namespace velkaro
