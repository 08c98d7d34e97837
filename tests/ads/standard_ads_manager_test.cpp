// The ad manager against the house-ad network: which unit each advert uses, the log lines, the
// interstitial's next request on opening, the rewarded notifications and their order, the random
// gates, and what a failed or empty network does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "ads_fixture.h"

namespace velkaro::test {
namespace {

using E = RewardedVideoAdEvent;

// Takes a plain function pointer, so the lambdas passed in cannot capture anything; each changes a
// fresh copy of the headless settings.
AdSettings WithNetwork(void (*change)(AdNetworkSettings&)) {
  AdSettings s = HeadlessAds();
  change(s.network);
  return s;
}

TEST(StandardAdsManager, TheNewestManagerIsTheInstanceAndEachInitialisesOnce) {
  AdsWorld ads;
  int initialised = 0;
  // Set after the fixture has already made the first manager. A count of 2 therefore needs the
  // first one's event to come out later, and more than 2 would mean that a manager initialised
  // twice.
  ads.network().SetEventObserver([&](const AdEventRecord& r) { initialised += r.event == "initialized"; });
  StandardAdsManager& second = ads.AddManager("second");
  EXPECT_EQ(ads.world.Instance<StandardAdsManager>().get(), &second);
  ads.Frames(3);
  EXPECT_EQ(initialised, 2);
  // The first manager still exists at this point, yet the instance becomes empty and does not fall
  // back to it.
  ads.world.Destroy(second.gameObject());
  ads.Frames(1);
  EXPECT_FALSE(ads.world.Instance<StandardAdsManager>()) << "no older manager takes over";
}

TEST(StandardAdsManager, TheBannerComesFromTheProductionUnitShowsAtTheTopAndClearsForGood) {
  AdsWorld ads;
  std::vector<std::string> units;
  ads.network().SetEventObserver([&](const AdEventRecord& r) {
    if (r.format == "banner") units.push_back(r.unit);
  });
  // Changed after the manager was created, so the request must read the unit when it is made and
  // not keep an earlier copy.
  ads.manager->Real_BannerID = "velkaro/banner-test-scene";
  ads.manager->ShowLoadBannerAd();
  EXPECT_TRUE(ads.OnScreen(AdFormat::Banner).empty()) << "nothing shows before the load has come back";
  ads.Frames(2);
  ASSERT_EQ(ads.OnScreen(AdFormat::Banner).size(), 1u);
  EXPECT_EQ(ads.CountLines("HandleAdLoaded event received"), 1);
  // The whole list is compared, so just one banner event may have been recorded up to here.
  EXPECT_EQ(units, std::vector<std::string>{"velkaro/banner-test-scene"});
  ASSERT_NE(ads.world.Find("AdsCanvas/banner"), nullptr);

  ads.manager->RequestBanner();  // the newest replaces the one before
  ads.Frames(2);
  EXPECT_EQ(ads.OnScreen(AdFormat::Banner).size(), 1u);
  EXPECT_EQ(ads.CountLines("HandleAdLoaded event received"), 2);

  ads.manager->ClearBannerAd();
  EXPECT_TRUE(ads.OnScreen(AdFormat::Banner).empty());
  ASSERT_TRUE(ads.manager->bannerView) << "the reference stays";
  EXPECT_TRUE(ads.manager->bannerView->IsDestroyed());
  ads.manager->ClearBannerAd();  // again: nothing left to destroy
  ads.Seconds(2);
  EXPECT_TRUE(ads.OnScreen(AdFormat::Banner).empty()) << "nothing reloads a banner";
}

TEST(StandardAdsManager, ATappedBannerLogsOpenedAndClosed) {
  AdsWorld ads;
  ads.manager->RequestBanner();
  ads.Frames(2);
  // One tap yields both lines, opened and closed, without the test closing anything.
  ads.network().TapBanner(ads.OnScreen(AdFormat::Banner).at(0).id);
  ads.Frames(2);
  EXPECT_EQ(ads.CountLines("HandleAdOpened event received"), 1);
  EXPECT_EQ(ads.CountLines("HandleAdClosed event received"), 1);
}

// Each case makes the load fail for another reason, and the log line must carry that reason's
// message.
TEST(StandardAdsManager, FailedBannerAndInterstitialLoadsAreLoggedWithTheMessageAndNotRetried) {
  struct Case {
    const char* what;
    AdSettings settings;
    std::string bannerUnit;
    std::string message;
  };
  const Case cases[] = {
      {"no fill", WithNetwork([](AdNetworkSettings& n) { n.fill_rate = 0; }), "velkaro/banner", "No fill."},
      {"network failure", WithNetwork([](AdNetworkSettings& n) { n.failure_rate = 1; }), "velkaro/banner",
       "Network error."},
      {"a unit of another format", HeadlessAds(), "velkaro/rewarded",
       "Invalid ad unit ID: velkaro/rewarded is not for banner adverts."},
      {"no unit", HeadlessAds(), "", "Missing ad unit ID."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdsWorld ads(c.settings);
    ads.manager->Real_BannerID = c.bannerUnit;
    ads.manager->RequestBanner();
    // Three seconds leave time for a retry, which would log the message a second time and break
    // the count of 1.
    ads.Seconds(3);
    EXPECT_EQ(ads.CountLines("HandleFailedToReceiveAd event received with message: " + c.message), 1);
    EXPECT_TRUE(ads.OnScreen(AdFormat::Banner).empty());
  }
  AdsWorld empty(WithNetwork([](AdNetworkSettings& n) { n.fill_rate = 0; }));
  empty.manager->RequestInterstitial();
  empty.Seconds(3);
  EXPECT_EQ(empty.CountLines("HandleFailedToReceiveAd event received with message: No fill."), 1);
  // A failed load leaves nothing to show, so this call must be harmless.
  empty.manager->ShowInterstitialAdIfLoaded();
  empty.Frames(2);
  EXPECT_TRUE(empty.OnScreen(AdFormat::Interstitial).empty());
}

TEST(StandardAdsManager, AnInterstitialAskedForBeforeItsFirstLoadShowsOnlyOnALaterCall) {
  // Half a second of loading puts the first call before the load and the second, after 0.6 s more,
  // behind it. The first is dropped, not queued: nothing appears until the manager is asked again.
  AdsWorld ads(WithNetwork([](AdNetworkSettings& n) { n.load_latency = 0.5; }));
  ads.manager->RequestInterstitial();
  ads.Frames(1);
  ads.manager->ShowInterstitialAdIfLoaded();
  ads.Frames(1);
  EXPECT_TRUE(ads.OnScreen(AdFormat::Interstitial).empty());
  EXPECT_EQ(ads.CountLines("HandleAdOpened event received"), 0);
  ads.Seconds(0.6);
  ads.manager->ShowInterstitialAdIfLoaded();
  EXPECT_EQ(ads.OnScreen(AdFormat::Interstitial).size(), 1u);
  ads.Frames(1);  // the opening fires as this frame ends, and reaches the manager in the next
  EXPECT_EQ(ads.CountLines("HandleAdOpened event received"), 0);
  ads.Frames(1);
  EXPECT_EQ(ads.CountLines("HandleAdOpened event received"), 1);
}

TEST(StandardAdsManager, ShowingTwiceInARowShowsTheNextOneOnlyOnceItHasLoaded) {
  AdsWorld ads(WithNetwork([](AdNetworkSettings& n) { n.load_latency = 0.5; }));
  ads.manager->RequestInterstitial();
  ads.Seconds(0.6);
  // Holding the pointer keeps the first advert alive, so the next one cannot get the same address
  // and the comparison below is reliable.
  const std::shared_ptr<InterstitialAd> first = ads.manager->interstitial;
  ads.manager->ShowInterstitialAdIfLoaded();
  ads.manager->ShowInterstitialAdIfLoaded();  // the same one, on screen already: nothing
  EXPECT_EQ(ads.OnScreen(AdFormat::Interstitial).size(), 1u);
  // Two frames carry the opening to the manager, whose handler then replaces interstitial with a
  // new request. Until that one has loaded, further calls show nothing, even though an advert is
  // still on screen.
  ads.Frames(2);
  // Its opening asked for the next one, which is still loading.
  EXPECT_NE(ads.manager->interstitial, first);
  ads.manager->ShowInterstitialAdIfLoaded();
  EXPECT_EQ(ads.OnScreen(AdFormat::Interstitial).size(), 1u);
  ads.network().Close(ads.OnScreen(AdFormat::Interstitial).at(0).id);
  // Longer than the 0.5 s load, so the second advert is ready for the next call.
  ads.Seconds(0.6);
  EXPECT_EQ(ads.CountLines("HandleAdClosed event received"), 1);
  ads.manager->ShowInterstitialAdIfLoaded();
  ASSERT_EQ(ads.OnScreen(AdFormat::Interstitial).size(), 1u);
  ads.Frames(2);
  EXPECT_EQ(ads.CountLines("HandleAdOpened event received"), 2);
  EXPECT_EQ(ads.CountLines("HandleAdLoaded event received"), 2) << "the third is still loading";
}

// The banner draws come from the game's one random source; a fixed seed makes the count exact
// from run to run, and the bounds hold for any seed with overwhelming odds.
TEST(StandardAdsManager, RandomGatesPassOneCallInChanceMinusOne) {
  struct Case {
    int chance;
    double share;
  };
  for (const Case c : {Case{5, 0.25}, Case{3, 0.5}, Case{2, 1.0}, Case{1, 1.0}, Case{0, 1.0}}) {
    for (std::uint64_t seed : {1u, 99u}) {
      SCOPED_TRACE("chance " + std::to_string(c.chance) + ", seed " + std::to_string(seed));
      AdsWorld ads;
      ads.world.random().Seed(seed);
      constexpr int kCalls = 4000;
      int banners = 0;
      for (int i = 0; i < kCalls; ++i) {
        // A call that passes the gate puts a new object in bannerView, so a changed pointer counts
        // as one banner. No frame runs in this loop; requests are counted, not banners on screen.
        const BannerView* before = ads.manager->bannerView.get();
        ads.manager->ShowLoadBannerAdRandomly(c.chance);
        banners += ads.manager->bannerView.get() != before;
      }
      // At a share of 0.5 the standard deviation over 4000 calls is about 0.008, so 0.03 is nearly
      // four of them.
      EXPECT_NEAR(banners / double(kCalls), c.share, 0.03);
    }
  }
}

TEST(StandardAdsManager, TheRandomInterstitialGateDrawsOnlyForALoadedOne) {
  AdsWorld ads;
  ads.manager->ShowInterstitialAdIfLoadedRandomly(5);  // none yet: no draw
  // The fixture seeds the world with 7. If a new source with that seed gives the same first
  // number, nothing has been drawn yet; the two seeds must be changed together.
  Random untouched(7);
  EXPECT_EQ(ads.world.random().Range(0, 1000000), untouched.Range(0, 1000000));
  int shown = 0;
  for (int i = 0; i < 400; ++i) {
    ads.manager->RequestInterstitial();
    ads.Frames(1);
    ads.manager->ShowInterstitialAdIfLoadedRandomly(5);
    // OnScreen returns a copy, so closing adverts inside the loop is fine. Each is closed at once,
    // so that the next round counts only its own.
    for (const OnScreenAdvert& a : ads.OnScreen(AdFormat::Interstitial)) {
      ++shown;
      ads.network().Close(a.id);
    }
  }
  // About 100 of the 400 rounds should show one; 0.07 is a little over three standard deviations.
  EXPECT_NEAR(shown / 400.0, 0.25, 0.07);
}

TEST(StandardAdsManager, ARewardedAdvertWatchedToTheEndNotifiesLoadedRewardAndClosedInOrder) {
  AdsWorld ads;
  std::vector<int> order;
  // These join after the fixture's own listener. They record 2 and 3 so that a changed calling
  // order would be visible.
  ads.manager->RewardedAdEvent.Subscribe([&](E, std::int32_t) { order.push_back(2); });
  ads.manager->RewardedAdEvent.Subscribe([&](E, std::int32_t) { order.push_back(3); });
  EXPECT_FALSE(ads.manager->isRewardedVideoAdLoaded());
  ads.manager->RequestRewarded();
  ads.Frames(2);
  EXPECT_TRUE(ads.manager->isRewardedVideoAdLoaded());
  EXPECT_EQ(ads.heard, (std::vector<Heard>{{E::AdLoaded, 1}}));
  EXPECT_EQ(order, (std::vector<int>{2, 3})) << "listeners in the order they subscribed";

  ads.manager->ShowRewardedAdIfLoaded();
  EXPECT_FALSE(ads.manager->isRewardedVideoAdLoaded()) << "an advert plays once";
  // Stops about 0.2 s short of the 15 s at which the reward is due; the 0.4 s further down then
  // crosses it.
  ads.Seconds(14.8);
  EXPECT_EQ(ads.CountLines("HandleRewardedAdOpening event received"), 1);
  EXPECT_EQ(ads.heard.size(), 1u) << "no reward before the end";
  ads.Seconds(0.4);
  EXPECT_EQ(ads.heard, (std::vector<Heard>{{E::AdLoaded, 1}, {E::RewardEarned, 10}}));
  // The advert stays on screen after the reward until it is closed, so AdClosed can only come
  // after RewardEarned here.
  ads.network().Close(ads.OnScreen(AdFormat::Rewarded).at(0).id);
  ads.Frames(2);
  EXPECT_EQ(ads.heard, (std::vector<Heard>{{E::AdLoaded, 1}, {E::RewardEarned, 10}, {E::AdClosed, 0}}));

  ads.manager->ShowRewardedAdIfLoaded();  // used: the manager does not even ask
  ads.Frames(2);
  EXPECT_EQ(ads.heard.size(), 3u);
}

TEST(StandardAdsManager, ARewardedAdvertClosedBeforeItsEndNotifiesOnlyClosed) {
  AdsWorld ads;
  ads.manager->RequestRewarded();
  ads.Frames(2);
  ads.manager->ShowRewardedAdIfLoaded();
  ads.Seconds(5);
  ads.network().Close(ads.OnScreen(AdFormat::Rewarded).at(0).id);
  // Runs well past the moment the reward would have been due, so a timer left running after the
  // closing would be caught.
  ads.Seconds(20);
  EXPECT_EQ(ads.heard, (std::vector<Heard>{{E::AdLoaded, 1}, {E::AdClosed, 0}}));
}

TEST(StandardAdsManager, TheRewardIsTruncatedTowardZero) {
  AdsWorld ads(WithNetwork([](AdNetworkSettings& n) { n.reward_amount = 10.9; }));
  ads.manager->RequestRewarded();
  ads.Frames(2);
  ads.manager->ShowRewardedAdIfLoaded();
  ads.Seconds(15.1);
  ASSERT_EQ(ads.heard.size(), 2u);
  EXPECT_EQ(ads.heard[1], (Heard{E::RewardEarned, 10}));

  struct Case {
    double amount;
    std::int32_t paid;
  };
  // The fraction is cut, not rounded: 0.99 pays 0 and -3.7 gives -3. Amounts beyond 32 bits stop
  // at the nearest limit and NaN gives 0, since converting such values with a plain cast is
  // undefined.
  for (const Case c :
       {Case{10.9, 10}, Case{0.99, 0}, Case{-3.7, -3}, Case{1e12, std::numeric_limits<std::int32_t>::max()},
        Case{-1e12, std::numeric_limits<std::int32_t>::min()}, Case{std::nan(""), 0}})
    EXPECT_EQ(RewardAmount(c.amount), c.paid) << c.amount;
}

TEST(StandardAdsManager, AFailedRewardedLoadOrShowTellsListenersAdFailedToLoad) {
  struct Case {
    const char* what;
    AdSettings settings;
    std::string unit;
  };
  const Case cases[] = {
      {"no fill", WithNetwork([](AdNetworkSettings& n) { n.fill_rate = 0; }), "house-test/rewarded"},
      {"network failure", WithNetwork([](AdNetworkSettings& n) { n.failure_rate = 1; }),
       "house-test/rewarded"},
      {"no unit", HeadlessAds(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdsWorld ads(c.settings);
    // Rewarded requests read Test_RewardedID, unlike the banner, which reads Real_BannerID.
    // Emptying this field is what makes the last case fail.
    ads.manager->Test_RewardedID = c.unit;
    ads.manager->RequestRewarded();
    ads.Seconds(2);
    EXPECT_EQ(ads.heard, (std::vector<Heard>{{E::AdFailedToLoad, -1}}));
    ads.manager->ShowRewardedAdIfLoaded();
    ads.Seconds(2);
    EXPECT_EQ(ads.heard.size(), 1u) << "nothing retried, nothing shown";
  }
  // Shown when it is not ready (the service is asked directly: the manager never does that).
  AdsWorld ads(WithNetwork([](AdNetworkSettings& n) { n.load_latency = 0.5; }));
  // The slow load makes sure that the advert is not ready on the next line. A failed show is
  // reported with the same event as a failed load, and the load itself still completes: listeners
  // may hear AdLoaded after AdFailedToLoad.
  ads.manager->RequestRewarded();
  ads.manager->rewardedAd->Show();
  ads.Seconds(1);
  EXPECT_EQ(ads.heard, (std::vector<Heard>{{E::AdFailedToLoad, -1}, {E::AdLoaded, 1}}));
}

TEST(StandardAdsManager, ListenersRunOnTheMainThreadAndADestroyedManagerHearsNothing) {
  AdsWorld ads;
  std::vector<std::thread::id> threads;
  ads.manager->RewardedAdEvent.Subscribe(
      [&](E, std::int32_t) { threads.push_back(std::this_thread::get_id()); });
  ads.manager->RequestRewarded();
  ads.Frames(2);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_TRUE(threads[0] == std::this_thread::get_id());

  ads.manager->ShowRewardedAdIfLoaded();
  // Destroyed while the advert plays. The 16 s that follow include the reward at 15 s, which must
  // reach nobody, so heard keeps only the AdLoaded from before.
  ads.world.Destroy(ads.manager->gameObject());
  ads.Seconds(16);
  EXPECT_EQ(ads.heard.size(), 1u);
  EXPECT_EQ(ads.OnScreen(AdFormat::Rewarded).size(), 1u) << "an advert on screen stays until it is closed";
}

TEST(StandardAdsManager, UnsubscribedListenersHearNothingMore) {
  AdsWorld ads;
  int calls = 0;
  // The id returned by Subscribe is the only handle for removing a listener. The fixture's own
  // listener stays subscribed and still hears the load.
  const int id = ads.manager->RewardedAdEvent.Subscribe([&](E, std::int32_t) { ++calls; });
  ads.manager->RewardedAdEvent.Unsubscribe(id);
  ads.manager->RequestRewarded();
  ads.Frames(2);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ads.heard.size(), 1u);
}

TEST(StandardAdsManager, WithoutAnAdServiceEveryCallDoesNothing) {
  // A bare world without the fixture's HouseAdNetwork. The requests must leave all three advert
  // pointers empty, and the manager still registers as the instance.
  World world;
  StandardAdsManager& m = world.CreateObject("m").AddComponent<StandardAdsManager>();
  world.CompleteCreation();
  m.ShowLoadBannerAd();
  m.RequestInterstitial();
  m.RequestRewarded();
  m.ShowInterstitialAdIfLoaded();
  m.ShowRewardedAdIfLoaded();
  m.ClearBannerAd();
  world.Frame(kAdFrame);
  EXPECT_FALSE(m.bannerView || m.interstitial || m.rewardedAd);
  EXPECT_EQ(world.Instance<StandardAdsManager>().get(), &m);
}

// As in a window: the service's thread fires while frames run, and whatever the timing, every
// notification reaches the listeners on the main thread, in the advert's order. The
// thread-sanitizer build runs this over and over.
TEST(StandardAdsManager, FreeRunningNotificationsReachTheMainThreadInOrder) {
  AdSettings s = HeadlessAds();
  // Short adverts let ten of them finish quickly, and a close delay of 0 lets the loop close
  // interstitials as soon as it wants to.
  s.network.rewarded_length = 0.1;
  s.network.interstitial_close_delay = 0;
  AdsWorld ads(s, AdPacing::FreeRunning);
  const std::thread::id main = std::this_thread::get_id();
  bool elsewhere = false;
  ads.manager->RewardedAdEvent.Subscribe(
      [&](E, std::int32_t) { elsewhere = elsewhere || std::this_thread::get_id() != main; });
  ads.manager->RequestBanner();
  ads.manager->RequestInterstitial();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads heard without a lock, which holds only while listeners run on this thread, the very
  // thing being tested.
  const auto closed = [&] { return std::count(ads.heard.begin(), ads.heard.end(), Heard{E::AdClosed, 0}); };
  long asked = 0;
  // Thirty notifications are ten adverts with three each. The deadline keeps a lost notification
  // from hanging the test; the size check after the loop then fails instead.
  while (ads.heard.size() < 30 && std::chrono::steady_clock::now() < deadline) {
    // A new request waits until the previous advert's AdClosed has been heard. Otherwise the
    // notifications of two adverts could mix and the groups of three below would not line up.
    if (asked == closed()) {  // one rewarded advert at a time, as the offer asks for them
      ads.manager->RequestRewarded();
      ++asked;
    }
    ads.manager->ShowRewardedAdIfLoaded();
    ads.manager->ShowInterstitialAdIfLoaded();  // each opening asks for the next
    for (const OnScreenAdvert& a : ads.network().OnScreen())
      if (a.format != AdFormat::Banner && ads.world.time().unscaledTime() - a.shownAt > 0.15)
        ads.network().Close(a.id);
    // World time moves 0.01 s a frame. Adverts are closed after more than 0.15 s of it, beyond the
    // 0.1 s length, so that the reward comes before the closing.
    ads.world.Frame(0.01f);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(ads.heard.size(), 30u);
  for (size_t i = 0; i < ads.heard.size(); i += 3)
    EXPECT_EQ(std::vector<Heard>(ads.heard.begin() + i, ads.heard.begin() + i + 3),
              (std::vector<Heard>{{E::AdLoaded, 1}, {E::RewardEarned, 10}, {E::AdClosed, 0}}))
        << "advert " << i / 3;
  EXPECT_FALSE(elsewhere);
  // Rewarded openings log a different line and no banner is tapped, so these are interstitials. At
  // least two show that an opening led to a further advert.
  EXPECT_GE(ads.CountLines("HandleAdOpened event received"), 2);
}

}  // namespace
}  // namespace velkaro::test
