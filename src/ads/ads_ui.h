// The scene's advert triggers: the banner goes up and an interstitial starts loading when the scene
// starts; a control of the scene shows the interstitial (ShowInterstitial), if one has loaded.
#pragma once

#include "platform/core/object.h"

namespace velkaro {

class AdsUI : public Component {
 public:
  void Start() override;
  void ShowInterstitial();
};

}  // namespace velkaro
