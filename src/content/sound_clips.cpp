// Sections: engine layers | tyres and ground | one-shots | countdown and siren | registration
//
// Levels are balanced against each other: the mixer plays a source's volume clamped to 1, so a
// clip's peak here is its loudest. Engines peak at 0.5, a full skid at 0.45, the siren at 0.4, so
// the squeal of a drift is heard over the engine.
#include "content/sound_clips.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "base/math.h"
#include "content/car_catalogue.h"
#include "platform/audio/synth.h"

namespace velkaro {

namespace {

constexpr float kLoopFade = 0.05f;  // s of crossfade at a loop's seam

int Samples(float seconds, int rate) {
  return static_cast<int>(std::lround(seconds * static_cast<float>(rate)));
}

// --- engine layers ---------------------------------------------------------------------------

// An engine's character. A four-stroke fires every second turn per cylinder: the firing frequency is
// its loudest harmonic, the half order (once per two turns) gives the lump of a big engine.
struct EngineTone {
  std::string_view car;
  int firingHz;      // on-load layer at pitch 1, even so its half order is a whole number of Hz too
  float lump;        // half-order weight
  float brightness;  // weight of the upper orders
  float roughness;   // cycle-to-cycle wobble of the firing pulses
  float breath;      // intake and exhaust noise
};

constexpr EngineTone kTones[] = {
    {"Kestrel", 56, 0.35f, 0.6f, 0.15f, 0.15f}, {"Vortex", 64, 0.2f, 0.8f, 0.1f, 0.2f},
    {"Halcyon", 48, 0.6f, 0.5f, 0.1f, 0.1f},    {"Sentinel", 46, 0.45f, 0.4f, 0.12f, 0.12f},
    {"Tundra", 40, 0.5f, 0.35f, 0.25f, 0.2f},   {"Mistral", 52, 0.3f, 0.55f, 0.12f, 0.15f},
};

EngineTone ToneFor(std::string_view car) {
  for (const EngineTone& t : kTones)
    if (t.car == car) return t;
  // A car added to the data later still sounds like itself: a tone derived from its name.
  std::uint32_t h = 2166136261u;
  for (char c : car) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return {car,  44 + 2 * static_cast<int>(h % 10), 0.3f + static_cast<float>(h % 7) * 0.05f, 0.5f, 0.15f,
          0.15f};
}

enum class EngineLayer { idle, low, high };

// One second of engine at `firingHz`: every order is a whole number of cycles, the wobble repeats
// each second, and the breath noise is folded over the seam, so the clip loops without a click.
std::vector<float> EngineLoop(const EngineTone& tone, EngineLayer layer, int rate) {
  const int firing = layer == EngineLayer::idle ? 2 * std::max(12, tone.firingHz * 3 / 10) : tone.firingHz;
  const float half = static_cast<float>(firing) / 2;
  const float bright = layer == EngineLayer::high ? tone.brightness : tone.brightness * 0.45f;
  const float rough = layer == EngineLayer::idle ? tone.roughness * 1.8f : tone.roughness;
  // Orders of the half-order frequency: 1 lump, 2 firing, 4 and 6 its overtones, odd ones between.
  float weights[13] = {};
  weights[1] = tone.lump;
  weights[2] = 1;
  weights[3] = 0.25f * tone.lump;
  weights[4] = 0.55f * bright;
  weights[5] = 0.12f;
  weights[6] = 0.35f * bright;
  weights[8] = 0.2f * bright;
  weights[10] = 0.12f * bright;
  weights[12] = 0.07f * bright;

  Noise noise(static_cast<std::uint32_t>(firing * 7919 + static_cast<int>(layer)));
  std::vector<float> wobble(static_cast<size_t>(firing));
  for (float& w : wobble) w = 1 + rough * noise.Next();

  const int loop = rate;  // one second
  const int fade = Samples(kLoopFade, rate);
  std::vector<float> out(static_cast<size_t>(loop + fade));
  Biquad breathFilter =
      Biquad::BandPass(static_cast<float>(rate), layer == EngineLayer::high ? 900.0f : 450.0f, 0.9f);
  Biquad body = Biquad::LowPass(static_cast<float>(rate), layer == EngineLayer::low ? 900.0f : 3500.0f);
  for (int i = 0; i < loop + fade; ++i) {
    const float t = static_cast<float>(i % loop) / static_cast<float>(rate);
    float tonal = 0;
    for (int k = 1; k <= 12; ++k)
      if (weights[k] != 0)
        tonal += weights[k] * std::sin(kTwoPi * half * static_cast<float>(k) * t + 0.7f * k);
    // Each firing pulse a little louder or softer than the last, smoothly from one to the next.
    const float cycle = t * static_cast<float>(firing);
    const int c = static_cast<int>(cycle) % firing;
    const float f = cycle - std::floor(cycle);
    const float gain = wobble[c] + (wobble[(c + 1) % firing] - wobble[c]) * f;
    // The breath puffs with each firing.
    const float puff = 0.5f + 0.5f * std::cos(kTwoPi * cycle);
    const float breath = breathFilter(noise.Next()) * tone.breath * 3 * (0.4f + 0.6f * puff);
    out[static_cast<size_t>(i)] = body(tonal * gain + breath);
  }
  FoldLoop(out, fade);
  NormalizePeak(out, layer == EngineLayer::idle ? 0.4f : 0.5f);
  return out;
}

// --- tyres and ground ------------------------------------------------------------------------

// A tyre at the limit sings: a wavering tone near 1 kHz with its octave over scrubbing noise.
std::vector<float> Squeal(int rate) {
  const float r = static_cast<float>(rate);
  const int n = Samples(2.0f + kLoopFade, rate);
  std::vector<float> out(static_cast<size_t>(n));
  Noise noise(11);
  Biquad scrub = Biquad::BandPass(r, 1300, 2.5f);
  Biquad hiss = Biquad::HighPass(r, 3000);
  Biquad drift = Biquad::LowPass(r, 4);
  float phase = 0;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / r;
    const float f = 1040 + 55 * std::sin(kTwoPi * 3.3f * t) + 22 * std::sin(kTwoPi * 7.1f * t);
    phase += kTwoPi * f / r;
    const float level = 0.75f + 2.5f * drift(noise.Next());
    const float tone =
        0.55f * std::sin(phase) + 0.2f * std::sin(2 * phase + 0.4f) + 0.06f * std::sin(3 * phase);
    out[static_cast<size_t>(i)] = tone * level + 0.45f * scrub(noise.Next()) + 0.08f * hiss(noise.Next());
  }
  FoldLoop(out, Samples(kLoopFade, rate));
  NormalizePeak(out, 0.45f);
  return out;
}

// Loose ground: a low rumble with grains of grit knocking at random; more grit when skidding.
std::vector<float> Gravel(int rate, float grainsPerSecond, float rumbleCutoff, float peak,
                          std::uint32_t seed) {
  const float r = static_cast<float>(rate);
  const int n = Samples(2.0f + kLoopFade, rate);
  std::vector<float> out(static_cast<size_t>(n));
  Noise noise(seed);
  Biquad rumble = Biquad::LowPass(r, rumbleCutoff);
  Biquad grit = Biquad::BandPass(r, 2600, 1.2f);
  float grain = 0;
  const float decay = std::exp(-1 / (0.004f * r));
  for (int i = 0; i < n; ++i) {
    if ((noise.Next() + 1) * 0.5f < grainsPerSecond / r) grain = 0.5f + 0.5f * std::abs(noise.Next());
    grain *= decay;
    out[static_cast<size_t>(i)] = 2.5f * rumble(noise.Next()) + grain * grit(noise.Next()) * 3;
  }
  FoldLoop(out, Samples(kLoopFade, rate));
  NormalizePeak(out, peak);
  return out;
}

// Tarmac rolling: a quiet road roar.
std::vector<float> RoadRoar(int rate) {
  const float r = static_cast<float>(rate);
  const int n = Samples(2.0f + kLoopFade, rate);
  std::vector<float> out(static_cast<size_t>(n));
  Noise noise(23);
  Biquad roar = Biquad::LowPass(r, 500);
  Biquad tread = Biquad::BandPass(r, 180, 1.5f);
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = roar(noise.Next()) + 0.6f * tread(noise.Next());
  FoldLoop(out, Samples(kLoopFade, rate));
  NormalizePeak(out, 0.25f);
  return out;
}

// --- one-shots -------------------------------------------------------------------------------

constexpr float kCrashSeconds = 1.2f;
constexpr float kClickSeconds = 0.12f;
constexpr float kBoostSeconds = 2.0f;

// A hit: a thud that drops in pitch, a burst of noise, panels ringing, bits falling.
std::vector<float> Crash(int rate) {
  const float r = static_cast<float>(rate);
  const int n = Samples(kCrashSeconds, rate);
  std::vector<float> out(static_cast<size_t>(n));
  Noise noise(31);
  Biquad burst = Biquad::LowPass(r, 2800);
  Biquad debris = Biquad::BandPass(r, 3500, 1.5f);
  constexpr float partials[][3] = {
      {430, 0.35f, 0.45f}, {1130, 0.25f, 0.3f}, {1870, 0.18f, 0.25f}, {2610, 0.12f, 0.2f}};
  float thudPhase = 0, grain = 0;
  const float grainDecay = std::exp(-1 / (0.006f * r));
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / r;
    thudPhase += kTwoPi * (45 + 60 * std::exp(-t / 0.05f)) / r;
    float s = 1.0f * std::sin(thudPhase) * AttackDecay(t, 0, 0.002f, 0.16f);
    s += 0.9f * burst(noise.Next()) * AttackDecay(t, 0, 0.001f, 0.12f);
    for (const auto& p : partials)
      s += p[1] * std::sin(kTwoPi * p[0] * t) * AttackDecay(t, 0.003f, 0.002f, p[2]);
    if (t < 0.8f && (noise.Next() + 1) * 0.5f < 40 / r) grain = 0.6f * (1 - t / 0.8f);
    grain *= grainDecay;
    s += grain * debris(noise.Next()) * 4;
    out[static_cast<size_t>(i)] = s;
  }
  FadeEdges(out, Samples(0.002f, rate));
  NormalizePeak(out, 0.9f);
  return out;
}

