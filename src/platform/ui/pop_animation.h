// A short "pop" of a UI element: it starts larger and transparent and settles to its own size and
// full colour over `duration` seconds of game time. Restart plays it again from its first state;
// a finished animation leaves the element as it was built.
#pragma once

#include "platform/core/object.h"

namespace velkaro {

class PopAnimation : public Cloneable<PopAnimation> {
 public:
  float duration = 0.5f;  // s
  float startScale = 1.8f;

  void Restart();
  bool playing() const { return elapsed_ < duration; }
  void Update() override;

 private:
  void Apply(float t);
  float elapsed_ = 1e9f;  // not playing until restarted
};

}  // namespace velkaro
