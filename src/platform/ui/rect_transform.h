// Where UI elements sit on the screen. Every element carries a RectTransform; its rect is laid out
// inside its parent's rect and the root of a UI tree is a Canvas whose rect is the whole screen.
//
// Screen pixels, y up, origin at the bottom-left. An element's own frame has its origin at its pivot
// and is turned by `rotation` and sized by `scale` about that pivot; children are laid out in that
// frame, so a rotated or scaled parent turns and scales its children with it.
#pragma once

#include <array>
#include <optional>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

struct Rect {
  float x = 0, y = 0;  // bottom-left corner
  float width = 0, height = 0;

  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Half-open on the right and top, so two rects that share an edge never both contain a point.
  bool Contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  bool operator==(const Rect&) const = default;
};

class RectTransform : public Cloneable<RectTransform> {
 public:
  Vec2 anchor{0.5f, 0.5f};      // point in the parent rect, 0..1 each axis
  Vec2 pivot{0.5f, 0.5f};       // point in this rect, 0..1 each axis
  Vec2 anchoredPosition{0, 0};  // pixels from the anchor to the pivot; negative y moves down
  Vec2 size{100, 100};          // pixels
  float rotation = 0;           // degrees about the pivot, counter-clockwise positive
  Vec2 scale{1, 1};             // about the pivot
};

inline constexpr Vec2 kDefaultScreenSize{1280, 720};

// The root of a UI tree: its rect is the screen. A Canvas below another Canvas is laid out and drawn
// as a part of the outer one; only root canvases are ordered by sortOrder.
class Canvas : public Cloneable<Canvas> {
 public:
  Vec2 screenSize = kDefaultScreenSize;
  int sortOrder = 0;  // higher draws later, on top
};

// Corners in screen pixels: bottom-left, top-left, top-right, bottom-right of the element's own rect,
// turned and scaled by the element and all its parents. Layout walks up to the nearest Canvas; an
// object without a RectTransform fills its parent's rect; a tree without a Canvas is laid out on a
// screen of kDefaultScreenSize.
std::array<Vec2, 4> WorldCorners(const GameObject& element);

// The screen-aligned rect around WorldCorners: the laid-out rect itself when nothing is turned or
// scaled.
Rect ScreenRect(const GameObject& element);

// A screen point in the element's rect, 0..1 on each axis along the element's own (turned) axes;
// outside the rect gives values outside 0..1. Empty when the element is scaled to nothing.
std::optional<Vec2> ScreenToNormalized(const GameObject& element, Vec2 screenPoint);

// The point is on the element's rect (turned and scaled), half-open like Rect::Contains.
bool ContainsScreenPoint(const GameObject& element, Vec2 screenPoint);

}  // namespace velkaro
