/*
 * Passes the scene's advert triggers on to the shared StandardAdsManager; where no manager is
 * registered, both methods do nothing.
 */
#include "ads/ads_ui.h"

#include "ads/standard_ads_manager.h"
#include "platform/core/world.h"

namespace velkaro {

void AdsUI::Start() {
  if (const Handle<StandardAdsManager>& ads = world().Instance<StandardAdsManager>()) {
    ads->ShowLoadBannerAd();
    ads->RequestInterstitial();
  }
}

void AdsUI::ShowInterstitial() {
  if (const Handle<StandardAdsManager>& ads = world().Instance<StandardAdsManager>())
    ads->ShowInterstitialAdIfLoaded();
}

}  // namespace velkaro
