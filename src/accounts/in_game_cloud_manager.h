// The cloud uploader of a scene: after a ranked race it writes the local profile back to the
// player's cloud document. Only signed-in players ("PlayerType" "Player") upload; guests never do.
#pragma once

#include <memory>

#include "platform/cloud/profile_uploader.h"
#include "platform/core/object.h"

namespace velkaro {

class InGameCloudManager : public Component {
 public:
  // Set by the scene; without one nothing leaves the device.
  std::shared_ptr<ProfileUploader> uploader;

  // The newest uploader wins the class-wide Instance (world.Instance<InGameCloudManager>()).
  void Awake() override;

  void UpdateCloudSettings();
};

}  // namespace velkaro
