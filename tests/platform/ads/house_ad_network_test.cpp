// The house-ad network on its own: its events come from its own thread, at the frame the settings
// say, and its adverts are UI objects with the controls a player uses.
#include "platform/ads/house_ad_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {
namespace {

// What the handlers saw, written on the service's thread and read by the test once it has settled.
struct Seen {
  // Guards both vectors. They grow together under one lock, so an event and its thread share an
  // index.
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  void Add(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
    threads.push_back(std::this_thread::get_id());
  }
  // Returns a copy, so the caller can compare it without holding the lock while handlers may still
  // add to the original.
  std::vector<std::string> Events() {
    std::lock_guard lock(mutex);
    return events;
  }
};

// The handlers are filled in by position. Loaded, opening and closed have the same signature, so
// reordering those fields would still compile but record the wrong names. They hold the recorder
// by reference, so it must outlive their last call.
RewardedAdHandlers Recording(Seen& seen) {
  return {[&] { seen.Add("loaded"); },
          [&](const std::string& m) { seen.Add("failed_to_load: " + m); },
          [&] { seen.Add("opening"); },
          [&](const std::string& m) { seen.Add("failed_to_show: " + m); },
          [&](const AdReward& r) {
            // The cast drops any fraction, so an amount of 10 is recorded as "reward XP 10".
            seen.Add("reward " + r.type + " " + std::to_string(static_cast<int>(r.amount)));
          },
          [&] { seen.Add("closed"); }};
}

// Interstitials and banners take no reward or failed-to-show handler. The rest are reused from
// Recording, so the same event has the same text for all formats.
AdHandlers Plain(Seen& seen) {
  RewardedAdHandlers r = Recording(seen);
  return {r.onAdLoaded, r.onAdFailedToLoad, r.onAdOpening, r.onAdClosed};
}

struct Network {
  // The defaults suit tests that step time by hand: no load latency, and events paced by frames
  // rather than by the wall clock.
  explicit Network(AdSettings settings = DefaultAdSettings(true), AdPacing pacing = AdPacing::Paced) {
    world.AddSystem<HouseAdNetwork>(std::move(settings), pacing);
  }
  HouseAdNetwork& ads() { return world.System<HouseAdNetwork>(); }
  // Moves game time on by n times dt, so 150 frames of 0.02 make 3 s.
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) world.Frame(dt);
  }
  World world;
};

TEST(HouseAdNetwork, HandlersRunOnTheServiceThreadAtTheEndOfTheFrameOfTheRequest) {
  Network n;
  Seen seen;
  auto interstitial = n.ads().CreateInterstitial("house-test/interstitial", Plain(seen));
  n.world.Frame(0.02f);
  interstitial->LoadAd({});
  // The request alone changes nothing; the load completes only when a frame runs.
  EXPECT_FALSE(interstitial->IsLoaded());
  n.world.Frame(0.02f);  // zero latency: it fires as the frame ends
  EXPECT_TRUE(interstitial->IsLoaded());
  ASSERT_EQ(seen.Events(), std::vector<std::string>{"loaded"});
  EXPECT_TRUE(seen.threads[0] != std::this_thread::get_id());
}

// Whatever the frame time, an event falls in the first frame that reaches its time.
TEST(HouseAdNetwork, LatencyAndTheRewardedLengthAreCountedInGameTime) {
  // The wait is not a whole number of frames at each step: 0.75 s at 1/30 is 22.5 frames, so the
  // event belongs to the 23rd, at about 0.767 s.
  for (const float dt : {1.0f / 30, 1.0f / 60, 1.0f / 144, 0.05f}) {
    SCOPED_TRACE(dt);
    AdSettings s = DefaultAdSettings(true);
    s.network.load_latency = 0.75;
    s.network.rewarded_length = 4;
    Network n(s);
    Seen seen;
    auto rewarded = n.ads().CreateRewarded("house-test/rewarded", Recording(seen));
    rewarded->LoadAd({});
    const double asked = n.world.time().unscaledTime();
    while (!rewarded->IsLoaded()) n.world.Frame(dt);
    const double loadedAt = n.world.time().unscaledTime();
    // Never early, and less than one frame late. The small margins absorb rounding where the wait
    // is close to a whole number of frames, such as 15 frames of 0.05 s.
    EXPECT_GE(loadedAt - asked, 0.75 - 1e-9);
    EXPECT_LT(loadedAt - asked, 0.75 + dt + 1e-6);

    rewarded->Show();
    // The rewarded length is counted from here, not from the load.
    const double shown = n.world.time().unscaledTime();
    while (seen.Events().size() < 3) n.world.Frame(dt);  // loaded, opening, reward
    EXPECT_EQ(seen.Events().back(), "reward XP 10");
    EXPECT_GE(n.world.time().unscaledTime() - shown, 4 - 1e-9);
    EXPECT_LT(n.world.time().unscaledTime() - shown, 4 + dt + 1e-6);
  }
}

