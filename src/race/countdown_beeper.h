// The countdown heard: a short beep as each of the last numbers shows, a higher, longer one at
// "! GO !". It listens to the big countdown label, so it follows the countdown however it is driven
// (locally, or by the room's master in an online race).
#pragma once

#include <string>

#include "base/handle.h"
#include "platform/audio/audio_source.h"
#include "platform/core/object.h"
#include "platform/ui/text.h"

namespace velkaro {

inline constexpr int kCountdownBeepFrom = 3;  // numbers at or below this beep

class CountdownBeeper : public Component {
 public:
  Handle<Text> label;
  Handle<AudioSource> beep;  // flat, on the label; the clip is chosen per beep

  void Update() override;

 private:
  std::string shown_;
};

}  // namespace velkaro
