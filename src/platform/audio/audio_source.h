// Audio sources: the fields game code writes. A source plays a named clip from the clip
// catalogue; without an audio device (headless) it keeps time but makes no sound.
#pragma once

#include <string>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

enum class RolloffMode { Logarithmic, Linear, Custom };

class AudioSource : public Cloneable<AudioSource> {
 public:
  std::string clip;      // a clip name; empty for none
  float clipLength = 0;  // seconds; 0 for a clip that never ends by itself
  float volume = 1;      // may exceed 1; the mixer limits what reaches the speakers
  float pitch = 1;
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;
  float spatialBlend = 0;  // 0 flat, 1 fully positional
  float minDistance = 1;
  float maxDistance = 500;
  float dopplerLevel = 1;
  RolloffMode rolloff = RolloffMode::Logarithmic;

  void Play();
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  float time() const { return time_; }

  void Awake() override;
  void Update() override;

 private:
  bool playing_ = false;
  float time_ = 0;
};

}  // namespace velkaro
