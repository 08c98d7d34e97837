// Small building blocks for clips made at start: a repeatable noise source, filters, envelopes
// and a seam-free loop. Samples are floats in −1..1; every function is deterministic.
#pragma once

#include <cstdint>
#include <vector>

namespace velkaro {

inline constexpr float kTwoPi = 6.28318530718f;

// White noise in −1..1, the same sequence for the same seed on every machine.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  float Next();

 private:
  std::uint32_t state_;
};

// RBJ biquad filters (direct form I), set up for one sample rate.
class Biquad {
 public:
  static Biquad LowPass(float rate, float cutoff, float q = 0.707f);
  static Biquad HighPass(float rate, float cutoff, float q = 0.707f);
  static Biquad BandPass(float rate, float centre, float q);
  float operator()(float x);

 private:
  float b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// 0 before `start`, rising linearly over `attack` seconds, then decaying as e^(−t/decay).
float AttackDecay(float t, float start, float attack, float decay);
// Scales the clip so its largest magnitude is `peak` (a silent clip stays silent).
void NormalizePeak(std::vector<float>& samples, float peak);
// For a clip rendered `fade` samples longer than its loop: folds the extra tail over the head with a
// crossfade and drops it, so the last sample runs into the first without a click.
void FoldLoop(std::vector<float>& samples, int fade);
// Fades the first and last `fade` samples in and out (one-shots that should not click).
void FadeEdges(std::vector<float>& samples, int fade);

}  // namespace velkaro
