// The player's cloud document and the local profile keys: the copy a download makes into the
// keys, the record an upload builds from them, and the reachability probe the login flows write.
#pragma once

#include <string>

#include "base/random.h"
#include "platform/cloud/cloud_client.h"
#include "platform/prefs/prefs_store.h"
#include "protocol/cloud/cloud_documents.h"

namespace velkaro {

class World;

// Car slots a download resets when the document has no car list, and a guest set-up resets.
inline constexpr int kCloudResetCars = 30;
inline constexpr int kGuestResetCars = 10;

// "Players/" + uid, "Feedbacks/" + uid, "Guests/Random".
std::string PlayerDocumentPath(const std::string& uid);
std::string FeedbackDocumentPath(const std::string& uid);
std::string GuestProbePath();

bool HasUserName(const PlayerData& record);

// Copies a downloaded record into the keys and saves. `withSelectedCar`: the download without the
// e-mail test also takes the stored car choice. Car keys: one pair per list entry; no list resets
// cars 0..29; keys beyond the list stay as they are.
void StoreDownloadedProfile(PrefsStore& prefs, const PlayerData& record, bool withSelectedCar);

// Sets cars 0..count-1 to paint 0 and 0 points.
void ResetCarKeys(PrefsStore& prefs, int count);

// The record an upload writes: `base` (its UserName and Firends) with the avatar, points and one
// car entry per garage car from the keys, and the picker's selected car.
PlayerData ProfileForUpload(const PrefsStore& prefs, PlayerData base, int garageCars, int selectedCar);

// Sends `record` to the player's document: merged whole, or, with `keepStoredNameAndFriends`,
// read first and written with the stored UserName and Firends (a scene started without the login
// controller has no record of them). A failure marks the account as owed an upload
// (keys::CloudUploadPending); a success clears the mark.
Operation<std::int64_t> UploadProfile(World& world, const std::string& uid, const PlayerData& record,
                                      bool keepStoredNameAndFriends);
// Whether `uid` is owed an upload of the local profile.
bool UploadPending(const PrefsStore& prefs, const std::string& uid);

// 8 capitals, each uniform over A..Z, in drawing order.
std::string ProbeHash(Random& random);
// Merges a fresh probe value into "Guests/Random": whether the store accepts a write.
Operation<std::int64_t> WriteProbe(CloudClient& cloud, Random& random);

}  // namespace velkaro
