// The window tests' shared parts: the throwaway X server of the CTest fixture, the game binary, and
// small measures of a picture's pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/math.h"
#include "platform/gl/pictures.h"

namespace velkaro::testing {

// The display the fixture started (tests/window/xvfb.sh), put into DISPLAY; empty when none.
inline std::string UseFixtureDisplay() {
  const char* state = std::getenv("VELKARO_TEST_XVFB_STATE");
  if (!state) return {};
  std::ifstream in(state);
  std::string display;
  in >> display;
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  return display;
}

inline std::string GameBinary() {
  const char* b = std::getenv("VELKARO_BINARY");
  return b ? b : "velkaro";
}

// Makes `profile` a guest's who has played before (a name stored), so the game goes past the
// login scene and the start scene opens on the home screen. Returns whether it was stored.
inline bool StoreGuest(const std::filesystem::path& profile) {
  for (const char* key : {"PlayerType string Guest", "PlayerName string Guest:Ann"}) {
    const std::string command =
        GameBinary() + " prefs set " + key + " --profile " + profile.string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
  }
  return true;
}

inline std::filesystem::path TempFolder(const std::string& name) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("velkaro-window-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline Vec3 PixelAt(const Picture& p, int x, int y) {
  const std::uint8_t* d = &p.rgba[static_cast<size_t>((y * p.width + x) * 4)];
  return Vec3(d[0], d[1], d[2]) / 255.0f;
}

// The mean colour of a rect given in fractions of the picture (0,0 top-left).
inline Vec3 MeanColor(const Picture& p, float x0, float y0, float x1, float y1) {
  Vec3 sum(0);
  int n = 0;
  for (int y = static_cast<int>(y0 * p.height); y < static_cast<int>(y1 * p.height); ++y)
    for (int x = static_cast<int>(x0 * p.width); x < static_cast<int>(x1 * p.width); ++x, ++n)
      sum += PixelAt(p, x, y);
  return n ? sum / static_cast<float>(n) : Vec3(0);
}

// The share of pixels in a rect whose colour passes `test`.
template <class F>
float ShareOf(const Picture& p, float x0, float y0, float x1, float y1, F test) {
  int n = 0, hits = 0;
  for (int y = static_cast<int>(y0 * p.height); y < static_cast<int>(y1 * p.height); ++y)
    for (int x = static_cast<int>(x0 * p.width); x < static_cast<int>(x1 * p.width); ++x, ++n)
      hits += test(PixelAt(p, x, y)) ? 1 : 0;
  return n ? static_cast<float>(hits) / static_cast<float>(n) : 0;
}

// Mean absolute difference of two pictures of one size over a rect, 0..1.
inline float MeanDifference(const Picture& a, const Picture& b, float x0, float y0, float x1, float y1) {
  float sum = 0;
  int n = 0;
  for (int y = static_cast<int>(y0 * a.height); y < static_cast<int>(y1 * a.height); ++y)
    for (int x = static_cast<int>(x0 * a.width); x < static_cast<int>(x1 * a.width); ++x, ++n) {
      const Vec3 d = glm::abs(PixelAt(a, x, y) - PixelAt(b, x, y));
      sum += (d.x + d.y + d.z) / 3;
    }
  return n ? sum / static_cast<float>(n) : 0;
}

inline float Saturation(Vec3 c) {
  const float hi = std::max({c.x, c.y, c.z}), lo = std::min({c.x, c.y, c.z});
  return hi - lo;
}

}  // namespace velkaro::testing