// The gearbox: a click, a small metallic ping and a clunk.
std::vector<float> GearClick(int rate) {
  const float r = static_cast<float>(rate);
  const int n = Samples(kClickSeconds, rate);
  std::vector<float> out(static_cast<size_t>(n));
  Noise noise(41);
  Biquad snap = Biquad::HighPass(r, 2000);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / r;
    out[static_cast<size_t>(i)] = 0.8f * snap(noise.Next()) * AttackDecay(t, 0, 0.0005f, 0.004f) +
                                  0.35f * std::sin(kTwoPi * 1800 * t) * AttackDecay(t, 0, 0.0005f, 0.015f) +
                                  0.6f * std::sin(kTwoPi * 120 * t) * AttackDecay(t, 0.002f, 0.002f, 0.02f);
  }
  FadeEdges(out, Samples(0.001f, rate));
  NormalizePeak(out, 0.5f);
  return out;
}

// The boost: a rushing jet over a fluttering low rumble.
std::vector<float> BoostWhoosh(int rate) {
  const float r = static_cast<float>(rate);
  const int n = Samples(kBoostSeconds + kLoopFade, rate);
  std::vector<float> out(static_cast<size_t>(n));
  Noise noise(53);
  Biquad jet = Biquad::BandPass(r, 650, 0.8f);
  Biquad hiss = Biquad::HighPass(r, 3200);
  Biquad rumble = Biquad::LowPass(r, 90);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / r;
    const float flutter = 0.8f + 0.2f * std::sin(kTwoPi * 11 * t);
    out[static_cast<size_t>(i)] =
        jet(noise.Next()) + 0.25f * hiss(noise.Next()) + 3 * rumble(noise.Next()) * flutter;
  }
  FoldLoop(out, Samples(kLoopFade, rate));
  NormalizePeak(out, 0.5f);
  return out;
}

