// Sections: helpers | building | animating | syncing
#include "platform/ads/ad_overlay.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/format.h"
#include "platform/ui/ui_builders.h"

namespace velkaro {

namespace {

constexpr int kSortOrder = 1000;  // above every scene's canvas
constexpr Vec4 kShade{0.0f, 0.0f, 0.0f, 0.88f};
constexpr Vec4 kCard{0.08f, 0.09f, 0.13f, 0.97f};
constexpr Vec4 kText{0.94f, 0.95f, 0.97f, 1};
constexpr Vec4 kDim{0.66f, 0.69f, 0.75f, 1};
constexpr Vec4 kBadge{1.0f, 0.92f, 0.016f, 1};
constexpr Vec2 kTop{0.5f, 1};
constexpr Vec2 kTopRight{1, 1};
constexpr Vec2 kCentre{0.5f, 0.5f};
constexpr Vec2 kBannerSize{640, 100};  // the basic banner, 320 × 50 at half the reference scale
// Shared by the track's width and the bar's full width, so a bar at t = 1 covers its track
// exactly.
constexpr float kProgressWidth = 760;

// A whole number of seconds left, counted up so "1" shows until the very end.
long long SecondsLeft(double left) { return static_cast<long long>(std::ceil(std::max(0.0, left) - 1e-9)); }

// Null both when no object has the name and when the object lacks a T, so one test covers either
// case.
template <class T>
T* Child(GameObject& root, std::string_view name) {
  GameObject* o = root.transform().FindDeep(name);
  return o ? o->GetComponent<T>() : nullptr;
}

void SetActive(GameObject& root, std::string_view name, bool active) {
  if (GameObject* o = root.transform().FindDeep(name)) o->SetActive(active);
}

// Does nothing when the label is absent, so callers needn't know which format's objects a root
// holds.
void SetText(GameObject& root, std::string_view name, std::string_view text) {
  if (Text* t = Child<Text>(root, name)) t->SetText(text);
}

// The colour is set after creation, since the call to CreateText passes none. The returned
// reference lets a caller go on to adjust the label, as Build does to move an anchor.
Text& Label(World& world, std::string name, GameObject& parent, Vec2 at, Vec2 size, std::string_view text,
            int fontSize, Vec4 color = kText, TextAlignment alignment = TextAlignment::Left) {
  Text& t = CreateText(world, std::move(name), &parent, at, size, text, fontSize, alignment);
  t.color = color;
  return t;
}

// The small "Ad" mark every advert carries, so a player never mistakes one for the game's own menu.
void Badge(World& world, GameObject& parent, Vec2 at) {
  Image& badge = CreateImage(world, "imgBadge", &parent, at, {44, 26});
  badge.color = kBadge;
  // Keeps the mark out of hit testing, so a press on it reaches the advert instead of stopping
  // here.
  badge.raycastTarget = false;
  Label(world, "txtBadge", badge.gameObject(), {0, 0}, {44, 26}, "Ad", 18, {0, 0, 0, 1},
        TextAlignment::Center);
}

Image& Picture(World& world, GameObject& parent, Vec2 at, Vec2 size, const HouseAdCreative& c) {
  Image& picture = CreateImage(world, "imgPicture", &parent, at, size, c.picture);
  // With no picture named, the accent colour fills the rectangle; a named picture keeps the colour
  // it was created with.
  if (c.picture.empty()) picture.color = c.accent;
  picture.raycastTarget = false;
  return picture;
}

// A call to action drawn as a button; the advert as a whole is what responds.
void ActionMark(World& world, GameObject& parent, Vec2 at, Vec2 size, const HouseAdCreative& c,
                int fontSize) {
  Image& mark = CreateImage(world, "imgAction", &parent, at, size);
  mark.color = c.accent;
  mark.raycastTarget = false;
  Label(world, "txtAction", mark.gameObject(), {0, 0}, size, c.action, fontSize, {0.05f, 0.05f, 0.07f, 1},
        TextAlignment::Center);
}

// Builds the button hidden, and Animate decides on each Sync whether it shows. The position {-56,
// -56} is an offset from the parent's top right corner, because the anchor is moved there.
Button& CloseButton(World& world, GameObject& parent, std::function<void()> close) {
  Button& button = CreateButton(world, "btnClose", &parent, {-56, -56}, {72, 72}, "X");
  button.GetComponent<RectTransform>()->anchor = kTopRight;
  button.GetComponent<Image>()->color = {0.17f, 0.19f, 0.25f, 0.95f};
  button.AddListener(std::move(close));
  button.gameObject().SetActive(false);
  return button;
}

}  // namespace

// The world is held by reference and must outlive the overlay. The settings and callbacks are the
// overlay's own, and Build copies the callbacks into the listeners it attaches.
AdOverlay::AdOverlay(World& world, AdNetworkSettings settings, Actions actions)
    : world_(world), settings_(std::move(settings)), actions_(std::move(actions)) {}

// --- building --------------------------------------------------------------------------------

GameObject& AdOverlay::Canvas() {
  // Made on first use, or whenever the handle is empty, so an overlay that has shown no advert
  // adds no canvas to the world.
  if (!canvas_) {
    GameObject& canvas = CreateCanvas(world_, "AdsCanvas", kDefaultScreenSize, kSortOrder).gameObject();
    world_.DontDestroyOnLoad(canvas);
    canvas_ = canvas;
  }
  return *canvas_;
}

// Makes an advert's objects once; Animate later finds them by name, so a name changed here must
// change there too. Texts that count down are created empty and get their first words from Animate
// within the same Sync.
GameObject& AdOverlay::Build(const OnScreenAdvert& advert) {
  World& w = world_;
  const HouseAdCreative& c = advert.creative;
  // Copied so that the listeners hold the number itself: they can run long after the `advert`
  // reference has gone.
  const std::uint64_t id = advert.id;
  GameObject& canvas = Canvas();

  if (advert.format == AdFormat::Banner) {
    // Anchored at the top centre, the offset is half the height plus a margin of 6: -100 / 2 - 6 =
    // -56.
    GameObject& banner =
        CreateUiElement(w, "banner", &canvas, {0, -kBannerSize.y / 2 - 6}, kBannerSize, kTop);
    banner.AddComponent<Image>().color = kCard;
    banner.AddComponent<Button>().AddListener([tap = actions_.tap, id] { tap(id); });
    Picture(w, banner, {-222, 0}, {176, 66}, c);  // the posters' shape, 8 : 3
    Label(w, "txtHeadline", banner, {38, 18}, {340, 34}, c.headline, 24);
    Label(w, "txtBody", banner, {38, -18}, {340, 28}, c.body, 16, kDim);
    ActionMark(w, banner, {262, 0}, {96, 52}, c, 20);
    Badge(w, banner, {-290, 30});
    return banner;
  }

  const bool rewarded = advert.format == AdFormat::Rewarded;
  GameObject& root =
      CreateUiElement(w, AdFormatName(advert.format), &canvas, {0, 0}, kDefaultScreenSize, kCentre);
  root.AddComponent<Image>().color = kShade;  // takes every press: nothing below is reachable
  Badge(w, root, {-580, 330});
  CloseButton(w, root, [close = actions_.close, id] { close(id); });
  GameObject& card = CreateUiElement(w, "panelCard", &root, {0, 10}, {960, 600}, kCentre);
  card.AddComponent<Image>().color = kCard;
  Picture(w, card, {0, 110}, {880, 330}, c);  // the posters' shape, 8 : 3
  Label(w, "txtHeadline", card, {0, -110}, {900, 56}, c.headline, 44, kText, TextAlignment::Center);
  Label(w, "txtBody", card, {0, -160}, {900, 40}, c.body, 26, kDim, TextAlignment::Center);
  // An interstitial ends here, with a call to action and a closing countdown. Only a rewarded
  // advert goes on to get the reward countdown and progress bar.
  if (!rewarded) {
    ActionMark(w, card, {0, -238}, {320, 72}, c, 28);
    // Shares the top right anchor with btnClose; Animate shows one or the other, never both.
    Label(w, "txtCloseIn", root, {-140, -56}, {200, 40}, "", 22, kDim, TextAlignment::Right)
        .GetComponent<RectTransform>()
        ->anchor = kTopRight;
    return root;
  }
  Label(w, "txtCountdown", card, {0, -228}, {900, 44}, "", 30, kBadge, TextAlignment::Center);
  GameObject& track = CreateImage(w, "imgProgressTrack", &card, {0, -276}, {kProgressWidth, 14}).gameObject();
  track.GetComponent<Image>()->color = {0.2f, 0.22f, 0.28f, 1};
  track.GetComponent<Image>()->raycastTarget = false;
  Image& bar = CreateImage(w, "imgProgress", &track, {0, 0}, {0, 14});
  bar.color = c.accent;
  bar.raycastTarget = false;
  // Anchor and pivot both sit on the left edge, so widening the bar extends it to the right while
  // its start stays put.
  RectTransform& barRect = *bar.GetComponent<RectTransform>();
  barRect.anchor = {0, 0.5f};
  barRect.pivot = {0, 0.5f};
  return root;
}

// --- animating -------------------------------------------------------------------------------

void AdOverlay::Animate(GameObject& root, const OnScreenAdvert& advert, double now) {
  // Clamped at zero, so an advert stamped later than `now` counts as just shown.
  const double elapsed = std::max(0.0, now - advert.shownAt);
  if (advert.format == AdFormat::Banner) return;
  const bool closable = elapsed >= settings_.interstitial_close_delay;

  if (advert.format == AdFormat::Interstitial) {
    SetActive(root, "btnClose", closable);
    SetActive(root, "txtCloseIn", !closable);
    // SecondsLeft rounds up: with a delay of 3, 0.4 s in leaves 2.6 and reads "Close in 3". The
    // tiny amount it subtracts keeps rounding noise just above 2 from reading as 3.
    if (!closable)
      SetText(root, "txtCloseIn",
              "Close in " + FormatInt(SecondsLeft(settings_.interstitial_close_delay - elapsed)));
    return;
  }

  // The rewarded "video": the picture drifts across and back while a bar fills towards the reward.
  const double length = settings_.rewarded_length;
  const bool finished = elapsed >= length;
  // An advert shorter than the close delay can still be closed at its end: with length 2 and delay
  // 3, the button appears at 2 seconds.
  SetActive(root, "btnClose", closable || finished);
  const std::string reward =
      FormatFloat(static_cast<float>(settings_.reward_amount)) + " " + settings_.reward_type;
  // Three wordings: the reward with its countdown, the same with the skip hint once the button is
  // there, and the earned message at the end. This is display only; the reward event comes from
  // the network's own timeline.
  SetText(root, "txtCountdown",
          finished ? "Reward earned: " + reward
                   : reward + " in " + FormatInt(SecondsLeft(length - elapsed)) +
                         (closable ? "  (X skips it)" : ""));
  // Runs from 0 to 1. At 6 s of 15, t is 0.4 and the bar 304 of 760 wide. A zero length counts as
  // complete, which also avoids dividing by zero.
  const float t = length > 0 ? static_cast<float>(std::min(1.0, elapsed / length)) : 1.0f;
  if (RectTransform* bar = root.transform().FindDeep("imgProgress")->GetComponent<RectTransform>())
    bar->size.x = kProgressWidth * t;
  if (GameObject* picture = root.transform().FindDeep("imgPicture")) {
    RectTransform& rt = *picture->GetComponent<RectTransform>();
    // A phase of 0 makes both sines zero, so a finished advert rests with its picture centred at
    // its normal size.
    const float phase = finished ? 0.0f : static_cast<float>(elapsed);
    // Swings 24 units either way about once in 4.8 seconds. The 110 repeats the height Build gave
    // the picture, so only x moves; change both together.
    rt.anchoredPosition = {24.0f * std::sin(phase * 1.3f), 110.0f};
    // Scales between 0.94 and 1.06, at a slower rate than the drift so the two don't move in step.
    const float zoom = 1.0f + 0.06f * std::sin(phase * 0.7f);
    rt.scale = {zoom, zoom};
  }
}

// --- syncing ---------------------------------------------------------------------------------

void AdOverlay::Sync(const std::vector<OnScreenAdvert>& adverts, double now) {
  const auto wanted = [&](std::uint64_t id) {
    return std::any_of(adverts.begin(), adverts.end(), [&](const OnScreenAdvert& a) { return a.id == id; });
  };
  // Objects are destroyed before their entries are erased, because the entry holds the handle
  // needed to reach them.
  for (Shown& s : shown_)
    if (s.root && !wanted(s.id)) world_.Destroy(*s.root);
  // Also drops entries whose root is already gone; if the advert is still wanted, the loop below
  // builds it afresh.
  std::erase_if(shown_, [&](const Shown& s) { return !s.root || !wanted(s.id); });

  for (const OnScreenAdvert& advert : adverts) {
    auto it = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.id == advert.id; });
    if (it == shown_.end()) {
      shown_.push_back({advert.id, advert.format, Build(advert)});
      // Taken again because push_back may reallocate the vector and invalidate `it`.
      it = shown_.end() - 1;
    }
    // Runs for new adverts as well, so their empty labels and hidden buttons are right from the
    // first Sync.
    Animate(*it->root, advert, now);
  }
}

// These words also name the full-screen root objects, and UnitServes compares them with unit
// identifiers, so they must agree with kFormats in ad_settings.cpp.
const char* AdFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Banner:
      return "banner";
    case AdFormat::Interstitial:
      return "interstitial";
    case AdFormat::Rewarded:
      return "rewarded";
  }
  // Reached only by a value that is none of the enumerators.
  return "advert";
}

}  // namespace velkaro
