// What plays the mixed sound: a device, a recording, or nothing. The AudioSystem hands an output
// the state of every voice once per frame; an output never reads game objects itself.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/math.h"
#include "platform/audio/clip_library.h"

namespace velkaro {

// One source as it should sound this frame.
struct Voice {
  std::uint64_t id = 0;         // stable while the source lives; a new source gets a new id
  std::string_view clip;        // valid during the Mix call
  std::uint32_t playCount = 0;  // a change means "start the clip again from `time`"
  bool playing = false;
  bool loop = false;
  float time = 0;     // seconds into the clip
  float gain = 0;     // 0..1, after volume, mute and distance
  float pitch = 1;    // after doppler
  Vec3 direction{0};  // listener frame: x right, y up, z ahead; 0 = centred
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Once per frame. `voices` lists every source that exists (a voice missing from it is gone);
  // `paused` holds every voice where it is; `frameSeconds` is the frame's unscaled duration,
  // which a recording advances by.
  virtual void Mix(std::span<const Voice> voices, bool paused, float frameSeconds, ClipLibrary& clips) = 0;
};

}  // namespace velkaro
