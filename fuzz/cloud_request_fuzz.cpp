// Request bodies as the cloud service reads them: the bounded parser, then every body decoder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/cloud/bounded_json.h"
#include "protocol/cloud/cloud_api.h"
#include "protocol/cloud/cloud_paths.h"

using namespace velkaro::cloud;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ParseDocumentPath(text);
  ParseVersionTag(text);
  DecodeError(400, text);
  const JsonParse parsed = ParseJsonObject(text, JsonLimits{64 * 1024, 16, 256, 10000, 100000});
  if (!parsed.ok()) return 0;
  std::string error;
  DecodeCredentials(parsed.value, error);
  DecodeSessionGrant(parsed.value, error);
  DecodeSearchAnswer(parsed.value, error);
  DecodeThreads(parsed.value, error);
  DecodeTextField(parsed.value, "token", 512, error);
  // What was accepted must write back out and read again as the same value.
  const JsonParse again =
      ParseBoundedJson(parsed.value.dump(), JsonLimits{1u << 22, 17, 1u << 20, 1u << 20, 1u << 22});
  if (!again.ok() || again.value != parsed.value) __builtin_trap();
  return 0;
}
