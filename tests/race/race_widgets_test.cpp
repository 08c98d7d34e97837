// The widgets the results use: the progress bar, the avatar and car-icon catalogue, and the two
// singletons the results call (the ad manager and the cloud uploader).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/ui/rect_transform.h"
#include "race_test_fixture.h"
#include "support/world_with.h"

namespace velkaro::test {
namespace {

// Builds one bar by hand, without the race UI, and records its label's texts and the number of
// finish callbacks.
class ProgressBar : public ::testing::Test {
 protected:
  ProgressBar() {
    GameObject& o = world.CreateObject("bar");
    slider = &o.AddComponent<Slider>();
    slider->SetRange(0, 10000);
    bar = &o.AddComponent<UISliderValueProgress>();
    bar->slider = slider;
    // The object's name must match the one given to the TextRecorder, which ignores changes on
    // other objects.
    label = &world.CreateObject("txtValue", &o).AddComponent<Text>();
    bar->txtValue = label;
    bar->OnFinished.push_back([this] { ++finished; });
    world.SetListener(&texts);
  }
  // texts is declared after world and so is destroyed first; without this the world would be left
  // with a pointer to a dead listener.
  ~ProgressBar() override { world.SetListener(nullptr); }

  WorldWith<PhysicsWorld> world;
  TextRecorder texts{world, "txtValue"};
  Slider* slider = nullptr;
  UISliderValueProgress* bar = nullptr;
  Text* label = nullptr;
  int finished = 0;
};

TEST_F(ProgressBar, SweepsOnceFromFirstToSecondValueShowingTheMaximum) {
  bar->firstValue = 2000;
  bar->secondValue = 9000;
  bar->showMaxValue = true;
  // Half the way per second is 1/128 per frame, so the sweep takes 128 frames, or 2 seconds.
  bar->speed = 0.5f;
  world.Frame(kFrame);
  EXPECT_TRUE(texts.changes.empty()) << "nothing moves until enabled";

  bar->isEnabled = true;
  // 256 frames, twice what the sweep needs, so a second finish or any movement after the first
  // would be noticed.
  for (int i = 0; i < 4 * 64; ++i) world.Frame(kFrame);
  ASSERT_GE(texts.changes.size(), 2u);
  EXPECT_EQ(texts.changes.front().text, "2054/10000");  // 1/128 of the way: 2054.6875, truncated
  EXPECT_EQ(texts.changes.back().text, "9000/10000");
  EXPECT_EQ(slider->value(), 9000.0f);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(bar->isEnabled);
  EXPECT_EQ(bar->lerpValue, 1.0f) << "progress stops where it finished";
  // Never past the target, and monotone.
  float last = 0;
  for (const auto& c : texts.changes) {
    // The label reads "value/maximum"; only the part before the slash is compared.
    const float shown = std::stof(c.text.substr(0, c.text.find('/')));
    EXPECT_GE(shown, last);
    EXPECT_LE(shown, 9000.0f);
    last = shown;
  }
}

TEST_F(ProgressBar, PlainValueAndDefaultSpeed) {
  bar->firstValue = 0;
  bar->secondValue = 100;
  bar->isEnabled = true;
  for (int i = 0; i < 64; ++i) world.Frame(kFrame);  // one second at 0.01 per second: 1 % of the way
  // The position is a sum of 64 small float steps, hence a tolerance instead of equality.
  EXPECT_NEAR(slider->value(), 1.0f, 1e-4f);
  // showMaxValue is off unless set, so the label carries the value alone.
  EXPECT_EQ(label->text().find('/'), std::string::npos);
  EXPECT_NEAR(std::stof(label->text()), 1.0f, 1e-4f) << label->text();
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(bar->isEnabled);
}

TEST_F(ProgressBar, ATargetBeyondTheMaximumStopsAtTheEnd) {
  bar->firstValue = 9800;
  bar->secondValue = 10240;
  bar->showMaxValue = true;
  // One whole sweep per second. The bar passes the maximum in frame 30, where 9800 + 440 × 30/64 =
  // 10006.25, yet slider and label end at 10000 and the finish is reported once.
  bar->speed = 1;
  bar->isEnabled = true;
  for (int i = 0; i < 2 * 64; ++i) world.Frame(kFrame);
  EXPECT_EQ(slider->value(), 10000.0f);
  EXPECT_EQ(label->text(), "10000/10000");
  EXPECT_EQ(finished, 1);
}

TEST(AvatarCatalogue, TheFirstOneIsKeptForGoodAndLaterOnesStayInTheirScene) {
  WorldWith<PhysicsWorld> world;
  // Each scene load builds its own catalogue, and the picture tells which scene it came from.
  auto build = [](World& w, const char* picture) {
    AvatarsStatic& c = w.CreateObject("AvatarsStatic").AddComponent<AvatarsStatic>();
    c.avatars = {picture};
    c.cars = {"car0", "car1"};
  };
  world.scenes().Add(1, "Start", [&](World& w) { build(w, "first"); });
  world.scenes().Add(2, "Desert", [&](World& w) { build(w, "second"); });
  world.LoadScene(1);
  world.Frame(kFrame);
  world.LoadScene(2);
  world.Frame(kFrame);
  world.LoadScene(1);
  world.Frame(kFrame);

  ASSERT_TRUE(world.Instance<AvatarsStatic>());
  // Would read "second" if the Desert catalogue had replaced the registered one.
  EXPECT_EQ(world.Instance<AvatarsStatic>()->GetTextureByID(0), "first");
  EXPECT_EQ(AvatarPicture(world, 0), "first");
  std::vector<AvatarsStatic*> all;
  world.FindObjectsOfType(all);
  // Three were built over the three loads; the Desert one went away with its scene.
  EXPECT_EQ(all.size(), 2u) << "the kept one and the start scene's new, unregistered one";
}

TEST(AvatarCatalogue, NumbersOutsideTheListsShowThePlaceholder) {
  WorldWith<PhysicsWorld> world;
  AvatarsStatic& c = world.CreateObject("AvatarsStatic").AddComponent<AvatarsStatic>();
  // The component exists but has not woken yet, and it registers only on waking. The frame below
  // does that.
  EXPECT_EQ(AvatarPicture(world, 0), kPlaceholderPicture) << "no catalogue registered yet";
  c.avatars = {"a0", "a1"};
  c.cars = {"c0"};
  world.Frame(kFrame);
  struct Case {
    int id;
    std::string avatar, car;
  };
  // The lists differ in length on purpose: number 1 is a valid avatar but no car, so each list
  // must be checked against its own size.
  for (const Case& k : {Case{0, "a0", "c0"}, Case{1, "a1", "placeholder"},
                        Case{2, "placeholder", "placeholder"}, Case{-1, "placeholder", "placeholder"}}) {
    EXPECT_EQ(c.GetTextureByID(k.id), k.avatar) << k.id;
    EXPECT_EQ(c.GetCarIconByID(k.id), k.car) << k.id;
    EXPECT_EQ(CarIconPicture(world, k.id), k.car) << k.id;
  }
}

TEST(CloudUploader, OnlySignedInPlayersUpload) {
  WorldWith<PhysicsWorld> world;
  auto uploader = std::make_shared<CountingUploader>();
  InGameCloudManager& cloud = world.CreateObject("cloud").AddComponent<InGameCloudManager>();
  cloud.uploader = uploader;
  // Wakes the manager without running a frame, which is enough to register it as the instance.
  world.CompleteCreation();
  EXPECT_EQ(world.Instance<InGameCloudManager>().get(), &cloud);
  // The type is compared exactly, so "player" in lower case does not count as signed in.
  for (std::string_view type : {player_type::None, player_type::Guest, std::string_view("player")}) {
    world.prefs().SetString(keys::PlayerType, type);
    cloud.UpdateCloudSettings();
  }
  EXPECT_EQ(uploader->uploads, 0);
  world.prefs().SetString(keys::PlayerType, player_type::Player);
  cloud.UpdateCloudSettings();
  EXPECT_EQ(uploader->uploads, 1);
}

// Up to ten cards (an online room's members) lie inside the results panel, one under another, and
// each card's rank, avatar, name, tag and car keep apart and stay at a readable size.
TEST(ResultCards, UpToTenFitThePanelApartAndReadable) {
  // Rectangles overlap only if they share more than half a unit in both directions, so touching
  // edges and rounding are allowed.
  auto overlap = [](const Rect& a, const Rect& b) {
    const Vec2 lo = glm::max(a.min(), b.min()), hi = glm::min(a.max(), b.max());
    return hi.x - lo.x > 0.5f && hi.y - lo.y > 0.5f;
  };
  auto inside = [](const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f && inner.max().x <= outer.max().x + 0.5f &&
           inner.max().y <= outer.max().y + 0.5f;
  };
  const char* parts[] = {"txtRank", "imgProfile", "txtPlayerName", "txtPlayerTag", "imgCar"};
  for (int count = 1; count <= 10; ++count) {
    SCOPED_TRACE(count);
    // A fresh world for each count, so cards from the previous round cannot add to this one.
    WorldWith<PhysicsWorld> world;
    const RaceUi ui = BuildRaceUi(world);
    const RaceManager::RM_WinnerPanel& panel = ui.winnerPanel;
    std::vector<GameObject*> cards;
    for (int k = 0; k < count; ++k) {
      GameObject& card =
          world.Instantiate(panel.winnerCard->gameObject(), &panel.winnerCardParent->gameObject());
      // The template is kept hidden, so its copy has to be switched on.
      card.SetActive(true);
      // The count is passed along with the index because the layout has to make room for all the
      // cards, not just this one.
      LayOutResultCard(card, k, count);
      cards.push_back(&card);
    }
    const Rect panelRect = ScreenRect(*panel.winnerPanel);
    for (int k = 0; k < count; ++k) {
      const Rect card = ScreenRect(*cards[static_cast<size_t>(k)]);
      EXPECT_TRUE(inside(card, panelRect)) << "card " << k;
      if (k > 0) {
        // y grows upward, so the top of a card may not rise above the bottom edge of the card
        // before it.
        EXPECT_LE(card.max().y, ScreenRect(*cards[static_cast<size_t>(k - 1)]).y + 0.5f) << "card " << k;
      }
      std::vector<Rect> rects;
      for (const char* part : parts) {
        GameObject* o = cards[static_cast<size_t>(k)]->transform().Find(part);
        ASSERT_TRUE(o) << part;
        rects.push_back(ScreenRect(*o));
        EXPECT_TRUE(inside(rects.back(), card)) << part;
        // The two pictures carry no Text and skip the size check.
        if (const Text* t = o->GetComponent<Text>()) {
          EXPECT_GE(t->fontSize, 16) << part;
        }
      }
      // Starting j after i compares each pair once: 10 pairs for the 5 parts.
      for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
          EXPECT_FALSE(overlap(rects[i], rects[j])) << parts[i] << " and " << parts[j] << " of card " << k;
    }
  }
}

}  // namespace
}  // namespace velkaro::test
