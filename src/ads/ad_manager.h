// The game's one caller of the ad service. The results screens remove the banner through it.
#pragma once

#include <memory>

#include "platform/ads/ad_service.h"
#include "platform/core/object.h"

namespace velkaro {

class AdManager : public Component {
 public:
  // Where the adverts come from; the scene sets it, and without one there are no adverts.
  std::shared_ptr<AdService> service;

  // The newest manager wins the class-wide Instance (world.Instance<AdManager>()) when it wakes.
  void Awake() override;

  // Destroys the banner if there is one.
  void ClearBannerAd();
};

}  // namespace velkaro
