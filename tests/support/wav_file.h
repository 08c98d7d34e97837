// Reading back what the sound recorder wrote (16-bit PCM WAV) and measuring it: loudness over a
// stretch of time and the strongest frequency in a band.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace velkaro::testing {

struct Wav {
  int sampleRate = 0;
  int channels = 0;
  std::vector<float> left, right;  // −1..1; right == left for mono
  double seconds() const { return sampleRate ? static_cast<double>(left.size()) / sampleRate : 0; }
};

inline std::optional<Wav> ReadWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
  };
  auto u16 = [&](size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); };
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVEfmt ", 8) != 0)
    return {};
  if (u16(20) != 1 || u16(34) != 16 || std::memcmp(&b[36], "data", 4) != 0) return {};
  Wav w;
  w.channels = u16(22);
  w.sampleRate = static_cast<int>(u32(24));
  const size_t bytes = u32(40);
  if (w.channels < 1 || 44 + bytes > b.size()) return {};
  const size_t frames = bytes / 2 / static_cast<size_t>(w.channels);
  for (size_t f = 0; f < frames; ++f) {
    auto sample = [&](int c) {
      const size_t at = 44 + (f * static_cast<size_t>(w.channels) + static_cast<size_t>(c)) * 2;
      return static_cast<float>(static_cast<std::int16_t>(u16(at))) / 32768.0f;
    };
    w.left.push_back(sample(0));
    w.right.push_back(w.channels > 1 ? sample(1) : sample(0));
  }
  return w;
}

// Root mean square of both channels over [from, to) seconds.
inline double Rms(const Wav& w, double from, double to) {
  const size_t a = static_cast<size_t>(std::max(0.0, from) * w.sampleRate);
  const size_t z = std::min(w.left.size(), static_cast<size_t>(to * w.sampleRate));
  double sum = 0;
  for (size_t i = a; i < z; ++i) sum += w.left[i] * w.left[i] + w.right[i] * w.right[i];
  return z > a ? std::sqrt(sum / (2.0 * static_cast<double>(z - a))) : 0;
}

inline double Rms(const std::vector<float>& channel, int rate, double from, double to) {
  const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
  const size_t z = std::min(channel.size(), static_cast<size_t>(to * rate));
  double sum = 0;
  for (size_t i = a; i < z; ++i) sum += channel[i] * channel[i];
  return z > a ? std::sqrt(sum / static_cast<double>(z - a)) : 0;
}

// The frequency (Hz, in `stepHz` steps from loHz to hiHz) with the most energy in the left channel
// over [from, to) seconds, under a Hann window.
inline double DominantFrequency(const Wav& w, double from, double to, double loHz, double hiHz,
                                double stepHz = 1) {
  const size_t a = static_cast<size_t>(std::max(0.0, from) * w.sampleRate);
  const size_t z = std::min(w.left.size(), static_cast<size_t>(to * w.sampleRate));
  if (z <= a + 1) return 0;
  const size_t n = z - a;
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = w.left[a + i] *
           (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1)));
  double best = 0, bestPower = -1;
  for (double f = loHz; f <= hiHz; f += stepHz) {
    // Goertzel: the power of one frequency.
    const double k = 2 * std::cos(2 * M_PI * f / w.sampleRate);
    double s1 = 0, s2 = 0;
    for (double v : x) {
      const double s = v + k * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = f;
    }
  }
  return best;
}

}  // namespace velkaro::testing
