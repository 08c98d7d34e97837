// The adverts where the scenes put them: the banner over the menus, the rewarded offer on the home
// screen, an interstitial when the garage closes on a chosen car; and with an empty network the
// same visit goes on as if there were no adverts at all.
#include "scenes/adverts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/log.h"
#include "content/car_catalogue.h"
#include "content/map_list.h"
#include "platform/ads/house_ad_network.h"
#include "platform/physics/physics.h"
#include "platform/render/render_settings.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_system.h"
#include "scenes/game.h"
#include "support/world_with.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// Drives the game's own scenes frame by frame against a HouseAdNetwork whose fill rate the fixture
// sets. The constructor registers the systems, the ad settings and a guest profile before it
// installs the game. The tests then load a scene, let frames pass, click objects by name and
// compare two views of the outcome: the network's list of adverts on screen and the active objects
// in the scene. The steps inside a test share one world, so each builds on the state left by those
// before it.
constexpr float kFrame = 1.0f / 60;

class Adverts : public ::testing::Test {
 protected:
  explicit Adverts(double fillRate = 1) : log(world.log()) {
    world.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>());
    world.AddSystem<RenderSettings>();
    AdSettings ads = DefaultAdSettings(true);
    ads.network.fill_rate = fillRate;
    ads.units.Real_BannerID = "velkaro/banner-from-the-file";
    world.AddSystem<HouseAdNetwork>(ads);
    world.prefs().SetString(keys::PlayerType, player_type::Guest);
    InstallGame(world);
  }
  void Run(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest whole frame: 0.1 s becomes 6 frames and
    // 15.2 s becomes 912. Plain truncation could lose a frame when the quotient lands just below a
    // whole number.
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5); i < n; ++i) world.Frame(kFrame);
  }
  void Click(std::string_view target) {
    // A failed assertion returns from Click only, so the frame is skipped while the calling test
    // carries on.
    ASSERT_EQ(ui.Click(target), std::nullopt) << target;
    world.Frame(kFrame);
  }
  bool Shown(const char* path) const {
    const GameObject* o = world.Find(path);
    return o && o->activeInHierarchy();
  }
  std::vector<OnScreenAdvert> OnScreen(AdFormat format) {
    std::vector<OnScreenAdvert> out;
    for (const OnScreenAdvert& a : world.System<HouseAdNetwork>().OnScreen())
      if (a.format == format) out.push_back(a);
    return out;
  }

  // Declared before log and ui because both are built from it, and members are constructed in
  // declaration order.
  WorldWith<UiSystem, PhysicsWorld> world;
  LogCapture log;
  UiScriptActions ui{world};
};

TEST_F(Adverts, TheMenusCarryTheBannerTheOfferAndAnInterstitialAfterTheGarage) {
  world.LoadScene(kStartScene);
  Run(0.1);
  ASSERT_EQ(OnScreen(AdFormat::Banner).size(), 1u);
  EXPECT_EQ(world.Instance<StandardAdsManager>()->Real_BannerID, "velkaro/banner-from-the-file");
  ASSERT_TRUE(Shown("Canvas/panelHome/slotRewardedOffer/panelReward"));
  EXPECT_TRUE(Shown("Canvas/panelHome/slotRewardedOffer/panelReward/btnShowAd"));

  // The offer: watch to the end, close, the experience is paid into its own counter.
  Click("btnShowAd");
  ASSERT_TRUE(Shown("AdsCanvas/rewarded"));
  Run(15.2);
  Click("AdsCanvas/rewarded/btnClose");
  EXPECT_EQ(world.prefs().GetInt(keys::XP, 0), 10);
  EXPECT_EQ(world.Find("Canvas/panelHome/slotRewardedOffer/panelReward/txtXPs")->GetComponent<Text>()->text(),
            "10");
  // The amount is read before these 186 frames pass, because the panel is expected to be gone by
  // their end.
  Run(3.1);
  EXPECT_FALSE(Shown("Canvas/panelHome/slotRewardedOffer/panelReward"));

  // Between screens: the car chosen, the garage closes and an interstitial comes up.
  Click("btnGarage");
  EXPECT_TRUE(OnScreen(AdFormat::Interstitial).empty());
  Click("btnStart");
  ASSERT_EQ(OnScreen(AdFormat::Interstitial).size(), 1u);
  EXPECT_TRUE(Shown("AdsCanvas/interstitial"));
  Run(3.1);
  Click("AdsCanvas/interstitial/btnClose");
  EXPECT_TRUE(OnScreen(AdFormat::Interstitial).empty());
  EXPECT_TRUE(Shown("Canvas/panelHome")) << "the menu is where the player left it";
  // Exactly one: the interstitial has neither removed the banner nor left a second one behind.
  EXPECT_EQ(OnScreen(AdFormat::Banner).size(), 1u);
}

