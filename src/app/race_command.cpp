// Sections: options | watching the cars | collecting the report | the run | printing |
//           the command
#include "app/race_command.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "ai/autopilot.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "app/engine_setup.h"
#include "app/online_race.h"
#include "app/trace.h"
#include "base/files.h"
#include "base/format.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "content/car_catalogue.h"
#include "content/map_list.h"
#include "platform/cloud/embedded_cloud.h"
#include "platform/core/world.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "protocol/rooms/room_codec.h"
#include "protocol/rooms/room_messages.h"
#include "race/game_center.h"
#include "race/race_manager.h"
#include "race/vehicle_personalization.h"
#include "scenes/game.h"
#include "server/rooms/enet_room_server.h"
#include "vehicle/vehicle_control.h"
#include "vehicle/vehicle_score.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

// ValidateRaceOptions() spells this limit and the two frame limits out as text in its messages, so
// a change here has to be made there too.
constexpr double kMaxRaceSeconds = 1e6;
constexpr double kMinFrameDt = 1e-4;
constexpr double kMaxFrameDt = 0.2;
// In game time. At the smallest frame step this is about one sample in a thousand frames; at steps
// longer than this each frame takes one.
constexpr double kStallSampleSeconds = 0.1;

std::string Lower(std::string_view text) {
  std::string s(text);
  // The lambda takes an unsigned char because tolower() is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::string MapChoices() {
  const std::vector<MapEntry>& maps = MapList();
  if (maps.empty()) return "no maps: " + MapListLoadError().value_or("the map list is empty");
  std::string s = "0 to " + std::to_string(maps.size() - 1) + ", or ";
  // The separator is left out for ID 0, so this relies on the list starting with ID 0, and the
  // range above on the IDs running without gaps. Three maps A, B and C give "0 to 2, or A, B, C".
  for (const MapEntry& map : maps) s += (map.id ? ", " : "") + map.name;
  return s;
}

// --- options ---------------------------------------------------------------------------------

std::optional<int> ParseMapArgument(std::string_view text) {
  // Three digits at most keep stoi() from overflowing. Text made of digits counts as an ID and is
  // not tried as a name, so an unknown number fails here; leading zeros are accepted, "007" being
  // 7.
  if (!text.empty() && text.size() <= 3 &&
      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int id = std::stoi(std::string(text));
    if (FindMap(id)) return id;
    return std::nullopt;
  }
  for (const MapEntry& map : MapList())
    if (Lower(map.name) == Lower(text)) return map.id;
  return std::nullopt;
}

namespace {

std::optional<std::string> ValidateOnlineOptions(const OnlineRaceOptions& online) {
  std::string host;
  std::uint16_t port = 0;
  if (online.server.empty()) return "--server: an online race needs the room server, as HOST:PORT";
  // Port 0 is refused separately, even when the text parses, because there is no server to reach
  // on it.
  if (!rooms::ParseHostPort(online.server, host, port) || port == 0)
    return "--server: expected HOST:PORT, got " + QuoteForMessage(online.server);
  // True when both or neither are given: create with a join code compares true with true, and no
  // create with an empty code compares false with false. Exactly one of the two gets past.
  if (online.create == !online.join.empty()) return "an online race either --create's a room or --join's one";
  // The member count is checked only for a new room; someone joining takes the room as it is.
  if (online.create && (online.members < 1 || online.members > rooms::kMaxMembersPerRoom))
    return "--members: " + std::to_string(online.members) + " is not in 1.." +
           std::to_string(rooms::kMaxMembersPerRoom) + " (a room holds ten)";
  if (!online.join.empty())
    if (const char* problem = rooms::NameProblem(online.join))
      return "--join: " + QuoteForMessage(online.join) + ": " + problem;
  if (!online.name.empty())
    if (const char* problem = rooms::NameProblem(online.name))
      return "--name: " + QuoteForMessage(online.name) + ": " + problem;
  // The isfinite() test is needed because a NaN makes both comparisons false and would slip
  // through.
  if (!std::isfinite(online.pace) || online.pace <= 0 || online.pace > kMaxRacePace)
    return "--pace: must be above 0 and at most 50";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ValidateRaceOptions(const RaceOptions& options) {
  // Checked for online races too, although the room decides the map there: RunRace() looks this
  // map's name up, without a null check, before it knows the mode.
  if (!FindMap(options.map))
    return "--map: no map " + std::to_string(options.map) + " (" + MapChoices() + ")";
  if (options.bots < 0 || options.bots > kMaxRaceBots)
    return "--bots: " + std::to_string(options.bots) + " is not in 0.." + std::to_string(kMaxRaceBots) +
           " (the grids hold ten cars with the player)";
  // A catalogue that failed to load has to be reported before the car number is judged against its
  // size. The car number in turn has to be in range before the paint check below uses it as an
  // index.
  if (const auto& error = CarCatalogueError()) return "cannot load the cars: " + *error;
  const auto& cars = CarCatalogue();
  if (options.car < 0 || options.car >= static_cast<int>(cars.size()))
    return "--car: no car " + std::to_string(options.car) + " (0 to " + std::to_string(cars.size() - 1) + ")";
  if (!std::isfinite(options.maxSeconds) || options.maxSeconds <= 0 || options.maxSeconds > kMaxRaceSeconds)
    return "--max-seconds: must be above 0 and at most 1e6";
  if (!std::isfinite(options.frameDt) || options.frameDt < kMinFrameDt || options.frameDt > kMaxFrameDt)
    return "--frame-dt: must be between 0.0001 and 0.2";
  if (options.paint) {
    const size_t paints = cars[static_cast<size_t>(options.car)].paints.size();
    if (*options.paint < 0 || static_cast<size_t>(*options.paint) >= paints)
      return "--paint: car " + std::to_string(options.car) + " has paints 0 to " + std::to_string(paints - 1);
  }
  if (options.mode == RaceMode::online) {
    if (auto error = ValidateOnlineOptions(options.online)) return error;
  }
  if (options.trace) {
    // A bare file name has an empty parent path, meaning the current folder, so it needs no check.
    // The overload taking an error code returns false on failure instead of throwing, which turns
    // an unreadable folder into an ordinary message.
    const std::filesystem::path folder = options.trace->parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec))
      return "--trace: no folder " + folder.string();
    if (std::filesystem::is_directory(*options.trace, ec))
      return "--trace: " + options.trace->string() + " is a folder";
  }
  return std::nullopt;
}

