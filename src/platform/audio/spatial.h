// How a source sounds from where the listener is: its gain after volume, mute and distance, its
// pitch after doppler, and the direction it is heard from. Pure functions, so the rules are tested
// without an output.
#pragma once

#include "base/math.h"
#include "platform/audio/audio_source.h"

namespace velkaro {

inline constexpr float kSpeedOfSound = 343;  // m/s
// Doppler never bends a pitch further than this factor either way: a reset car would otherwise
// "move" at hundreds of metres per second for one frame.
inline constexpr float kMaxDopplerShift = 2;

struct ListenerPose {
  Vec3 position{0};
  Quat rotation = IdentityQuat();
  Vec3 velocity{0};  // m/s
};

struct SourceState {
  float volume = 1;
  float pitch = 1;
  bool mute = false;
  float spatialBlend = 0;
  float minDistance = 1;
  float maxDistance = 500;
  float dopplerLevel = 1;
  RolloffMode rolloff = RolloffMode::Logarithmic;
  Vec3 position{0};
  Vec3 velocity{0};  // m/s
};

struct Heard {
  float gain = 0;     // 0..1
  float pitch = 1;    // playback rate, above 0
  Vec3 direction{0};  // unit vector in the listener's frame (x right, y up, z ahead); 0 = centred
};

SourceState StateOf(const AudioSource& source, Vec3 position, Vec3 velocity);
// 0..1 for a source `distance` metres away under the source's roll-off.
float DistanceGain(RolloffMode rolloff, float distance, float minDistance, float maxDistance);
// The pitch factor for a source and a listener moving along the line between them; 1 at rest.
float DopplerShift(Vec3 listenerPosition, Vec3 listenerVelocity, Vec3 sourcePosition, Vec3 sourceVelocity);
Heard Spatialize(const SourceState& source, const ListenerPose& listener);

}  // namespace velkaro
