/*
 * Turns the settings file into an AdSettings value and finds where that file lives. Two constant
 * tables tie each key's spelling to a struct member, and for numbers to a range, so the loader
 * looks keys up instead of branching on each. Loading works on a copy of the defaults, overrides
 * what the file names and stops at the first problem with a one-line error. Unit identifiers pass
 * through the same format check that the house network applies when it loads an advert.
 */
#include "platform/ads/ad_settings.h"

#include <toml++/toml.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "base/format.h"

namespace velkaro {

namespace {

// "native" is accepted in identifiers although AdFormat has no such value. The other three must
// match the words AdFormatName returns.
constexpr std::array<std::string_view, 4> kFormats{"banner", "interstitial", "rewarded", "native"};

// Capitals, underscores and a second slash all fail this test, whatever the locale.
bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Pairs a key with a pointer to the member it sets, so one assignment serves every unit.
struct UnitKey {
  std::string_view name;
  std::string AdUnitSettings::*field;
};
// A new AdUnitSettings field can't be set from the file until it has a row here; without one its
// key is refused as unknown.
constexpr std::array<UnitKey, 7> kUnitKeys{{
    {"Test_BannerID", &AdUnitSettings::Test_BannerID},
    {"Test_InterstitialID", &AdUnitSettings::Test_InterstitialID},
    {"Test_RewardedID", &AdUnitSettings::Test_RewardedID},
    {"Test_NativeID", &AdUnitSettings::Test_NativeID},
    {"Real_InterstitialID", &AdUnitSettings::Real_InterstitialID},
    {"Real_RewardedID", &AdUnitSettings::Real_RewardedID},
    {"Real_BannerID", &AdUnitSettings::Real_BannerID},
}};

// Both bounds are inclusive, and the error message quotes them.
struct NumberKey {
  std::string_view name;
  double AdNetworkSettings::*field;
  double min, max;
};
constexpr std::array<NumberKey, 6> kNumberKeys{{
    {"fill_rate", &AdNetworkSettings::fill_rate, 0, 1},
    {"failure_rate", &AdNetworkSettings::failure_rate, 0, 1},
    {"load_latency", &AdNetworkSettings::load_latency, 0, 60},
    {"interstitial_close_delay", &AdNetworkSettings::interstitial_close_delay, 0, 60},
    {"rewarded_length", &AdNetworkSettings::rewarded_length, 0, 300},
    {"reward_amount", &AdNetworkSettings::reward_amount, 0, 1e6},
}};

// An empty HOME counts as unset, and the temporary directory then stands in.
std::filesystem::path Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

}  // namespace

AdSettings DefaultAdSettings(bool headless) {
  AdSettings s;
  if (!headless) s.network.load_latency = 1.0;
  return s;
}

std::filesystem::path DefaultAdSettingsFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME is treated like an unset one.
  const std::filesystem::path base = xdg && *xdg ? std::filesystem::path(xdg) : Home() / ".config";
  return base / "velkaro" / "velkaro.toml";
}

bool IsAdUnitId(const std::string& unitId) {
  const size_t slash = unitId.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  for (size_t i = 0; i < unitId.size(); ++i)
    if (i != slash && !IsNameChar(unitId[i])) return false;
  const std::string_view rest = std::string_view(unitId).substr(slash + 1);
  // The format word must be the whole rest or be followed by a hyphen and at least one character:
  // "velkaro/banner-menus" passes, while "velkaro/banner-" and "velkaro/banners" do not.
  for (std::string_view format : kFormats)
    if (rest == format ||
        (rest.size() > format.size() + 1 && rest.starts_with(format) && rest[format.size()] == '-'))
      return true;
  return false;
}

std::optional<AdSettings> LoadAdSettings(const std::filesystem::path& file, const AdSettings& defaults,
                                         std::string& error) {
  std::error_code ec;
  // The error_code overload reports trouble through `ec` instead of throwing.
  if (file.empty() || !std::filesystem::exists(file, ec)) return defaults;
  // Only this copy is changed, so a failure halfway never hands back partly applied settings.
  AdSettings s = defaults;
  const std::string where = file.string() + ": ";
  toml::table t;
  try {
    t = toml::parse_file(file.string());
  } catch (const toml::parse_error& e) {
    error = where + std::string(e.description());
    return std::nullopt;
  }
  const toml::node* adsNode = t.get("ads");
  if (!adsNode) return s;
  const toml::table* ads = adsNode->as_table();
  if (!ads) {
    error = where + "ads must be a table";
    return std::nullopt;
  }
  // Checks names and types first, so a null table below can only mean that the table was left out.
  for (const auto& [key, node] : *ads) {
    if (key != "units" && key != "network") {
      error = where + "unknown key ads." + std::string(key.str()) +
              " (the tables are [ads.units] and [ads.network])";
      return std::nullopt;
    }
    if (!node.is_table()) {
      error = where + "ads." + std::string(key.str()) + " must be a table";
      return std::nullopt;
    }
  }
  if (const toml::table* units = (*ads)["units"].as_table()) {
    for (const auto& [key, node] : *units) {
      const UnitKey* known = nullptr;
      for (const UnitKey& k : kUnitKeys)
        if (k.name == key.str()) known = &k;
      const std::string name = "ads.units." + std::string(key.str());
      if (!known) {
        error = where + "unknown key " + name;
        return std::nullopt;
      }
      const std::optional<std::string> value = node.value<std::string>();
      // An empty string is allowed and leaves the unit unset; loading an advert from it then fails
      // with "Missing ad unit ID."
      if (!value || (!value->empty() && !IsAdUnitId(*value))) {
        error = where + name + " must be a unit identifier like \"account/banner-name\", or \"\"";
        return std::nullopt;
      }
      s.units.*(known->field) = *value;
    }
  }
  if (const toml::table* network = (*ads)["network"].as_table()) {
    for (const auto& [key, node] : *network) {
      const std::string name = "ads.network." + std::string(key.str());
      // The one text setting of this table, so it is handled before the search through the numeric
      // keys.
      if (key == "reward_type") {
        const std::optional<std::string> value = node.value<std::string>();
        if (!value || value->empty()) {
          error = where + name + " must be a non-empty string";
          return std::nullopt;
        }
        s.network.reward_type = *value;
        continue;
      }
      const NumberKey* known = nullptr;
      for (const NumberKey& k : kNumberKeys)
        if (k.name == key.str()) known = &k;
      if (!known) {
        error = where + "unknown key " + name;
        return std::nullopt;
      }
      const std::optional<double> value = node.value<double>();  // integers convert
      // Written as a negated range test so that NaN, which TOML can express, is refused: every
      // comparison with it is false.
      if (!value || !(*value >= known->min && *value <= known->max)) {
        error = where + name + " must be a number from " + FormatFloat(static_cast<float>(known->min)) +
                " to " + FormatFloat(static_cast<float>(known->max));
        return std::nullopt;
      }
      s.network.*(known->field) = *value;
    }
  }
  return s;
}

}  // namespace velkaro