// --- countdown and siren ---------------------------------------------------------------------

constexpr float kBeepSeconds = 0.25f;
constexpr float kGoSeconds = 0.7f;

// A soft square-ish tone: odd harmonics falling off, a quick attack and a smooth end.
std::vector<float> Beep(int rate, float hz, float seconds) {
  const float r = static_cast<float>(rate);
  const int n = Samples(seconds, rate);
  std::vector<float> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / r;
    const float w = kTwoPi * hz * t;
    const float env = std::min(1.0f, t / 0.005f) * std::min(1.0f, (seconds - t) / (seconds * 0.4f));
    out[static_cast<size_t>(i)] = (std::sin(w) + 0.25f * std::sin(3 * w) + 0.08f * std::sin(5 * w)) * env;
  }
  NormalizePeak(out, 0.5f);
  return out;
}

// Hi-lo: two horn-like tones taking turns, `toneSeconds` each, gliding briefly between them.
std::vector<float> TwoToneSiren(int rate, float toneSeconds) {
  const float r = static_cast<float>(rate);
  const float loop = 4 * toneSeconds;  // hi, lo, hi, lo
  const int n = Samples(loop + kLoopFade, rate);
  std::vector<float> out(static_cast<size_t>(n));
  Biquad horn = Biquad::LowPass(r, 3500);
  float phase = 0;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / r;
    const float within = std::fmod(t, 2 * toneSeconds);
    const float glide = Clamp((within - toneSeconds) / 0.012f, 0.0f, 1.0f) -
                        Clamp((within - 2 * toneSeconds + 0.012f) / 0.012f, 0.0f, 1.0f);
    const float f = 960 + (770 - 960) * glide;
    phase += kTwoPi * f / r;
    out[static_cast<size_t>(i)] =
        horn(std::sin(phase) + 0.35f * std::sin(3 * phase) + 0.15f * std::sin(5 * phase));
  }
  FoldLoop(out, Samples(kLoopFade, rate));
  NormalizePeak(out, 0.4f);
  return out;
}

}  // namespace

