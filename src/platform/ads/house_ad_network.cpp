// Sections: the core (timeline, service thread) | the advert objects | the system
#include "platform/ads/house_ad_network.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "base/random.h"

namespace velkaro {

namespace {

enum class EventKind { Initialized, Loaded, FailedToLoad, Opening, FailedToShow, Reward, Closed };

const char* EventName(EventKind kind) {
  switch (kind) {
    case EventKind::Initialized:
      return "initialized";
    case EventKind::Loaded:
      return "loaded";
    case EventKind::FailedToLoad:
      return "failed_to_load";
    case EventKind::Opening:
      return "opening";
    case EventKind::FailedToShow:
      return "failed_to_show";
    case EventKind::Reward:
      return "reward";
    case EventKind::Closed:
      return "closed";
  }
  return "?";
}

// The network's own random stream, apart from the game's, so installing it never moves the game's
// sequence and its fills are the same in every run.
constexpr std::uint64_t kNetworkSeed = 0x5eedad;

// The format part of a unit identifier ("account/format-name").
bool UnitServes(const std::string& unitId, AdFormat format) {
  if (!IsAdUnitId(unitId)) return false;
  const std::string rest = unitId.substr(unitId.find('/') + 1);
  const std::string name = AdFormatName(format);
  return rest == name || rest.starts_with(name + "-");
}

}  // namespace

// --- the core ----------------------------------------------------------------------------------

// One advert object's state. The handlers and identity never change after creation; the rest is
// guarded by the core's mutex, except `loaded`, which IsLoaded reads from any thread.
struct AdSlot {
  AdSlot(std::uint64_t id, AdFormat format, std::string unit, RewardedAdHandlers handlers)
      : id(id), format(format), unit(std::move(unit)), handlers(std::move(handlers)) {}
  const std::uint64_t id;
  const AdFormat format;
  const std::string unit;
  const RewardedAdHandlers handlers;
  std::atomic<bool> loaded{false};

  enum class State { Idle, Loading, Loaded, Showing, Used, Failed, Destroyed };
  State state = State::Idle;
  HouseAdCreative creative;
  double shownAt = 0;
};

struct HouseAdNetwork::Core {
  struct Event {
    double due;
    std::uint64_t seq;
    EventKind kind;
    std::shared_ptr<AdSlot> slot;  // null for the initialisation
    std::string message;
    AdReward reward;
    std::function<void()> onInitialized;
  };

  Core(AdSettings settings, bool paced, std::uint64_t seed)
      : settings(std::move(settings)), paced(paced), random(seed) {
    creatives.push_back({"Velkaro", "Drift. Race. Repeat.", "", "Play"});
    worker = std::thread([this] { Loop(); });
  }
  ~Core() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    wake.notify_all();
    worker.join();
  }

