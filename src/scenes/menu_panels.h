// The start scene's home screen and its smaller panels:
//
//   Canvas/panelHome/{txtGameName, txtTagline, btnBotRace, btnPractice, btnGarage, btnAvatar,
//     btnSettings, txtVersion, and the empty places slotOnline, slotProfile, slotFeedback,
//     slotRewardedOffer that the room lobby, the profile and friends panel, the feedback thread
//     and the rewarded-experience offer fill}
//   Canvas/panelAvatar/{btnBack, btnAvatar0..btnAvatar11 (each RawImage, objLock), imgAvatarSelected}
//   Canvas/panelBotRace/{btnBack, txtMap, btnMap0..btnMap4, sliderBots, txtBotsCount, btnStartRace}
//   Canvas/panelPractice/{btnBack, txtMap, btnMap0..btnMap4 (LobbySetMapButton), btnStartPractice}
#pragma once

#include "platform/core/world.h"

namespace velkaro {

class MenuNavigation;
class NetworkManager;

inline constexpr int kAvatarButtonCount = 12;

// Player level that unlocks avatar `avatar`.
int AvatarRequiredLevel(int avatar);

// The home screen; its buttons open the panels `navigation` already holds, by name.
GameObject& BuildHomePanel(World& world, GameObject& canvas, MenuNavigation& navigation);
void BuildAvatarPanel(World& world, GameObject& canvas, MenuNavigation& navigation);
void BuildBotRacePanel(World& world, GameObject& canvas, MenuNavigation& navigation);
// The practice panel; its map and start go through the lobby controller.
void BuildPracticePanel(World& world, GameObject& canvas, MenuNavigation& navigation, NetworkManager& lobby);

}  // namespace velkaro
