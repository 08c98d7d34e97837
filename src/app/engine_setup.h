// The engine systems of a run and the back-ends they use, registered in the order they run each
// frame. The windowed front end registers its own drawing beside these.
#pragma once

#include <filesystem>

#include "platform/ads/ad_settings.h"

namespace velkaro {

class World;

// Where the sound goes. Headless runs are silent unless they record; the window plays on the
// machine's audio device (silent, said once, when it has none). A recording replaces the device.
struct SoundOptions {
  bool device = false;
  std::filesystem::path record;  // a WAV file of the mixed output; empty: no recording
};

// UI routing, physics, the room service of this client alone (LocalRoomService), the render
// settings, the house-ad network (headless defaults unless given) and the sound system with the game's
// clips: what `velkaro headless`, `race` and `drive` run on.
// False when a recording was asked for and cannot be made (the log says why); the run is silent then.
bool InstallHeadlessEngine(World& world, const SoundOptions& sound = {},
                           const AdSettings& ads = DefaultAdSettings(true));

// What the window adds: the headless set with the sound on the machine's audio device (or recorded
// into `audioOut` instead, when set). The window, renderer and input devices are the front end's
// own objects, not systems. False as InstallHeadlessEngine.
bool InstallWindowedEngine(World& world, const AdSettings& ads, const std::filesystem::path& audioOut = {});

}  // namespace velkaro
