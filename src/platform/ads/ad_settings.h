// What the adverts load from and how the house-ad network behaves: the [ads.units] and
// [ads.network] tables of the game's settings file (TOML). Every key is optional; a file that cannot
// be used is an error naming the file and the key, never a silent fall back. Other tables of the
// file belong to other parts of the game and are not read here.
//
//   [ads.units]                   # the ad manager's seven unit settings, by their field names
//   Real_BannerID = "velkaro/banner-menus"
//   [ads.network]
//   fill_rate = 1.0               # 0..1: the share of loads that get an advert ("No fill." otherwise)
//   failure_rate = 0.0            # 0..1: the share of loads that fail with a network error
//   load_latency = 0.0            # seconds from a load request to its answer
//   interstitial_close_delay = 3  # seconds before an interstitial can be closed
//   rewarded_length = 15          # seconds a rewarded advert plays before it pays
//   reward_type = "XP"
//   reward_amount = 10            # what the rewarded units pay; need not be whole
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velkaro {

// A unit identifier is "account/format" or "account/format-name", format one of banner,
// interstitial, rewarded, native: the house network serves a unit only adverts of its format.
// The four "house-test" units are the network's published test units.
struct AdUnitSettings {
  std::string Test_BannerID = "house-test/banner";
  std::string Test_InterstitialID = "house-test/interstitial";
  std::string Test_RewardedID = "house-test/rewarded";
  std::string Test_NativeID = "house-test/native";
  std::string Real_InterstitialID = "velkaro/interstitial-between-screens";
  std::string Real_RewardedID = "";
  std::string Real_BannerID = "velkaro/banner-menus";
};

struct AdNetworkSettings {
  double fill_rate = 1.0;
  double failure_rate = 0.0;
  double load_latency = 0.0;
  double interstitial_close_delay = 3.0;
  double rewarded_length = 15.0;
  std::string reward_type = "XP";
  double reward_amount = 10.0;
};

struct AdSettings {
  AdUnitSettings units;
  AdNetworkSettings network;
};

// The defaults: a headless run gets its adverts at once and always; a window waits a little, as a
// network would.
AdSettings DefaultAdSettings(bool headless);

// The game's settings file: $XDG_CONFIG_HOME/velkaro/velkaro.toml, else ~/.config/velkaro/velkaro.toml.
std::filesystem::path DefaultAdSettingsFile();

// `defaults` overridden by the file's keys; a missing file gives `defaults`. Nullopt (and `error`,
// one line) for a file that does not parse, an unknown key, a value of the wrong type or out of
// range, or a unit identifier not of the form above.
std::optional<AdSettings> LoadAdSettings(const std::filesystem::path& file, const AdSettings& defaults,
                                         std::string& error);

// Whether `unitId` is of the form above.
bool IsAdUnitId(const std::string& unitId);

}  // namespace velkaro
