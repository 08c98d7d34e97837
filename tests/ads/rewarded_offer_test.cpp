// The rewarded-experience offer and the scene's advert triggers, on the house network.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ads/ads_ui.h"
#include "ads/rewad_ad_ui_text.h"
#include "ads_fixture.h"
#include "platform/ui/ui_builders.h"
#include "vocabulary/profile_keys.h"

namespace velkaro::test {
namespace {

// The offer as a scene sets it up: the panel hidden, the confirmation text with its animation.
struct Offer : AdsWorld {
  explicit Offer(AdSettings settings = HeadlessAds(), std::filesystem::path profile = {})
      : AdsWorld(std::move(settings), AdPacing::Paced, std::move(profile)) {
    GameObject& canvas = CreateCanvas(world).gameObject();
    panel = &CreateUiElement(world, "panelReward", &canvas, {0, 0}, {360, 200});
    button = &CreateButton(world, "btnShowAd", panel, {0, 0}, {300, 72}, "Watch an ad");
    reward = &CreateText(world, "txtReward", panel, {0, 0}, {300, 72}, "");
    xps = &CreateText(world, "txtXPs", panel, {0, -70}, {120, 32}, "");
    offer = &world.CreateObject("RewadAdUIText").AddComponent<RewadAdUIText>();
    offer->adsManager = *manager;
    offer->btnShowAd = *button;
    offer->txtRewardAnim = reward->gameObject().AddComponent<PopAnimation>();
    offer->txtReward = *reward;
    offer->panelReward = *panel;
    offer->txtXPs = *xps;
    button->AddListener([o = offer] { o->ShowAd(); });
    // Hidden before creation completes, so that a panel seen later was brought up by the offer
    // itself.
    panel->SetActive(false);
    world.CompleteCreation();
  }
  // Plays the advert to its end and closes it.
  void Watch() {
    // The reward is due at 15 s, so 15.2 s is past it and the closing cannot forfeit it. The two
    // frames afterwards let the closing reach the manager.
    ASSERT_TRUE(button->Click());
    Seconds(15.2);
    for (const OnScreenAdvert& a : OnScreen(AdFormat::Rewarded)) network().Close(a.id);
    Frames(2);
  }
  GameObject* panel = nullptr;
  Button* button = nullptr;
  Text* reward = nullptr;
  Text* xps = nullptr;
  RewadAdUIText* offer = nullptr;
};

TEST(RewardedOffer, ComesUpWhenAnAdvertIsReadyAndPaysItIntoItsOwnCounter) {
  // The process id keeps test runs that go on side by side out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velkaro-offer-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  Offer o(HeadlessAds(), folder);
  // The two counters start apart, so the 10 XP can be traced: 35 becomes 45, while the level stays
  // at 500.
  o.world.prefs().SetInt(keys::XP, 35);
  o.world.prefs().SetInt(keys::PlayerLevel, 500);
  EXPECT_FALSE(o.panel->activeSelf());
  o.Frames(2);  // the advert asked for at start has loaded
  ASSERT_TRUE(o.panel->activeSelf());
  EXPECT_TRUE(o.button->gameObject().activeSelf());
  EXPECT_FALSE(o.reward->gameObject().activeSelf());
  EXPECT_EQ(o.CountLines("Rewarded Ad Loaded"), 1);

  ASSERT_TRUE(o.button->Click());
  o.Seconds(15.2);  // the reward is due at 15 s and reaches the offer a frame later
  EXPECT_EQ(o.world.prefs().GetInt(keys::XP, 0), 45);
  EXPECT_EQ(o.world.prefs().GetInt(keys::PlayerLevel, 0), 500) << "race experience untouched";
  Log quiet;
  quiet.SetEcho(false);
  // A second store opened on the same folder reads what is on disk, where the world's own store
  // would answer from memory even if nothing had been saved.
  EXPECT_EQ(PrefsStore::Open(folder, quiet).GetInt(keys::XP, 0), 45) << "saved at once";
  EXPECT_EQ(o.xps->text(), "45");
  EXPECT_EQ(o.reward->text(), "10 XP");
  EXPECT_TRUE(o.reward->gameObject().activeSelf());
  EXPECT_FALSE(o.button->gameObject().activeSelf());
  EXPECT_TRUE(o.offer->txtRewardAnim->playing());

  // Together with the 973 frames above this makes 1152 frames, exactly 18 s after the click. The
  // reward arrived a frame after 15 s, so its three seconds are not quite over; the next 0.3 s
  // takes it past them.
  o.Seconds(2.8);
  EXPECT_TRUE(o.panel->activeSelf()) << "the confirmation stays three seconds";
  o.Seconds(0.3);
  EXPECT_FALSE(o.panel->activeSelf());
  std::filesystem::remove_all(folder);
}

TEST(RewardedOffer, TwoRewardsInOneVisitAreImpossible) {
  Offer o;
  o.Frames(2);
  o.Watch();
  EXPECT_EQ(o.world.prefs().GetInt(keys::XP, 0), 10);
  // Called directly because the button is hidden once the reward is paid. The 20 s that follow
  // outlast a whole advert, so a second reward would show up in the counter.
  o.offer->ShowAd();  // the used advert: the manager finds nothing loaded
  o.Seconds(20);
  EXPECT_EQ(o.world.prefs().GetInt(keys::XP, 0), 10);
  EXPECT_FALSE(o.panel->activeSelf()) << "and the panel does not come back";
}

TEST(RewardedOffer, ClosedBeforeTheRewardPaysNothingAndTheButtonDoesNothingMore) {
  Offer o;
  o.Frames(2);
  ASSERT_TRUE(o.button->Click());
  o.Seconds(5);
  // Closed at 5 s of 15. The offer stays up because only a reward replaces the button with the
  // confirmation.
  o.network().Close(o.OnScreen(AdFormat::Rewarded).at(0).id);
  o.Seconds(1);
  EXPECT_EQ(o.world.prefs().GetInt(keys::XP, 0), 0);
  EXPECT_TRUE(o.panel->activeSelf());
  EXPECT_TRUE(o.button->gameObject().activeSelf());
  // The click is accepted, but the advert is used up and no other has been requested, so nothing
  // appears.
  ASSERT_TRUE(o.button->Click());
  o.Seconds(20);
  EXPECT_TRUE(o.OnScreen(AdFormat::Rewarded).empty());
  EXPECT_EQ(o.world.prefs().GetInt(keys::XP, 0), 0);
}

TEST(RewardedOffer, WithNoAdvertToHaveThePanelNeverShows) {
  AdSettings s = HeadlessAds();
  s.network.fill_rate = 0;
  Offer o(s);
  o.Seconds(5);
  EXPECT_FALSE(o.panel->activeSelf());
  // Exactly one failure is heard in five seconds, so the offer does not ask again either.
  EXPECT_EQ(o.heard, (std::vector<Heard>{{RewardedVideoAdEvent::AdFailedToLoad, -1}}));
}

TEST(RewardedOffer, AHugeRewardStopsAtTheTopOfTheCounter) {
  AdSettings s = HeadlessAds();
  s.network.reward_amount = 1e6;
  Offer o(s);
  // 2147000000 plus 1000000 is 2148000000, above the 32-bit maximum of 2147483647. The sum must
  // stop there and not wrap to a negative number.
  o.world.prefs().SetInt(keys::XP, 2147000000);
  o.Frames(2);
  o.Watch();
  EXPECT_EQ(o.world.prefs().GetInt(keys::XP, 0), 2147483647);
}

TEST(AdsUI, PutsUpTheBannerAndShowsTheInterstitialOnlyOnceLoaded) {
  AdSettings s = HeadlessAds();
  // A load of one second leaves room to call ShowInterstitial too early. That call is not
  // remembered: after the load only the banner is up, and the interstitial needs a second call.
  s.network.load_latency = 1;
  AdsWorld ads(s);
  AdsUI& ui = ads.world.CreateObject("AdsUI").AddComponent<AdsUI>();
  ads.Frames(1);
  ASSERT_TRUE(ads.manager->bannerView && ads.manager->interstitial);
  ui.ShowInterstitial();  // still loading: nothing
  ads.Frames(1);
  EXPECT_TRUE(ads.OnScreen(AdFormat::Interstitial).empty());
  ads.Seconds(1.1);
  EXPECT_EQ(ads.OnScreen(AdFormat::Banner).size(), 1u);
  ui.ShowInterstitial();
  EXPECT_EQ(ads.OnScreen(AdFormat::Interstitial).size(), 1u);
}

}  // namespace
}  // namespace velkaro::test