namespace {

// --- watching the cars -----------------------------------------------------------------------

struct WatchedCar {
  // A handle, as a car can be destroyed while it is being watched. The name, paints and meter
  // below are held by value and outlive it, so the report can still describe a car that has gone.
  Handle<VehicleControl> control;
  Handle<VehicleAIRaceTracker> tracker;  // bots only
  bool isPlayer = false;
  std::string name;
  int car = 0;
  int member = 0;                   // online: the car's owner
  std::vector<std::string> paints;  // online: as last seen (a copy goes when its owner leaves)
  // The route follower and the meter carry state from one sample to the next, so each car needs
  // its own pair, fed in time order.
  RouteFollower route;
  StallMeter meter;
};

// An ID outside the catalogue gives an empty name instead of an out-of-range read. Online the ID
// can come from another member's property, which ValidateRaceOptions() has not seen.
std::string CarName(int id) {
  const auto& cars = CarCatalogue();
  return id >= 0 && id < static_cast<int>(cars.size()) ? cars[static_cast<size_t>(id)].name : std::string();
}

// Adds one entry for each renderer, empty where the part or its material is missing, so that an
// entry's position still tells which part it belongs to. A car without the component gives an
// empty list.
std::vector<std::string> Paints(const VehicleControl& car) {
  std::vector<std::string> paints;
  if (const VehiclePersonalization* look = car.GetComponent<VehiclePersonalization>())
    for (const Handle<MeshRenderer>& part : look->meshRenderers)
      paints.push_back(part && part->material ? part->material->name : std::string());
  return paints;
}

std::string LabelText(const Handle<Text>& label) { return label ? label->text() : std::string(); }

// A missing child and a child without a Text both read as empty. WholeNumber() then turns that
// into no value, so a card with a different layout gives rank 0 and no crash.
std::string ChildText(const GameObject& card, std::string_view child) {
  const GameObject* o = card.transform().FindDeep(child);
  const Text* t = o ? o->GetComponent<Text>() : nullptr;
  return t ? t->text() : std::string();
}

// The results cards of the ranked panel, in order (the hidden template is not under the parent).
std::vector<const GameObject*> Cards(const RaceManager& race) {
  std::vector<const GameObject*> cards;
  if (const RectTransform* parent = race.winnerPanel.winnerCardParent.get())
    for (const GameObject* c : parent->gameObject().transform().children())
      if (!c->isBeingDestroyed()) cards.push_back(c);
  return cards;
}

// Nine digits are at most 999999999, which fits an int, so stoi() cannot throw. Signs, spaces and
// decimal points are refused: "12" gives 12 while "-" gives nothing.
std::optional<int> WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoi(text);
}

std::string LastLogLine(const LogCapture& log, std::string_view fallback) {
  return log.lines().empty() ? std::string(fallback) : log.lines().back();
}

// --- collecting the report -------------------------------------------------------------------

// `raceTime`: the player's race clock at its finish (or at the end of the run).
void CollectResults(const RaceManager& race, float raceTime, const std::vector<WatchedCar>& cars,
                    RaceReport& report) {
  // After a time-out no cards are read, but the cars that had already arrived are still listed,
  // with a rank taken from their place in the list.
  const bool opened = report.outcome == RaceReport::Outcome::finished;
  const std::vector<const GameObject*> cards = opened ? Cards(race) : std::vector<const GameObject*>{};
  // The cars as the cards list them: the arrivals, then the bots the results found still racing.
  std::vector<Handle<VehicleControl>> listed = race.playingWithBots.winners;
  // Taken before the insert below, as it marks where the arrivals end. With 3 arrivals and 2 bots
  // still racing, indexes 0 to 2 count as finished and 3 and 4 do not.
  const size_t arrivals = listed.size();
  listed.insert(listed.end(), race.playingWithBots.unfinished.begin(), race.playingWithBots.unfinished.end());
  if (report.mode == RaceMode::practice && opened) listed = {race.player};  // its one car, its one result

  for (size_t k = 0; k < listed.size(); ++k) {
    const VehicleControl* control = listed[k].get();
    // The loop index goes on counting past a car that has gone, because it also picks the card and
    // gives the rank; closing the gap would pair later cars with the wrong cards.
    if (!control) continue;
    const auto watched = std::find_if(cars.begin(), cars.end(),
                                      [&](const WatchedCar& w) { return w.control.get() == control; });
    assert(watched != cars.end() && "every listed car was placed by the spawner");
    // Covers builds where the assert is compiled out.
    if (watched == cars.end()) continue;
    RaceResult r;
    r.rank = static_cast<int>(k) + 1;
    r.name = watched->name;
    r.finished = report.mode == RaceMode::practice || k < arrivals;
    r.isPlayer = watched->isPlayer;
    r.car = watched->car;
    r.carName = CarName(r.car);
    // A bot's time comes from its own tracker. The player has none and gets the time passed in.
    // For a car that did not finish this is just the clock so far, which is why both outputs look
    // at the finished flag before showing it.
    r.finishTime = watched->tracker ? watched->tracker->raceTime : raceTime;
    r.paints = Paints(*control);
    r.longestStall = watched->meter.longest;
    r.stallAt = watched->meter.longestAt;
    // The card wins over the values worked out above, so the report shows what a player would have
    // read. A rank that is not a whole number becomes 0.
    if (k < cards.size()) {
      // As the card shows them.
      r.rank = WholeNumber(ChildText(*cards[k], "txtRank")).value_or(0);
      r.name = ChildText(*cards[k], "txtPlayerName");
    }
    report.results.push_back(std::move(r));
  }
  // An empty card list is allowed: it is what a time-out gives, and Cards() looks at the ranked
  // panel alone.
  assert((cards.empty() || cards.size() == report.results.size()) && "one card per listed car");

  // What is left are the cars in neither list, such as the player and the bots still driving at a
  // time-out. A destroyed car is dropped here, as it has no position to report.
  for (const WatchedCar& w : cars) {
    const bool onCard = std::any_of(listed.begin(), listed.end(), [&](const Handle<VehicleControl>& a) {
      return a.get() == w.control.get();
    });
    if (onCard || !w.control) continue;
    report.unfinished.push_back({w.name, w.isPlayer, w.car, w.control->transform().position(),
                                 Paints(*w.control), w.meter.longest, w.meter.longestAt});
  }
}

