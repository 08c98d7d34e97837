// Scrolls a list of rows that grows downwards inside a fixed viewport, a row at a time. Only rows
// wholly inside the viewport draw: the UI clips nothing itself, so the others have their pictures
// and texts turned off (they stay active, so whatever rebuilds the list still finds them). A list
// that grows shows its newest rows unless the player has scrolled back to older ones.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"

namespace velkaro {

class ListScroll : public Component {
 public:
  Handle<GameObject> viewport;  // its height is what shows
  Handle<GameObject> list;      // anchored at the viewport's top, pivot at its top; the rows are its children
  float step = 150;             // a row and the gap under it

  void Older();
  void Newer();
  // How far the list is moved up, 0 at its top.
  float offset() const { return offset_; }

  void LateUpdate() override;

 private:
  float offset_ = 0;
  float most_ = 0;            // the offset that shows the list's end
  float lastHeight_ = -1;     // the list's height when it was last laid out
  bool followNewest_ = true;  // the player has not scrolled back
};

}  // namespace velkaro
