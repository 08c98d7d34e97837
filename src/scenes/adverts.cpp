/*
 * Builds the text of the house promotions and the advert objects of a scene. The promotions are
 * generated from the map list and the car catalogue, so a new map or car gets its advert without a
 * change here, and they reach the network through the world's systems. Scene builders call the
 * remaining functions; the rewarded offer needs the ads manager they created earlier. Without a
 * house network in the world the promotions are not installed and the manager keeps the units it
 * was created with.
 */
#include "scenes/adverts.h"

#include <array>
#include <string>

#include "base/format.h"
#include "content/car_catalogue.h"
#include "content/map_list.h"
#include "platform/ads/house_ad_network.h"
#include "platform/ui/pop_animation.h"
#include "platform/ui/ui_builders.h"
#include "scenes/menu_style.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

using namespace menu;

namespace {

// One accent per promotion, in turn: the game's orange first, then saturated paint colours.
constexpr std::array<Vec4, 5> kAccents{{{1.0f, 0.62f, 0.10f, 1},
                                        {0.20f, 0.72f, 1.0f, 1},
                                        {0.95f, 0.25f, 0.35f, 1},
                                        {0.40f, 0.85f, 0.35f, 1},
                                        {0.75f, 0.45f, 1.0f, 1}}};

// What each map is like, by map id; a map added later gets the general line.
std::string MapLine(int id) {
  // The size is cast to int so that a negative id compares as negative. Id 3 gives "Pine, granite
  // and hairpins."; ids 5 and -1 both get the general line.
  constexpr std::array<const char*, 5> kLines{
      "Warm sand and long, fast sweepers.", "Green crests and blind turns.",
      "Concrete walls and no room for error.", "Pine, granite and hairpins.", "Red rock and open throttle."};
  return id >= 0 && id < static_cast<int>(kLines.size()) ? kLines[static_cast<size_t>(id)]
                                                         : "A new circuit to learn.";
}

}  // namespace

std::vector<HouseAdCreative> HousePromotions() {
  std::vector<HouseAdCreative> out;
  // Takes the colour from the number of promotions already in the list, so it has to be called
  // before its own entry is added. The first entry gets index 0; after five maps the first car
  // gets 5 % 5 = 0, the orange again.
  const auto accent = [&] { return kAccents[out.size() % kAccents.size()]; };
  for (const MapEntry& map : MapList())
    out.push_back(
        {"Drift the " + map.name, MapLine(map.id), "ad_map_" + std::to_string(map.id), "Race", accent()});
  // A required level of 3 reads "Reach level 3 and it is yours."; a level of 0 gets the line for a
  // car the player already has.
  for (const CarDefinition& car : CarCatalogue())
    out.push_back({"The " + car.name,
                   car.requiredLevel > 0 ? "Reach level " + FormatInt(car.requiredLevel) + " and it is yours."
                                         : "In your garage now: paint it your way.",
                   "ad_car_" + std::to_string(car.id), "Garage", accent()});
  out.push_back({"Race the bots", "Up to nine rivals on any map.", "ad_mode_bots", "Race", accent()});
  out.push_back({"Private rooms", "Race your friends by room code.", "ad_mode_online", "Invite", accent()});
  out.push_back(
      {"Practice", "Just you, the clock and the handbrake.", "ad_mode_practice", "Drive", accent()});
  return out;
}

void InstallHousePromotions(World& world) {
  if (HouseAdNetwork* network = world.FindSystem<HouseAdNetwork>()) network->SetCreatives(HousePromotions());
}

StandardAdsManager& BuildAdsManager(World& world) {
  StandardAdsManager& ads = world.CreateObject("StandardAdsManager").AddComponent<StandardAdsManager>();
  if (const HouseAdNetwork* network = world.FindSystem<HouseAdNetwork>())
    ads.SetUnits(network->settings().units);
  return ads;
}

AdsUI& BuildAdsUI(World& world) { return world.CreateObject("AdsUI").AddComponent<AdsUI>(); }

RewadAdUIText& BuildRewardedOffer(World& world, GameObject& slot, StandardAdsManager& ads) {
  // The slot must carry a RectTransform. Everything is laid out from its size: in a slot of 400 by
  // 160 the title is at y = 48, the XP row at y = -50 and the button is 360 wide.
  const Vec2 size = slot.GetComponent<RectTransform>()->size;
  GameObject& panel = Panel(world, "panelReward", &slot, {0, 0}, size, kCentre, kCardColor);
  Text& title =
      Caption(world, "txtOfferTitle", &panel, {-20, size.y / 2 - 32}, {size.x - 60, 36}, "Free experience");
  title.color = kTextColor;
  Caption(world, "txtXPsLabel", &panel, {-60, -size.y / 2 + 30}, {size.x - 140, 32}, "Ad XP");
  Text& xps = Value(world, "txtXPs", &panel, {size.x / 2 - 70, -size.y / 2 + 30}, {120, 32},
                    FormatInt(world.prefs().GetInt(keys::XP, 0)));
  Button& show =
      MenuButton(world, "btnShowAd", &panel, {0, 4}, {size.x - 40, kButtonHeight}, "Watch an ad", true);
  // Has the same position and size as the button, so the reward appears exactly where the button
  // stands.
  Text& reward = Value(world, "txtReward", &panel, {0, 4}, {size.x - 40, kButtonHeight}, "");
  reward.fontSize = kTitleSize;
  reward.alignment = TextAlignment::Center;
  PopAnimation& pop = reward.gameObject().AddComponent<PopAnimation>();
  reward.gameObject().SetActive(false);

  // On an object of its own, because the panel is inactive until an advert is ready and a
  // component on it would be inactive too.
  RewadAdUIText& offer = world.CreateObject("RewadAdUIText").AddComponent<RewadAdUIText>();
  offer.adsManager = ads;
  offer.btnShowAd = show;
  offer.txtRewardAnim = pop;
  offer.txtReward = reward;
  offer.panelReward = panel;
  offer.txtXPs = xps;
  show.AddListener([o = Handle<RewadAdUIText>(offer)] {
    if (o) o->ShowAd();
  });
  panel.SetActive(false);  // until an advert is ready
  return offer;
}

}  // namespace velkaro
