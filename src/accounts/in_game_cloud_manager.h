// The cloud uploader of a scene: after a ranked race it writes the local profile back to the
// player's cloud document. Only signed-in players ("PlayerType" "Player") upload; guests never do.
// It also offers the sign-out used inside the game.
//
// An upload that fails is not lost: the account is marked in the profile as owed an upload, and
// the next upload, or the next download of that account (a restart, a sign-in), sends the local
// profile first. Every upload carries the whole local state, so one success makes good all the
// failures before it.
#pragma once

#include <functional>
#include <memory>

#include "platform/cloud/profile_uploader.h"
#include "platform/core/object.h"
#include "protocol/cloud/cloud_documents.h"

namespace velkaro {

// What the upload needs of the garage's car picker (which sits above this layer): how many cars
// it lists, in garage order, and which of them it has selected.
struct CarPickerView {
  int cars = 0;
  std::function<int()> selectedCar;
};

class InGameCloudManager : public Component {
 public:
  PlayerData playerData;  // UserName and Firends from the login controller, the rest from the keys
  CarPickerView vehicleSelector;
  // Replaces the cloud write when set (the results' tests count uploads with it).
  std::shared_ptr<ProfileUploader> uploader;

  // Becomes Instance (newest wins) and copies the login controller's record, once.
  void Awake() override;

  void UpdateCloudSettings();
  // "PlayerType" "", sign out, back to the login scene.
  void SignOut();

 private:
  bool fromLoginController_ = false;  // a scene started without the login scene has no record
};

}  // namespace velkaro
