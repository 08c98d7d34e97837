/*
 * Drives the reward offer from the ad manager's events. Start subscribes and requests an advert,
 * AdLoaded opens the panel with its button, and RewardEarned pays the amount, swaps the button for
 * the confirmation and starts the timer that closes the panel.
 */
#include "ads/rewad_ad_ui_text.h"

#include <algorithm>
#include <climits>

#include "base/format.h"
#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {
constexpr double kPanelSeconds = 3.0;  // the confirmation stays up this long (game time)
}

void RewadAdUIText::Start() {
  if (!adsManager) return;
  // Subscribed before the request, so the answer to it cannot be missed.
  subscription_ = adsManager->RewardedAdEvent.Subscribe(
      [self = Handle<RewadAdUIText>(this)](RewardedVideoAdEvent event, std::int32_t amount) {
        if (RewadAdUIText* offer = self.get()) offer->OnRewardedAdEvent(event, amount);
      });
  adsManager->RequestRewarded();
}

void RewadAdUIText::OnDestroy() {
  // A zero id means Start never subscribed, so there is nothing to remove.
  if (adsManager && subscription_) adsManager->RewardedAdEvent.Unsubscribe(subscription_);
}

void RewadAdUIText::ShowAd() {
  if (adsManager) adsManager->ShowRewardedAdIfLoaded();
}

void RewadAdUIText::OnRewardedAdEvent(RewardedVideoAdEvent event, std::int32_t amount) {
  switch (event) {
    case RewardedVideoAdEvent::AdLoaded:
      if (txtReward) txtReward->gameObject().SetActive(false);
      if (btnShowAd) btnShowAd->gameObject().SetActive(true);
      if (panelReward) panelReward->SetActive(true);
      world().log().Write("Rewarded Ad Loaded");
      break;
    case RewardedVideoAdEvent::RewardEarned: {
      PrefsStore& prefs = world().prefs();
      // 64-bit sum: a huge reward on a large counter stops at the top instead of wrapping.
      const long long sum = static_cast<long long>(prefs.GetInt(keys::XP, 0)) + amount;
      // With 2147483600 stored and 100 earned, the sum 2147483700 is held at 2147483647.
      const std::int32_t total = static_cast<std::int32_t>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
      prefs.SetInt(keys::XP, total);
      // Saved at once, so the reward does not depend on a later save.
      prefs.Save();
      if (txtXPs) txtXPs->SetText(FormatInt(total));
      if (btnShowAd) btnShowAd->gameObject().SetActive(false);
      if (txtReward) txtReward->gameObject().SetActive(true);
      if (txtRewardAnim) txtRewardAnim->Restart();
      if (txtReward) txtReward->SetText(FormatInt(amount) + " XP");
      StartCoroutine(HidePanelLater());
      break;
    }
    // Closing the advert leaves the panel alone: after a reward the confirmation must stay up
    // until HidePanelLater takes it down.
    case RewardedVideoAdEvent::AdClosed:
    case RewardedVideoAdEvent::AdFailedToLoad:
      break;
  }
}

Task RewadAdUIText::HidePanelLater() {
  co_await Wait{kPanelSeconds};
  if (panelReward) panelReward->SetActive(false);
}

}  // namespace velkaro
