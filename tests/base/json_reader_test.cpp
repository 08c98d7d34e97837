/*
 * Runs the JSON reader on a small sample format and compares the values it yields and the exact
 * text of its errors. ReadSample gives ReadJson a callback that walks the document field by field,
 * and the result holds either a finished Sample or a DataError. ErrorOf reduces that result to its
 * message, so the tables can compare whole strings. Limits are tested through the sample format
 * and also on ParseJson alone, which checks no fields. The last test covers the quoting of text
 * for messages.
 */
#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkaro {
namespace {

// A small format with every kind of field: {"name": "...", "laps": 1..99, "night": bool,
// "wheels": [{"radius": 0.2..1, "side": "left"|"right"}, 1..4 of them]}.
struct Wheel {
  double radius = 0;
  // One of the values in kSides: 0 for left, 1 for right.
  int side = 0;
};
struct Sample {
  std::string name;
  std::int64_t laps = 0;
  bool night = false;
  std::vector<Wheel> wheels;
};

// Each accepted word with the value it becomes. The error for a wrong word lists the words in this
// order.
constexpr std::array<std::pair<std::string_view, int>, 2> kSides{{{"left", 0}, {"right", 1}}};

// The callback returns only a Sample and tests no result itself: a failed check leaves it at once,
// and ReadJson hands back the DataError. So the first problem met is the one reported.
std::variant<Sample, DataError> ReadSample(std::string_view text, const JsonLimits& limits = {}) {
  return ReadJson<Sample>(text, "sample.json", limits, [](const JsonField& root) {
    // These are the names allowed, not the names required: night may be absent, but a name outside
    // the list is an unknown field.
    root.ExpectObject({"name", "laps", "night", "wheels"});
    Sample s;
    s.name = root.At("name").NonEmptyString();
    s.laps = root.At("laps").Integer(1, 99);
    // The second argument is the value used when the field is missing, which makes night the one
    // optional field.
    s.night = root.Bool("night", false);
    const JsonField wheels = root.At("wheels");
    // ArraySize also checks the length, so an empty list fails here before the first pass.
    for (std::size_t i = 0; i < wheels.ArraySize(1, 4); ++i) {
      const JsonField w = wheels.Index(i);
      w.ExpectObject({"radius", "side"});
      // A braced list is evaluated left to right, so a wheel with both fields wrong reports its
      // radius. The order must match the members of Wheel.
      s.wheels.push_back({w.At("radius").Number(0.2, 1), w.At("side").Choice(kSides)});
    }
    return s;
  });
}

std::string ErrorOf(std::string_view text, const JsonLimits& limits = {}) {
  auto read = ReadSample(text, limits);
  if (auto* e = std::get_if<DataError>(&read)) return e->message;
  // Matches no expected message, so a text that wrongly reads without error shows up in the
  // failure output.
  return "<read without error>";
}

TEST(JsonReader, ReadsAValidFile) {
  auto read = ReadSample(R"({"name":"a","laps":3,"wheels":[{"radius":0.3,"side":"right"}]})");
  // The streamed part is evaluated only when the assertion fails; on a good read
  // std::get<DataError> would throw.
  ASSERT_TRUE(std::holds_alternative<Sample>(read)) << std::get<DataError>(read).message;
  const Sample& s = std::get<Sample>(read);
  EXPECT_EQ(s.name, "a");
  EXPECT_EQ(s.laps, 3);
  EXPECT_FALSE(s.night);
  ASSERT_EQ(s.wheels.size(), 1u);
  EXPECT_EQ(s.wheels[0].side, 1);
}

// Every error is one line naming the file, the path and what was expected.
TEST(JsonReader, ErrorsNameTheFileThePathAndWhatWasExpected) {
  // A valid wheel, so that the cases using it fail only for the problem they name.
  const std::string kWheel = R"({"radius":0.3,"side":"left"})";
  struct Case {
    const char* what;
    std::string text;
    std::string expected;  // the whole message
  };
  // Syntax, number overflow and duplicate names are found while parsing, before the callback asks
  // for any field. That is why the duplicate case reports the second name and not the missing
  // laps. Columns count bytes from 1: in the UTF-8 case the bad byte is the 11th, and it is shown
  // as a question mark to keep the message printable.
  const Case cases[] = {
      {"out of range", R"({"name":"a","laps":100,"wheels":[)" + kWheel + "]}",
       "sample.json: laps: expected a whole number in 1..99, got 100"},
      {"wrong type", R"({"name":"a","laps":"3","wheels":[)" + kWheel + "]}",
       "sample.json: laps: expected a whole number in 1..99, got a string"},
      {"a fraction for a whole number", R"({"name":"a","laps":2.5,"wheels":[)" + kWheel + "]}",
       "sample.json: laps: expected a whole number in 1..99, got 2.5"},
      {"missing field", R"({"laps":3,"wheels":[)" + kWheel + "]}", "sample.json: missing field \"name\""},
      {"unknown field", R"({"name":"a","laps":3,"colour":1,"wheels":[)" + kWheel + "]}",
       "sample.json: colour: unknown field"},
      {"deep path", R"({"name":"a","laps":3,"wheels":[)" + kWheel + R"(,{"radius":2,"side":"left"}]})",
       "sample.json: wheels[1].radius: expected a number in 0.2..1, got 2"},
      {"a choice", R"({"name":"a","laps":3,"wheels":[{"radius":0.3,"side":"up"}]})",
       "sample.json: wheels[0].side: expected one of \"left\", \"right\", got \"up\""},
      {"list length", R"({"name":"a","laps":3,"wheels":[]})",
       "sample.json: wheels: expected a list of 1..4 elements, got 0"},
      {"a number too large for a double", "1e309",
       "sample.json: not valid JSON: number overflow parsing '1e309'"},
      {"the same, deep in the file", R"({"name":"a","laps":3,"wheels":[{"radius":-1e309}]})",
       "sample.json: wheels[0].radius: not valid JSON: number overflow parsing '-1e309'"},
      {"invalid UTF-8", "{\"name\":\"a\xff\"}",
       "sample.json: name: not valid JSON: parse error at line 1, column 11: syntax error while parsing "
       "value - invalid string: ill-formed UTF-8 byte; last read: '\"a?'"},
      {"duplicate field", R"({"name":"a","name":"b"})", "sample.json: duplicate field \"name\""},
      {"empty text", "",
       "sample.json: not valid JSON: parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal"},
      {"trailing text", R"({"name":"a"} x)",
       R"(sample.json: not valid JSON: parse error at line 1, column 14: syntax error while parsing value - )"
       R"(invalid literal; last read: '"a"} x'; expected end of input)"},
      {"top level not an object", "[1]", "sample.json: expected an object, got a list"},
  };
  for (const Case& c : cases) {
    const std::string got = ErrorOf(c.text);
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(got.find('\n'), std::string::npos) << c.what;
  }
}

TEST(JsonReader, LimitsStopTheParseWithThePathOfTheirContainer) {
  JsonLimits limits;
  limits.maxBytes = 64;
  limits.maxDepth = 3;
  limits.maxElements = 2;
  limits.maxFields = 3;
  struct Case {
    std::string text;
    std::string expected;
  };
  // 65 spaces report their size and not a syntax error, so the byte limit comes before the parse.
  // In the nesting case the object is level 1, wheels level 2, its element 1 level 3, and the list
  // inside that would be level 4. Exactly 2 elements or 3 levels still pass, as the first parts of
  // the later texts show.
  const Case cases[] = {
      {std::string(65, ' '), "sample.json: expected at most 64 bytes, got 65"},
      {R"({"wheels":[1,2,3]})", "sample.json: wheels: expected at most 2 elements"},
      {R"({"wheels":[[1],[[]]]})", "sample.json: wheels[1][0]: expected at most 3 levels of nesting"},
      {R"({"a":1,"b":2,"c":3,"d":4})", "sample.json: expected at most 3 fields in an object"},
      {R"([[1,2],{"x":[4,5,6]}])", "sample.json: [1].x: expected at most 2 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text, limits), c.expected) << c.text;
}

// An element past the limit stops the parse there: a huge array is never built.
TEST(JsonReader, ElementLimitHoldsForEveryKindOfElement) {
  JsonLimits limits;
  limits.maxElements = 3;
  // Plain values as well as empty and filled containers must each count as one element of the
  // outer list.
  for (const char* element : {"0", "{}", "[]", "\"s\"", "null", R"({"t":0,"key":"a"})"}) {
    std::string text = "[";
    for (int i = 0; i < 4; ++i) text += std::string(i ? "," : "") + element;
    text += "]";
    // The list is the top level, so the message has no path between the name and the problem.
    auto parsed = ParseJson(text, "x", limits);
    ASSERT_TRUE(std::holds_alternative<DataError>(parsed)) << element;
    EXPECT_EQ(std::get<DataError>(parsed).message, "x: expected at most 3 elements") << element;
  }
}

TEST(JsonReader, AReaderThatMisusesTheLibraryStillGetsOneLine) {
  auto read = ReadJson<int>("{\"a\":\"text\"}", "f.json", {}, [](const JsonField& root) {
    // value() gives the raw JSON value, so this bypasses the checks of JsonField. ReadJson must
    // catch the library's exception too, and drops the bracketed exception name that the library
    // puts before its text.
    return root.value().at("a").get<int>();  // a type error thrown by the library
  });
  ASSERT_TRUE(std::holds_alternative<DataError>(read));
  EXPECT_EQ(std::get<DataError>(read).message, "f.json: type must be number, but is string");
}

TEST(QuoteForMessage, QuotesEscapesAndCuts) {
  EXPECT_EQ(QuoteForMessage("abc"), "\"abc\"");
  // Escaping the line break keeps an error that quotes such text on one line.
  EXPECT_EQ(QuoteForMessage("a\"b\n"), "\"a\\\"b\\n\"");
  EXPECT_EQ(QuoteForMessage("a\xff"), "\"a\xef\xbf\xbd\"");  // the replacement character
  // 60 characters are cut to 48, and the dots stand outside that count.
  EXPECT_EQ(QuoteForMessage(std::string(60, 'x')), "\"" + std::string(48, 'x') + "...\"");
  // A cut never leaves half a character behind.
  const std::string accents = std::string(47, 'x') + "\xc3\xa9\xc3\xa9";
  // Each accent takes two bytes. 47 plus 2 would be 49, past the limit of 48, so the first accent
  // is dropped whole.
  EXPECT_EQ(QuoteForMessage(accents), "\"" + std::string(47, 'x') + "...\"");
}

}  // namespace
}  // namespace velkaro
