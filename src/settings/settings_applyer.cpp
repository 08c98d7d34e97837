#include "settings/settings_applyer.h"

#include "platform/core/world.h"
#include "platform/render/render_settings.h"
#include "settings/settings_choices.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void SettingsApplyer::Start() {
  const PrefsStore& prefs = world().prefs();
  RenderSettings& render = world().System<RenderSettings>();
  render.SetTargetFrameRate(IsMenuScene(world().activeScene())
                                ? kMenuFrameRate
                                : prefs.GetInt(keys::SettingsMaxFPS, kDefaultTargetFrameRate));

  // What the settings screen stored last time: a game started again draws as the player left it,
  // not at the defaults until the screen is opened. Read only; the screen alone stores.
  render.SetQualityLevel(prefs.GetInt(keys::SettingsGraphics, kDefaultQualityLevel));
  render.SetRenderScale(prefs.GetFloat(keys::SettingsGraphicsRenderScale, 100) / 100);

  // A choice outside the table leaves the camera's own angle.
  if (vehicleCamera)
    if (const auto angle = CameraAngle(prefs.GetInt(keys::SettingsCamera, 0))) vehicleCamera->Angle = *angle;

  // A scheme outside the list shows no on-screen controls at all.
  const int scheme = prefs.GetInt(keys::SettingsControl, 0);
  for (size_t i = 0; i < controls.size(); ++i)
    if (controls[i]) controls[i]->SetActive(static_cast<int>(i) == scheme);

  if (sun) sun->shadows = prefs.GetInt(keys::SettingsRealtimeShadows, 0) != 0;
}

}  // namespace velkaro