TEST(HouseAdNetwork, AnInterstitialCanBeClosedOnlyAfterTheDelayAndThenLeavesTheScreen) {
  AdSettings s = DefaultAdSettings(true);
  s.network.interstitial_close_delay = 3;
  Network n(s);
  Seen seen;
  auto interstitial = n.ads().CreateInterstitial("velkaro/interstitial", Plain(seen));
  interstitial->LoadAd({});
  n.Frames(2, 0.02f);
  interstitial->Show();
  // One frame lets the advert's objects appear, so they can be found by path.
  n.Frames(1, 0.02f);
  GameObject* close = n.world.Find("AdsCanvas/interstitial/btnClose");
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(close->activeSelf());
  EXPECT_EQ(n.world.Find("AdsCanvas/interstitial/txtCloseIn")->GetComponent<Text>()->text(), "Close in 3");
  EXPECT_FALSE(close->GetComponent<Button>()->Click()) << "hidden: not usable";
  // Another 150 frames of 0.02 s add 3 s, enough to pass the close delay.
  n.Frames(150, 0.02f);
  ASSERT_TRUE(close->activeSelf());
  EXPECT_TRUE(close->GetComponent<Button>()->Click());
  n.Frames(2, 0.02f);
  EXPECT_EQ(seen.Events(), (std::vector<std::string>{"loaded", "opening", "closed"}));
  EXPECT_TRUE(n.ads().OnScreen().empty());
  EXPECT_EQ(n.world.Find("AdsCanvas/interstitial"), nullptr);
  interstitial->Show();  // shown once only
  n.Frames(2, 0.02f);
  // Still three events: the second Show neither opens the advert again nor reports another close.
  EXPECT_EQ(seen.Events().size(), 3u);
}

TEST(HouseAdNetwork, TheRewardedSequenceCountsDownAndItsCloseControlPaysOnlyAtTheEnd) {
  AdSettings s = DefaultAdSettings(true);
  s.network.rewarded_length = 6;
  // This delay governs the rewarded advert's close control too, despite its name.
  s.network.interstitial_close_delay = 2;
  Network n(s);
  Seen seen;
  auto rewarded = n.ads().CreateRewarded("house-test/rewarded", Recording(seen));
  rewarded->LoadAd({});
  n.Frames(1, 0.02f);
  rewarded->Show();
  n.Frames(1, 0.02f);
  const auto text = [&](const char* path) { return n.world.Find(path)->GetComponent<Text>()->text(); };
  EXPECT_EQ(text("AdsCanvas/rewarded/panelCard/txtCountdown"), "10 XP in 6");
  GameObject* close = n.world.Find("AdsCanvas/rewarded/btnClose");
  EXPECT_FALSE(close->activeSelf());
  // Kept to compare with the picture's place two seconds later.
  const Vec2 firstPosition = n.world.Find("AdsCanvas/rewarded/panelCard/imgPicture")
                                 ->GetComponent<RectTransform>()
                                 ->anchoredPosition;
  // 100 frames of 0.02 s are 2 s: the close delay has passed and 4 of the 6 s remain.
  n.Frames(100, 0.02f);
  EXPECT_EQ(text("AdsCanvas/rewarded/panelCard/txtCountdown"), "10 XP in 4  (X skips it)");
  EXPECT_NE(n.world.Find("AdsCanvas/rewarded/panelCard/imgPicture")
                ->GetComponent<RectTransform>()
                ->anchoredPosition,
            firstPosition)
      << "the sequence moves";
  EXPECT_TRUE(close->activeSelf()) << "skippable after the delay";
  // 200 more frames add the last 4 s. The reward is earned before the close control is pressed, so
  // the order below is reward, then closed.
  n.Frames(200, 0.02f);
  EXPECT_EQ(text("AdsCanvas/rewarded/panelCard/txtCountdown"), "Reward earned: 10 XP");
  close->GetComponent<Button>()->Click();
  n.Frames(2, 0.02f);
  EXPECT_EQ(seen.Events(), (std::vector<std::string>{"loaded", "opening", "reward XP 10", "closed"}));
}

