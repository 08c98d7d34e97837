// The results screens of RaceManager and the reward they pay.
//
// Sections: arithmetic and texts | panels | reward | progress panels
#include "race/race_results.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "accounts/in_game_cloud_manager.h"
#include "ads/standard_ads_manager.h"
#include "base/format.h"
#include "garage/widgets/avatars_static.h"
#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"
#include "race/race_manager.h"
#include "race/race_ui.h"
#include "race/vehicle_personalization.h"
#include "vehicle/vehicle_score.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

// The whole part of a statistic, saturated so a damaged value cannot overflow the sum.
std::int64_t WholePart(float v) {
  // The less-than tests in std::clamp are false for NaN, so it would pass through unchanged, and
  // converting NaN to an integer is undefined. It is caught first and counts as zero.
  if (std::isnan(v)) return 0;
  // INT_MAX has no exact float and rounds up to 2147483648, one more than an int can hold. The
  // result is therefore a 64-bit integer, and RacePoints sums in 64 bits before SaturatedInt
  // narrows.
  const float limit = static_cast<float>(INT_MAX);
  return static_cast<std::int64_t>(std::trunc(std::clamp(v, -limit, limit)));
}

int SaturatedInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// An empty label handle is skipped, so a panel may lack a text without its callers having to
// check.
void SetText(const Handle<Text>& label, std::string_view text) {
  if (label) label->SetText(text);
}

std::string LevelText(long long level) { return FormatInt(level); }

}  // namespace

// --- arithmetic and texts ------------------------------------------------------------------------

int RacePoints(int place, const RaceStats& stats) {
  // The assert vanishes when NDEBUG is defined. The collisions test below and the floor at zero
  // then deal with negative counts.
  assert(stats.collisions >= 0 && stats.drifts >= 0 && "counts are never negative");
  // Example: first place, top speed 183.7, 3 drifts, 4 collisions and 12.9 s of drifting give 117
  // + 183 + 60 + 20 + 120 = 500.
  std::int64_t s = place == 1 ? 117 : 0;
  s += WholePart(stats.topSpeed);
  s += 20 * static_cast<std::int64_t>(stats.drifts);
  // A negative count would divide by zero at -1; such a record is damaged and earns nothing here.
  if (stats.collisions >= 0) s += 100 / (static_cast<std::int64_t>(stats.collisions) + 1);
  // The seconds are cut before the multiplication, so 12.9 s pays 120 and not 129.
  s += 10 * WholePart(stats.finalDriftTime);
  // Negative statistics can pull the sum below zero. Raising it to zero here means a result can
  // never take points away from the profile.
  return SaturatedInt(std::max<std::int64_t>(s, 0));
}

int CarPoints(int points) {
  // 500 points give 600, and 7 give 8 because 8.4 is cut. A float holds every whole number only up
  // to 16777216, so larger rewards come out approximate, and a product beyond the int range is
  // capped by SaturatedInt.
  const float product = static_cast<float>(points) * 1.2f;
  return SaturatedInt(WholePart(product));
}

std::string StatisticsBlock(const RaceStats& stats, std::optional<float> raceTime) {
  std::string s;
  if (raceTime) s += "Time => <color=yellow>" + FormatFloat(*raceTime) + "s</color>";
  // This line starts with a line break whether or not a time came before it, so a block without a
  // race time opens with an empty line.
  s += "\nTop Speed => <color=yellow>" + FormatFloat(stats.topSpeed) + "</color>";
  s += "\nCollisions => <color=yellow>" + FormatInt(stats.collisions) + "</color>";
  s += "\nDrifts => <color=yellow>" + FormatInt(stats.drifts) + "</color>";
  s += "\nDrifts Time => <color=yellow>" + FormatFloat(stats.finalDriftTime) + "</color>";
  return s;
}

// --- panels ------------------------------------------------------------------------------------

RaceStats RaceManager::PlayerStats() const {
  RaceStats stats;
  // Without a player or a score component the zero defaults of RaceStats are returned, so callers
  // need no check of their own.
  const VehicleScore* score = player ? player->GetComponent<VehicleScore>() : nullptr;
  if (!score) return stats;
  stats.topSpeed = score->topSpeed;
  stats.collisions = score->collisions;
  stats.drifts = score->drifts;
  stats.finalDriftTime = score->finalDriftTime;
  return stats;
}

