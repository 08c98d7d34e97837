// Scenes 2 to 6: a map with the race around it — the spawner, the race controller, the two
// cameras, the driving display, the race UI, the pause menu and the skid marks.
#pragma once

namespace velkaro {

class World;

// Object paths besides the race UI's (see race/race_ui.h):
//   GameCenter, RaceManager, MainCamera, PreRaceCamera, Skidmarks, PauseMenu,
//   Canvas/CarUI/{speedText,GearText,tachometerNeedle,barShiftGUI}, Canvas/btnPause,
//   Canvas/panelPause/btnHome, SettingsApplyer, the control schemes of scenes/race_controls.h
void BuildMapScene(World& world, int mapId);

}  // namespace velkaro
