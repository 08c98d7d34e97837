/*
 * Publishes the manager on waking; clearing does nothing without a service or a banner.
 */
#include "ads/ad_manager.h"

#include "platform/core/world.h"

namespace velkaro {

void AdManager::Awake() { world().Instance<AdManager>() = this; }

void AdManager::ClearBannerAd() {
  if (service && service->HasBanner()) service->DestroyBanner();
}

}  // namespace velkaro
