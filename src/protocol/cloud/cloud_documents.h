// The game's cloud records and their stored form: each record is a map from its stored field names
// (exactly as spelled here, `Firends` and `friendStatus` included) to values. Reading a stored
// document never fails: a missing field, or one of the wrong type or out of range, leaves the
// record's empty value, and a document that does not exist reads as the empty record. Every write
// carries every field, the empty ones as explicit nulls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/cloud/bounded_json.h"

namespace velkaro {

struct Car {
  std::int32_t Camo = 0;   // paint: position in the car's paint list
  std::int32_t Level = 0;  // the car's experience points
  friend bool operator==(const Car&, const Car&) = default;
};

enum class FriendStatuses : std::int32_t {
  Friend = 0,
  RequestRecived = 1,
  RequestSent = 2,
  RequestRejected = 3
};

struct Friend {
  std::string FriendID;
  // Stored as its integer value. No flow changes a friend entry, so a value outside the names above
  // is carried through as it was stored.
  FriendStatuses friendStatus = FriendStatuses::Friend;
  friend bool operator==(const Friend&, const Friend&) = default;
};

struct PlayerData {
  std::optional<std::string> UserName;  // none until the player chooses one
  std::int32_t Avatar = 0;
  std::int32_t SelectedCar = 0;
  std::int32_t Level = 0;  // experience points
  std::optional<std::vector<Car>> Cars;
  std::optional<std::vector<Friend>> Firends;
  friend bool operator==(const PlayerData&, const PlayerData&) = default;
};

struct GuestRandomHash {
  std::string Hash;
};

struct Message {
  bool isRead = false;
  std::string author;  // the player's user id, or "Admin"
  std::string message;
  friend bool operator==(const Message&, const Message&) = default;
};

struct UserFeedbackdata {
  std::optional<std::vector<Message>> messages;
  friend bool operator==(const UserFeedbackdata&, const UserFeedbackdata&) = default;
};

inline constexpr const char* kAdminAuthor = "Admin";

cloud::Json ToStored(const PlayerData& record);
cloud::Json ToStored(const GuestRandomHash& record);
cloud::Json ToStored(const UserFeedbackdata& record);

// `stored` is the document's field map; anything else (null, a missing document) reads as empty.
PlayerData PlayerDataFromStored(const cloud::Json& stored);
GuestRandomHash GuestRandomHashFromStored(const cloud::Json& stored);
UserFeedbackdata UserFeedbackdataFromStored(const cloud::Json& stored);

}  // namespace velkaro
