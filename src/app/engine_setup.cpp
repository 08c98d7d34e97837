#include "app/engine_setup.h"

#include <memory>

#include "platform/ads/house_ad_network.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/render_settings.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_system.h"

namespace velkaro {

void InstallHeadlessEngine(World& world, const AdSettings& ads) {
  // Pointer routing before the fixed steps; physics after every FixedUpdate of a step.
  world.AddSystem<UiSystem>();
  world.AddSystem<PhysicsWorld>();
  world.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>());
  // The picture settings a drawing back-end would follow; kept as data when nothing draws.
  world.AddSystem<RenderSettings>();
  // Paced to the frame in a headless world, so a run is the same every time; free-running in a window.
  world.AddSystem<HouseAdNetwork>(ads);
}

void InstallWindowedEngine(World& world, const AdSettings& ads) {
  InstallHeadlessEngine(world, ads);
  // Device systems, in the order they run after the headless ones.
}

}  // namespace velkaro
