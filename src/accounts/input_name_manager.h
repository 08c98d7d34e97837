// The local name panel: sets "PlayerName" on this device only (no uniqueness test, no upload) and
// the nickname the room service shows other players. It opens by itself while no name is stored
// and cannot be dismissed until one is.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class InputNameManager : public Component {
 public:
  Handle<GameObject> inputNamePanel;
  Handle<InputField> inputFieldName;

  void Start() override;
  void ShowNamePanel();
  void btnOK();
  void btnCancel();
};

}  // namespace velkaro
