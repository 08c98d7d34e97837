#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/audio/audio_system.h"
#include "platform/core/world.h"

namespace velkaro {

void AudioSource::Play() {
  playedClip_ = clip;
  playing_ = !clip.empty();
  time_ = 0;
  ++playCount_;
  // With a clip library the clip's own length decides when a one-shot ends; without one (a test
  // world with no sound system) the length the code set stays.
  if (AudioSystem* audio = world().FindSystem<AudioSystem>()) {
    if (const std::optional<float> length = audio->clips().Length(clip)) {
      clipLength = *length;
    } else {
      playing_ = false;  // an unknown clip is silence that ends at once; the library says so once
      audio->ReportUnknownClip(clip);
    }
  }
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Update() {
  if (!isPlaying()) {
    playing_ = false;
    return;
  }
  time_ += world().time().deltaTime() * std::max(pitch, 0.0f);
  if (clipLength > 0 && time_ >= clipLength) {
    if (loop)
      time_ = std::fmod(time_, clipLength);
    else
      playing_ = false;
  }
}

}  // namespace velkaro
