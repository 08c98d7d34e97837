// The race controller of a map scene: holds the player's car behind a pre-race camera, counts down,
// releases the car at "! GO !", times the race and handles the finish by game mode ("Practice": the
// practice panel at once; "PlayingWithBots": arrival order, results when every car has arrived;
// "OnlinePrivateRace": the finish time goes to every member, results when all have finished). Then
// it ranks the cars, pays and stores the points and has the profile uploaded.
//
// A bot race always ends: once the player has finished, the bots still racing get
// BotRaceGrace(winner's time) seconds more; then the results open with every bot that has not
// arrived ranked after the arrivals, furthest along the route first, its card tagged
// kNotFinishedTag. The player is paid for the statistics it had at its own finish, and its place
// is its own row's, whatever its name.
//
// An online race never hangs on a member who is gone: the results open once every member still
// in the room has finished, checked on each finish message and each departure (a member who
// leaves or drops after the others have finished would otherwise hold them for ever). A member
// whose countdown ended with no "! GO !" from a master (the master left or dropped mid-countdown
// and the new one had already counted past it) starts the race at "! GO !" as soon as it is the
// master. The online results open, and pay, once.
//
// The game mode is read from the profile store at every decision, never cached.
//
// The results half (what a ranked result pays, the statistics text) is in race_results.h; the
// panels themselves are filled by race_results.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ai/vehicle_ai_race_tracker.h"
#include "base/handle.h"
#include "garage/widgets/ui_slider_value_progress.h"
#include "platform/core/object.h"
#include "platform/core/task.h"
#include "platform/physics/physics.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/room_service.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"
#include "race/race_results.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

// Names of the remote calls the race controller sends and receives.
inline constexpr const char* kRpcTimerSetByMasterClient = "TimerSetByMasterClient";
inline constexpr const char* kRpcPlayerFinishedRace = "PlayerFinishedRace";
// Player property keys the race writes into this client's view.
inline constexpr const char* kPropFinishTime = "FinishTime";
inline constexpr const char* kPropPlayerCar = "PlayerCar";
inline constexpr const char* kPropPlayerLevel = "PlayerLevel";
inline constexpr const char* kPropPlayerAvatar = "PlayerAvatar";

// The tag line of a bot's results card when the results opened before it arrived.
inline constexpr const char* kNotFinishedTag = "Not finished";

// Seconds the bots still racing get after the player's finish: at least kBotRaceGraceMin, and
// enough that a bot within kBotRaceGraceShare more than the first arrival's time still arrives
// (the player never arrives before the first arrival).
inline constexpr float kBotRaceGraceMin = 30;      // s
inline constexpr float kBotRaceGraceShare = 0.6f;  // of the first arrival's time
float BotRaceGrace(float winnerTime);

// The view id the map scenes give the race controller's NetworkIdentity: remote calls of the race
// are addressed to it, and it must be the same on every member.
inline constexpr int kRaceManagerViewId = 2;

class RaceManager : public Component {
 public:
  // ---------------------------------------------------------------------------------------------
  // A results panel. Ranked: place, statistics with the time line, final points, the card template
  // and its container. Practice: the time, the player's name, the statistics without the time line,
  // and the avatar picture holder in place of the card template.
  struct RM_WinnerPanel {
    Handle<Text> txtNumber;
    Handle<Text> txtReward;
    Handle<Text> txtFinalReward;
    Handle<RectTransform> winnerCard;
    Handle<RectTransform> winnerCardParent;
    Handle<GameObject> winnerPanel;
  };

  // A level progress panel, for the player and for the driven car.
  struct RM_RewardPanel {
    int currentLevel = 0;  // points before the race, despite the name
    int nextLevel = 0;     // points after it
    Handle<Image> img;
    Handle<UISliderValueProgress> slider;
    Handle<Text> txtCurrentLevel;
    Handle<Text> txtNextLevel;
    Handle<Text> txtRank;  // player panel only
    Handle<Text> txtUserName;
    Handle<Text> txtAnimCurrentLevel;
    Handle<Text> txtAnimNextLevel;
    // Activating this object plays the level-up animation.
    Handle<GameObject> levelUpAnimator;
  };

