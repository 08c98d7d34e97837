// Writes the local profile back to the player's cloud document. The cloud uploader decides when;
// this only does the write, which is not awaited and whose result is not observed.
#pragma once

#include "platform/prefs/prefs_store.h"

namespace velkaro {

class ProfileUploader {
 public:
  virtual ~ProfileUploader() = default;
  // Merges the profile held in `prefs` into the signed-in player's document.
  virtual void UploadProfile(const PrefsStore& prefs) = 0;
};

// No cloud: the profile stays on the device.
class NullProfileUploader : public ProfileUploader {
 public:
  void UploadProfile(const PrefsStore&) override {}
};

}  // namespace velkaro