TEST_F(Adverts, TheBannerGoesWithItsSceneAndTheResultsHaveAManagerToClearIt) {
  world.LoadScene(kStartScene);
  Run(0.1);
  ASSERT_EQ(OnScreen(AdFormat::Banner).size(), 1u);
  world.LoadScene(SceneForMap(0));
  Run(0.1);
  EXPECT_TRUE(OnScreen(AdFormat::Banner).empty()) << "no banner over the race display";
  EXPECT_TRUE(world.Instance<StandardAdsManager>());
}

TEST_F(Adverts, EveryPromotionIsOfTheGameItself) {
  const std::vector<HouseAdCreative> promotions = HousePromotions();
  // The total follows the map list and the catalogue, so a new map or car calls for one more
  // promotion: 3 maps and 5 cars would need 11.
  EXPECT_EQ(promotions.size(), MapList().size() + CarCatalogue().size() + 3);
  std::set<std::string> headlines;
  for (const HouseAdCreative& p : promotions) {
    EXPECT_FALSE(p.headline.empty() || p.body.empty() || p.picture.empty() || p.action.empty());
    headlines.insert(p.headline);
  }
  // The set drops duplicates, so the sizes agree only when no headline repeats.
  EXPECT_EQ(headlines.size(), promotions.size()) << "no two alike";
  EXPECT_TRUE(headlines.count("Drift the " + MapList().at(0).name));

  world.LoadScene(kStartScene);
  Run(0.1);
  ASSERT_EQ(OnScreen(AdFormat::Banner).size(), 1u);
  EXPECT_TRUE(headlines.count(OnScreen(AdFormat::Banner)[0].creative.headline)) << "the network serves them";
}

class EmptyNetwork : public Adverts {
 protected:
  // TEST_F needs a fixture it can construct without arguments, hence a subclass to pass the fill
  // rate of 0.
  EmptyNetwork() : Adverts(0) {}
};

TEST_F(EmptyNetwork, NothingShowsAndTheVisitGoesOnAsIfThereWereNoAdverts) {
  world.LoadScene(kStartScene);
  Run(0.5);
  EXPECT_TRUE(world.System<HouseAdNetwork>().OnScreen().empty());
  EXPECT_FALSE(Shown("Canvas/panelHome/slotRewardedOffer/panelReward"));
  EXPECT_TRUE(log.Contains("HandleFailedToReceiveAd event received with message: No fill."));
  Click("btnGarage");
  Click("btnNext");
  // This click brought up an interstitial in the first test; here the menu must be back straight
  // after it, with nothing to close.
  Click("btnStart");
  EXPECT_TRUE(Shown("Canvas/panelHome"));
  Click("btnPractice");
  Click("panelPractice/btnMap1");
  Click("btnStartPractice");
  Run(0.5);
  EXPECT_EQ(world.activeScene(), SceneForMap(1));
  world.LoadScene(kStartScene);
  Run(0.5);
  EXPECT_TRUE(Shown("Canvas/panelHome"));
  EXPECT_TRUE(world.System<HouseAdNetwork>().OnScreen().empty());
  EXPECT_EQ(world.prefs().GetInt(keys::XP, 0), 0);
}

}  // namespace
}  // namespace velkaro
