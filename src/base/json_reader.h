// The one reader for data from outside the program: data files, scripts, the profile file, request
// bodies. Two steps:
//   ParseJson      text -> value, within limits (bytes, nesting, fields, elements, values), duplicate
//                  keys refused; never throws.
//   ReadJson       parses, then runs a reader over `JsonField`s, which know where they sit in the
//                  file; every problem (syntax, a limit, a refused field, any exception the JSON
//                  library throws) comes back as one line:
//                      <source>: <path>: <problem>        e.g. maps/desert.json: centerLine[3].x:
//                                                               expected a number in -1e+05..1e+05, got 2e+05
// Paths are written as a program would address the value: `events[2].pointer.x`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace velkaro {

using Json = nlohmann::json;

struct JsonLimits {
  std::size_t maxBytes = 1u << 20;  // whole text
  int maxDepth = 16;                // nesting of objects and arrays; the top level is depth 1
  std::size_t maxFields = 256;      // members of any one object
  std::size_t maxElements = 10000;  // elements of any one array
  std::size_t maxValues = 1000000;  // every value in the text
};

struct DataError {
  std::string message;  // one line: "<source>: <path>: <problem>"
};

// `text` as a JSON string for a message: quoted, control characters escaped, bytes that are not
// UTF-8 replaced, cut after 48 bytes with "...".
std::string QuoteForMessage(std::string_view text);

// A number for a message: up to seven significant digits.
std::string NumberForMessage(double value);

// Parses `text` within `limits`; a syntax error or a limit is reported with the path where it happened.
std::variant<Json, DataError> ParseJson(std::string_view text, std::string_view source,
                                        const JsonLimits& limits = {});

// Thrown by JsonField::Fail and caught by ReadJson; nothing else should catch it.
struct JsonFieldFailure {
  std::string message;  // "<path>: <problem>" without the source
};

// A value of a parsed document and its path, with checked reads. Every check that fails throws
// JsonFieldFailure naming the path, which ReadJson turns into a DataError.
class JsonField {
 public:
  JsonField(const Json& value, std::string path) : value_(&value), path_(std::move(path)) {}

  const Json& value() const { return *value_; }
  const std::string& path() const { return path_; }

  // "<path>: <problem>"; a problem at the top level has no path.
  [[noreturn]] void Fail(std::string_view problem) const;

  // --- objects
  bool IsObject() const { return value_->is_object(); }
  // An object whose keys are all among `known`.
  void ExpectObject(std::initializer_list<std::string_view> known) const;
  bool Has(std::string_view key) const;
  JsonField At(std::string_view key) const;  // required
  std::optional<JsonField> Find(std::string_view key) const;

  // --- arrays: the number of elements, within lo..hi
  std::size_t ArraySize(std::size_t lo = 0, std::size_t hi = SIZE_MAX) const;
  JsonField Index(std::size_t i) const;

  // --- values
  double Number(double lo, double hi) const;  // finite, within lo..hi
  std::int64_t Integer(std::int64_t lo, std::int64_t hi) const;
  float Float(double lo, double hi) const { return static_cast<float>(Number(lo, hi)); }
  int Int(int lo, int hi) const { return static_cast<int>(Integer(lo, hi)); }
  bool Bool() const;
  std::string String() const;
  std::string NonEmptyString() const;
  // One of the names, as its value.
  template <class E, std::size_t N>
  E Choice(const std::array<std::pair<std::string_view, E>, N>& choices) const {
    const std::string s = String();
    for (const auto& [name, e] : choices)
      if (name == s) return e;
    std::string names;
    for (const auto& [name, e] : choices) names += (names.empty() ? "" : ", ") + QuoteForMessage(name);
    Fail("expected one of " + names + ", got " + QuoteForMessage(s));
  }

  // Optional members: the fallback when absent.
  double Number(std::string_view key, double fallback, double lo, double hi) const;
  std::int64_t Integer(std::string_view key, std::int64_t fallback, std::int64_t lo, std::int64_t hi) const;
  bool Bool(std::string_view key, bool fallback) const;
  float Float(std::string_view key, float fallback, double lo, double hi) const {
    return static_cast<float>(Number(key, fallback, lo, hi));
  }
  int Int(std::string_view key, int fallback, int lo, int hi) const {
    return static_cast<int>(Integer(key, fallback, lo, hi));
  }

 private:
  const Json* value_;
  std::string path_;
};

namespace detail {
std::string DescribeException(const std::exception& e);
}  // namespace detail

// Parses `text` and runs `read(JsonField root) -> T`. Any failure is one DataError line naming
// `source`.
template <class T, class Read>
std::variant<T, DataError> ReadJson(std::string_view text, std::string_view source, const JsonLimits& limits,
                                    Read&& read) {
  auto parsed = ParseJson(text, source, limits);
  if (auto* error = std::get_if<DataError>(&parsed)) return std::move(*error);
  const std::string prefix = source.empty() ? std::string() : std::string(source) + ": ";
  try {
    return T(read(JsonField(std::get<Json>(parsed), "")));
  } catch (const JsonFieldFailure& f) {
    return DataError{prefix + f.message};
  } catch (const std::exception& e) {
    // A reader that asked the JSON library for something the value is not; still one line.
    return DataError{prefix + detail::DescribeException(e)};
  }
}

}  // namespace velkaro
