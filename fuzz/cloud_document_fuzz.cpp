// Stored documents as the game and the developers' tool read them back: any stored map converts to
// a record, and a record written out converts back to itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/cloud/bounded_json.h"
#include "protocol/cloud/cloud_documents.h"

using namespace velkaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const cloud::JsonParse parsed = cloud::ParseBoundedJson(text);
  if (!parsed.ok()) return 0;
  const PlayerData player = PlayerDataFromStored(parsed.value);
  if (PlayerDataFromStored(ToStored(player)) != player) __builtin_trap();
  const UserFeedbackdata thread = UserFeedbackdataFromStored(parsed.value);
  if (UserFeedbackdataFromStored(ToStored(thread)) != thread) __builtin_trap();
  GuestRandomHashFromStored(parsed.value);
  return 0;
}
