/*
 * Drives an element's scale and alpha from one clock: Restart zeroes it and shows the first state
 * at once, and Update advances it until the duration is reached.
 */
#include "platform/ui/pop_animation.h"

#include <algorithm>

#include "platform/core/world.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

void PopAnimation::Restart() {
  elapsed_ = 0;
  Apply(0);
}

void PopAnimation::Update() {
  if (!playing()) return;
  elapsed_ += world().time().deltaTime();
  Apply(duration > 0 ? std::min(1.0f, elapsed_ / duration) : 1.0f);
}

void PopAnimation::Apply(float t) {
  // Ease out: fast at first, settling gently.
  const float e = 1 - (1 - t) * (1 - t);
  if (RectTransform* rt = GetComponent<RectTransform>()) {
    // Halfway, e is 0.75, so a startScale of 1.8 gives 1.2.
    const float s = startScale + (1 - startScale) * e;
    rt->scale = {s, s};
  }
  if (Text* text = GetComponent<Text>()) text->color.w = e;
  if (Image* image = GetComponent<Image>()) image->color.w = e;
}

}  // namespace velkaro
