// Audio sources: the fields game code writes. A source plays a named clip of the AudioSystem's clip
// library; without an output (headless) it keeps time but makes no sound.
#pragma once

#include <cstdint>
#include <string>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

// How a positional source fades with distance d from the listener (0 beyond nothing, 1 at full):
//   Logarithmic  minDistance / d past minDistance, held at its maxDistance value beyond it;
//   Linear       1 at minDistance down to 0 at maxDistance;
//   Custom       (1 − d / maxDistance)², so near sources stay loud and the edge is soft.
enum class RolloffMode { Logarithmic, Linear, Custom };

class AudioSource final : public Cloneable<AudioSource> {
 public:
  std::string clip;      // a clip name; empty for none
  float clipLength = 0;  // seconds; set from the clip library on Play; 0 for a clip that never ends
  float volume = 1;      // may exceed 1 or fall below 0; the mixer plays it clamped to 0..1
  float pitch = 1;       // playback rate; also how fast the clip's time runs
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;
  float spatialBlend = 0;  // 0 flat (as if at the listener), 1 fully positional
  float minDistance = 1;
  float maxDistance = 500;
  float dopplerLevel = 1;  // 0 none, 1 natural, more exaggerates it
  RolloffMode rolloff = RolloffMode::Logarithmic;

  // Starts the clip from its beginning (again, if it was playing). Without a clip, nothing plays.
  void Play();
  void Stop() { playing_ = false; }
  // A source whose clip was changed since Play has stopped, as the old clip can no longer play.
  bool isPlaying() const { return playing_ && clip == playedClip_; }
  float time() const { return time_; }
  // Counts the calls of Play, so an output sees a restart even within one frame.
  std::uint32_t playCount() const { return playCount_; }

  void Awake() override;
  void OnDisable() override { Stop(); }
  void Update() override;

 private:
  bool playing_ = false;
  float time_ = 0;
  std::string playedClip_;
  std::uint32_t playCount_ = 0;
};

}  // namespace velkaro
