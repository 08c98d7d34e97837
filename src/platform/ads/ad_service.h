// The mobile advertising client: one banner, one interstitial and one rewarded advert at a time,
// each loaded from an advert unit and shown on request. The ad manager is the only caller.
//
// Events (loaded, failed, opened, closed, reward earned) arrive on the service's own thread; how they
// are reported is added with the advert manager's event handling.
#pragma once

#include <string_view>

namespace velkaro {

class AdService {
 public:
  virtual ~AdService() = default;

  virtual void Initialize() = 0;

  // A standard-size banner at the top centre; it shows itself once loaded. Replaces any earlier one.
  virtual void LoadBanner(std::string_view unitId) = 0;
  virtual bool HasBanner() const = 0;
  virtual void DestroyBanner() = 0;

  virtual void LoadInterstitial(std::string_view unitId) = 0;
  virtual bool IsInterstitialLoaded() const = 0;
  virtual void ShowInterstitial() = 0;

  virtual void LoadRewarded(std::string_view unitId) = 0;
  virtual bool IsRewardedLoaded() const = 0;
  virtual void ShowRewarded() = 0;
};

// No adverts at all: nothing loads, so nothing is ever shown.
class NullAdService : public AdService {
 public:
  void Initialize() override {}
  void LoadBanner(std::string_view) override {}
  bool HasBanner() const override { return false; }
  void DestroyBanner() override {}
  void LoadInterstitial(std::string_view) override {}
  bool IsInterstitialLoaded() const override { return false; }
  void ShowInterstitial() override {}
  void LoadRewarded(std::string_view) override {}
  bool IsRewardedLoaded() const override { return false; }
  void ShowRewarded() override {}
};

}  // namespace velkaro