TEST(HouseAdNetwork, ABannerLivesAsLongAsItsViewAndSurvivesASceneLoad) {
  Network n;
  // Two empty scenes, so the second load replaces the first and shows whether the banner depends
  // on the scene.
  n.world.scenes().Add(1, "One", [](World&) {});
  n.world.scenes().Add(2, "Two", [](World&) {});
  n.world.LoadScene(1);
  Seen seen;
  auto banner = n.ads().CreateBanner("velkaro/banner", AdSize::Banner, AdPosition::Top, Plain(seen));
  banner->LoadAd({});
  n.Frames(2, 0.02f);
  ASSERT_NE(n.world.Find("AdsCanvas/banner"), nullptr);
  const Rect rect = ScreenRect(*n.world.Find("AdsCanvas/banner"));
  EXPECT_NEAR(rect.center().x, kDefaultScreenSize.x / 2, 0.5) << "centred";
  // Screen y grows upwards, so the top edge is the large value.
  EXPECT_GT(rect.max().y, kDefaultScreenSize.y - 10) << "at the top";
  n.world.LoadScene(2);
  n.Frames(2, 0.02f);
  EXPECT_NE(n.world.Find("AdsCanvas/banner"), nullptr);
  // Dropping the view is the only request to remove the banner; no close call is made.
  banner.reset();
  n.Frames(2, 0.02f);
  EXPECT_EQ(n.world.Find("AdsCanvas/banner"), nullptr);
}

TEST(HouseAdNetwork, EveryFiredEventReachesTheObserverOnTheMainThreadInOrder) {
  Network n;
  std::vector<std::string> records;
  const std::thread::id main = std::this_thread::get_id();
  // The observer runs on the main thread, unlike the handlers, so it can fill the vector without a
  // lock.
  n.ads().SetEventObserver([&](const AdEventRecord& r) {
    EXPECT_TRUE(std::this_thread::get_id() == main);
    records.push_back(r.format + " " + r.event + (r.message.empty() ? "" : " " + r.message));
  });
  Seen seen;
  n.ads().Initialize({});
  // A banner unit on an interstitial makes this load fail. The record still says "interstitial",
  // because the format comes from the kind of advert and not from its ID.
  auto a = n.ads().CreateInterstitial("house-test/banner", Plain(seen));
  auto b = n.ads().CreateInterstitial("house-test/interstitial", Plain(seen));
  a->LoadAd({});
  b->LoadAd({});
  // Both loads finish in this frame, and their records keep the order of the LoadAd calls.
  n.Frames(1, 0.02f);
  b->Show();
  n.Frames(1, 0.02f);
  EXPECT_EQ(records,
            (std::vector<std::string>{"network initialized",
                                      "interstitial failed_to_load Invalid ad unit ID: house-test/banner is "
                                      "not for interstitial adverts.",
                                      "interstitial loaded", "interstitial opening"}));
}

// A window's network: its thread fires events while the main loop runs frames, and nothing waits.
// The thread-sanitizer build runs this to show the hand-off is race-free.
TEST(HouseAdNetwork, FreeRunningEventsArriveWhileTheMainLoopRuns) {
  AdSettings s = DefaultAdSettings(true);
  s.network.rewarded_length = 0.2;
  Network n(s, AdPacing::FreeRunning);
  // Atomic because the handlers raise it on the network's thread while the test reads it on its
  // own.
  std::atomic<int> fired = 0;
  std::vector<int> handedOver;  // main thread only
  const auto handOver = [&](int what) {
    ++fired;
    // The vector is touched only by posted work on the main thread, so it needs no lock. The
    // number is captured by value because the handler has returned by the time the work runs.
    n.world.mainThread()->Post([&, what] { handedOver.push_back(what); });
  };
  std::vector<std::shared_ptr<RewardedAd>> adverts;
  // Twenty adverts with three events each, loaded, reward and closed, give the 60 awaited below.
  for (int i = 0; i < 20; ++i) {
    RewardedAdHandlers h;
    h.onAdLoaded = [&, handOver] { handOver(1); };
    h.onUserEarnedReward = [&, handOver](const AdReward&) { handOver(2); };
    h.onAdClosed = [&, handOver] { handOver(3); };
    adverts.push_back(n.ads().CreateRewarded("house-test/rewarded", h));
    adverts.back()->LoadAd({});
  }
  // Wall time, not game time, so a lost event ends in a failed check rather than an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int frames = 0;
  while (handedOver.size() < 60 && std::chrono::steady_clock::now() < deadline) {
    for (auto& a : adverts)
      if (a->IsLoaded()) a->Show();
    // Closing waits for 0.3 s of game time, beyond the 0.2 s rewarded length. Closing sooner could
    // lose the reward, and the count would stop short of 60.
    for (const OnScreenAdvert& shown : n.ads().OnScreen())
      if (n.world.time().unscaledTime() - shown.shownAt > 0.3) n.ads().Close(shown.id);
    n.world.Frame(0.01f);
    ++frames;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(handedOver.size(), 60u) << "after " << frames << " frames";
  // Compared with the handed-over count, this shows that no handler ran more often than its work
  // arrived.
  EXPECT_EQ(fired.load(), 60);
}

}  // namespace
}  // namespace velkaro
