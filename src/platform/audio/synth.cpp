/*
 * Generates and shapes clip samples: noise and filters yield one sample per call and carry state
 * from call to call, while the envelope is a plain function of time. The remaining functions work
 * in place on a finished clip.
 */
#include "platform/audio/synth.h"

#include <algorithm>
#include <cmath>

namespace velkaro {

float Noise::Next() {
  // xorshift32: fast, and enough for audio noise.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // Dividing by 2^31 maps the 32-bit state to 0..2, then down to -1..1; a state of 2^31 gives 0.
  // The state must never be zero, as the shifts would keep it there, hence the constructor's
  // substitute seed.
  return static_cast<float>(state_) / 2147483648.0f - 1.0f;
}

// Every coefficient is divided by a0, so the output term needs no factor of its own. At 0 Hz the
// gain comes to exactly 1.
Biquad Biquad::LowPass(float rate, float cutoff, float q) {
  const float w = kTwoPi * cutoff / rate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  Biquad f;
  const float a0 = 1 + alpha;
  f.b0_ = (1 - cw) / 2 / a0;
  f.b1_ = (1 - cw) / a0;
  f.b2_ = (1 - cw) / 2 / a0;
  f.a1_ = -2 * cw / a0;
  f.a2_ = (1 - alpha) / a0;
  return f;
}

Biquad Biquad::HighPass(float rate, float cutoff, float q) {
  const float w = kTwoPi * cutoff / rate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  Biquad f;
  const float a0 = 1 + alpha;
  // These three sum to zero, so a constant offset is removed entirely.
  f.b0_ = (1 + cw) / 2 / a0;
  f.b1_ = -(1 + cw) / a0;
  f.b2_ = (1 + cw) / 2 / a0;
  f.a1_ = -2 * cw / a0;
  f.a2_ = (1 - alpha) / a0;
  return f;
}

Biquad Biquad::BandPass(float rate, float centre, float q) {
  const float w = kTwoPi * centre / rate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  Biquad f;
  const float a0 = 1 + alpha;
  f.b0_ = alpha / a0;  // 0 dB peak gain
  f.b1_ = 0;
  f.b2_ = -alpha / a0;
  f.a1_ = -2 * cw / a0;
  f.a2_ = (1 - alpha) / a0;
  return f;
}

// The last two inputs and outputs are remembered, so each signal needs its own filter, fed in
// order.
float Biquad::operator()(float x) {
  const float y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

float AttackDecay(float t, float start, float attack, float decay) {
  const float u = t - start;
  if (u < 0) return 0;
  // An attack of 0 never reaches this division, since u is at least 0 here.
  if (u < attack) return u / attack;
  return std::exp(-(u - attack) / decay);
}

void NormalizePeak(std::vector<float>& samples, float peak) {
  float top = 0;
  for (float s : samples) top = std::max(top, std::abs(s));
  if (top <= 0) return;
  const float k = peak / top;
  for (float& s : samples) s *= k;
}

// With 1100 samples and a fade of 100, the loop is 1000 long. Sample 0 becomes old sample 1000,
// the one that followed 999, so the wrap is continuous; by sample 99 the head is 99% itself. A
// loop shorter than its fade is left untouched.
void FoldLoop(std::vector<float>& samples, int fade) {
  const int n = static_cast<int>(samples.size()) - fade;
  if (fade <= 0 || n < fade) return;
  for (int i = 0; i < fade; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(fade);
    samples[i] = samples[i] * a + samples[n + i] * (1 - a);
  }
  samples.resize(static_cast<size_t>(n));
}

void FadeEdges(std::vector<float>& samples, int fade) {
  const int n = static_cast<int>(samples.size());
  // Capped at half the clip so the two ramps never overlap.
  fade = std::min(fade, n / 2);
  for (int i = 0; i < fade; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(fade);
    samples[i] *= a;
    samples[n - 1 - i] *= a;
  }
}

}  // namespace velkaro