RaceCarInfo RaceManager::PlayerCarInfo() const {
  if (const VehiclePersonalization* car = player ? player->GetComponent<VehiclePersonalization>() : nullptr)
    return {car->ID, car->VehicleName, car->img};
  // Every car template has a personalization. Without one, the player's car is still the one built
  // from the selected car, whose ID "SelectedCarID" holds.
  RaceCarInfo info;
  // Two different keys are read here: the ID selects the car's points entry in PayReward, while
  // the icon is looked up by the SelectedCar value. They must not be swapped. The name stays empty
  // on this path.
  info.id = world().prefs().GetInt(keys::SelectedCarID, 0);
  info.picture = CarIconPicture(world(), world().prefs().GetInt(keys::SelectedCar, 0));
  return info;
}

void RaceManager::ClearBanner() {
  if (const Handle<StandardAdsManager>& ads = world().Instance<StandardAdsManager>()) ads->ClearBannerAd();
}

void RaceManager::RemoveOldCards(const RM_WinnerPanel& panel) {
  if (!panel.winnerCardParent) return;
  // The template may itself be a child of the card list. Its object is remembered so the loop
  // spares it, since CreateCard copies it for later results. With no template the pointer is null
  // and every child is removed.
  const GameObject* templateObject = panel.winnerCard ? &panel.winnerCard->gameObject() : nullptr;
  // Destroy takes effect at the end of the frame; copy the list it will change.
  const std::vector<GameObject*> children = panel.winnerCardParent->gameObject().transform().children();
  for (GameObject* child : children)
    if (child != templateObject) world().Destroy(*child);
}

GameObject* RaceManager::CreateCard(const RM_WinnerPanel& panel, int k, int count) {
  // A panel without a template or a list yields null. The callers then skip the card's texts but
  // still work out the player's place and pay the reward.
  if (!panel.winnerCard || !panel.winnerCardParent) return nullptr;
  GameObject& card =
      world().Instantiate(panel.winnerCard->gameObject(), &panel.winnerCardParent->gameObject());
  card.SetActive(true);  // the template is kept hidden
  // k counts from zero, unlike the rank shown on the card. The full row count is needed up front
  // because it decides the size of every card.
  LayOutResultCard(card, k, count);
  return &card;
}

namespace {

// The child is looked up by name, so the strings passed in must match the names RankedPanel gives
// the template's children. An unmatched name is skipped silently.
void SetCardText(GameObject& card, std::string_view child, std::string_view text) {
  if (GameObject* o = card.transform().FindDeep(child))
    if (Text* t = o->GetComponent<Text>()) t->SetText(text);
}

void SetCardPicture(GameObject& card, std::string_view child, std::string picture) {
  if (GameObject* o = card.transform().FindDeep(child))
    if (Image* image = o->GetComponent<Image>()) image->picture = std::move(picture);
}

std::string PlaceText(int place) { return "<<-- " + FormatInt(place) + " -->>"; }

}  // namespace

// Practice reuses the ranked panel's fields for other content: txtReward takes the player's name,
// txtNumber the race time, txtFinalReward the statistics, and winnerCard is the avatar image
// itself. PayReward is not called, so the profile's points stay as they are.
void RaceManager::ShowPracticeWinnersPanel() {
  ClearBanner();
  const PrefsStore& prefs = world().prefs();
  const RM_WinnerPanel& panel = winnerPanelPractice;
  SetText(panel.txtReward, prefs.GetString(keys::PlayerName, ""));
  SetText(panel.txtNumber, FormatFloat(raceTime) + "s");
  if (panel.winnerCard)
    if (Image* image = panel.winnerCard->GetComponent<Image>())
      image->picture = AvatarPicture(world(), prefs.GetInt(keys::PlayerAvatar, 0));
  SetText(panel.txtFinalReward, StatisticsBlock(PlayerStats(), std::nullopt));
  if (panel.winnerPanel) panel.winnerPanel->SetActive(true);
}

