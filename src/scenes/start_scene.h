// Scene 1, the start scene: for now the bot race launcher and the picture catalogue; the garage,
// lobby, settings and feedback panels join it as they are built.
#pragma once

namespace velkaro {

class World;

// Object paths scripts can click:
//   Canvas/panelBotRace/btnMap0 … btnMap4, Canvas/panelBotRace/sliderBots,
//   Canvas/panelBotRace/txtMap, Canvas/panelBotRace/btnStartRace
void BuildStartScene(World& world);

// The picture catalogue (AvatarsStatic) the start scene holds and every later scene reads.
void BuildAvatarCatalogue(World& world);

// Picture names of the catalogue: avatars by number, car icons by garage position.
inline constexpr int kAvatarCount = 12;

}  // namespace velkaro