// The time a card's tag line shows ("76.3s | <color=yellow>0</color>"), as text.
std::string CardTimeText(const GameObject& card) {
  const std::string tag = ChildText(card, "txtPlayerTag");
  // "76.3s | ..." gives "76.3". If the separator is missing, find() returns npos and substr()
  // hands back the whole tag.
  return tag.substr(0, tag.find("s | "));
}

// A member without the property has not finished. The empty result keeps that apart from a time of
// 0.
std::optional<float> FinishTimeOf(const RoomMember& m) {
  const auto it = m.properties.find(kPropFinishTime);
  if (it == m.properties.end()) return std::nullopt;
  return RoomValueAsFloat(it->second);
}

// An absent property and one of another type both read as 0, so data from the room cannot make
// std::get throw.
int IntPropertyOf(const RoomMember& m, std::string_view key) {
  const auto it = m.properties.find(key);
  return it != m.properties.end() && std::holds_alternative<std::int32_t>(it->second)
             ? std::get<std::int32_t>(it->second)
             : 0;
}

// The online panel's cards in order, each matched to the member it shows by its name and the
// time its tag shows (the panel wrote both from the member's table), so the report carries the
// member's number and its exact finish time. Then the cars of members on no card.
void CollectOnlineResults(World& world, const RaceManager& race, const std::vector<RoomMember>& members,
                          const std::vector<WatchedCar>& cars, RaceReport& report) {
  RoomService& room = Rooms(world);
  // Each member can be used up by one card only. Two members with the same nickname and no finish
  // time have identical cards; the first card takes the first member and the second card takes the
  // other.
  std::vector<bool> matched(members.size(), false);
  std::vector<int> carded;
  const std::vector<const GameObject*> cards =
      report.outcome == RaceReport::Outcome::finished ? Cards(race) : std::vector<const GameObject*>{};
  for (const GameObject* card : cards) {
    RaceResult r;
    r.rank = WholeNumber(ChildText(*card, "txtRank")).value_or(0);
    r.name = ChildText(*card, "txtPlayerName");
    const std::string timeText = CardTimeText(*card);
    for (size_t i = 0; i < members.size(); ++i) {
      // The times are compared as text, by formatting the exact value with FormatFloat() to get
      // what the tag shows: 76.3 has to match "76.3", and a member without a time has to match
      // "-". The report then keeps the exact float, not the printed one.
      const std::optional<float> time = FinishTimeOf(members[i]);
      if (matched[i] || members[i].nickname != r.name ||
          (time ? FormatFloat(*time) : std::string("-")) != timeText)
        continue;
      matched[i] = true;
      r.member = members[i].number;
      r.finished = time.has_value();
      r.finishTime = time.value_or(0);
      r.car = IntPropertyOf(members[i], kPropPlayerCar);
      break;
    }
    // Member 0 means that no member matched the card. Testing for it keeps such a card from
    // counting as the player's if the local number is 0 as well.
    r.isPlayer = r.member != 0 && r.member == room.LocalMemberNumber();
    r.carName = CarName(r.car);
    for (const WatchedCar& w : cars) {
      if (w.member != r.member || r.member == 0) continue;
      // A car still present is read live. For one that left with its owner, the paints of the last
      // sample stand in.
      r.paints = w.control ? Paints(*w.control) : w.paints;
      r.longestStall = w.meter.longest;
      r.stallAt = w.meter.longestAt;
    }
    if (r.member) carded.push_back(r.member);
    report.results.push_back(std::move(r));
  }
  for (const WatchedCar& w : cars) {
    // After a time-out nothing is carded, so this lists the cars still present. A car whose object
    // has gone is left out even if its member had no card.
    if (!w.control || std::find(carded.begin(), carded.end(), w.member) != carded.end()) continue;
    report.unfinished.push_back({w.name, w.isPlayer, w.car, w.control->transform().position(),
                                 Paints(*w.control), w.meter.longest, w.meter.longestAt});
  }
}