void RaceManager::ShowWinnersPanelWithBots() {
  ClearBanner();
  const PrefsStore& prefs = world().prefs();
  const std::string playerName = prefs.GetString(keys::PlayerName, "");

  using Winner = RM_PlayingWithBots::Winner;
  std::vector<Winner> rows;
  // A row's position becomes its rank, so the order of the winners list is kept and the bots that
  // have not arrived are appended only afterwards.
  for (const Handle<VehicleControl>& car : playingWithBots.winners) {
    if (!car) continue;  // destroyed since it arrived
    // A car with a VehicleAIRaceTracker is a bot and brings its own time and name. A car without
    // one is taken to be the player, whose data come from the profile and from this controller's
    // raceTime.
    if (const VehicleAIRaceTracker* bot = car->GetComponent<VehicleAIRaceTracker>())
      rows.push_back({bot->raceTime, bot->botName, 0, 0, bot->carID});
    else
      rows.push_back({raceTime, playerName, PlayerLevel(prefs), prefs.GetInt(keys::PlayerAvatar, 0),
                      prefs.GetInt(keys::SelectedCar, 0), /*isPlayer=*/true});
  }
  // The race is over for the bots still on their way: their clocks stop where they are.
  for (VehicleAIRaceTracker* bot : BotsStillRacing()) {
    // finished=false makes the card show kNotFinishedTag. The loop runs over a separate vector of
    // pointers, so the changes made here do not disturb it.
    rows.push_back({bot->raceTime, bot->botName, 0, 0, bot->carID, false, /*finished=*/false});
    bot->isStarted = false;
    playingWithBots.unfinished.emplace_back(bot->GetComponent<VehicleControl>());
  }
  botResultsOpened_ = true;

  RemoveOldCards(winnerPanel);
  if (winnerPanel.winnerPanel) winnerPanel.winnerPanel->SetActive(true);
  // Zero stands for a player without a row. PayReward then adds no first-place bonus and shows 0
  // as the rank.
  int place = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    const Winner& row = rows[k];
    const int rank = static_cast<int>(k) + 1;
    if (GameObject* card = CreateCard(winnerPanel, static_cast<int>(k), static_cast<int>(rows.size()))) {
      SetCardText(*card, "txtPlayerName", row.NickName);
      SetCardText(*card, "txtRank", FormatInt(rank));
      SetCardText(*card, "txtPlayerTag", row.finished ? "" : kNotFinishedTag);
      SetCardPicture(*card, "imgProfile", AvatarPicture(world(), row.Avatar));
      SetCardPicture(*card, "imgCar", CarIconPicture(world(), row.car));
    }
    // The player's own row, not a row with the player's name: a player may be called "BOT-01".
    if (row.isPlayer) {
      SetText(winnerPanel.txtNumber, PlaceText(rank));
      place = rank;
    }
  }
  PayReward(place);
}

