/*
 * Moves a player's profile between the cloud document and the local preference keys. After a
 * download, StoreDownloadedProfile spreads the record over the keys; for an upload,
 * ProfileForUpload gathers them into a record again and UploadProfile sends it. The pending key is
 * shared state: UploadProfile's completion handler sets or clears it, and UploadPending reads it.
 * The probe functions stand apart and touch no preference keys.
 */
#include "accounts/cloud_profile.h"

#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "protocol/cloud/cloud_paths.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

// The uid is not checked, so callers must pass that of a signed-in account; an empty one would
// give a path with no document name.
std::string PlayerDocumentPath(const std::string& uid) { return std::string(cloud::kPlayers) + "/" + uid; }
std::string FeedbackDocumentPath(const std::string& uid) {
  return std::string(cloud::kFeedbacks) + "/" + uid;
}
std::string GuestProbePath() { return std::string(cloud::kGuests) + "/" + std::string(cloud::kGuestProbeId); }

bool HasUserName(const PlayerData& record) { return record.UserName && !record.UserName->empty(); }

// Writes two keys per car, so a count of 10 writes 20 keys. Saving is left to the caller.
void ResetCarKeys(PrefsStore& prefs, int count) {
  for (int i = 0; i < count; ++i) {
    prefs.SetInt(CarCamoKey(i), 0);
    prefs.SetInt(CarLevelKey(i), 0);
  }
}

void StoreDownloadedProfile(PrefsStore& prefs, const PlayerData& record, bool withSelectedCar) {
  prefs.SetInt(keys::PlayerAvatar, record.Avatar);
  // Written even when the record has no name, so the previous player's name does not stay behind.
  prefs.SetString(keys::PlayerName, record.UserName.value_or(""));
  prefs.SetInt(keys::PlayerLevel, record.Level);
  prefs.SetString(keys::PlayerType, player_type::Player);
  if (withSelectedCar) prefs.SetInt(keys::SelectedCar, record.SelectedCar);
  // No list and an empty list differ: the first resets the cars, the second runs the loop zero
  // times and changes no car key.
  if (!record.Cars) {
    ResetCarKeys(prefs, kCloudResetCars);
  } else {
    for (std::size_t i = 0; i < record.Cars->size(); ++i) {
      prefs.SetInt(CarCamoKey(static_cast<int>(i)), (*record.Cars)[i].Camo);
      prefs.SetInt(CarLevelKey(static_cast<int>(i)), (*record.Cars)[i].Level);
    }
  }
  prefs.Save();
}

// `base` is a copy, and the fields not set here pass through unchanged. Its car list is replaced,
// not merged: garageCars 3 gives exactly three entries, and 0 gives a list that is present but
// empty.
PlayerData ProfileForUpload(const PrefsStore& prefs, PlayerData base, int garageCars, int selectedCar) {
  base.SelectedCar = selectedCar;
  base.Level = prefs.GetInt(keys::PlayerLevel, 0);
  base.Avatar = prefs.GetInt(keys::PlayerAvatar, 0);
  std::vector<Car> cars;
  for (int i = 0; i < garageCars; ++i)
    cars.push_back(Car{prefs.GetInt(CarCamoKey(i), 0), prefs.GetInt(CarLevelKey(i), 0)});
  base.Cars = std::move(cars);
  return base;
}

bool UploadPending(const PrefsStore& prefs, const std::string& uid) {
  // The key holds one uid, so a mark left by another account answers false, as does an empty uid.
  return !uid.empty() && prefs.GetString(keys::CloudUploadPending, "") == uid;
}

Operation<std::int64_t> UploadProfile(World& world, const std::string& uid, const PlayerData& record,
                                      bool keepStoredNameAndFriends) {
  CloudClient& cloud = Cloud(world);
  const std::string path = PlayerDocumentPath(uid);
  Operation<std::int64_t> write = keepStoredNameAndFriends
                                      ? cloud.UpdateDocument(
                                            path,
                                            [record](const CloudDocument& stored) {
                                              // Just the name and friends come from the stored
                                              // document; the rest is the caller's. With a stored
                                              // level of 5 and a record level of 8, 8 is written.
                                              const PlayerData old = PlayerDataFromStored(stored.fields);
                                              PlayerData merged = record;
                                              merged.UserName = old.UserName;
                                              merged.Firends = old.Firends;
                                              return ToStored(merged);
                                            },
                                            CloudWriteMode::kMerge)
                                      : cloud.WriteDocument(path, ToStored(record), CloudWriteMode::kMerge);
  // Handlers run while the World drains its queue, so the World is there.
  World* w = &world;
  // One handler serves both kinds of write. It captures the uid by value, as it may run after this
  // function has returned.
  write.OnComplete([w, uid](const Operation<std::int64_t>& done) {
    PrefsStore& prefs = w->prefs();
    if (done.failed()) {
      w->log().Write("Cloud upload failed, kept for the next one: " + done.error());
      prefs.SetString(keys::CloudUploadPending, uid);
      prefs.Save();
    } else if (UploadPending(prefs, uid)) {
      // Reached only when the mark names this uid, so a success for one account leaves another's
      // mark in place.
      prefs.SetString(keys::CloudUploadPending, "");
      prefs.Save();
    }
  });
  return write;
}

std::string ProbeHash(Random& random) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string hash;
  // Range must leave out its upper bound: indexes 0 to 25 are the letters, and 26 would pick the
  // array's terminating null.
  for (int i = 0; i < 8; ++i) hash += kLetters[random.Range(0, 26)];
  return hash;
}

Operation<std::int64_t> WriteProbe(CloudClient& cloud, Random& random) {
  return cloud.WriteDocument(GuestProbePath(), ToStored(GuestRandomHash{ProbeHash(random)}),
                             CloudWriteMode::kMerge);
}

}  // namespace velkaro
