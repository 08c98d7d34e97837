// The game's one caller of the ad service: it initialises the service, loads and shows the banner,
// the interstitial and the rewarded advert on request, logs the banner and interstitial events, and
// turns the rewarded advert's events into RewardedAdEvent notifications.
//
// Threads: the service reports every advert event on its own thread. Each handler here only hands
// the event over to the main-thread queue; the log line, the next interstitial's request and every
// RewardedAdEvent listener run there, at the start of a later frame, so listeners may touch the
// profile store and the UI. A manager destroyed meanwhile hears nothing more.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/ad_service.h"
#include "platform/ads/ad_settings.h"
#include "platform/core/object.h"

namespace velkaro {

enum class RewardedVideoAdEvent : std::int32_t {
  RewardEarned = 0,
  AdClosed = 1,
  AdFailedToLoad = 2,
  AdLoaded = 3
};

// The listeners of the rewarded notification, called in the order they subscribed. Main thread.
class RewardedAdListeners {
 public:
  using Listener = std::function<void(RewardedVideoAdEvent, std::int32_t amount)>;
  // Returns the id Unsubscribe takes.
  int Subscribe(Listener listener);
  void Unsubscribe(int id);
  // Every listener subscribed when the call began, even if one of them unsubscribes another.
  void Invoke(RewardedVideoAdEvent event, std::int32_t amount) const;
  bool empty() const { return listeners_.empty(); }

 private:
  struct Entry {
    int id;
    Listener listener;
  };
  std::vector<Entry> listeners_;
  int nextId_ = 1;
};

// The reward's amount as a 32-bit integer, truncated toward zero; amounts beyond the range stop at
// its ends and a NaN pays nothing.
std::int32_t RewardAmount(double amount);

class StandardAdsManager : public Component {
 public:
  // The class-wide Instance is world().Instance<StandardAdsManager>(): the manager that woke last.

  // Unit settings, in their declaration order; the scene may override them (the front end does,
  // from the advert settings file). Which advert loads from which unit is fixed: the banner and the
  // interstitial from the production units, the rewarded advert from the test rewarded unit.
  std::string Test_BannerID = AdUnitSettings{}.Test_BannerID;
  std::string Test_InterstitialID = AdUnitSettings{}.Test_InterstitialID;
  std::string Test_RewardedID = AdUnitSettings{}.Test_RewardedID;
  std::string Test_NativeID = AdUnitSettings{}.Test_NativeID;
  std::string Real_InterstitialID = AdUnitSettings{}.Real_InterstitialID;
  std::string Real_RewardedID = AdUnitSettings{}.Real_RewardedID;
  std::string Real_BannerID = AdUnitSettings{}.Real_BannerID;
  std::shared_ptr<BannerView> bannerView;
  std::shared_ptr<InterstitialAd> interstitial;
  std::shared_ptr<RewardedAd> rewardedAd;
  RewardedAdListeners RewardedAdEvent;

  // Copies the seven unit settings.
  void SetUnits(const AdUnitSettings& units);

  // Initialises the service (its completion is not waited for) and becomes the Instance.
  void Awake() override;

  // A basic banner at the top centre for Real_BannerID, replacing (and destroying) the one before.
  void RequestBanner();
  void ShowLoadBannerAd();
  // RequestBanner when a draw in [1, chance) gives 1: one call in chance − 1 (always for chance ≤ 2).
  void ShowLoadBannerAdRandomly(int chance);
  // Destroys the banner bannerView refers to, if any; the reference stays.
  void ClearBannerAd();

  void RequestInterstitial();
  void ShowInterstitialAdIfLoaded();
  void ShowInterstitialAdIfLoadedRandomly(int chance);

  void RequestRewarded();
  void ShowRewardedAdIfLoaded();
  bool isRewardedVideoAdLoaded() const;

 private:
  // A handler for the service's thread that runs `f` on this manager on the main thread.
  template <class... Args, class F>
  std::function<void(Args...)> OnMainThread(F f);
  AdHandlers LoggingHandlers(bool requestNextOnOpening);
  void Log(const std::string& line);

  AdService* service_ = nullptr;  // the front end's; none: no adverts
};

}  // namespace velkaro
