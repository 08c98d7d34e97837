// Sections: messages | the bounded parser | fields
#include "base/json_reader.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace velkaro {

// --- messages ----------------------------------------------------------------------------------

std::string QuoteForMessage(std::string_view text) {
  constexpr std::size_t kMax = 48;
  std::string cut(text.substr(0, kMax));
  // A cut can split a character; drop the broken tail rather than show a replacement for it.
  while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
  if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0 && text.size() > kMax)
    cut.pop_back();
  // The replace handler turns bytes that are not UTF-8 into replacement characters; the default
  // handler would throw here, while an error message is being made.
  std::string quoted = Json(cut).dump(-1, ' ', false, Json::error_handler_t::replace);
  // Inserting one place before the end puts the dots inside the closing quote, so a 60-byte text
  // reads as its start followed by ..." at the end.
  if (text.size() > kMax) quoted.insert(quoted.size() - 1, "...");
  return quoted;
}

std::string NumberForMessage(double value) {
  char text[32];
  // Rounds as it prints: 1234567.89 becomes 1234568, and 16777216 becomes 1.677722e+07.
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

namespace {

// The JSON library's message without its "[json.exception.x.y] " tag, on one printable line.
std::string LibraryMessage(const std::exception& e) {
  std::string what = e.what();
  // rfind with position 0 only tries a match at the very start, so a tag quoted further inside the
  // message is left alone.
  if (what.rfind("[json.exception.", 0) == 0) {
    const auto end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  // Works byte by byte, so a two-byte UTF-8 character turns into two question marks.
  for (char& c : what) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) c = '?';
  }
  return what;
}

// Decides whether a key can stand bare in a path. A leading digit is accepted; an empty key is
// not, since it would leave nothing to see after the dot.
bool PlainKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string MemberPath(const std::string& path, std::string_view key) {
  // At the top level there is no leading dot: "x" under an empty path gives x, under a.b it gives
  // a.b.x. A key with a space takes the quoted form below, as in a["x y"].
  if (PlainKey(key)) return path.empty() ? std::string(key) : path + "." + std::string(key);
  return path + "[" + QuoteForMessage(key) + "]";
}

std::string ElementPath(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

std::string WithPath(const std::string& path, std::string_view problem) {
  return path.empty() ? std::string(problem) : path + ": " + std::string(problem);
}

// --- the bounded parser ------------------------------------------------------------------------

// A SAX handler that builds the value itself, so a limit stops the parse at the first byte past it
// instead of after the whole tree has been built, and an error knows the path it happened at.
class BoundedBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit BoundedBuilder(const JsonLimits& limits) : limits_(limits) {}

  // Holds a partial tree after a failed parse, so it may be used only when the parse succeeded and
  // error is empty.
  Json root;
  std::optional<std::string> error;  // "<path>: <problem>"

  // Each callback's result tells the library whether to go on; false ends the parse at once.
  bool null() override { return Add(Json(nullptr)); }
  bool boolean(bool v) override { return Add(Json(v)); }
  bool number_integer(number_integer_t v) override { return Add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Add(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Add(Json(v)); }
  bool string(string_t& v) override { return Add(Json(std::move(v))); }
  // The SAX interface demands this override, although JSON text has no binary values.
  bool binary(binary_t&) override { return Fail("binary values are not JSON"); }

  // The size argument is ignored because JSON text does not announce how many members follow;
  // key() and Count() check the limits as the items arrive.
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }

  bool key(string_t& k) override {
    Frame& top = stack_.back();
    // Without this check Place would overwrite the earlier member of the same name. No key is
    // pending yet, so the reported path is that of the object.
    if (top.value->contains(k)) {
      return Fail("duplicate field " + QuoteForMessage(k));
    }
    // size() counts the members already placed: with a limit of 256, the 256th key sees 255 and
    // passes, the 257th sees 256 and fails.
    if (top.value->size() >= limits_.maxFields)
      return Fail("expected at most " + std::to_string(limits_.maxFields) + " fields in an object");
    top.key = std::move(k);
    top.keyPending = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    // The path comes from the open frames: for a bad token after {"a": [1, the outer frame gives a
    // and the array's size gives [1], so the error is placed at a[1].
    return Fail("not valid JSON: " + LibraryMessage(ex));
  }

 private:
  struct Frame {
    Json* value;  // stays valid: a container is only appended to while it is on top
    std::string key;
    // True from key() until Place stores the value; only in that span does the top object's key
    // name something being read.
    bool keyPending = false;
  };

  // The path of the value being read now; with `withTop` false, that of the innermost open
  // container. Below the top, each frame's child in progress is already placed (its last element,
  // or the member under its last key).
  std::string Path(bool withTop = true) const {
    std::string path;
    for (std::size_t i = 0; i < stack_.size(); ++i) {
      const Frame& f = stack_[i];
      const bool top = i + 1 == stack_.size();
      if (top && !withTop) break;
      if (f.value->is_array()) {
        // In the top array the value being read is not appended yet, so its index is the size;
        // further down the child is already the last element, hence size minus one.
        path = ElementPath(path, top ? f.value->size() : f.value->size() - 1);
      } else if (!top || f.keyPending) {
        path = MemberPath(path, f.key);
      }
    }
    return path;
  }

  bool Fail(std::string_view problem) {
    // Keeps the first problem, the one closest to the cause.
    if (!error) error = WithPath(Path(), problem);
    return false;
  }

  Json* Place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& top = stack_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(v));
      return &top.value->back();
    }
    // Only the flag is cleared. The key itself stays, because Path needs it while the value just
    // placed is an open container above this frame.
    top.keyPending = false;
    // Indexing creates the member and assignment fills it. Object members keep their address when
    // others are added, so the returned pointer can go into a frame.
    Json& slot = (*top.value)[top.key];
    slot = std::move(v);
    return &slot;
  }

  bool Count() {
    // Scalars and containers both count, keys do not. Counting comes before placing, so a refused
    // value never enters the tree.
    if (++values_ > limits_.maxValues)
      return Fail("expected at most " + std::to_string(limits_.maxValues) + " values in the whole text");
    if (!stack_.empty() && stack_.back().value->is_array() &&
        stack_.back().value->size() >= limits_.maxElements) {
      // The path of the array itself reads better than that of its element past the limit.
      if (!error)
        error =
            WithPath(Path(false), "expected at most " + std::to_string(limits_.maxElements) + " elements");
      return false;
    }
    return true;
  }

  bool Add(Json v) {
    if (!Count()) return false;
    Place(std::move(v));
    return true;
  }

  bool Open(Json container) {
    if (!Count()) return false;
    // Tested before the push: with maxDepth 16, a container is refused when 16 are already open.
    // Failing before Place also keeps the path pointing at the refused container.
    if (static_cast<int>(stack_.size()) >= limits_.maxDepth)
      return Fail("expected at most " + std::to_string(limits_.maxDepth) + " levels of nesting");
    // The empty container goes into its parent first and is then filled through the pointer, so
    // nothing has to be moved when it closes.
    Json* placed = Place(std::move(container));
    stack_.push_back({placed, {}, false});
    return true;
  }

  bool Close() {
    stack_.pop_back();
    return true;
  }

  // A reference, so the limits must outlive the builder; ParseJson's parameter does.
  const JsonLimits& limits_;
  std::vector<Frame> stack_;
  std::size_t values_ = 0;
};

}  // namespace