float EngineFiringHz(std::string_view carTemplate) {
  return static_cast<float>(ToneFor(carTemplate).firingHz);
}

// --- registration ----------------------------------------------------------------------------

void RegisterGameSounds(ClipLibrary& clips) {
  for (const CarDefinition& car : CarCatalogue()) {
    const EngineTone tone = ToneFor(car.templateName);
    clips.Add(car.sounds.idle, 1, [tone](int rate) { return EngineLoop(tone, EngineLayer::idle, rate); });
    clips.Add(car.sounds.low, 1, [tone](int rate) { return EngineLoop(tone, EngineLayer::low, rate); });
    clips.Add(car.sounds.high, 1, [tone](int rate) { return EngineLoop(tone, EngineLayer::high, rate); });
    clips.Add(car.sounds.boost, kBoostSeconds, BoostWhoosh);
    clips.Add(car.sounds.gear, kClickSeconds, GearClick);
    // Loose ground crunches, hard ground squeals.
    for (const HitGround& row : car.setting.hitGround) {
      if (clips.Has(row.brakeSound)) continue;
      if (row.grounded) {
        clips.Add(row.brakeSound, 2, [](int rate) { return Gravel(rate, 220, 700, 0.5f, 61); });
        clips.Add(row.groundSound, 2, [](int rate) { return Gravel(rate, 60, 300, 0.35f, 67); });
      } else {
        clips.Add(row.brakeSound, 2, Squeal);
        clips.Add(row.groundSound, 2, RoadRoar);
      }
    }
  }
  clips.Add(std::string(kCrashClip), kCrashSeconds, Crash);
  clips.Add(std::string(kCountdownBeepClip), kBeepSeconds,
            [](int rate) { return Beep(rate, 660, kBeepSeconds); });
  clips.Add(std::string(kCountdownGoClip), kGoSeconds, [](int rate) { return Beep(rate, 1320, kGoSeconds); });
  clips.Add(std::string(kSirenTwoToneClip), 2.2f, [](int rate) { return TwoToneSiren(rate, 0.55f); });
  clips.Add(std::string(kSirenTwoToneFastClip), 1.2f, [](int rate) { return TwoToneSiren(rate, 0.3f); });
}

}  // namespace velkaro
