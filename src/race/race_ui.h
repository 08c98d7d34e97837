// The race UI of a map scene: the countdown text, the finish banner, the three results panels and
// the two progress panels, all hidden until the race opens them. Object names are the race
// controller's field names, so traces and scripted clicks can name them:
//
//   Canvas/txtBigNumber  Canvas/objFinishLine
//   Canvas/winnerPanel/{txtNumber,txtReward,txtFinalReward,winnerCard,winnerCardParent,btnContinue}
//   Canvas/winnerPanelPractice/{txtNumber,txtReward,txtFinalReward,winnerCard}
//   Canvas/rewardPanel/{img,slider,slider/txtValue,txtCurrentLevel,txtNextLevel,txtRank,txtUserName,
//                       txtAnimCurrentLevel,txtAnimNextLevel,levelUpAnimator,btnContinue}
//   Canvas/carRewardPanel/{the same without txtRank}
//
// A card (winnerCard, a hidden template) has the children txtPlayerName, txtRank, txtPlayerTag,
// imgProfile and imgCar. "Continue" on the results opens the player's progress panel and starts
// its bar; "Continue" there opens the car's.
#pragma once

#include "base/handle.h"
#include "platform/core/world.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"
#include "race/race_manager.h"

namespace velkaro {

struct RaceUi {
  Handle<GameObject> canvas;
  Handle<Text> txtBigNumber;
  Handle<GameObject> objFinishLine;
  RaceManager::RM_WinnerPanel winnerPanel;
  RaceManager::RM_WinnerPanel winnerPanelPractice;
  RaceManager::RM_RewardPanel rewardPanel;
  RaceManager::RM_RewardPanel carRewardPanel;
  Handle<GameObject> rewardPanelObject;     // Canvas/rewardPanel
  Handle<GameObject> carRewardPanelObject;  // Canvas/carRewardPanel
  Handle<Button> btnResultsContinue;        // Canvas/winnerPanel/btnContinue
  Handle<Button> btnRewardContinue;         // Canvas/rewardPanel/btnContinue
};

// Builds the UI into the scene being built (a root object "Canvas").
RaceUi BuildRaceUi(World& world);

// Places copy `index` of the results card template among `count` in the card list: full cards one
// under another while five fit, then rows that share the list's height (an online room holds ten),
// their pictures and texts moved onto one line so the names stay readable.
void LayOutResultCard(GameObject& card, int index, int count);

// Points the race controller at the UI and binds the controls and the bars' finished
// notifications to it. Call once per controller.
void WireRaceManager(RaceManager& race, const RaceUi& ui);

}  // namespace velkaro