  // --- under the lock ---
  void Push(EventKind kind, std::shared_ptr<AdSlot> slot, double due, std::string message = {},
            AdReward reward = {}) {
    timeline.push_back({due, nextSeq++, kind, std::move(slot), std::move(message), std::move(reward), {}});
    wake.notify_one();
  }
  std::vector<Event>::iterator NextDue() {
    auto best = timeline.end();
    for (auto it = timeline.begin(); it != timeline.end(); ++it)
      if (it->due <= horizon && it->seq < released &&
          (best == timeline.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)))
        best = it;
    return best;
  }
  // Waking the service thread when nothing is due costs a thread switch each frame, which is most
  // of a headless frame's budget; while it waits on `wake` it has looked at everything but this.
  bool WorkWaiting() { return firing || NextDue() != timeline.end(); }
  void Forget(const AdSlot& slot, std::optional<EventKind> only = std::nullopt) {
    std::erase_if(timeline,
                  [&](const Event& e) { return e.slot.get() == &slot && (!only || e.kind == *only); });
  }
  bool Draw(double rate) { return rate >= 1 || (rate > 0 && random.Value() < rate); }

  // --- the service thread ---
  void Loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (stop) return;
      auto due = NextDue();
      if (due == timeline.end()) {
        settled.notify_all();
        wake.wait(lock);
        continue;
      }
      Event e = std::move(*due);
      timeline.erase(due);
      if (!Apply(e)) continue;
      firing = true;
      lock.unlock();
      Call(e);
      lock.lock();
      firing = false;
    }
  }
  // The event's state change; false when it is not reported (its advert was destroyed).
  bool Apply(const Event& e) {
    AdSlot* slot = e.slot.get();
    if (slot && slot->state == AdSlot::State::Destroyed) return false;
    if (slot && e.kind == EventKind::Loaded) {
      slot->state = AdSlot::State::Loaded;
      slot->loaded = true;
      if (slot->format == AdFormat::Banner) onScreen.push_back(e.slot);
    }
    if (slot && e.kind == EventKind::FailedToLoad) slot->state = AdSlot::State::Failed;
    records.push_back({slot ? AdFormatName(slot->format) : "network", slot ? slot->unit : "",
                       EventName(e.kind), e.message, e.reward.amount});
    return true;
  }
  static void Call(const Event& e) {
    if (!e.slot) {
      if (e.onInitialized) e.onInitialized();
      return;
    }
    const RewardedAdHandlers& h = e.slot->handlers;
    switch (e.kind) {
      case EventKind::Initialized:
        break;
      case EventKind::Loaded:
        if (h.onAdLoaded) h.onAdLoaded();
        break;
      case EventKind::FailedToLoad:
        if (h.onAdFailedToLoad) h.onAdFailedToLoad(e.message);
        break;
      case EventKind::Opening:
        if (h.onAdOpening) h.onAdOpening();
        break;
      case EventKind::FailedToShow:
        if (h.onAdFailedToShow) h.onAdFailedToShow(e.message);
        break;
      case EventKind::Reward:
        if (h.onUserEarnedReward) h.onUserEarnedReward(e.reward);
        break;
      case EventKind::Closed:
        if (h.onAdClosed) h.onAdClosed();
        break;
    }
  }

  // --- the main thread ---
  // Lets the service thread fire everything due by `now`; a paced network waits until it has.
  void Advance(double now) {
    std::unique_lock lock(mutex);
    clock = horizon = std::max(clock, now);
    released = paced ? nextSeq : std::numeric_limits<std::uint64_t>::max();
    if (!WorkWaiting()) return;
    wake.notify_one();
    if (paced) settled.wait(lock, [&] { return !WorkWaiting(); });
  }
  // The time new requests are stamped with. Free-running, what is due fires at once; paced, only
  // at the next Advance, so nothing fires between two frames' defined points (not even what a
  // request between frames stamps with the time of the last one).
  void SetClock(double now) {
    std::lock_guard lock(mutex);
    clock = std::max(clock, now);
    if (!paced) {
      horizon = clock;
      released = std::numeric_limits<std::uint64_t>::max();
      if (WorkWaiting()) wake.notify_one();
    }
  }

  void Load(const std::shared_ptr<AdSlot>& slot) {
    std::lock_guard lock(mutex);
    using S = AdSlot::State;
    if (slot->state == S::Loading || slot->state == S::Showing || slot->state == S::Destroyed) return;
    if (slot->state == S::Loaded && slot->format != AdFormat::Banner) return;
    std::erase(onScreen, slot);  // a banner that loads again leaves the screen until it has
    slot->state = S::Loading;
    slot->loaded = false;
    const double due = clock + settings.network.load_latency;
    if (slot->unit.empty()) return Push(EventKind::FailedToLoad, slot, due, "Missing ad unit ID.");
    if (!UnitServes(slot->unit, slot->format))
      return Push(
          EventKind::FailedToLoad, slot, due,
          "Invalid ad unit ID: " + slot->unit + " is not for " + AdFormatName(slot->format) + " adverts.");
    if (Draw(settings.network.failure_rate))
      return Push(EventKind::FailedToLoad, slot, due, "Network error.");
    if (!Draw(settings.network.fill_rate)) return Push(EventKind::FailedToLoad, slot, due, "No fill.");
    slot->creative = creatives[static_cast<size_t>(random.Range(0, static_cast<int>(creatives.size())))];
    Push(EventKind::Loaded, slot, due);
  }

  void Show(const std::shared_ptr<AdSlot>& slot) {
    std::lock_guard lock(mutex);
    using S = AdSlot::State;
    if (slot->format == AdFormat::Banner || slot->state == S::Destroyed) return;
    if (slot->state != S::Loaded) {
      if (slot->format == AdFormat::Rewarded)
        Push(EventKind::FailedToShow, slot, clock,
             slot->state == S::Used || slot->state == S::Showing ? "The ad has already been shown."
                                                                 : "The ad is not ready.");
      return;
    }
    slot->state = S::Showing;
    slot->loaded = false;
    slot->shownAt = clock;
    onScreen.push_back(slot);
    Push(EventKind::Opening, slot, clock);
    if (slot->format == AdFormat::Rewarded)
      Push(EventKind::Reward, slot, clock + settings.network.rewarded_length, {},
           {settings.network.reward_type, settings.network.reward_amount});
  }

  void Close(std::uint64_t id) {
    std::lock_guard lock(mutex);
    auto it = std::find_if(onScreen.begin(), onScreen.end(), [&](const auto& s) { return s->id == id; });
    if (it == onScreen.end() || (*it)->format == AdFormat::Banner) return;
    std::shared_ptr<AdSlot> slot = *it;
    onScreen.erase(it);
    // Closed before its end, a rewarded advert pays nothing. At or after the end the reward is due
    // (the service thread may not have fired it yet) and comes before the close.
    if (slot->format == AdFormat::Rewarded && clock < slot->shownAt + settings.network.rewarded_length)
      Forget(*slot, EventKind::Reward);
    slot->state = AdSlot::State::Used;
    Push(EventKind::Closed, slot, clock);
  }

  void TapBanner(std::uint64_t id) {
    std::lock_guard lock(mutex);
    for (const auto& slot : onScreen)
      if (slot->id == id && slot->format == AdFormat::Banner) {
        // The house network's landing page is the game itself: the banner opens and closes at once.
        Push(EventKind::Opening, slot, clock);
        Push(EventKind::Closed, slot, clock);
      }
  }

  // The advert object is destroyed or let go. An interstitial or rewarded advert on screen stays
  // until the player closes it.
  void Release(AdSlot& slot, bool evenOnScreen) {
    std::lock_guard lock(mutex);
    const bool showing = slot.state == AdSlot::State::Showing;
    if (showing && !evenOnScreen) return;
    slot.state = AdSlot::State::Destroyed;
    slot.loaded = false;
    Forget(slot);
    std::erase_if(onScreen, [&](const auto& s) { return s.get() == &slot; });
  }

  std::vector<OnScreenAdvert> Snapshot() const {
    std::lock_guard lock(mutex);
    std::vector<OnScreenAdvert> out;
    for (const auto& slot : onScreen) out.push_back({slot->id, slot->format, slot->creative, slot->shownAt});
    return out;
  }

  const AdSettings settings;
  const bool paced;
  mutable std::mutex mutex;
  std::condition_variable wake;     // the service thread waits for due events
  std::condition_variable settled;  // a paced main thread waits for the service thread
  std::vector<Event> timeline;
  std::vector<std::shared_ptr<AdSlot>> onScreen;  // banners loaded, others showing; in the order they came
  std::vector<AdEventRecord> records;
  std::vector<HouseAdCreative> creatives;
  Random random;
  double clock = 0;            // the main thread's time, that requests are stamped with
  double horizon = 0;          // the service thread fires events due by then
  std::uint64_t released = 0;  // and pushed before this sequence number
  std::uint64_t nextSeq = 1;
  std::uint64_t nextId = 1;
  bool firing = false;
  bool stop = false;
  std::thread worker;  // last: it starts once everything above exists
};