  struct RM_PlayingWithBots {
    // One row of the bot-race results, built when the panel opens.
    struct Winner {
      float finishTime = 0;
      std::string NickName;
      int Level = 0;
      int Avatar = 0;  // avatar catalogue position
      int car = 0;     // car icon position
      bool isPlayer = false;
      bool finished = true;  // false: still racing when the results opened
    };
    std::vector<Handle<VehicleAIRaceTracker>> bots;  // filled by the spawner, in spawn order
    std::vector<Handle<VehicleControl>> winners;     // every car at the finish, in arrival order
    // The bots still racing when the results opened, as listed after the arrivals.
    std::vector<Handle<VehicleControl>> unfinished;
  };

  // ---------------------------------------------------------------------------------------------
  Handle<GameObject> mainCam;
  Handle<GameObject> preRaceCam;
  Handle<NetworkIdentity> netView;  // looked up on this object at start
  Handle<VehicleControl> player;    // set by the spawner before this starts
  Handle<Text> txtBigNumber;
  Handle<GameObject> objFinishLine;
  int currentColliderID = 0;  // the last checkpoint the player passed in sequence
  float raceTime = 0;         // s
  bool startedRace = false;
  RM_WinnerPanel winnerPanel;
  RM_WinnerPanel winnerPanelPractice;
  RM_RewardPanel rewardPanel;
  RM_RewardPanel carRewardPanel;
  RM_PlayingWithBots playingWithBots;
  std::vector<int> winners;  // member numbers whose finish message arrived, in arrival order

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Waits a second of game time before each value from `seconds` down to -2.
  Task RaceTimer(int seconds);
  // After the player's finish in a bot race: opens the results `seconds` later if the last bot
  // has not arrived by then.
  Task CloseBotRace(float seconds);
  // Shows one countdown value: -1 is "! GO !" and releases the car, -2 clears the text.
  void TimerSetByMasterClient(int second);
  void StartRaceTrigger();
  // A car reached the final checkpoint (its collider entered it).
  void FinishTrigger(Collider& collider);
  // A member's finish message; `sender` is the member number.
  void PlayerFinishedRace(float finishTime, int sender);

  // The player's statistics taken at its finish (bot and online races), which the results pay.
  const std::optional<RaceStats>& statsAtFinish() const { return statsAtFinish_; }
  // False once the race's rewards were paid but could not be written to the profile; the results
  // panel says so.
  bool rewardsSaved() const { return rewardsSaved_; }

  void ShowPracticeWinnersPanel();
  void ShowWinnersPanelWithBots();
  void ShowWinnersPanel();

  // Start the bars of the two progress panels; the scene binds them to controls.
  void ShowRewardPanel();
  void ShowCarRewardPanel();
  // Bound to the bars' OnFinished: play the level-up animation if a level was gained.
  void RewardPanelSliderProgressFinished();
  void CarRewardPanelSliderProgressFinished();

 private:
  std::string GameMode() const;
  int ViewId() const;
  RaceStats PlayerStats() const;
  float FirstArrivalTime() const;
  RaceCarInfo PlayerCarInfo() const;
  void ClearBanner();
  void RemoveOldCards(const RM_WinnerPanel& panel);
  GameObject* CreateCard(const RM_WinnerPanel& panel, int k, int count);
  void PayReward(int place);
  // Brings raceTime to the clock's reading now: game time since "! GO !", not a sum of frame
  // lengths, so a finish time does not depend on the frame rate. A value written into raceTime
  // from outside is the reading at the moment it is next read, and the clock runs on from it.
  void RunClock();
  // The bots that have not arrived, furthest along the route first (spawn order on ties).
  std::vector<VehicleAIRaceTracker*> BotsStillRacing() const;

  // Online: every member still in the room has a finish message recorded.
  bool EveryMemberInRoomFinished(const std::vector<RoomMember>& members) const;
  void OpenOnlineResultsWhenAllFinished();

  // Hears members leave during an online race.
  struct MemberWatch : RoomCallbacks {
    Handle<RaceManager> race;
    void OnPlayerLeftRoom(const RoomMember& member) override;
  };

  std::vector<int> rpcHandlers_;
  MemberWatch memberWatch_;
  bool watchingMembers_ = false;
  bool onlineResultsOpened_ = false;
  // Taken at the player's own finish: the results pay for the race the player drove, not for
  // what the car did while waiting for the others.
  std::optional<RaceStats> statsAtFinish_;
  bool rewardsSaved_ = true;
  bool botResultsOpened_ = false;  // the bot-race panel opens (and pays) once
  double clockStart_ = 0;          // game time at which raceTime was 0
  float clockReading_ = 0;         // raceTime as RunClock last left it
  bool clockRunning_ = false;
};

}  // namespace velkaro
