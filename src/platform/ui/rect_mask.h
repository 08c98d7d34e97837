// Clips the drawing (and the pointer) of everything below an element to the element's rect: a
// scrolling list shows only the part inside its view.
#pragma once

#include <optional>

#include "platform/core/object.h"
#include "platform/ui/rect_transform.h"

namespace velkaro {

class RectMask : public Cloneable<RectMask> {};

// The screen rect that `element` is clipped to: the overlap of the rects of every enabled RectMask
// above it (its own does not clip itself). Empty when nothing clips it; a zero-sized rect when the
// masks do not overlap.
std::optional<Rect> ClipRect(const GameObject& element);

}  // namespace velkaro