// --- the advert objects --------------------------------------------------------------------------

namespace {

using Core = HouseAdNetwork::Core;

class HouseBanner final : public BannerView {
 public:
  HouseBanner(std::shared_ptr<Core> core, std::shared_ptr<AdSlot> slot)
      : core_(std::move(core)), slot_(std::move(slot)) {}
  ~HouseBanner() override { core_->Release(*slot_, true); }
  void LoadAd(const AdRequest&) override { core_->Load(slot_); }
  void Destroy() override { core_->Release(*slot_, true); }
  bool IsDestroyed() const override {
    std::lock_guard lock(core_->mutex);
    return slot_->state == AdSlot::State::Destroyed;
  }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<AdSlot> slot_;
};

class HouseInterstitial final : public InterstitialAd {
 public:
  HouseInterstitial(std::shared_ptr<Core> core, std::shared_ptr<AdSlot> slot)
      : core_(std::move(core)), slot_(std::move(slot)) {}
  ~HouseInterstitial() override { core_->Release(*slot_, false); }
  void LoadAd(const AdRequest&) override { core_->Load(slot_); }
  bool IsLoaded() const override { return slot_->loaded; }
  void Show() override { core_->Show(slot_); }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<AdSlot> slot_;
};

class HouseRewarded final : public RewardedAd {
 public:
  HouseRewarded(std::shared_ptr<Core> core, std::shared_ptr<AdSlot> slot)
      : core_(std::move(core)), slot_(std::move(slot)) {}
  ~HouseRewarded() override { core_->Release(*slot_, false); }
  void LoadAd(const AdRequest&) override { core_->Load(slot_); }
  bool IsLoaded() const override { return slot_->loaded; }
  void Show() override { core_->Show(slot_); }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<AdSlot> slot_;
};

}  // namespace

