/*
 * Turns a source and a listener pose into gain, pitch and direction. StateOf copies a source's
 * settings next to its position and velocity; Spatialize then combines DistanceGain and
 * DopplerShift, scaling both by the spatial blend. Nothing is kept between calls.
 */
#include "platform/audio/spatial.h"

#include <algorithm>
#include <cmath>

namespace velkaro {

SourceState StateOf(const AudioSource& s, Vec3 position, Vec3 velocity) {
  SourceState state;
  state.volume = s.volume;
  state.pitch = s.pitch;
  state.mute = s.mute;
  state.spatialBlend = s.spatialBlend;
  state.minDistance = s.minDistance;
  state.maxDistance = s.maxDistance;
  state.dopplerLevel = s.dopplerLevel;
  state.rolloff = s.rolloff;
  state.position = position;
  state.velocity = velocity;
  return state;
}

// With a range of 1 to 500 m, Logarithmic gives 0.1 at 10 m and stays at 0.002 past 500 m, never
// reaching silence. Linear from 1 to 5 m gives 0.5 at 3 m. Custom ignores the minimum in its
// curve: at half the maximum it gives 0.25.
float DistanceGain(RolloffMode rolloff, float distance, float minDistance, float maxDistance) {
  const float lo = std::max(minDistance, 0.01f);  // a point source has some size
  const float hi = std::max(maxDistance, lo);
  const float d = std::max(distance, 0.0f);
  switch (rolloff) {
    case RolloffMode::Logarithmic:
      if (d <= lo) return 1;
      return lo / std::min(d, hi);
    case RolloffMode::Linear:
      if (d <= lo) return 1;
      if (d >= hi) return 0;
      return 1 - (d - lo) / (hi - lo);
    case RolloffMode::Custom: {
      if (hi <= 0 || d >= hi) return 0;
      const float r = 1 - d / hi;
      return r * r;
    }
  }
  return 1;
}

float DopplerShift(Vec3 listenerPosition, Vec3 listenerVelocity, Vec3 sourcePosition, Vec3 sourceVelocity) {
  const Vec3 toSource = sourcePosition - listenerPosition;
  const float d = Length(toSource);
  // Coincident points have no line between them, and dividing by d would blow up.
  if (d < 1e-4f) return 1;
  const Vec3 u = toSource / d;
  // The limit is 308.7 m/s, so the divisor below stays at 34.3 or more. A source closing at 34.3
  // m/s on a listener at rest gives 343 / 308.7, about 1.11.
  const float limit = kSpeedOfSound * 0.9f;
  const float listenerApproach = Clamp(Dot(listenerVelocity, u), -limit, limit);  // towards the source
  const float sourceRecede = Clamp(Dot(sourceVelocity, u), -limit, limit);        // away from the listener
  return (kSpeedOfSound + listenerApproach) / (kSpeedOfSound + sourceRecede);
}

Heard Spatialize(const SourceState& s, const ListenerPose& listener) {
  Heard heard;
  const float blend = Clamp(s.spatialBlend, 0.0f, 1.0f);
  const float volume = s.mute ? 0.0f : Clamp(s.volume, 0.0f, 1.0f);
  const Vec3 offset = s.position - listener.position;
  const float distance = Length(offset);
  heard.gain = volume * Lerp(1.0f, DistanceGain(s.rolloff, distance, s.minDistance, s.maxDistance), blend);

  const float shift = DopplerShift(listener.position, listener.velocity, s.position, s.velocity);
  // Only the deviation from 1 is scaled, so a doppler level or blend of 0 leaves the pitch alone.
  const float bent = 1 + (shift - 1) * std::max(s.dopplerLevel, 0.0f) * blend;
  heard.pitch = std::max(s.pitch, 0.0f) * Clamp(bent, 1 / kMaxDopplerShift, kMaxDopplerShift);

  if (blend > 0 && distance > 1e-4f) {
    const Vec3 local = glm::inverse(listener.rotation) * (offset / distance);
    // Part positional: the direction swings from straight ahead (centred) towards the real one.
    const Vec3 mixed = Lerp(Vec3(0, 0, 1), local, blend);
    // At blend 0.5 a source straight behind cancels the forward vector; the real direction is used
    // then, as a zero vector cannot be normalized.
    heard.direction = Length(mixed) > 1e-3f ? Normalized(mixed) : local;
  }
  return heard;
}

}  // namespace velkaro
