// The game's adverts in its scenes: the house network's promotions (the game's own maps, cars and
// modes), a scene's ad manager with the configured advert units, the scene's advert triggers, and
// the rewarded-experience offer of the home screen. docs/ads.md has the advert objects.
#pragma once

#include <vector>

#include "ads/ads_ui.h"
#include "ads/rewad_ad_ui_text.h"
#include "ads/standard_ads_manager.h"
#include "platform/ads/ad_overlay.h"
#include "platform/core/world.h"

namespace velkaro {

// One promotion per map, per car of the garage and per game mode.
std::vector<HouseAdCreative> HousePromotions();
// Gives the installed house network the game's promotions; nothing without one.
void InstallHousePromotions(World& world);

// "StandardAdsManager", its units from the advert settings of the installed network (the built-in
// defaults without one). Create it first: it wakes before anything of the scene starts.
StandardAdsManager& BuildAdsManager(World& world);
// "AdsUI": the banner and an interstitial's load when the scene starts.
AdsUI& BuildAdsUI(World& world);
// panelReward in `slot` (hidden until an advert is ready), with btnShowAd, txtReward, txtXPs.
RewadAdUIText& BuildRewardedOffer(World& world, GameObject& slot, StandardAdsManager& ads);

}  // namespace velkaro
