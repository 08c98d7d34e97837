/*
 * Scrolling takes two steps. Older and Newer only change the stored offset; LateUpdate then
 * measures the viewport and the list, limits the offset, moves the list and decides row by row
 * what draws.
 */
#include "scenes/list_scroll.h"

#include <algorithm>

#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

namespace {

// Overwrites the enabled flag of pictures and texts at any depth under the row, so a part meant to
// stay hidden has to be inactive instead.
void Draw(GameObject& o, bool shown) {
  if (Image* image = o.GetComponent<Image>()) image->SetEnabled(shown);
  if (Text* text = o.GetComponent<Text>()) text->SetEnabled(shown);
  for (GameObject* child : o.transform().children()) Draw(*child, shown);
}

}  // namespace

void ListScroll::Older() {
  offset_ = std::max(0.0f, offset_ - step);
  followNewest_ = false;
}

void ListScroll::Newer() {
  offset_ = std::min(most_, offset_ + step);
  followNewest_ = offset_ >= most_;
}

void ListScroll::LateUpdate() {
  RectTransform* view = viewport ? viewport->GetComponent<RectTransform>() : nullptr;
  RectTransform* rows = list ? list->GetComponent<RectTransform>() : nullptr;
  if (!view || !rows) return;
  const float visible = view->size.y;
  most_ = std::max(0.0f, rows->size.y - visible);
  if (rows->size.y != lastHeight_) {
    lastHeight_ = rows->size.y;
    if (followNewest_) offset_ = most_;
  }
  offset_ = std::clamp(offset_, 0.0f, most_);
  // A list that fits has most_ 0, so following resumes here even after Older.
  followNewest_ = followNewest_ || offset_ >= most_;
  rows->anchoredPosition.y = offset_;
  constexpr float kSlack = 0.5f;  // rounding of positions that were meant to touch an edge
  for (GameObject* row : list->transform().children()) {
    const RectTransform* r = row->GetComponent<RectTransform>();
    if (!r) continue;
    // Below the viewport's top, with the row's pivot where its anchored position puts it.
    const float pivot = r->anchoredPosition.y + offset_;
    // A 150 px row with its pivot at 0.5 and y -75 spans 0 to -150; at offset 150 its top is 150,
    // so it is hidden.
    const float top = pivot + r->size.y * r->scale.y * (1 - r->pivot.y);
    const float bottom = pivot - r->size.y * r->scale.y * r->pivot.y;
    Draw(*row, top <= kSlack && bottom >= -visible - kSlack);
  }
}

}  // namespace velkaro
