// The engine systems of a headless run and the back-ends they use, registered in the order they
// run each frame. The windowed front end registers its own set (drawing, sound) beside this one.
#pragma once

#include "platform/ads/ad_settings.h"

namespace velkaro {

class World;

// UI routing, physics, the room service of this client alone (LocalRoomService), the render
// settings and the house-ad network (headless defaults unless given): what `velkaro headless`,
// `race` and `drive` run on.
void InstallHeadlessEngine(World& world, const AdSettings& ads = DefaultAdSettings(true));

// What the window adds: the headless set, then the systems that need a device (sound). The
// window, renderer and input devices are the front end's own objects, not systems.
void InstallWindowedEngine(World& world, const AdSettings& ads);

}  // namespace velkaro
