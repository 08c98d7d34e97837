/*
 * Advances the play time by frame time scaled by pitch: at pitch 2 a 3-second clip ends after 1.5
 * seconds.
 */
#include "platform/audio/audio_source.h"

#include "platform/core/world.h"

namespace velkaro {

void AudioSource::Play() {
  playing_ = !clip.empty();
  time_ = 0;
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Update() {
  if (!playing_) return;
  time_ += world().time().deltaTime() * pitch;
  if (clipLength > 0 && time_ >= clipLength) {
    // Subtracting the length keeps the overshoot: 3.1 seconds into a 3-second loop becomes 0.1.
    if (loop)
      time_ -= clipLength;
    else
      playing_ = false;
  }
}

}  // namespace velkaro
