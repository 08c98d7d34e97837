/*
 * Turns JSON text into a value while enforcing the limits as it goes. The byte limit is checked
 * before the parser starts; after that the parser calls the builder once per event, values and
 * containers pass through Count and then Place, and key checks names and field counts. A stack of
 * open containers decides where the next value lands. A handler that returns false ends the parse,
 * and the first error recorded is the one reported.
 */
#include "protocol/cloud/bounded_json.h"

#include <vector>

namespace velkaro::cloud {
namespace {

// A SAX handler that builds the value itself, so a limit stops the parse at the first byte past it
// instead of after the whole tree has been built.
class BoundedBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit BoundedBuilder(const JsonLimits& limits) : limits_(limits) {}

  Json root;
  std::string error;

  bool null() override { return Add(Json(nullptr)); }
  bool boolean(bool v) override { return Add(Json(v)); }
  bool number_integer(number_integer_t v) override { return Add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Add(Json(v)); }
  bool string(string_t& v) override { return Add(Json(std::move(v))); }
  bool binary(binary_t&) override { return Fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }

  // The field limit is tested here rather than in Count because an object grows only through its
  // keys: with max_fields at 256, the 257th key fails. The name waits in key_ until its value
  // arrives. A nested object may then overwrite it, since the outer slot has already been made.
  bool key(string_t& k) override {
    Json& top = *stack_.back();
    if (top.contains(k)) return Fail("duplicate field \"" + k + "\"");
    if (top.size() >= limits_.max_fields)
      return Fail("an object has more than " + std::to_string(limits_.max_fields) + " fields");
    key_ = std::move(k);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error.empty()) error = "bad JSON at byte " + std::to_string(position) + ": " + ex.what();
    return false;
  }

 private:
  bool Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  // Places `v` in the current container (or as the root) and returns where it now lives.
  Json* Place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    Json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }

  // Runs before a value is placed, and containers count as values too: [1,[2]] counts 4.
  bool Count() {
    if (++values_ > limits_.max_values)
      return Fail("more than " + std::to_string(limits_.max_values) + " values");
    if (!stack_.empty() && stack_.back()->is_array() && stack_.back()->size() >= limits_.max_elements)
      return Fail("an array has more than " + std::to_string(limits_.max_elements) + " elements");
    return true;
  }

  bool Add(Json v) {
    if (!Count()) return false;
    Place(std::move(v));
    return true;
  }

  // The depth test looks at the containers already open, so with max_depth at 16 the 17th nested
  // one fails. The container is placed empty and filled through the pointer kept on the stack, so
  // closing it only has to pop.
  bool Open(Json container) {
    if (!Count()) return false;
    if (static_cast<int>(stack_.size()) >= limits_.max_depth)
      return Fail("nested deeper than " + std::to_string(limits_.max_depth) + " levels");
    stack_.push_back(Place(std::move(container)));
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  const JsonLimits& limits_;
  std::vector<Json*> stack_;  // pointers stay valid: a container is only appended to while it is on top
  std::string key_;
  std::size_t values_ = 0;
};

}  // namespace

JsonParse ParseBoundedJson(std::string_view text, const JsonLimits& limits) {
  JsonParse out;
  if (text.size() > limits.max_bytes) {
    out.error = "larger than " + std::to_string(limits.max_bytes) + " bytes";
    return out;
  }
  BoundedBuilder builder(limits);
  // The last argument makes the parse strict: text left over after the first complete value is an
  // error.
  const bool ok =
      Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok || !builder.error.empty()) {
    out.error = builder.error.empty() ? "bad JSON" : builder.error;
    return out;
  }
  out.value = std::move(builder.root);
  return out;
}

JsonParse ParseJsonObject(std::string_view text, const JsonLimits& limits) {
  JsonParse out = ParseBoundedJson(text, limits);
  if (out.ok() && !out.value.is_object()) {
    out.error = "expected a JSON object";
    // Drops the parsed value so that a failed result holds null, as it does when ParseBoundedJson
    // fails.
    out.value = Json();
  }
  return out;
}

}  // namespace velkaro::cloud
