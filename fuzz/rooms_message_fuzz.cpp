// Any bytes into the room messages' decoder: it never reads outside them, never crashes, and what
// it accepts encodes back to exactly the same bytes (so no field is read loosely).
#include <cstdint>
#include <cstdlib>

#include "protocol/rooms/room_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velkaro::rooms;
  const Decoded d = Decode(std::span(data, size));
  if (!d.message) {
    if (d.error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const Bytes again = Encode(*d.message);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  return 0;
}
