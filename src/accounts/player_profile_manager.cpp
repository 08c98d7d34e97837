/*
 * Draws the profile keys on the button and the panel. UpdatePanelData derives level and progress
 * once from the points and the divisor, then gives both views the same values, so they cannot
 * disagree. Unset widgets are skipped, which lets a scene use only one of the views.
 */
#include "accounts/player_profile_manager.h"

#include <string>

#include "garage/widgets/avatars_static.h"
#include "platform/core/world.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

void SetText(const Handle<Text>& line, const std::string& text) {
  if (line) line->SetText(text);
}

// The maximum is the size of one level, so the bar shows the share of the current level, not the
// total points.
void SetProgress(const Handle<Slider>& slider, int divisor, int progress) {
  if (!slider) return;
  slider->SetMaxValue(static_cast<float>(divisor));
  slider->SetValue(static_cast<float>(progress));
}

}  // namespace

void PlayerProfileManager::Start() {
  UpdatePanelData();
  world().time().timeScale = 1;
}

void PlayerProfileManager::UpdatePanelData() {
  const PrefsStore& prefs = world().prefs();
  const int points = prefs.GetInt(keys::PlayerLevel, 0);
  const int divisor = prefs.GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor);
  const int level = LevelOf(points, divisor);
  const int progress = ProgressOf(points, divisor);
  SetText(UIElemets.txtbtnName, prefs.GetString(keys::PlayerName, ""));
  SetText(UIElemets.txtbtnLevel, std::to_string(level));
  SetProgress(UIElemets.sliderbtnLevel, divisor, progress);
  if (UIElemets.imgBtnAvatar)
    UIElemets.imgBtnAvatar->picture = AvatarPicture(world(), prefs.GetInt(keys::PlayerAvatar, 0));
  SetText(UIElemets.txtName, prefs.GetString(keys::PlayerName, ""));
  SetText(UIElemets.txtLevel, std::to_string(level));
  SetProgress(UIElemets.sliderLevel, divisor, progress);
  // Progress 40 with divisor 100 reads "40/100", the same pair the sliders show.
  SetText(UIElemets.txtLevelXPs, std::to_string(progress) + "/" + std::to_string(divisor));
  if (UIElemets.imgAvatar)
    UIElemets.imgAvatar->picture = AvatarPicture(world(), prefs.GetInt(keys::PlayerAvatar, 0));
}

}  // namespace velkaro