// Labels are read only once a panel has opened; before that their text would not be results.
// Practice uses its own panel and has no progress panels, so those lists stay empty.
void CollectTexts(const RaceManager& race, RaceReport& report) {
  if (report.outcome != RaceReport::Outcome::finished) return;
  const bool ranked = report.mode != RaceMode::practice;
  const RaceManager::RM_WinnerPanel& panel = ranked ? race.winnerPanel : race.winnerPanelPractice;
  report.texts.txtNumber = LabelText(panel.txtNumber);
  report.texts.txtReward = LabelText(panel.txtReward);
  report.texts.txtFinalReward = LabelText(panel.txtFinalReward);
  if (!ranked) return;
  auto progress = [](const RaceManager::RM_RewardPanel& p, bool withRank) {
    // A list of pairs, not a map, so that the labels reach the JSON in this order.
    std::vector<std::pair<std::string, std::string>> texts = {
        {"txtCurrentLevel", LabelText(p.txtCurrentLevel)}, {"txtNextLevel", LabelText(p.txtNextLevel)}};
    if (withRank) texts.emplace_back("txtRank", LabelText(p.txtRank));
    texts.emplace_back("txtUserName", LabelText(p.txtUserName));
    texts.emplace_back("txtAnimCurrentLevel", LabelText(p.txtAnimCurrentLevel));
    texts.emplace_back("txtAnimNextLevel", LabelText(p.txtAnimNextLevel));
    return texts;
  };
  report.texts.rewardPanel = progress(race.rewardPanel, true);
  report.texts.carRewardPanel = progress(race.carRewardPanel, false);
}

// Relies on RunRace() having filled in the car ID and both "before" totals ahead of the race. The
// reward is the difference between the stored totals, so 120 points before and 170 after give 50,
// whatever the panel says.
void CollectPlayer(const RaceManager& race, float raceTime, const PrefsStore& prefs, RaceReport& report) {
  RacePlayerReport& p = report.player;
  p.raceTime = raceTime;
  // As paid: taken at the player's finish in a bot race, the live record otherwise.
  if (const std::optional<RaceStats>& paid = race.statsAtFinish()) {
    p.topSpeed = paid->topSpeed;
    p.collisions = paid->collisions;
    p.drifts = paid->drifts;
    p.driftTime = paid->finalDriftTime;
  } else if (const VehicleScore* score = race.player ? race.player->GetComponent<VehicleScore>() : nullptr) {
    // Without a paid record or a score component the four values keep their defaults.
    p.topSpeed = score->topSpeed;
    p.collisions = score->collisions;
    p.drifts = score->drifts;
    p.driftTime = score->finalDriftTime;
  }
  p.pointsAfter = prefs.GetInt(keys::PlayerLevel, 0);
  p.carPointsAfter = prefs.GetInt(CarLevelKey(p.carId), 0);
  p.reward = p.pointsAfter - p.pointsBefore;
  // The place the game worked out (by name, as the results do), as its progress panel shows it.
  if (report.outcome == RaceReport::Outcome::finished && report.mode != RaceMode::practice)
    p.place = WholeNumber(LabelText(race.rewardPanel.txtRank)).value_or(0);
}

// As the launchers do: the mode, the bot count and the selected car, saved before the map loads.
bool StoreLauncherKeys(PrefsStore& prefs, const RaceOptions& options, const CarDefinition& car) {
  // Online, the lobby stores the mode on entering the room.
  if (options.mode != RaceMode::online)
    prefs.SetString(keys::CurrentGameType,
                    options.mode == RaceMode::practice ? game_mode::Practice : game_mode::PlayingWithBots);
  // Written only in a bot race, so that a practice or online run leaves the count stored in the
  // profile as it was. The paint below follows the same idea: when none is asked for, the car
  // keeps its stored one.
  if (options.mode == RaceMode::bots) prefs.SetInt(keys::PlayingWithBotsCount, options.bots);
  if (options.paint) prefs.SetInt(CarCamoKey(car.id), *options.paint);
  // The selected car is stored under three keys, and they have to name the same car.
  prefs.SetInt(keys::SelectedCar, car.id);
  prefs.SetInt(keys::SelectedCarID, car.id);
  prefs.SetString(keys::SelectedCarName, car.templateName);
  // A failed save is not fatal: the values are already set in memory and the caller only logs it.
  return prefs.Save();
}

// The spawner's cars: the bots in spawn order, then the player's.
std::vector<WatchedCar> WatchCars(const RaceManager& race, const std::string& playerName, int playerCar) {
  // The player's car has to stay last, because RunRace() uses cars.back() to give it its member
  // number in an online race.
  std::vector<WatchedCar> cars;
  for (const Handle<VehicleAIRaceTracker>& bot : race.playingWithBots.bots) {
    if (!bot) continue;
    WatchedCar w;
    w.control = Handle<VehicleControl>(bot->GetComponent<VehicleControl>());
    w.tracker = bot;
    w.name = bot->botName;
    w.car = bot->carID;
    cars.push_back(std::move(w));
  }
  WatchedCar player;
  player.control = race.player;
  player.isPlayer = true;
  player.name = playerName;
  player.car = playerCar;
  cars.push_back(std::move(player));
  return cars;
}

