// Stands in for the cloud write of the cloud uploader (InGameCloudManager), which decides when to
// upload: tests of the race results count uploads with it.
#pragma once

#include "platform/prefs/prefs_store.h"

namespace velkaro {

class ProfileUploader {
 public:
  virtual ~ProfileUploader() = default;
  // Merges the profile held in `prefs` into the signed-in player's document.
  virtual void UploadProfile(const PrefsStore& prefs) = 0;
};

}  // namespace velkaro
