// Parsing JSON that comes from outside (a request body, a stored document written by another
// writer) with limits, so a hostile or broken input is a clear error instead of a crash, a stack
// overflow or a huge allocation: the project's one reader (base/json_reader.h) with the cloud's
// limits and result shape.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velkaro::cloud {

using Json = nlohmann::json;

struct JsonLimits {
  std::size_t max_bytes = 256 * 1024;  // whole text
  int max_depth = 16;                  // nesting of objects and arrays; the top level is depth 1
  std::size_t max_fields = 256;        // members of any one object
  std::size_t max_elements = 10000;    // elements of any one array
  std::size_t max_values = 100000;     // every value in the text
};

struct JsonParse {
  Json value;
  std::string error;  // empty on success; otherwise says what was wrong and where
  bool ok() const { return error.empty(); }
};

// Parses `text` within `limits`. Duplicate keys in an object are an error (which one wins would be
// a guess).
JsonParse ParseBoundedJson(std::string_view text, const JsonLimits& limits = {});

// As ParseBoundedJson, and the top level must be an object.
JsonParse ParseJsonObject(std::string_view text, const JsonLimits& limits = {});

}  // namespace velkaro::cloud
