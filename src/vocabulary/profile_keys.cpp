#include "vocabulary/profile_keys.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>

namespace velkaro {

namespace {

std::string PerCarKey(std::string_view prefix, int id) {
  assert(id >= 0 && "car ids are never negative");
  std::string key(prefix);
  key += std::to_string(id);
  return key;
}

}  // namespace

std::string CarCamoKey(int id) { return PerCarKey(keys::CarCamo, id); }
std::string CarLevelKey(int id) { return PerCarKey(keys::CarLevel, id); }

int SceneForMap(int mapId) {
  // Saturates instead of overflowing for ids near INT_MAX; such an id has no map anyway.
  return mapId > INT_MAX - kFirstMapScene ? INT_MAX : mapId + kFirstMapScene;
}

bool IsMenuScene(int buildIndex) { return buildIndex < kFirstMapScene; }

// Points and divisors come from the profile file, which a player can edit, so every division is total.
// INT_MIN / -1 does not fit in an int: the level saturates to INT_MAX and the progress is 0 (the true
// remainder), rather than falling back to the divisor-0 rule.
int LevelOf(int points, int divisor) {
  if (divisor == 0) return 0;
  if (points == INT_MIN && divisor == -1) return INT_MAX;
  return points / divisor;
}

int ProgressOf(int points, int divisor) {
  if (divisor == 0) return points;
  if (divisor == -1) return 0;  // INT_MIN % -1 is undefined; every remainder by -1 is 0
  return points % divisor;
}

int PlayerLevel(const PrefsStore& prefs) {
  return LevelOf(prefs.GetInt(keys::PlayerLevel, 0),
                 prefs.GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor));
}

int PlayerProgress(const PrefsStore& prefs) {
  return ProgressOf(prefs.GetInt(keys::PlayerLevel, 0),
                    prefs.GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor));
}

int CarLevel(const PrefsStore& prefs, int carId) {
  return LevelOf(prefs.GetInt(CarLevelKey(carId), 0),
                 prefs.GetInt(keys::CarLevelDevition, kDefaultLevelDivisor));
}

int CarPower(int defaultCarPower, int maxCarPower, int carPoints, int playerLevelDivisor) {
  // In 64 bits: a step of -1 (divisor -4..-7) would overflow INT_MIN / -1, and the sum can exceed int.
  const std::int64_t step = playerLevelDivisor / 4;
  const std::int64_t bonus = step == 0 ? 0 : carPoints / step;
  const std::int64_t power = std::min<std::int64_t>(std::int64_t{defaultCarPower} + bonus, maxCarPower);
  return static_cast<int>(std::max<std::int64_t>(power, INT_MIN));
}

}  // namespace velkaro
