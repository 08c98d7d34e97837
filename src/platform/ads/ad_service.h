// The mobile advertising client the ad manager talks to: initialise, then banner, interstitial and
// rewarded advert objects, each loaded from an advert unit with a request and shown on demand.
//
// Threads. Calls are made on the main thread. The events an advert reports (loaded, failed,
// opening, closed, reward earned) run on the service's own thread, as a mobile advertising client
// reports them; whoever attaches handlers hands what touches game state over to the main thread
// (the World's MainThreadQueue). IsLoaded may be asked from any thread.
//
// Lifetime. An advert object is shared: a banner is on screen while it is loaded and someone holds
// its BannerView (dropping the last reference destroys it, so a banner never outlives the scene
// that owns it by accident); an interstitial or rewarded advert that is on screen stays there,
// whoever holds it, until the player closes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velkaro {

class World;

// A plain request: this client sends no targeting, keywords or extras.
struct AdRequest {};

// The basic banner size (320 × 50 at the reference resolution).
enum class AdSize { Banner };
enum class AdPosition { Top, Bottom };

struct AdReward {
  std::string type;   // what the unit pays in, "XP"
  double amount = 0;  // as the unit is configured; not necessarily whole
};

// Banner and interstitial events. Each runs on the service's thread; an empty one is skipped.
// Handlers are given when the advert is created, so none is attached while events fire.
struct AdHandlers {
  std::function<void()> onAdLoaded;
  std::function<void(const std::string& message)> onAdFailedToLoad;
  std::function<void()> onAdOpening;
  std::function<void()> onAdClosed;
};

// Rewarded events, in the order an advert can report them.
struct RewardedAdHandlers {
  std::function<void()> onAdLoaded;
  std::function<void(const std::string& message)> onAdFailedToLoad;
  std::function<void()> onAdOpening;
  std::function<void(const std::string& message)> onAdFailedToShow;
  std::function<void(const AdReward& reward)> onUserEarnedReward;
  std::function<void()> onAdClosed;
};

class BannerView {
 public:
  virtual ~BannerView() = default;
  // Shows itself at its position once loaded.
  virtual void LoadAd(const AdRequest& request) = 0;
  // Off the screen for good; later events of this banner are not reported.
  virtual void Destroy() = 0;
  virtual bool IsDestroyed() const = 0;
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  // Loaded and not yet shown: an interstitial shows once.
  virtual bool IsLoaded() const = 0;
  // Full screen over the game until the player closes it; nothing when not loaded.
  virtual void Show() = 0;
};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  // Plays the advert; the reward is earned only by watching it to its end. Showing one that is not
  // loaded (or already shown) reports onAdFailedToShow.
  virtual void Show() = 0;
};

class AdService {
 public:
  virtual ~AdService() = default;

  // Starts the client; `onInitialized` runs on the service's thread when it is ready. Adverts may
  // be created and loaded before that: their loads wait for it.
  virtual void Initialize(std::function<void()> onInitialized) = 0;

  virtual std::shared_ptr<BannerView> CreateBanner(std::string_view unitId, AdSize size, AdPosition position,
                                                   AdHandlers handlers) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitial(std::string_view unitId,
                                                             AdHandlers handlers) = 0;
  virtual std::shared_ptr<RewardedAd> CreateRewarded(std::string_view unitId,
                                                     RewardedAdHandlers handlers) = 0;
};

// The ad service the front end installed for this game, or null when it installed none (no adverts
// at all).
AdService* FindAdService(World& world);

}  // namespace velkaro
