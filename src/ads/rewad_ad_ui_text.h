// The rewarded-experience offer: a panel that comes up once a rewarded advert is ready, a button
// that plays it, and a short confirmation of the experience paid. The reward goes into its own
// counter, PrefsStore "XP", apart from the race experience. One advert is asked for each time the
// scene starts, so the offer does not come back within one visit.
#pragma once

#include <cstdint>

#include "ads/standard_ads_manager.h"
#include "platform/core/object.h"
#include "platform/core/task.h"
#include "platform/ui/pop_animation.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class RewadAdUIText : public Component {
 public:
  Handle<StandardAdsManager> adsManager;
  Handle<Button> btnShowAd;  // plays the advert (ShowAd)
  Handle<PopAnimation> txtRewardAnim;
  Handle<Text> txtReward;
  Handle<GameObject> panelReward;
  Handle<Text> txtXPs;

  // Listens to the manager's rewarded notification, then asks it for one advert.
  void Start() override;
  void OnDestroy() override;

  void ShowAd();
  void OnRewardedAdEvent(RewardedVideoAdEvent event, std::int32_t amount);

 private:
  Task HidePanelLater();
  int subscription_ = 0;
};

}  // namespace velkaro