// The online results: the cards are built from the properties of the room's members, but only the
// local member's place reaches PayReward, so a client pays nobody but its own player.
void RaceManager::ShowWinnersPanel() {
  ClearBanner();
  RoomService& room = Rooms(world());
  const int divisor = world().prefs().GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor);

  // A member without a finish time (possible only after someone left) is listed after everyone
  // who has one.
  auto finishTime = [](const RoomMember& m) {
    auto it = m.properties.find(kPropFinishTime);
    // Infinity sorts behind every real time, and the card code below tests for it to print a dash
    // instead of a number.
    return it == m.properties.end() ? std::numeric_limits<float>::infinity() : RoomValueAsFloat(it->second);
  };
  // A property may hold an integer or a float. A float is cut to its whole part and a missing
  // property reads as zero, so a card can be filled for a member who published nothing.
  auto property = [](const RoomMember& m, std::string_view key) {
    auto it = m.properties.find(key);
    if (it == m.properties.end()) return 0;
    return std::holds_alternative<std::int32_t>(it->second)
               ? std::get<std::int32_t>(it->second)
               : static_cast<int>(WholePart(std::get<float>(it->second)));
  };
  std::vector<RoomMember> members = room.Members();
  // Members with equal times, including those without one, keep the room's order. Times of 61.2,
  // none and 58.4 get ranks 2, 3 and 1.
  std::stable_sort(members.begin(), members.end(),
                   [&](const RoomMember& a, const RoomMember& b) { return finishTime(a) < finishTime(b); });

  RemoveOldCards(winnerPanel);
  if (winnerPanel.winnerPanel) winnerPanel.winnerPanel->SetActive(true);
  int place = 0;
  const int me = room.LocalMemberNumber();
  for (size_t k = 0; k < members.size(); ++k) {
    const RoomMember& m = members[k];
    const int rank = static_cast<int>(k) + 1;
    if (GameObject* card = CreateCard(winnerPanel, static_cast<int>(k), static_cast<int>(members.size()))) {
      const float time = finishTime(m);
      const std::string timeText = std::isinf(time) ? std::string("-") : FormatFloat(time);
      const int level = LevelOf(property(m, kPropPlayerLevel), divisor);
      SetCardText(*card, "txtPlayerName", m.nickname);
      SetCardText(*card, "txtRank", FormatInt(rank));
      SetCardText(*card, "txtPlayerTag", timeText + "s | <color=yellow>" + FormatInt(level) + "</color>");
      SetCardPicture(*card, "imgProfile", AvatarPicture(world(), property(m, kPropPlayerAvatar)));
      SetCardPicture(*card, "imgCar", CarIconPicture(world(), property(m, kPropPlayerCar)));
    }
    // The local member is recognised by number, so another member with the same nickname cannot be
    // mistaken for the player.
    if (m.number == me) {
      SetText(winnerPanel.txtNumber, PlaceText(rank));
      place = rank;
    }
  }
  PayReward(place);
}

// --- reward --------------------------------------------------------------------------------------

namespace {

// The four level texts and the bar of a progress panel, from its points before and after.
void FillProgress(RaceManager::RM_RewardPanel& panel, int divisor) {
  // currentLevel and nextLevel hold point totals, despite their names. LevelOf and ProgressOf
  // derive the level and the position within it from them and the divisor.
  const long long level = LevelOf(panel.currentLevel, divisor);
  SetText(panel.txtAnimCurrentLevel, LevelText(level));
  SetText(panel.txtCurrentLevel, LevelText(level));
  SetText(panel.txtAnimNextLevel, LevelText(level + 1));
  SetText(panel.txtNextLevel, LevelText(level + 1));
  if (!panel.slider) return;
  UISliderValueProgress& bar = *panel.slider;
  if (bar.slider) bar.slider->SetMaxValue(static_cast<float>(divisor));
  const int from = ProgressOf(panel.currentLevel, divisor);
  const int to = ProgressOf(panel.nextLevel, divisor);
  bar.firstValue = static_cast<float>(from);
  // Past a level boundary (or with nothing earned) the target lies beyond the maximum: the bar
  // fills to the end and stops there.
  bar.secondValue = static_cast<float>(to) + (from >= to ? static_cast<float>(divisor) : 0.0f);
}

}  // namespace

std::vector<VehicleAIRaceTracker*> RaceManager::BotsStillRacing() const {
  std::vector<VehicleAIRaceTracker*> racing;
  for (const Handle<VehicleAIRaceTracker>& bot : playingWithBots.bots) {
    if (!bot) continue;
    // The bots list holds trackers while the winners list holds vehicle controls, so each bot is
    // matched through the control on its own object.
    const VehicleControl* control = bot->GetComponent<VehicleControl>();
    const bool arrived =
        std::any_of(playingWithBots.winners.begin(), playingWithBots.winners.end(),
                    [&](const Handle<VehicleControl>& w) { return w && w.get() == control; });
    if (!arrived) racing.push_back(bot.get());
  }
  // The bot with the most routeProgress comes first, which decides the ranks of unfinished bots in
  // the results. Equal progress keeps the order of the bots list.
  std::stable_sort(racing.begin(), racing.end(),
                   [](const VehicleAIRaceTracker* a, const VehicleAIRaceTracker* b) {
                     return a->routeProgress > b->routeProgress;
                   });
  return racing;
}

