/*
 * Builds the race's canvas from code and connects it to the RaceManager. BuildRaceUi creates the
 * panels hidden and returns handles to them in a RaceUi; WireRaceManager then copies those handles
 * into the controller and adds the button and bar callbacks, so building has to come first. From
 * then on the controller fills the texts and opens the results, and the two Continue buttons lead
 * from the results to the player's progress and on to the car's. LayOutResultCard is called later,
 * once for each result card the controller copies from the hidden template.
 */
#include "race/race_ui.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/audio/audio_source.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "race/countdown_beeper.h"

namespace velkaro {

namespace {

// Most positions below are offsets from the panel's centre, so its edges lie at 450 to either side
// and 310 above and below. A change of size means checking those offsets and the list height in
// LayOutResultCard.
constexpr Vec2 kPanelSize{900, 620};
constexpr Vec2 kLabelSize{400, 40};
constexpr Vec2 kCardSize{560, 110};
// Sweep of a progress bar in 2 s.
constexpr float kBarSpeed = 0.5f;
// The menus' look (dark translucent panels, one accent colour, yellow values), kept here too
// because the race's panels are built below the scene builders that own the menu style.
constexpr Vec4 kPanelColor{0.05f, 0.06f, 0.09f, 0.9f};
constexpr Vec4 kCardColor{0.12f, 0.13f, 0.18f, 0.95f};
constexpr Vec4 kAccentColor{1.0f, 0.62f, 0.10f, 1};
constexpr Vec4 kDimTextColor{0.66f, 0.69f, 0.75f, 1};
constexpr Vec4 kValueColor{1.0f, 0.92f, 0.016f, 1};

// Every panel starts inactive and is filled while hidden, so the player sees it only once its
// texts are set.
GameObject& Panel(World& world, GameObject& canvas, std::string name) {
  Image& back = CreateImage(world, std::move(name), &canvas, {0, 0}, kPanelSize);
  back.color = kPanelColor;
  GameObject& panel = back.gameObject();
  panel.SetActive(false);
  return panel;
}

Handle<Text> Label(World& world, GameObject& parent, std::string name, Vec2 at, int fontSize = 24) {
  return Handle<Text>(CreateText(world, std::move(name), &parent, at, kLabelSize, "", fontSize));
}

RaceManager::RM_WinnerPanel RankedPanel(World& world, GameObject& canvas) {
  RaceManager::RM_WinnerPanel p;
  GameObject& panel = Panel(world, canvas, "winnerPanel");
  p.winnerPanel = panel;
  p.txtNumber = Label(world, panel, "txtNumber", {300, 250}, 40);  // over the statistics, clear of the cards
  p.txtReward = Label(world, panel, "txtReward", {300, 60});
  p.txtFinalReward = Label(world, panel, "txtFinalReward", {300, -200}, 32);

  // Cards go 70 px and then every 120 px below the list's centre: the first one under the top edge.
  GameObject& list = CreateUiElement(world, "winnerCardParent", &panel, {-160, -10}, {560, 480}, {0.5f, 1});
  p.winnerCardParent = list.GetComponent<RectTransform>();

  // The template hangs under the panel and not under the card list, so it is not among the
  // children RemoveOldCards goes through.
  Image& cardBack = CreateImage(world, "winnerCard", &panel, {0, 0}, kCardSize);
  cardBack.color = kCardColor;
  GameObject& card = cardBack.gameObject();
  // The child names are a contract: the results screens fill the copies by these names and
  // LayOutResultCard moves them by the same names. Across the 560 px card the columns run from
  // -270 to -220 for the rank, -215 to -125 for the avatar, -110 to 110 for the texts and 115 to
  // 275 for the car.
  CreateText(world, "txtRank", &card, {-245, 0}, {50, 60}, "", 36).color = kAccentColor;
  CreateImage(world, "imgProfile", &card, {-170, 0}, {90, 90});
  CreateText(world, "txtPlayerName", &card, {0, 20}, {220, 40}, "", 26, TextAlignment::Left);
  CreateText(world, "txtPlayerTag", &card, {0, -25}, {220, 36}, "", 20, TextAlignment::Left).color =
      kDimTextColor;
  CreateImage(world, "imgCar", &card, {195, 0}, {160, 80});
  card.SetActive(false);  // a template: copies are shown
  p.winnerCard = card.GetComponent<RectTransform>();
  return p;
}

// Moves and resizes a card's child.
void Place(GameObject& card, std::string_view child, Vec2 at, Vec2 size, int fontSize = 0) {
  // A child that is not found is skipped. A font size of 0, the default used for pictures, leaves
  // the font alone.
  GameObject* o = card.transform().Find(child);
  if (!o) return;
  if (RectTransform* rt = o->GetComponent<RectTransform>()) {
    rt->anchoredPosition = at;
    rt->size = size;
  }
  if (Text* t = o->GetComponent<Text>(); t && fontSize > 0) t->fontSize = fontSize;
}

// winnerCard is the avatar picture here and no template, and winnerCardParent stays empty, so
// CreateCard would return null for this panel.
RaceManager::RM_WinnerPanel PracticePanel(World& world, GameObject& canvas) {
  RaceManager::RM_WinnerPanel p;
  GameObject& panel = Panel(world, canvas, "winnerPanelPractice");
  p.winnerPanel = panel;
  p.txtNumber = Label(world, panel, "txtNumber", {0, 250}, 40);
  p.txtReward = Label(world, panel, "txtReward", {0, 190}, 32);
  p.txtFinalReward = Label(world, panel, "txtFinalReward", {0, -100});
  p.winnerCard = CreateImage(world, "winnerCard", &panel, {0, 80}, {140, 140})
                     .gameObject()
                     .GetComponent<RectTransform>();
  return p;
}

RaceManager::RM_RewardPanel ProgressPanel(World& world, GameObject& canvas, std::string name, bool withRank,
                                          Handle<GameObject>& object) {
  RaceManager::RM_RewardPanel p;
  GameObject& panel = Panel(world, canvas, std::move(name));
  // RM_RewardPanel receives no handle to the panel object itself, so it goes out through this
  // parameter. The Continue buttons need it to open and close the panel.
  object = panel;
  p.img = CreateImage(world, "img", &panel, {0, 180}, {200, 140});
  p.txtUserName = Label(world, panel, "txtUserName", {0, 80}, 32);
  if (withRank) p.txtRank = Label(world, panel, "txtRank", {0, 30});

  GameObject& bar = CreateUiElement(world, "slider", &panel, {0, -40}, {600, 30});
  Slider& slider = bar.AddComponent<Slider>();
  slider.interactable = false;  // shows progress, takes no input
  UISliderValueProgress& progress = bar.AddComponent<UISliderValueProgress>();
  progress.slider = slider;
  progress.txtValue = CreateText(world, "txtValue", &bar, {0, -40}, {300, 36}, "", 20);
  progress.txtValue->color = kValueColor;
  progress.showMaxValue = true;
  progress.speed = kBarSpeed;
  p.slider = progress;

  // The bar reaches 300 px to either side, so these level texts are centred 40 px beyond its ends.
  p.txtCurrentLevel = Label(world, panel, "txtCurrentLevel", {-340, -40});
  p.txtNextLevel = Label(world, panel, "txtNextLevel", {340, -40});
  GameObject& levelUp = CreateUiElement(world, "levelUpAnimator", &panel, {0, -160}, {600, 120});
  p.txtAnimCurrentLevel = Label(world, levelUp, "txtAnimCurrentLevel", {-120, 0}, 40);
  p.txtAnimNextLevel = Label(world, levelUp, "txtAnimNextLevel", {120, 0}, 40);
  // Hidden together with its two level texts until LevelUpCheck finds that a level was gained.
  levelUp.SetActive(false);
  p.levelUpAnimator = levelUp;
  return p;
}

}  // namespace

void LayOutResultCard(GameObject& card, int index, int count) {
  // The list's height from its top down to the panel's bottom edge.
  constexpr float kListHeight = 600;
  constexpr int kFullCards = 5;
  RectTransform* rt = card.GetComponent<RectTransform>();
  if (!rt) return;
  if (count <= kFullCards) {
    // Only the position changes, since a copy already has the template's size. Five cards sit at
    // -70, -190, -310, -430 and -550, with a gap of 10 px between cards 110 px high.
    rt->anchoredPosition = {0.0f, -70.0f - 120.0f * static_cast<float>(index)};
    return;
  }
  // The count is above five here, so the division is safe from zero. Six cards get a step of 100
  // and a height of 94; ten get 60 and 54. The 6 px taken off is the gap between neighbours.
  const float step = kListHeight / static_cast<float>(count);
  const float h = step - 6;
  rt->size = {kCardSize.x, h};
  rt->anchoredPosition = {0.0f, -step * (static_cast<float>(index) + 0.5f)};
  // The avatar keeps 4 px free above and below. The car picture is twice as wide as it is high and
  // never wider than 160: with ten cards a is 46 and the car measures 92 by 46.
  const float a = h - 8;  // the avatar's side
  const float carWidth = std::min(160.0f, 2 * a);
  Place(card, "imgProfile", {-220 + a * 0.5f, 0}, {a, a});
  Place(card, "imgCar", {274 - carWidth * 0.5f, 0}, {carWidth, carWidth * 0.5f});
  // The avatar's right edge is at -220 + a, so the text starts 12 px after it.
  const float textLeft = -208 + a;
  if (h >= 70) {  // six to eight: name over tag, as on a full card
    Place(card, "txtRank", {-250, 0}, {50, h}, 32);
    Place(card, "txtPlayerName", {textLeft + 110, h * 0.2f}, {220, 32}, 24);
    Place(card, "txtPlayerTag", {textLeft + 110, -h * 0.25f}, {220, 26}, 18);
    return;
  }
  // Nine or ten: one line each.
  const float tagLeft = textLeft + 178;
  // The tag takes what is left between name and car. With ten cards the name runs from -162 to 8,
  // the tag from 16 to 176 and the car from 182 to 274.
  const float tagRight = 274 - carWidth - 6;
  Place(card, "txtRank", {-250, 0}, {50, h}, 24);
  Place(card, "txtPlayerName", {textLeft + 85, 0}, {170, h}, 22);
  Place(card, "txtPlayerTag", {(tagLeft + tagRight) * 0.5f, 0}, {tagRight - tagLeft, h}, 16);
}

RaceUi BuildRaceUi(World& world) {
  RaceUi ui;
  GameObject& canvas = CreateCanvas(world, "Canvas").gameObject();
  ui.canvas = canvas;
  ui.txtBigNumber = CreateText(world, "txtBigNumber", &canvas, {0, 40}, {600, 160}, "", 120);
  CountdownBeeper& beeper = ui.txtBigNumber->gameObject().AddComponent<CountdownBeeper>();
  beeper.label = ui.txtBigNumber;
  beeper.beep = ui.txtBigNumber->gameObject().AddComponent<AudioSource>();  // flat: spatial blend 0
  GameObject& finish =
      CreateText(world, "objFinishLine", &canvas, {0, 200}, {600, 100}, "FINISH", 72).gameObject();
  finish.SetActive(false);
  ui.objFinishLine = finish;

  ui.winnerPanel = RankedPanel(world, canvas);
  ui.btnResultsContinue = CreateButton(world, "btnContinue", ui.winnerPanel.winnerPanel.get(), {300, -270},
                                       {200, 56}, "Continue");
  ui.btnResultsContinue->gameObject().GetComponent<Image>()->color = kAccentColor;
  ui.winnerPanelPractice = PracticePanel(world, canvas);
  ui.rewardPanel = ProgressPanel(world, canvas, "rewardPanel", true, ui.rewardPanelObject);
  // ProgressPanel has just filled rewardPanelObject, so the button must be created after it. The
  // car's panel gets no button, as it is the last one in the chain.
  ui.btnRewardContinue =
      CreateButton(world, "btnContinue", ui.rewardPanelObject.get(), {300, -270}, {200, 56}, "Continue");
  ui.btnRewardContinue->gameObject().GetComponent<Image>()->color = kAccentColor;
  ui.carRewardPanel = ProgressPanel(world, canvas, "carRewardPanel", false, ui.carRewardPanelObject);
  return ui;
}

void WireRaceManager(RaceManager& race, const RaceUi& ui) {
  race.txtBigNumber = ui.txtBigNumber;
  race.objFinishLine = ui.objFinishLine;
  race.winnerPanel = ui.winnerPanel;
  race.winnerPanelPractice = ui.winnerPanelPractice;
  race.rewardPanel = ui.rewardPanel;
  race.carRewardPanel = ui.carRewardPanel;

  // The callbacks hold a handle and test it, so a click or a finished bar does nothing once the
  // controller is gone.
  const Handle<RaceManager> self(race);
  // Handlers are appended, not replaced. Wiring the same UI twice would run each of them twice.
  if (ui.rewardPanel.slider)
    ui.rewardPanel.slider->OnFinished.push_back([self] {
      if (self) self->RewardPanelSliderProgressFinished();
    });
  if (ui.carRewardPanel.slider)
    ui.carRewardPanel.slider->OnFinished.push_back([self] {
      if (self) self->CarRewardPanelSliderProgressFinished();
    });
  // The handles are copied because the callbacks run long after this call, when the RaceUi passed
  // by reference may no longer exist.
  const Handle<GameObject> results = ui.winnerPanel.winnerPanel;
  const Handle<GameObject> playerPanel = ui.rewardPanelObject;
  const Handle<GameObject> carPanel = ui.carRewardPanelObject;
  if (ui.btnResultsContinue)
    ui.btnResultsContinue->AddListener([self, results, playerPanel] {
      if (results) results->SetActive(false);
      if (playerPanel) playerPanel->SetActive(true);
      if (self) self->ShowRewardPanel();
    });
  if (ui.btnRewardContinue)
    ui.btnRewardContinue->AddListener([self, playerPanel, carPanel] {
      if (playerPanel) playerPanel->SetActive(false);
      if (carPanel) carPanel->SetActive(true);
      if (self) self->ShowCarRewardPanel();
    });
}

}  // namespace velkaro
