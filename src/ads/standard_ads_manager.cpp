/*
 * Creates and shows the banner, interstitial and rewarded adverts and carries the service's
 * callbacks back to the game. Awake finds the service; without one the request methods return
 * early and nothing can be shown. Callbacks arrive on the service's thread, so OnMainThread wraps
 * each handler to post its work to the main queue. Banner and interstitial events are only logged,
 * apart from the next interstitial request, while rewarded events mostly go to the RewardedAdEvent
 * subscribers.
 */
#include "ads/standard_ads_manager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/core/world.h"

namespace velkaro {

// --- the rewarded notification -----------------------------------------------------------------

int RewardedAdListeners::Subscribe(Listener listener) {
  // The entry stores the id that the next line returns. Ids only count upwards, so a removed
  // listener's id is not handed to a later one.
  listeners_.push_back({nextId_, std::move(listener)});
  return nextId_++;
}

void RewardedAdListeners::Unsubscribe(int id) {
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void RewardedAdListeners::Invoke(RewardedVideoAdEvent event, std::int32_t amount) const {
  // The loop runs over a copy, so a listener may subscribe or unsubscribe while it is called. One
  // removed during the round is still called in that round.
  const std::vector<Entry> now = listeners_;
  for (const Entry& e : now) e.listener(event, amount);
}

std::int32_t RewardAmount(double amount) {
  if (std::isnan(amount)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(amount, lo, hi)));
}

// --- the manager -------------------------------------------------------------------------------

void StandardAdsManager::SetUnits(const AdUnitSettings& units) {
  Test_BannerID = units.Test_BannerID;
  Test_InterstitialID = units.Test_InterstitialID;
  Test_RewardedID = units.Test_RewardedID;
  Test_NativeID = units.Test_NativeID;
  Real_InterstitialID = units.Real_InterstitialID;
  Real_RewardedID = units.Real_RewardedID;
  Real_BannerID = units.Real_BannerID;
}

void StandardAdsManager::Awake() {
  service_ = FindAdService(world());
  // Initialised before the manager becomes the Instance, so whoever finds it there can request
  // adverts straight away.
  if (service_) service_->Initialize({});
  world().Instance<StandardAdsManager>() = this;
}

template <class... Args, class F>
std::function<void(Args...)> StandardAdsManager::OnMainThread(F f) {
  // Runs on the service's thread: copies what it was given and touches nothing of the game.
  return [self = Handle<StandardAdsManager>(this), queue = world().mainThread(), f](Args... args) {
    // The arguments are stored by value, because a reference such as the error message may be gone
    // when the queue runs. The handle is resolved only on the main thread, and the event is
    // dropped if the manager no longer exists.
    queue->Post([self, f, values = std::make_tuple(std::decay_t<Args>(args)...)] {
      if (StandardAdsManager* manager = self.get())
        std::apply([&](const auto&... v) { f(*manager, v...); }, values);
    });
  };
}

void StandardAdsManager::Log(const std::string& line) { world().log().Write(line); }

// Shared by banner and interstitial; the flag is what sets them apart, as opening a banner must
// not request an interstitial.
AdHandlers StandardAdsManager::LoggingHandlers(bool requestNextOnOpening) {
  AdHandlers h;
  h.onAdLoaded = OnMainThread<>([](StandardAdsManager& m) { m.Log("HandleAdLoaded event received"); });
  h.onAdFailedToLoad =
      OnMainThread<const std::string&>([](StandardAdsManager& m, const std::string& message) {
        m.Log("HandleFailedToReceiveAd event received with message: " + message);
      });
  h.onAdOpening = OnMainThread<>([requestNextOnOpening](StandardAdsManager& m) {
    m.Log("HandleAdOpened event received");
    // A fresh interstitial loads while this one is on screen.
    if (requestNextOnOpening) m.RequestInterstitial();
  });
  h.onAdClosed = OnMainThread<>([](StandardAdsManager& m) { m.Log("HandleAdClosed event received"); });
  return h;
}

void StandardAdsManager::RequestBanner() {
  if (!service_) return;
  // The old banner is taken down before its pointer is replaced, as nothing here could reach it
  // afterwards.
  if (bannerView) bannerView->Destroy();
  bannerView = service_->CreateBanner(Real_BannerID, AdSize::Banner, AdPosition::Top, LoggingHandlers(false));
  bannerView->LoadAd(AdRequest{});
}

void StandardAdsManager::ShowLoadBannerAd() { RequestBanner(); }

void StandardAdsManager::ShowLoadBannerAdRandomly(int chance) {
  // A larger chance makes the banner rarer, since only a draw of 1 requests it.
  if (world().random().Range(1, chance) == 1) RequestBanner();
}

void StandardAdsManager::ClearBannerAd() {
  if (bannerView) bannerView->Destroy();
}

void StandardAdsManager::RequestInterstitial() {
  if (!service_) return;
  // Also reached from the opening event of the interstitial on screen; from then on this member is
  // the next advert, which cannot be shown until it has loaded.
  interstitial = service_->CreateInterstitial(Real_InterstitialID, LoggingHandlers(true));
  interstitial->LoadAd(AdRequest{});
}

void StandardAdsManager::ShowInterstitialAdIfLoaded() {
  if (interstitial && interstitial->IsLoaded()) interstitial->Show();
}

void StandardAdsManager::ShowInterstitialAdIfLoadedRandomly(int chance) {
  // The draw comes last, so no random number is used up while there is nothing to show.
  if (interstitial && interstitial->IsLoaded() && world().random().Range(1, chance) == 1)
    interstitial->Show();
}

void StandardAdsManager::RequestRewarded() {
  if (!service_) return;
  using E = RewardedVideoAdEvent;
  RewardedAdHandlers h;
  // Only RewardEarned carries a real amount; the 1, -1 and 0 of the other events are fixed and
  // must not be paid out.
  h.onAdLoaded = OnMainThread<>([](StandardAdsManager& m) { m.RewardedAdEvent.Invoke(E::AdLoaded, 1); });
  h.onAdFailedToLoad = OnMainThread<const std::string&>(
      [](StandardAdsManager& m, const std::string&) { m.RewardedAdEvent.Invoke(E::AdFailedToLoad, -1); });
  h.onAdOpening =
      OnMainThread<>([](StandardAdsManager& m) { m.Log("HandleRewardedAdOpening event received"); });
  // A failure to show is reported as AdFailedToLoad, so subscribers handle both failures in one
  // case.
  h.onAdFailedToShow = OnMainThread<const std::string&>(
      [](StandardAdsManager& m, const std::string&) { m.RewardedAdEvent.Invoke(E::AdFailedToLoad, -1); });
  h.onUserEarnedReward = OnMainThread<const AdReward&>([](StandardAdsManager& m, const AdReward& reward) {
    m.RewardedAdEvent.Invoke(E::RewardEarned, RewardAmount(reward.amount));
  });
  h.onAdClosed = OnMainThread<>([](StandardAdsManager& m) { m.RewardedAdEvent.Invoke(E::AdClosed, 0); });
  rewardedAd = service_->CreateRewarded(Test_RewardedID, std::move(h));
  // The handlers were handed over at creation, before loading starts, so even an immediate answer
  // reaches the subscribers.
  rewardedAd->LoadAd(AdRequest{});
}

void StandardAdsManager::ShowRewardedAdIfLoaded() {
  if (rewardedAd && rewardedAd->IsLoaded()) rewardedAd->Show();
}

bool StandardAdsManager::isRewardedVideoAdLoaded() const { return rewardedAd && rewardedAd->IsLoaded(); }

}  // namespace velkaro
