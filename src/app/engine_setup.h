// The engine systems of a run and the back-ends they use, registered in the order they run each
// frame. The windowed front end registers its own drawing beside these.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/ads/ad_settings.h"
#include "platform/rooms/room_settings.h"

namespace velkaro {

class World;

// Where the sound goes. Headless runs are silent unless they record; the window plays on the
// machine's audio device (silent, said once, when it has none). A recording replaces the device.
struct SoundOptions {
  bool device = false;
  std::filesystem::path record;  // a WAV file of the mixed output; empty: no recording
};

// Where the game's cloud is: `url` (--cloud) or else the settings file names a remote service;
// with neither the game runs its own, over `<data folder>/cloud`, the data folder being the one
// that holds the profile folder, so every profile of this user meets the same accounts.
struct CloudSetup {
  std::string url;                     // --cloud; empty: the settings file, then the embedded one
  std::filesystem::path profile;       // the profile folder; empty: in memory only
  std::filesystem::path settingsFile;  // DefaultCloudSettingsFile() unless a test says otherwise
};

// Registers the cloud (started on first use). Returns why the settings cannot be used, if so.
std::optional<std::string> InstallCloud(World& world, const CloudSetup& setup);
// Headless runs wait for the cloud before each frame, so a run does not depend on how fast it
// answers: what was asked in one frame has its answer in the next.
void WaitForCloud(World& world);

// The room client, from the [rooms] settings of `settingsFile` (DefaultGameSettingsFile()). The
// window hosts or joins on this machine's port unless a server is named; a headless run with no
// server named runs a room server for itself alone, so another game on the machine never reaches
// its trace. Returns why the settings cannot be used, if so.
std::optional<std::string> InstallRooms(World& world, const std::filesystem::path& settingsFile,
                                        bool headless);
void InstallRooms(World& world, RoomSettings settings);
// Headless runs wait for the room server's answer to what the last frame asked before each frame
// (bounded), so a run does not depend on how fast it answers.
void WaitForRooms(World& world);

// UI routing, physics, the room client (a room server of the run's own until InstallRooms), the render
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
