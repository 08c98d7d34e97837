/*
 * Reads the player's level from the profile at each show and again at each press, so the lock is
 * display only and SetAvatar decides by the level itself.
 */
#include "garage/ui_avatar_select_button.h"

#include "garage/widgets/avatars_static.h"
#include "platform/core/world.h"
#include "platform/ui/widgets.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void UIAvatarSelectButton::Start() {
  GameObject* child = transform().Find("RawImage");
  Image* picture = child ? child->GetComponent<Image>() : nullptr;
  if (!picture) {
    world().log().Write("UIAvatarSelectButton on \"" + gameObject().Path() +
                        "\" has no \"RawImage\" picture");
    return;
  }
  picture->picture = AvatarPicture(world(), avatarID);
}

void UIAvatarSelectButton::OnEnable() {
  if (objLock) objLock->SetActive(PlayerLevel(world().prefs()) < RequiredLevel);
}

void UIAvatarSelectButton::SetAvatar() {
  PrefsStore& prefs = world().prefs();
  // Reaching the requirement is enough: level 5 passes a RequiredLevel of 5, level 4 does not.
  if (PlayerLevel(prefs) < RequiredLevel) return;
  prefs.SetInt(keys::PlayerAvatar, avatarID);
  prefs.Save();
}

}  // namespace velkaro
