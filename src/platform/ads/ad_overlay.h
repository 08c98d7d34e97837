// How the house-ad network puts its adverts on the screen: UI-model objects on a canvas of their own
// ("AdsCanvas", above every scene's canvas and kept across scene loads), so the UI renderer draws
// them like any menu. Main thread only.
//
//   AdsCanvas/banner         a strip at the top centre; a tap opens it
//   AdsCanvas/interstitial   full screen; btnClose after the close delay (txtCloseIn counts down)
//   AdsCanvas/rewarded       full screen: an animated sequence with txtCountdown and a progress bar;
//                            btnClose (skip, without the reward) after the close delay, and once
//                            the advert has played to its end
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/math.h"
#include "platform/ads/ad_settings.h"
#include "platform/core/world.h"

namespace velkaro {

enum class AdFormat { Banner, Interstitial, Rewarded };

// "banner", "interstitial" or "rewarded": the word the logs, trace lines and UI objects use.
const char* AdFormatName(AdFormat format);

// One promotion of the house network. The front end gives the network its list (the game's maps,
// cars and modes); without one it promotes the game by name.
struct HouseAdCreative {
  std::string headline;         // "Drift the Desert"
  std::string body;             // one line under it
  std::string picture;          // a picture of the game's catalogue; empty: the accent colour alone
  std::string action = "Play";  // the label of its call to action
  Vec4 accent{1.0f, 0.62f, 0.10f, 1};
};

struct OnScreenAdvert {
  std::uint64_t id = 0;
  AdFormat format = AdFormat::Banner;
  HouseAdCreative creative;
  double shownAt = 0;  // the network's clock when it went on screen
};

class AdOverlay {
 public:
  struct Actions {
    std::function<void(std::uint64_t id)> close;  // the player closed an interstitial or rewarded advert
    std::function<void(std::uint64_t id)> tap;    // the player tapped a banner
  };

  AdOverlay(World& world, AdNetworkSettings settings, Actions actions);

  // Makes the objects show `adverts` as they look at `now`: new ones built, gone ones destroyed,
  // countdowns and animations moved on.
  void Sync(const std::vector<OnScreenAdvert>& adverts, double now);

 private:
  struct Shown {
    std::uint64_t id;
    AdFormat format;
    Handle<GameObject> root;
  };
  GameObject& Canvas();
  GameObject& Build(const OnScreenAdvert& advert);
  void Animate(GameObject& root, const OnScreenAdvert& advert, double now);

  World& world_;
  AdNetworkSettings settings_;
  Actions actions_;
  Handle<GameObject> canvas_;
  std::vector<Shown> shown_;
};

}  // namespace velkaro