std::variant<Json, DataError> ParseJson(std::string_view text, std::string_view source,
                                        const JsonLimits& limits) {
  const std::string prefix = source.empty() ? std::string() : std::string(source) + ": ";
  // Checked before parsing, so the cost of an oversized text stays at this comparison. A text of
  // exactly maxBytes is accepted.
  if (text.size() > limits.maxBytes) {
    return DataError{prefix + "expected at most " + std::to_string(limits.maxBytes) + " bytes, got " +
                     std::to_string(text.size())};
  }
  BoundedBuilder builder(limits);
  bool ok = false;
  try {
    // The last argument makes the parse strict: anything but whitespace after the first complete
    // value is an error.
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const std::exception& e) {
    // The handler never throws, but the library may (out of memory, an input it does not expect).
    return DataError{prefix + "not valid JSON: " + LibraryMessage(e)};
  }
  if (!ok || builder.error) return DataError{prefix + builder.error.value_or("not valid JSON")};
  // The move is needed because a member is not moved implicitly on return; without it the whole
  // tree would be copied.
  return std::move(builder.root);
}

// Lets the ReadJson template in the header use LibraryMessage, which is local to this source.
std::string detail::DescribeException(const std::exception& e) { return LibraryMessage(e); }

// --- fields ------------------------------------------------------------------------------------

namespace {

// The phrases are worded to follow "got " in a message.
const char* KindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "a list";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "true or false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    default:
      return "something else";
  }
}

}  // namespace

void JsonField::Fail(std::string_view problem) const { throw JsonFieldFailure{WithPath(path_, problem)}; }