// Online: the own car and every other member's copy, each once, as the copies come (the room
// service builds one when its owner's car reaches this member).
void WatchRoomCars(World& world, std::vector<WatchedCar>& cars) {
  // Runs again at each sample, since copies can turn up at any time. It only appends, so cars
  // already watched keep their route and meter state.
  RoomService& room = Rooms(world);
  std::vector<NetworkIdentity*> identities;
  world.FindObjectsOfType(identities);
  for (NetworkIdentity* identity : identities) {
    VehicleControl* control = identity->GetComponent<VehicleControl>();
    if (!control || identity->ownerMemberNumber == 0) continue;
    // Compared by address, which also recognises the own car that WatchCars() has already put in
    // the list.
    const bool known = std::any_of(cars.begin(), cars.end(),
                                   [&](const WatchedCar& w) { return w.control.get() == control; });
    if (known) continue;
    WatchedCar w;
    w.control = Handle<VehicleControl>(control);
    w.member = identity->ownerMemberNumber;
    w.isPlayer = w.member == room.LocalMemberNumber();
    // The nickname is copied when the car is first seen, so it is still there for the report after
    // the member has left the room.
    for (const RoomMember& m : room.Members())
      if (m.number == w.member) w.name = m.nickname;
    if (const VehiclePersonalization* look = control->GetComponent<VehiclePersonalization>())
      w.car = look->ID;
    cars.push_back(std::move(w));
  }
}

// Notices a results panel opening, at the moment it opens: the practice clock runs on after the
// finish, so the time the panel shows is the clock's value then, not at the end of the frame.
// Passes every call on to the listener it replaced (the trace).
class PanelWatch : public WorldListener {
 public:
  // The listener in place is taken in the initialiser list, before the constructor's body puts
  // this object in its slot; otherwise there would be nothing left to pass calls on to.
  PanelWatch(World& world, Handle<RaceManager> race, std::vector<Handle<GameObject>> panels)
      : world_(world), next_(world.listener()), race_(std::move(race)), panels_(std::move(panels)) {
    world_.SetListener(this);
  }
  ~PanelWatch() override { world_.SetListener(next_); }
  PanelWatch(const PanelWatch&) = delete;
  PanelWatch& operator=(const PanelWatch&) = delete;

  void OnSceneLoaded(int buildIndex, std::string_view name) override {
    if (next_) next_->OnSceneLoaded(buildIndex, name);
  }
  void OnTextChanged(const GameObject& object, std::string_view text) override {
    if (next_) next_->OnTextChanged(object, text);
  }
  void OnActiveChanged(const GameObject& object, bool active) override {
    // Passed on before the early return below, so the replaced listener also hears of changes that
    // do not matter here.
    if (next_) next_->OnActiveChanged(object, active);
    // Only the first opening counts. A later change must not overwrite the time and the members
    // that were taken then.
    if (!active || opened) return;
    for (const Handle<GameObject>& panel : panels_) {
      // An expired handle gives null, which can't equal the address of a live object, so panels
      // that have gone are passed over.
      if (panel.get() != &object) continue;
      opened = true;
      raceTimeAtOpening = race_ ? race_->raceTime : 0;
      // The system is looked up, not assumed, so a world without a room service just leaves the
      // member list empty.
      if (RoomServiceHost* rooms = world_.FindSystem<RoomServiceHost>())
        membersAtOpening = rooms->service().Members();
    }
  }

  bool opened = false;
  float raceTimeAtOpening = 0;
  // The room's members as the online panel lists them: a member may leave in the same frame.
  std::vector<RoomMember> membersAtOpening;

 private:
  World& world_;
  WorldListener* next_;
  Handle<RaceManager> race_;
  std::vector<Handle<GameObject>> panels_;
};

}  // namespace

// --- the run ---------------------------------------------------------------------------------