// --- the system --------------------------------------------------------------------------------

HouseAdNetwork::HouseAdNetwork(World& world) : HouseAdNetwork(world, DefaultAdSettings(world.headless())) {}

HouseAdNetwork::HouseAdNetwork(World& world, AdSettings settings)
    : HouseAdNetwork(world, settings, world.headless() ? AdPacing::Paced : AdPacing::FreeRunning) {}

HouseAdNetwork::HouseAdNetwork(World& world, AdSettings settings, AdPacing pacing)
    : world_(world),
      settings_(settings),
      pacing_(pacing),
      core_(std::make_shared<Core>(settings, pacing == AdPacing::Paced, kNetworkSeed)),
      overlay_(world, settings.network,
               {.close = [this](std::uint64_t id) { Close(id); },
                .tap = [this](std::uint64_t id) { TapBanner(id); }}) {}

HouseAdNetwork::~HouseAdNetwork() = default;

void HouseAdNetwork::SetCreatives(std::vector<HouseAdCreative> creatives) {
  if (creatives.empty()) return;
  std::lock_guard lock(core_->mutex);
  core_->creatives = std::move(creatives);
}

void HouseAdNetwork::Initialize(std::function<void()> onInitialized) {
  std::lock_guard lock(core_->mutex);
  core_->timeline.push_back(
      {core_->clock, core_->nextSeq++, EventKind::Initialized, nullptr, {}, {}, std::move(onInitialized)});
  core_->wake.notify_one();
}

namespace {
RewardedAdHandlers Widen(AdHandlers h) {
  return {std::move(h.onAdLoaded), std::move(h.onAdFailedToLoad), std::move(h.onAdOpening), {}, {},
          std::move(h.onAdClosed)};
}
}  // namespace

std::shared_ptr<BannerView> HouseAdNetwork::CreateBanner(std::string_view unitId, AdSize, AdPosition,
                                                         AdHandlers handlers) {
  auto slot = std::make_shared<AdSlot>(core_->nextId++, AdFormat::Banner, std::string(unitId),
                                       Widen(std::move(handlers)));
  return std::make_shared<HouseBanner>(core_, std::move(slot));
}

std::shared_ptr<InterstitialAd> HouseAdNetwork::CreateInterstitial(std::string_view unitId,
                                                                   AdHandlers handlers) {
  auto slot = std::make_shared<AdSlot>(core_->nextId++, AdFormat::Interstitial, std::string(unitId),
                                       Widen(std::move(handlers)));
  return std::make_shared<HouseInterstitial>(core_, std::move(slot));
}

std::shared_ptr<RewardedAd> HouseAdNetwork::CreateRewarded(std::string_view unitId,
                                                           RewardedAdHandlers handlers) {
  auto slot =
      std::make_shared<AdSlot>(core_->nextId++, AdFormat::Rewarded, std::string(unitId), std::move(handlers));
  return std::make_shared<HouseRewarded>(core_, std::move(slot));
}

void HouseAdNetwork::Close(std::uint64_t advertId) { core_->Close(advertId); }
void HouseAdNetwork::TapBanner(std::uint64_t advertId) { core_->TapBanner(advertId); }
std::vector<OnScreenAdvert> HouseAdNetwork::OnScreen() const { return core_->Snapshot(); }

void HouseAdNetwork::BeforeUpdate() {
  core_->SetClock(world_.time().unscaledTime());
  Report();
}

void HouseAdNetwork::AfterFrame() {
  const double now = world_.time().unscaledTime();
  core_->Advance(now);
  Report();
  overlay_.Sync(core_->Snapshot(), now);
}

void HouseAdNetwork::Report() {
  std::vector<AdEventRecord> records;
  {
    std::lock_guard lock(core_->mutex);
    records.swap(core_->records);
  }
  if (observer_)
    for (const AdEventRecord& r : records) observer_(r);
}

AdService* FindAdService(World& world) { return world.FindSystem<HouseAdNetwork>(); }

}  // namespace velkaro
