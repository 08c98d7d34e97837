// The one seedable random source of a running game.
#pragma once

#include <cstdint>
#include <random>

namespace velkaro {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : engine_(seed) {}
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  // Uniform integer in [lo, hi); lo when the range is empty.
  int Range(int lo, int hi);
  // Uniform float in [lo, hi], both ends included.
  float Range(float lo, float hi);
  float Value() { return Range(0.0f, 1.0f); }

 private:
  // mt19937_64's output is fixed by the standard; the mapping to ranges below is our own, so the
  // sequence is the same with every standard library.
  std::mt19937_64 engine_;
};

}  // namespace velkaro