RaceReport RunRace(const RaceOptions& options) {
  // The order is fixed: open the trace, build the world, store the choices, load the map or enter
  // the room, step until a panel opens, then collect. The early returns leave a message in
  // report.error. The options must have passed validation, as the map and car are looked up below
  // without further checks.
  assert(!ValidateRaceOptions(options) && "validate the options first");
  RaceReport report;
  report.mode = options.mode;
  report.map = options.map;
  report.mapName = FindMap(options.map)->name;
  report.seed = options.seed;

  // The trace replaces the file only once the race has run; a race that could not be set up leaves it.
  std::optional<AtomicFileWriter> traceFile;
  if (options.trace) {
    // Opened before the world is built, so a path that cannot be written fails at once and not
    // after a long race.
    auto begun = AtomicFileWriter::Begin(*options.trace);
    if (auto* error = std::get_if<std::string>(&begun)) {
      report.error = "--trace: " + *error;
      return report;
    }
    traceFile.emplace(std::move(std::get<AtomicFileWriter>(begun)));
  }

  World world(WorldOptions{
      .seed = options.seed, .headless = true, .echoLog = false, .profileFolder = options.profile});
  // Attached before anything is installed, because LastLogLine() later looks here for the reason
  // why a map or a car was not built.
  LogCapture log(world.log());
  if (!InstallHeadlessEngine(world, {.record = options.audioOut})) {
    report.error = "cannot record the sound into " + options.audioOut.string();
    return report;
  }
  // A signed-in player's results upload the profile, as in the game.
  if (auto error = InstallCloud(world, CloudSetup{{}, options.profile, DefaultCloudSettingsFile()}))
    world.log().Write("velkaro race: no cloud: " + *error);
  InstallGame(world);
  std::unique_ptr<TraceWriter> trace;
  // Created before the map is loaded, so that the trace can take in the loading of the scene as
  // well as the race.
  if (traceFile) trace = std::make_unique<TraceWriter>(world, traceFile->stream());

  const CarDefinition& car = CarCatalogue()[static_cast<size_t>(options.car)];
  PrefsStore& prefs = world.prefs();
  if (!StoreLauncherKeys(prefs, options, car))
    world.log().Write("velkaro race: the profile could not be saved; racing on unsaved values");
  // Both totals have to be read before the race adds to them, as CollectPlayer() gets the reward
  // by subtraction.
  report.player.carId = car.id;
  report.player.pointsBefore = prefs.GetInt(keys::PlayerLevel, 0);
  report.player.carPointsBefore = prefs.GetInt(CarLevelKey(car.id), 0);

  // Online, the map is the room master's and the scene comes with the master's start.
  const bool online = options.mode == RaceMode::online;
  FramePacer pacer(online ? options.online.pace : 0);
  // Rounds up so that the frames cover the whole limit: 10 s at 0.02 s is 500 frames and 10.01 s
  // is 501. The small subtraction stops a quotient that lands a hair above 500 through rounding
  // from costing one frame more.
  long long frames = static_cast<long long>(std::ceil(options.maxSeconds / options.frameDt - 1e-9));
  if (online) {
    if (auto error = EnterOnlineRace(world, options, pacer, frames, report.room)) {
      report.error = *error;
      return report;
    }
    report.member = Rooms(world).LocalMemberNumber();
    // The map actually raced is worked out from the scene the room loaded and replaces the one
    // from the options. A scene outside the map list leaves the name empty.
    report.map = world.activeScene() - kFirstMapScene;
    const MapEntry* map = FindMap(report.map);
    report.mapName = map ? map->name : std::string();
  } else {
    world.LoadScene(SceneForMap(options.map));
  }
  const Handle<GameObject> ranked(world.Find("Canvas/winnerPanel"));
  const Handle<GameObject> practice(world.Find("Canvas/winnerPanelPractice"));
  const Handle<RaceManager> race(world.FindObjectOfType<RaceManager>());
  const Handle<GameCenter> spawner(world.FindObjectOfType<GameCenter>());
  // The loop below uses these without asking again, and the route is needed for each car's
  // progress. If one is missing, the race stops here with the last log line as the reason.
  if (!ranked || !practice || !race || !spawner || !spawner->waypointAI) {
    report.error = "the map scene was not built: " + LastLogLine(log, "no reason was logged");
    return report;
  }

  // Has to exist before the first frame, or an opening could go unnoticed and the run would last
  // until the time-out.
  PanelWatch results(world, race, {ranked, practice});
  std::vector<WatchedCar> cars;
  // The outcome unless the loop changes it: running out of frames needs no code of its own.
  report.outcome = RaceReport::Outcome::timedOut;
  double nextSample = 0;
  const auto wallStart = std::chrono::steady_clock::now();
  for (long long f = 0; f < frames; ++f) {
    pacer.Frame(world, options.frameDt);
    if (f == 0) {
      // The spawner and the race controller have started: the cars are on the grid.
      if (!race->player) {
        report.outcome = RaceReport::Outcome::notSetUp;
        report.error = "the cars were not placed: " + LastLogLine(log, "no reason was logged");
        break;
      }
      cars =
          WatchCars(*race, online ? Rooms(world).NickName() : prefs.GetString(keys::PlayerName, ""), car.id);
      // WatchCars() puts the player last. Without the number, the results could not link this car
      // to its member's card.
      if (online) cars.back().member = report.member;
      if (options.driver == RaceDriver::autopilot) {
        // The car stays disabled until "! GO !"; the autopilot only writes its pedals.
        Autopilot& pilot = race->player->gameObject().AddComponent<Autopilot>();
        // The route is set before CompleteCreation(), so it is in place when the component's
        // creation is finished.
        pilot.route = spawner->waypointAI;
        world.CompleteCreation();
      }
    }
    // The stall meter reads every car's progress a few times a second of game time, whatever the
    // frame rate: finding a car on the route is the dearest thing this loop does.
    const double now = world.time().time();
    // The tolerance lets a clock at 0.0999999999 count as 0.1; without it that sample would slip
    // to the next frame. The next time is counted from now, so a long frame is followed by one
    // sample and not by several to catch up.
    if (now + 1e-9 >= nextSample) {
      nextSample = now + kStallSampleSeconds;
      if (online) WatchRoomCars(world, cars);
      for (WatchedCar& w : cars) {
        // A car that has gone is not sampled any more, so its meter keeps the longest stall seen
        // until then.
        if (!w.control) continue;
        // Bots have a start flag of their own; cars without a tracker go by the race's flag. The
        // meter is told, so that it can tell waiting on the grid from a stall.
        const bool racing = w.tracker ? w.tracker->isStarted : race->startedRace;
        const Vec3 position = w.control->transform().position();
        if (online) w.paints = Paints(*w.control);
        // Follow() has to run before offRoute() is read in the next line, as that answer belongs
        // to the position just followed.
        const float progress = w.route.Follow(*spawner->waypointAI, position);
        w.meter.Sample(now, progress, w.route.offRoute(), position, racing);
      }
    }
    // Checked after the sampling, so the frame in which the panel opens can still count for the
    // stalls.
    if (results.opened) {
      report.outcome = RaceReport::Outcome::finished;
      break;
    }
  }
  // Covers the loop alone: loading the map and entering a room come before it, and the wait for
  // the cloud comes after.
  report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  report.simSeconds = world.time().time();

  // Without a placed player there is nothing to collect, and the report carries the error instead.
  if (report.outcome != RaceReport::Outcome::notSetUp) {
    // The clock as it stood when the panel opened, if it did; the practice clock may have moved on
    // within that same frame.
    const float raceTime = results.opened ? results.raceTimeAtOpening : race->raceTime;
    if (online)
      CollectOnlineResults(world, *race, results.opened ? results.membersAtOpening : Rooms(world).Members(),
                           cars, report);
    else
      CollectResults(*race, raceTime, cars, report);
    CollectTexts(*race, report);
    CollectPlayer(*race, raceTime, prefs, report);
  }
  // The results' upload lands, and its outcome is recorded in the profile, before the run ends.
  WaitForCloud(world);
  // After the wait, not before it, so that work queued for this thread while the upload was
  // finishing still gets run.
  world.mainThread()->Drain();
  if (race && !race->rewardsSaved()) {
    std::string why = "no reason was logged";
    // Goes through all the lines without stopping, so the latest failure to save is the one
    // reported. rfind() with position 0 is a test for the start of the line.
    for (const std::string& line : log.lines())
      if (line.rfind("prefs: could not save", 0) == 0) why = line;
    report.saveError = "the race's points could not be saved (" + why + ")";
  }
  if (traceFile) {
    trace.reset();
    // Kept apart from report.error, because the race itself was run and its results are still
    // worth printing.
    if (auto error = traceFile->Commit()) report.traceError = *error;
  }
  return report;
}

