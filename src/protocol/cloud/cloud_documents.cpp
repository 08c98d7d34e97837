/*
 * Maps the game's records to and from their stored JSON. Writing builds an object with all of a
 * record's fields; reading goes through small helpers that look a field up, check its type and
 * fall back to an empty value, so the readers need no error path. Field is the base of those
 * helpers and accepts any JSON value, which lets them run on list entries that are not objects.
 */
#include "protocol/cloud/cloud_documents.h"

#include <limits>

namespace velkaro {
namespace {

using cloud::Json;

// The returned pointer refers into `map`, so it must not be used after the map is changed or
// destroyed.
const Json* Field(const Json& map, const char* name) {
  if (!map.is_object()) return nullptr;
  const auto it = map.find(name);
  return it == map.end() ? nullptr : &*it;
}

std::int32_t IntField(const Json& map, const char* name) {
  const Json* v = Field(map, name);
  if (!v || !v->is_number_integer()) return 0;
  // The parser stores non-negative integers as unsigned, so they are compared as unsigned first;
  // read as signed, a huge one could wrap to a negative number and pass the range test. For
  // example, 3000000000 is above 2147483647 and gives 0, not a clamped value.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
               ? 0
               : static_cast<std::int32_t>(u);
  }
  const auto i = v->get<std::int64_t>();
  if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(i);
}

std::optional<std::string> TextField(const Json& map, const char* name) {
  const Json* v = Field(map, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

const Json* ListField(const Json& map, const char* name) {
  const Json* v = Field(map, name);
  return v && v->is_array() ? v : nullptr;
}

template <class T>
Json ListOrNull(const std::optional<std::vector<T>>& list, Json (*encode)(const T&)) {
  // An absent list is stored as null and an empty one as []. The readers keep the difference: null
  // leaves the optional unset, while [] sets it to an empty list.
  if (!list) return nullptr;
  Json out = Json::array();
  for (const T& item : *list) out.push_back(encode(item));
  return out;
}

Json EncodeCar(const Car& c) { return Json{{"Camo", c.Camo}, {"Level", c.Level}}; }
Json EncodeFriend(const Friend& f) {
  return Json{{"FriendID", f.FriendID}, {"friendStatus", static_cast<std::int32_t>(f.friendStatus)}};
}
Json EncodeMessage(const Message& m) {
  return Json{{"isRead", m.isRead}, {"author", m.author}, {"message", m.message}};
}

}  // namespace

Json ToStored(const PlayerData& r) {
  return Json{{"UserName", r.UserName ? Json(*r.UserName) : Json(nullptr)},
              {"Avatar", r.Avatar},
              {"SelectedCar", r.SelectedCar},
              {"Level", r.Level},
              {"Cars", ListOrNull(r.Cars, &EncodeCar)},
              {"Firends", ListOrNull(r.Firends, &EncodeFriend)}};
}

Json ToStored(const GuestRandomHash& r) { return Json{{"Hash", r.Hash}}; }

Json ToStored(const UserFeedbackdata& r) {
  return Json{{"messages", ListOrNull(r.messages, &EncodeMessage)}};
}

PlayerData PlayerDataFromStored(const Json& stored) {
  PlayerData r;
  r.UserName = TextField(stored, "UserName");
  r.Avatar = IntField(stored, "Avatar");
  r.SelectedCar = IntField(stored, "SelectedCar");
  r.Level = IntField(stored, "Level");
  if (const Json* cars = ListField(stored, "Cars")) {
    r.Cars.emplace();
    // An entry that is not an object still adds a Car of zeros, so later cars keep their positions
    // in the list.
    for (const Json& c : *cars) r.Cars->push_back(Car{IntField(c, "Camo"), IntField(c, "Level")});
  }
  if (const Json* friends = ListField(stored, "Firends")) {
    r.Firends.emplace();
    for (const Json& f : *friends)
      r.Firends->push_back(Friend{TextField(f, "FriendID").value_or(""),
                                  static_cast<FriendStatuses>(IntField(f, "friendStatus"))});
  }
  return r;
}

GuestRandomHash GuestRandomHashFromStored(const Json& stored) {
  return GuestRandomHash{TextField(stored, "Hash").value_or("")};
}

UserFeedbackdata UserFeedbackdataFromStored(const Json& stored) {
  UserFeedbackdata r;
  if (const Json* list = ListField(stored, "messages")) {
    r.messages.emplace();
    for (const Json& m : *list) {
      const Json* read = Field(m, "isRead");
      // The order matters: the pointer may be null, and get<bool> throws on another type. A
      // message counts as read only when the stored value is a real true.
      r.messages->push_back(Message{read && read->is_boolean() && read->get<bool>(),
                                    TextField(m, "author").value_or(""),
                                    TextField(m, "message").value_or("")});
    }
  }
  return r;
}

}  // namespace velkaro
