/*
 * Works out where a UI element lies on the screen by walking up its parents and composing one
 * affine map per RectTransform. Each public query starts from LayoutOf, which yields that map with
 * the element's rect in its own frame. Corners go forward through the map; hit tests and
 * normalized points bring the screen point back through its inverse. Nothing is cached, so each
 * call sees the current tree.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace velkaro {
namespace {

// Maps a point of an element's frame to screen pixels: origin + ex * p.x + ey * p.y.
struct Affine2 {
  Vec2 ex{1, 0};
  Vec2 ey{0, 1};
  Vec2 origin{0, 0};

  Vec2 Apply(Vec2 p) const { return origin + ex * p.x + ey * p.y; }
  // This after `inner`: the frame of a child placed by `inner` inside this frame.
  Affine2 Then(const Affine2& inner) const {
    return {ex * inner.ex.x + ey * inner.ex.y, ex * inner.ey.x + ey * inner.ey.y, Apply(inner.origin)};
  }
  std::optional<Vec2> Invert(Vec2 screen) const {
    // Zero when either axis is scaled to 0: the frame collapses to a line or a point and has no
    // inverse.
    const float det = ex.x * ey.y - ey.x * ex.y;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const Vec2 d = screen - origin;
    return Vec2{(d.x * ey.y - ey.x * d.y) / det, (ex.x * d.y - d.x * ex.y) / det};
  }
};

struct Layout {
  Affine2 toScreen;
  Rect local;  // the element's rect in its own frame
};

Layout ScreenLayout(Vec2 screenSize) { return {Affine2{}, Rect{0, 0, screenSize.x, screenSize.y}}; }

Layout LayoutOf(const GameObject& element) {
  // The nearest Canvas ends the walk, so its own parents and any RectTransform beside it have no
  // effect.
  if (const Canvas* canvas = element.GetComponent<Canvas>()) return ScreenLayout(canvas->screenSize);
  const GameObject* parent = element.transform().parent();
  const Layout outer = parent ? LayoutOf(*parent) : ScreenLayout(kDefaultScreenSize);
  const RectTransform* rt = element.GetComponent<RectTransform>();
  if (!rt) return outer;

  // With the defaults on a 1280 x 720 screen, the pivot lands at (640, 360) and the local rect
  // runs from (-50, -50) to (50, 50), which is (590, 310) to (690, 410) on screen.
  const Vec2 anchorPoint = outer.local.min() + rt->anchor * outer.local.size();
  const Vec2 pivotPoint = anchorPoint + rt->anchoredPosition;
  const float radians = rt->rotation * kDeg2Rad;
  const float c = std::cos(radians), s = std::sin(radians);
  const Affine2 placed{Vec2{c, s} * rt->scale.x, Vec2{-s, c} * rt->scale.y, pivotPoint};
  const Vec2 min = -rt->pivot * rt->size;
  return {outer.toScreen.Then(placed), Rect{min.x, min.y, rt->size.x, rt->size.y}};
}

}  // namespace

std::array<Vec2, 4> WorldCorners(const GameObject& element) {
  const Layout l = LayoutOf(element);
  const Vec2 lo = l.local.min(), hi = l.local.max();
  return {l.toScreen.Apply(lo), l.toScreen.Apply({lo.x, hi.y}), l.toScreen.Apply(hi),
          l.toScreen.Apply({hi.x, lo.y})};
}

Rect ScreenRect(const GameObject& element) {
  const std::array<Vec2, 4> corners = WorldCorners(element);
  Vec2 lo = corners[0], hi = corners[0];
  for (const Vec2& p : corners) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

std::optional<Vec2> ScreenToNormalized(const GameObject& element, Vec2 screenPoint) {
  const Layout l = LayoutOf(element);
  const std::optional<Vec2> local = l.toScreen.Invert(screenPoint);
  if (!local) return std::nullopt;
  const Vec2 size = l.local.size();
  const Vec2 offset = *local - l.local.min();
  // A rect of zero width (or height) has every point at 0 along that axis.
  return Vec2{size.x != 0 ? offset.x / size.x : 0.0f, size.y != 0 ? offset.y / size.y : 0.0f};
}

bool ContainsScreenPoint(const GameObject& element, Vec2 screenPoint) {
  // Tested in the element's own frame, so the half-open edges turn with it; an element scaled to
  // nothing contains no point.
  const Layout l = LayoutOf(element);
  const std::optional<Vec2> local = l.toScreen.Invert(screenPoint);
  return local && l.local.Contains(*local);
}

}  // namespace velkaro