// --- printing --------------------------------------------------------------------------------

const char* RaceModeName(RaceMode mode) {
  // There is no default case, so a compiler can warn when a mode is added and not named here. The
  // return after the switch covers a value outside the enum.
  switch (mode) {
    case RaceMode::practice:
      return "practice";
    case RaceMode::bots:
      return "bots";
    case RaceMode::online:
      return "online";
  }
  return "";
}

// These words go into the JSON as they are, so programs reading it depend on them.
const char* RaceOutcomeName(RaceReport::Outcome outcome) {
  switch (outcome) {
    case RaceReport::Outcome::finished:
      return "finished";
    case RaceReport::Outcome::timedOut:
      return "timed_out";
    case RaceReport::Outcome::notSetUp:
      return "not_set_up";
  }
  return "";
}

namespace {

// To `decimals` places; dividing by the exact power of ten keeps the JSON short ("100.475").
double Round(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

nlohmann::ordered_json Position(Vec3 p) { return {Round(p.x, 2), Round(p.y, 2), Round(p.z, 2)}; }

std::string FormatSeconds(float seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

}  // namespace

// Gives a single line, with the keys in the order they are added here. "error" appears only when
// there is one and "room" and "member" only for an online race; the other top-level keys are there
// for any outcome, with empty lists or an empty object where there is nothing to tell.
std::string RaceReportJson(const RaceReport& report) {
  using Json = nlohmann::ordered_json;
  Json j;
  j["outcome"] = RaceOutcomeName(report.outcome);
  if (!report.error.empty()) j["error"] = report.error;
  j["mode"] = RaceModeName(report.mode);
  j["map"] = report.map;
  j["map_name"] = report.mapName;
  if (report.mode == RaceMode::online) {
    j["room"] = report.room;
    j["member"] = report.member;
  }
  j["seed"] = report.seed;
  j["sim_seconds"] = Round(report.simSeconds, 3);
  j["wall_seconds"] = Round(report.wallSeconds, 3);
  j["results"] = Json::array();
  for (const RaceResult& r : report.results) {
    // An empty Json() is written as null: for the time of a car that did not finish, and for the
    // member number outside online races, where it is 0.
    j["results"].push_back({{"rank", r.rank},
                            {"name", r.name},
                            {"finished", r.finished},
                            {"finish_time", r.finished ? Json(Round(r.finishTime, 3)) : Json()},
                            {"is_player", r.isPlayer},
                            {"member", r.member == 0 ? Json() : Json(r.member)},
                            {"car", r.car},
                            {"car_name", r.carName},
                            {"paints", r.paints},
                            {"longest_stall", Round(r.longestStall, 2)},
                            {"stall_at", Position(r.stallAt)}});
  }
  j["unfinished"] = Json::array();
  for (const RaceStraggler& s : report.unfinished) {
    // Carries the same "finished" key as a result, so a reader can handle both lists alike; there
    // is no rank or time to give.
    j["unfinished"].push_back({{"name", s.name},
                               {"finished", false},
                               {"is_player", s.isPlayer},
                               {"car", s.car},
                               {"position", Position(s.position)},
                               {"paints", s.paints},
                               {"longest_stall", Round(s.longestStall, 2)},
                               {"stall_at", Position(s.stallAt)}});
  }
  const RacePlayerReport& p = report.player;
  j["player"] = {{"place", p.place == 0 ? Json() : Json(p.place)},
                 {"race_time", Round(p.raceTime, 3)},
                 {"top_speed", Round(p.topSpeed, 3)},
                 {"collisions", p.collisions},
                 {"drifts", p.drifts},
                 {"drift_time", Round(p.driftTime, 3)},
                 {"reward", p.reward},
                 {"player_points_before", p.pointsBefore},
                 {"player_points_after", p.pointsAfter},
                 {"car_id", p.carId},
                 {"car_points_before", p.carPointsBefore},
                 {"car_points_after", p.carPointsAfter}};
  // Stays an empty object unless a panel opened, which keeps labels never shown apart from labels
  // shown empty.
  Json texts = Json::object();
  if (report.outcome == RaceReport::Outcome::finished) {
    texts["txtNumber"] = report.texts.txtNumber;
    texts["txtReward"] = report.texts.txtReward;
    texts["txtFinalReward"] = report.texts.txtFinalReward;
    auto panel = [](const std::vector<std::pair<std::string, std::string>>& labels) {
      Json o = Json::object();
      for (const auto& [field, text] : labels) o[field] = text;
      return o;
    };
    if (report.mode != RaceMode::practice) {
      texts["rewardPanel"] = panel(report.texts.rewardPanel);
      texts["carRewardPanel"] = panel(report.texts.carRewardPanel);
    }
  }
  j["texts"] = std::move(texts);
  // Indent -1 means no line breaks. Names may hold bytes that are not valid UTF-8, on which dump()
  // would throw by default; the replace handler writes a replacement character for them.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Each line is built in a fixed buffer and added to the text, so a very long name gets its line
// cut and does not overrun the buffer.
std::string RaceReportText(const RaceReport& report) {
  char line[256];
  std::string out;
  const char* mode = report.mode == RaceMode::practice ? "practice"
                     : report.mode == RaceMode::bots   ? "bot race"
                                                       : "online race";
  switch (report.outcome) {
    case RaceReport::Outcome::notSetUp:
      // Returns at once, since there are no results or player figures to print for a race that did
      // not start.
      return "The race could not be set up: " + report.error + "\n";
    case RaceReport::Outcome::timedOut:
      std::snprintf(line, sizeof line, "%s on %s (map %d), seed %llu: no results after %.1f s of game time\n",
                    mode, report.mapName.c_str(), report.map, static_cast<unsigned long long>(report.seed),
                    report.simSeconds);
      break;
    case RaceReport::Outcome::finished:
      std::snprintf(line, sizeof line,
                    "%s on %s (map %d), seed %llu: results after %.1f s of game time (%.1f s wall)\n", mode,
                    report.mapName.c_str(), report.map, static_cast<unsigned long long>(report.seed),
                    report.simSeconds, report.wallSeconds);
      break;
  }
  out += line;
  if (report.mode == RaceMode::online) {
    std::snprintf(line, sizeof line, "  room %s, member %d\n", report.room.c_str(), report.member);
    out += line;
  }
  for (const RaceResult& r : report.results) {
    const std::string time = r.finished ? FormatSeconds(r.finishTime) : "not finished";
    std::snprintf(line, sizeof line, "  %2d  %-12s %-10s %12s   longest stall %.1f s\n", r.rank,
                  r.isPlayer ? (r.name.empty() ? "(you)" : r.name.c_str()) : r.name.c_str(),
                  r.carName.c_str(), time.c_str(), r.longestStall);
    out += line;
  }
  for (const RaceStraggler& s : report.unfinished) {
    std::snprintf(line, sizeof line,
                  "   -  %-12s not finished, at (%.1f, %.1f, %.1f), longest stall %.1f s\n",
                  s.isPlayer ? (s.name.empty() ? "(you)" : s.name.c_str()) : s.name.c_str(), s.position.x,
                  s.position.y, s.position.z, s.longestStall);
    out += line;
  }
  const RacePlayerReport& p = report.player;
  const std::string place = p.place ? "place " + std::to_string(p.place) + ", " : "";
  std::snprintf(line, sizeof line,
                "You: %stime %.2f s, top speed %.1f, %d collisions, %d drifts (%.1f s); "
                "+%d points (%d -> %d), car %d points %d -> %d\n",
                place.c_str(), p.raceTime, p.topSpeed, p.collisions, p.drifts, p.driftTime, p.reward,
                p.pointsBefore, p.pointsAfter, p.carId, p.carPointsBefore, p.carPointsAfter);
  out += line;
  return out;
}

// --- the command -----------------------------------------------------------------------------

int RunRaceCommand(const RaceOptions& options, bool json) {
  // Exit codes: 2 for options that are refused, 5 when the points were not saved, 1 when the trace
  // was not written or the race could not be set up, 3 for a time-out and 0 for a finished race.
  if (const auto error = ValidateRaceOptions(options)) {
    std::fprintf(stderr, "velkaro race: %s\n", error->c_str());
    return 2;
  }
  RaceOptions run = options;
  // A callback set by the caller is kept. The code goes to the error stream, so standard output
  // holds nothing but the report, and is flushed at once because others need it to join while this
  // process is still waiting.
  if (run.mode == RaceMode::online && run.online.create && !run.online.onRoomCode) {
    run.online.onRoomCode = [](const std::string& code) {
      std::fprintf(stderr, "%s\n", code.c_str());
      std::fflush(stderr);
    };
  }
  const RaceReport report = RunRace(run);
  // Printed before the exit code is chosen, so the results can be read even when saving the points
  // or the trace failed.
  if (json)
    std::printf("%s\n", RaceReportJson(report).c_str());
  else
    std::fputs(RaceReportText(report).c_str(), stdout);
  // Comes before the trace and the outcome, so a finished race whose points were lost gives 5 and
  // not 0.
  if (report.saveError) {
    std::fprintf(stderr, "velkaro race: %s\n", report.saveError->c_str());
    return 5;
  }
  if (report.traceError) {
    std::fprintf(stderr, "velkaro race: the trace was not written: %s\n", report.traceError->c_str());
    return 1;
  }
  switch (report.outcome) {
    case RaceReport::Outcome::finished:
      return 0;
    case RaceReport::Outcome::timedOut:
      return 3;
    case RaceReport::Outcome::notSetUp:
      // The text report has already shown the error. With JSON it is repeated here for a person
      // reading the error stream.
      if (!json) return 1;
      std::fprintf(stderr, "velkaro race: %s\n", report.error.c_str());
      return 1;
  }
  return 1;
}

}  // namespace velkaro