void JsonField::ExpectObject(std::initializer_list<std::string_view> known) const {
  // Only unknown keys are refused here; a known key that is absent goes unnoticed until At asks
  // for it.
  if (!value_->is_object()) Fail(std::string("expected an object, got ") + KindName(*value_));
  for (const auto& [key, v] : value_->items()) {
    bool found = false;
    for (std::string_view k : known) found = found || k == key;
    // The temporary field carries the member's own path, so the message points at the unknown key
    // and not at the object around it.
    if (!found) JsonField(v, MemberPath(path_, key)).Fail("unknown field");
  }
}

// A member holding null counts as present, so an optional read of it fails with "got null" and
// does not use the fallback. A value that is not an object simply has no members.
bool JsonField::Has(std::string_view key) const { return value_->is_object() && value_->contains(key); }

JsonField JsonField::At(std::string_view key) const {
  if (!value_->is_object()) Fail(std::string("expected an object, got ") + KindName(*value_));
  const auto it = value_->find(key);
  // Reported at the object's path, since the missing member has no place of its own.
  if (it == value_->end()) Fail("missing field " + QuoteForMessage(key));
  // The returned field points into the parsed document and must not outlive it.
  return JsonField(*it, MemberPath(path_, key));
}

std::optional<JsonField> JsonField::Find(std::string_view key) const {
  if (!Has(key)) return std::nullopt;
  return At(key);
}

std::size_t JsonField::ArraySize(std::size_t lo, std::size_t hi) const {
  if (!value_->is_array()) Fail(std::string("expected a list, got ") + KindName(*value_));
  const std::size_t n = value_->size();
  if (n < lo || n > hi) {
    // The three forms read "at least 2", "3" when both bounds are 3, and "2..8".
    const std::string range = hi == SIZE_MAX ? "at least " + std::to_string(lo)
                              : lo == hi     ? std::to_string(lo)
                                             : std::to_string(lo) + ".." + std::to_string(hi);
    Fail("expected a list of " + range + " elements, got " + std::to_string(n));
  }
  return n;
}

JsonField JsonField::Index(std::size_t i) const {
  if (!value_->is_array() || i >= value_->size()) Fail("no element " + std::to_string(i));
  return JsonField((*value_)[i], ElementPath(path_, i));
}

double JsonField::Number(double lo, double hi) const {
  if (!value_->is_number()) Fail(std::string("expected a number, got ") + KindName(*value_));
  const double v = value_->get<double>();
  // NaN compares false with both bounds, so the range tests alone would let it through.
  if (!std::isfinite(v) || v < lo || v > hi)
    Fail("expected a number in " + NumberForMessage(lo) + ".." + NumberForMessage(hi) + ", got " +
         NumberForMessage(v));
  return v;
}

std::int64_t JsonField::Integer(std::int64_t lo, std::int64_t hi) const {
  const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
  // The test is on the stored type, not the value: 2.0 is parsed as floating point and is refused
  // although it is whole.
  if (!value_->is_number_integer()) {
    Fail("expected a whole number in " + range + ", got " +
         (value_->is_number() ? NumberForMessage(value_->get<double>()) : std::string(KindName(*value_))));
  }
  // Must come before the signed read below, where a value above INT64_MAX would wrap:
  // 18446744073709551615 would turn into -1 and could pass the range check.
  if (value_->is_number_unsigned() && value_->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    Fail("expected a whole number in " + range + ", got " + std::to_string(value_->get<std::uint64_t>()));
  const std::int64_t v = value_->get<std::int64_t>();
  if (v < lo || v > hi) Fail("expected a whole number in " + range + ", got " + std::to_string(v));
  return v;
}

bool JsonField::Bool() const {
  if (!value_->is_boolean()) Fail(std::string("expected true or false, got ") + KindName(*value_));
  return value_->get<bool>();
}

std::string JsonField::String() const {
  if (!value_->is_string()) Fail(std::string("expected a string, got ") + KindName(*value_));
  return value_->get<std::string>();
}

std::string JsonField::NonEmptyString() const {
  std::string s = String();
  if (s.empty()) Fail("expected a string that is not empty");
  return s;
}

double JsonField::Number(std::string_view key, double fallback, double lo, double hi) const {
  // The fallback is returned as given, without a check against lo and hi; the same holds for the
  // Integer overload.
  return Has(key) ? At(key).Number(lo, hi) : fallback;
}

std::int64_t JsonField::Integer(std::string_view key, std::int64_t fallback, std::int64_t lo,
                                std::int64_t hi) const {
  return Has(key) ? At(key).Integer(lo, hi) : fallback;
}

bool JsonField::Bool(std::string_view key, bool fallback) const {
  return Has(key) ? At(key).Bool() : fallback;
}

}  // namespace velkaro
