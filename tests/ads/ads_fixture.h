// A game with the house-ad network (headless: paced, at once, always filled unless the test says
// otherwise) and one ad manager, with the rewarded notifications it heard.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "ads/standard_ads_manager.h"
#include "base/log.h"
#include "platform/ads/house_ad_network.h"
#include "platform/core/world.h"

namespace velkaro::test {

// A power of two is exact in binary, so 64 frames make exactly one second with no rounding drift.
inline constexpr float kAdFrame = 1.0f / 64;

struct Heard {
  RewardedVideoAdEvent event;
  // The reward for RewardEarned; the tests expect 1 with AdLoaded, 0 with AdClosed and -1 with
  // AdFailedToLoad.
  std::int32_t amount;
  bool operator==(const Heard&) const = default;
};

inline AdSettings HeadlessAds() { return DefaultAdSettings(true); }

class AdsWorld {
 public:
  explicit AdsWorld(AdSettings settings = HeadlessAds(), AdPacing pacing = AdPacing::Paced,
                    std::filesystem::path profile = {})
      : world(
            WorldOptions{.seed = 7, .headless = true, .echoLog = false, .profileFolder = std::move(profile)}),
        log(world.log()) {
    world.AddSystem<HouseAdNetwork>(std::move(settings), pacing);
    manager = &AddManager("StandardAdsManager");
    // The listener captures this, so the object must stay where it was built. It is the first
    // subscriber, ahead of those a test adds.
    manager->RewardedAdEvent.Subscribe([this](RewardedVideoAdEvent e, std::int32_t amount) {
      heard.push_back({e, amount});
    });
  }
  StandardAdsManager& AddManager(std::string name) {
    StandardAdsManager& m = world.CreateObject(std::move(name)).AddComponent<StandardAdsManager>();
    world.CompleteCreation();
    return m;
  }
  HouseAdNetwork& network() { return world.System<HouseAdNetwork>(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kAdFrame);
  }
  // Rounds to the nearest whole frame: 15.2 s is 972.8 frames, so 973 are run, or about 15.203 s.
  void Seconds(double s) { Frames(static_cast<int>(s / kAdFrame + 0.5)); }
  std::vector<OnScreenAdvert> OnScreen(AdFormat format) {
    std::vector<OnScreenAdvert> out;
    for (const OnScreenAdvert& a : network().OnScreen())
      if (a.format == format) out.push_back(a);
    return out;
  }
  // Counts whole lines only; a line that merely contains the text does not match.
  int CountLines(std::string_view line) const {
    int n = 0;
    for (const std::string& l : log.lines()) n += l == line;
    return n;
  }

  // Declared before log, which is built from the world's log and is destroyed before it.
  World world;
  LogCapture log;
  StandardAdsManager* manager = nullptr;
  std::vector<Heard> heard;
};

}  // namespace velkaro::test
