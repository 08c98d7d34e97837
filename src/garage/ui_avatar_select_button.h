// An avatar button: shows its avatar's picture (on its child "RawImage") and, while the player's
// level is below RequiredLevel, its lock. Pressing an unlocked button stores the avatar.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"

namespace velkaro {

class UIAvatarSelectButton : public Component {
 public:
  int RequiredLevel = 0;  // player level that unlocks the avatar
  int avatarID = 0;       // index into the avatar catalogue
  Handle<GameObject> objLock;

  // The "RawImage" child takes the catalogue's picture (a placeholder for a number it lacks).
  void Start() override;
  // Each time the button is shown, the lock follows the player's level.
  void OnEnable() override;
  // Bound to the button: stores "PlayerAvatar" and saves, when the player's level allows it.
  void SetAvatar();
};

}  // namespace velkaro
