// The house-ad network: a local advertising client that behaves like a mobile one. Its adverts are
// the game's own promotions (HouseAdCreative), drawn by AdOverlay. Whether a load fills, fails or
// waits is set by AdNetworkSettings, so every path of a real network can be exercised.
//
// The service thread. Loads, shows and closes are decided on the main thread and become timed
// events (loaded, failed, opening, reward, closed) on the network's clock; the network's own
// thread fires each event's handler when it falls due. The clock is the game's unscaled time,
// handed to the thread once per frame, so a rewarded advert lasts its length in game time.
//   paced (a headless World): at the end of every frame the main thread waits until the service
//     thread has fired every event due by then. The handlers still run on the service thread, but
//     at a defined point of the frame, so a run is the same every time; what they post to the
//     main-thread queue reaches the game at the start of the next frame.
//   free-running (a window): the service thread fires events as they fall due, while the main loop
//     runs on, as a real network's client does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/ad_overlay.h"
#include "platform/ads/ad_service.h"
#include "platform/ads/ad_settings.h"
#include "platform/core/world.h"

namespace velkaro {

enum class AdPacing { Paced, FreeRunning };

// One advert event as the network fired it, for the headless trace.
struct AdEventRecord {
  std::string format;  // "banner", "interstitial", "rewarded"; "network" for the initialisation
  std::string unit;
  std::string
      event;  // "initialized", "loaded", "failed_to_load", "opening", "failed_to_show", "reward", "closed"
  std::string message;  // the failure's description
  double amount = 0;    // the reward
};

class HouseAdNetwork : public WorldSystem, public AdService {
 public:
  // Paced in a headless World, free-running in a window; the headless defaults unless given.
  explicit HouseAdNetwork(World& world);
  HouseAdNetwork(World& world, AdSettings settings);
  HouseAdNetwork(World& world, AdSettings settings, AdPacing pacing);
  ~HouseAdNetwork() override;

  const AdSettings& settings() const { return settings_; }
  AdPacing pacing() const { return pacing_; }
  // What the adverts promote; picked at random for each load.
  void SetCreatives(std::vector<HouseAdCreative> creatives);
  // Main thread: hears every event after it fired (in a paced run, in the frame it fired).
  void SetEventObserver(std::function<void(const AdEventRecord&)> observer) {
    observer_ = std::move(observer);
  }

  // --- AdService ---
  void Initialize(std::function<void()> onInitialized) override;
  std::shared_ptr<BannerView> CreateBanner(std::string_view unitId, AdSize size, AdPosition position,
                                           AdHandlers handlers) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(std::string_view unitId, AdHandlers handlers) override;
  std::shared_ptr<RewardedAd> CreateRewarded(std::string_view unitId, RewardedAdHandlers handlers) override;

  // The player's side, as the overlay's controls do it (tests call these too).
  void Close(std::uint64_t advertId);
  void TapBanner(std::uint64_t advertId);
  std::vector<OnScreenAdvert> OnScreen() const;

  // --- WorldSystem ---
  void BeforeUpdate() override;
  void AfterFrame() override;

  struct Core;

 private:
  void Report();

  World& world_;
  AdSettings settings_;
  AdPacing pacing_;
  std::shared_ptr<Core> core_;
  AdOverlay overlay_;
  std::function<void(const AdEventRecord&)> observer_;
};

}  // namespace velkaro
