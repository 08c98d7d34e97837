#include "app/engine_setup.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "content/sound_clips.h"
#include "platform/ads/house_ad_network.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/openal/openal_output.h"
#include "platform/cloud/cloud_host.h"
#include "platform/cloud/embedded_cloud.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/render_settings.h"
#include "platform/rooms/network_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_system.h"

namespace velkaro {

namespace {

std::unique_ptr<AudioOutput> OpenSoundOutput(World& world, const SoundOptions& sound) {
  if (!sound.record.empty()) return OpenAudioRecorder(world.log(), sound.record);
  if (sound.device) return OpenAudioDevice(world.log());
  return nullptr;
}

}  // namespace

bool InstallHeadlessEngine(World& world, const SoundOptions& sound, const AdSettings& ads) {
  // Pointer routing before the fixed steps; physics after every FixedUpdate of a step.
  world.AddSystem<UiSystem>();
  world.AddSystem<PhysicsWorld>();
  // A room server of this run's own until the front end says otherwise (InstallRooms).
  world.AddSystem<RoomServiceHost>(std::make_unique<NetworkRoomService>(world, RoomSettings{"", 0}));
  // The picture settings a drawing back-end would follow; kept as data when nothing draws.
  world.AddSystem<RenderSettings>();
  // Paced to the frame in a headless world, so a run is the same every time; free-running in a window.
  world.AddSystem<HouseAdNetwork>(ads);
  // Also when silent: the library knows every clip's length, so one-shots end.
  AudioSystem& audio = world.AddSystem<AudioSystem>(OpenSoundOutput(world, sound));
  RegisterGameSounds(audio.clips());
  return sound.record.empty() || !audio.silent();
}

bool InstallWindowedEngine(World& world, const AdSettings& ads, const std::filesystem::path& audioOut) {
  return InstallHeadlessEngine(world, {.device = true, .record = audioOut}, ads);
}

std::optional<std::string> InstallRooms(World& world, const std::filesystem::path& settingsFile,
                                        bool headless) {
  std::string error;
  std::optional<RoomSettings> settings = LoadRoomSettings(settingsFile, error);
  if (!settings) return error;
  if (headless && settings->server.empty()) settings->port = 0;
  InstallRooms(world, std::move(*settings));
  return std::nullopt;
}

void InstallRooms(World& world, RoomSettings settings) {
  world.System<RoomServiceHost>().Install(std::make_unique<NetworkRoomService>(world, std::move(settings)));
}

void WaitForRooms(World& world) {
  if (RoomServiceHost* host = world.FindSystem<RoomServiceHost>()) host->service().AwaitAnswer(10);
}

}  // namespace velkaro

namespace velkaro {

std::optional<std::string> InstallCloud(World& world, const CloudSetup& setup) {
  CloudHostSettings settings;
  std::string error;
  settings.url = ResolveCloudUrl(setup.url, setup.settingsFile, error);
  if (!error.empty()) return error;
  if (!setup.profile.empty()) {
    settings.embeddedFolder = setup.profile.parent_path() / "cloud";
    settings.sessionFile = setup.profile / "cloud-session.json";
  } else {
    // A profile kept in memory keeps no accounts either: a fresh service per run.
    char pattern[] = "/tmp/velkaro-cloud-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) {
      settings.embeddedFolder = made;
      settings.removeEmbeddedFolder = true;
    }
  }
  world.AddSystem<CloudHost>(std::move(settings));
  return std::nullopt;
}

void WaitForCloud(World& world) {
  if (CloudHost* cloud = world.FindSystem<CloudHost>()) cloud->Flush(std::chrono::seconds(30));
}

}  // namespace velkaro
