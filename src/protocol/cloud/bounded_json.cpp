/*
 * Passes the cloud limits to the base reader and folds its either-or result into one struct, in
 * which a non-empty error string marks failure.
 */
#include "protocol/cloud/bounded_json.h"

#include "base/json_reader.h"

namespace velkaro::cloud {

JsonParse ParseBoundedJson(std::string_view text, const JsonLimits& limits) {
  velkaro::JsonLimits base;
  base.maxBytes = limits.max_bytes;
  base.maxDepth = limits.max_depth;
  base.maxFields = limits.max_fields;
  base.maxElements = limits.max_elements;
  base.maxValues = limits.max_values;
  auto parsed = velkaro::ParseJson(text, "", base);
  JsonParse out;
  if (auto* error = std::get_if<DataError>(&parsed)) {
    out.error = std::move(error->message);
  } else {
    out.value = std::get<Json>(std::move(parsed));
  }
  return out;
}

JsonParse ParseJsonObject(std::string_view text, const JsonLimits& limits) {
  JsonParse out = ParseBoundedJson(text, limits);
  // Testing ok() first keeps the parser's own message, since a failed parse also leaves a
  // non-object value.
  if (out.ok() && !out.value.is_object()) {
    out.error = "expected a JSON object";
    out.value = Json();
  }
  return out;
}

}  // namespace velkaro::cloud