// Pays the points for one result and prepares both progress panels while they are still closed.
// The gain is added to whatever the profile holds, so a second call would pay again: call it once
// per race.
void RaceManager::PayReward(int place) {
  PrefsStore& prefs = world().prefs();
  // Statistics stored at the finish take precedence. The live values of the player's car are used
  // only when none were stored.
  const RaceStats stats = statsAtFinish_.value_or(PlayerStats());
  const int points = RacePoints(place, stats);
  SetText(winnerPanel.txtFinalReward, "Final <color=yellow>" + FormatInt(points) + "</color>");
  SetText(winnerPanel.txtReward, StatisticsBlock(stats, raceTime));

  rewardPanel.currentLevel = prefs.GetInt(keys::PlayerLevel, 0);
  if (rewardPanel.img) rewardPanel.img->picture = AvatarPicture(world(), prefs.GetInt(keys::PlayerAvatar, 0));
  const RaceCarInfo car = PlayerCarInfo();
  const std::string carKey = CarLevelKey(car.id);
  carRewardPanel.currentLevel = prefs.GetInt(carKey, 0);
  // The sum is formed in 64 bits and then capped. A total of 2147483600 plus 500 points stays at
  // 2147483647 instead of wrapping to a negative number.
  rewardPanel.nextLevel = SaturatedInt(std::int64_t{rewardPanel.currentLevel} + points);
  carRewardPanel.nextLevel = SaturatedInt(std::int64_t{carRewardPanel.currentLevel} + CarPoints(points));
  prefs.SetInt(keys::PlayerLevel, rewardPanel.nextLevel);
  prefs.SetInt(carKey, carRewardPanel.nextLevel);
  if (!prefs.Save()) {
    // The points are shown but would be gone at the next start: the player must not believe otherwise.
    rewardsSaved_ = false;
    world().log().Write("Race rewards could not be saved: the profile cannot be written");
    // This replaces the text set above. The panel totals keep the gain, so the progress bars still
    // run.
    SetText(winnerPanel.txtFinalReward,
            "Final <color=yellow>" + FormatInt(points) +
                "</color>\n<color=red>Not saved: the profile cannot be written</color>");
  }

  FillProgress(rewardPanel, prefs.GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor));
  SetText(rewardPanel.txtRank, FormatInt(place));
  SetText(rewardPanel.txtUserName, prefs.GetString(keys::PlayerName, ""));

  FillProgress(carRewardPanel, prefs.GetInt(keys::CarLevelDevition, kDefaultLevelDivisor));
  SetText(carRewardPanel.txtUserName, car.name);
  if (carRewardPanel.img) carRewardPanel.img->picture = car.picture;

  // This comes after the new totals have been put into the profile store, and it also runs when
  // saving has failed.
  if (const Handle<InGameCloudManager>& cloud = world().Instance<InGameCloudManager>())
    cloud->UpdateCloudSettings();
}

// --- progress panels -------------------------------------------------------------------------------

void RaceManager::ShowRewardPanel() {
  // The bar's start and target are set by FillProgress, so PayReward has to run before the bar is
  // enabled.
  if (rewardPanel.slider) rewardPanel.slider->isEnabled = true;
}

void RaceManager::ShowCarRewardPanel() {
  if (carRewardPanel.slider) carRewardPanel.slider->isEnabled = true;
}

namespace {

// Compares the levels before and after the gain. Points that stay within one level show nothing,
// and passing several levels still switches the object on just once.
void LevelUpCheck(const RaceManager::RM_RewardPanel& panel, int divisor) {
  if (LevelOf(panel.currentLevel, divisor) < LevelOf(panel.nextLevel, divisor) && panel.levelUpAnimator)
    panel.levelUpAnimator->SetActive(true);
}

}  // namespace

void RaceManager::RewardPanelSliderProgressFinished() {
  LevelUpCheck(rewardPanel, world().prefs().GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor));
}

// The car's level uses its own divisor. It must be the one PayReward gave to FillProgress, or this
// check would disagree with the levels shown beside the bar.
void RaceManager::CarRewardPanelSliderProgressFinished() {
  LevelUpCheck(carRewardPanel, world().prefs().GetInt(keys::CarLevelDevition, kDefaultLevelDivisor));
}

}  // namespace velkaro
