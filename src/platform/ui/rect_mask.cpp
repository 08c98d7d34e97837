/*
 * Walks from the element's parent up to the root, narrowing one screen rect by each enabled mask
 * it meets.
 */
#include "platform/ui/rect_mask.h"

#include <algorithm>

namespace velkaro {

std::optional<Rect> ClipRect(const GameObject& element) {
  std::optional<Rect> clip;
  for (const GameObject* o = element.transform().parent(); o; o = o->transform().parent()) {
    const RectMask* mask = o->GetComponent<RectMask>();
    if (!mask || !mask->enabled()) continue;
    // A turned mask clips to the screen-aligned box around it, not to its slanted edges.
    const Rect r = ScreenRect(*o);
    if (!clip) {
      clip = r;
      continue;
    }
    const float x0 = std::max(clip->x, r.x), y0 = std::max(clip->y, r.y);
    const float x1 = std::min(clip->x + clip->width, r.x + r.width);
    const float y1 = std::min(clip->y + clip->height, r.y + r.height);
    clip = Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  return clip;
}

}  // namespace velkaro
