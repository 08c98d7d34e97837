// The decoders of outside input: bounded JSON at each limit and one past it, the records' stored
// form when another writer left fields out or gave them the wrong type, paths and version tags.
#include <gtest/gtest.h>

#include "protocol/cloud/bounded_json.h"
#include "protocol/cloud/cloud_api.h"
#include "protocol/cloud/cloud_documents.h"
#include "protocol/cloud/cloud_paths.h"

namespace velkaro::cloud {
namespace {

// Feeds hand-written text and JSON to the cloud decoders and compares what comes back, with no
// network and no game world. Two small builders make JSON of an exact depth or length, so that a
// limit can be met exactly and then passed by one. The tests go from raw text through stored
// records to paths, version tags and wire bodies, and share no state.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
// The comma goes before each element but the first: Array(3) gives [0,0,0] and Array(0) gives [].
std::string Array(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ",0" : "0");
  return s + "]";
}

TEST(BoundedJson, EachLimitHoldsAtItsValueAndFailsOnePast) {
  JsonLimits l;
  // The quotes count as bytes too, so 62 letters make the text of 64.
  l.max_bytes = 64;
  l.max_depth = 4;
  l.max_fields = 3;
  l.max_elements = 5;
  // Containers count as values: [[1,2,3],[4,5]] is five numbers, two inner arrays and the outer
  // one, which makes 8.
  l.max_values = 8;
  struct Case {
    std::string text;
    bool ok;
    const char* what;
  } cases[] = {
      {Nested(4), true, "depth 4"},
      {Nested(5), false, "depth 5"},
      {R"({"a":1,"b":2,"c":3})", true, "3 fields"},
      {R"({"a":1,"b":2,"c":3,"d":4})", false, "4 fields"},
      {Array(5), true, "5 elements"},
      {Array(6), false, "6 elements"},
      {"[[1,2,3],[4,5]]", true, "8 values"},
      {"[[1,2,3],[4,5,6]]", false, "9 values"},
      {"\"" + std::string(62, 'x') + "\"", true, "64 bytes"},
      {"\"" + std::string(63, 'x') + "\"", false, "65 bytes"},
      {R"({"a":1,"a":1})", false, "duplicate key"},
      {"{\"a\":1} x", false, "trailing bytes"},
      {"", false, "empty"},
      {"\"\xff\"", false, "not UTF-8"},
  };
  for (const Case& c : cases) {
    const JsonParse p = ParseBoundedJson(c.text, l);
    EXPECT_EQ(p.ok(), c.ok) << c.what << ": " << p.error;
  }
  EXPECT_EQ(ParseBoundedJson(R"({"a":[1,{"b":null}],"c":"d"})").value,
            (Json{{"a", Json::array({1, Json{{"b", nullptr}}})}, {"c", "d"}}));
  // [1] is valid JSON, so the refusal comes from its root not being an object.
  EXPECT_FALSE(ParseJsonObject("[1]").ok());
}

TEST(StoredForm, WrongTypesAndMissingFieldsReadAsEmptyValues) {
  const Json stored = Json::parse(R"({"UserName": 5, "Avatar": "3", "SelectedCar": 2.5, "Level": 4294967296,
    "Cars": [{"Camo": 1}, 7, {"Level": -3}], "Firends": {"not": "a list"}})");
  const PlayerData r = PlayerDataFromStored(stored);
  EXPECT_FALSE(r.UserName);
  EXPECT_EQ(r.Avatar, 0);
  // 2.5 is a number but not an integer, and it reads as 0, not as 2.
  EXPECT_EQ(r.SelectedCar, 0);
  EXPECT_EQ(r.Level, 0) << "out of the 32-bit range";
  ASSERT_TRUE(r.Cars);
  // An element of the wrong type keeps its place as a default Car, so the cars after the 7 hold
  // their positions. A negative level passes through.
  EXPECT_EQ(*r.Cars, (std::vector<Car>{{1, 0}, {0, 0}, {0, -3}}));
  EXPECT_FALSE(r.Firends);
  EXPECT_EQ(PlayerDataFromStored(Json()), PlayerData{}) << "a document that does not exist";
  EXPECT_EQ(PlayerDataFromStored(Json::parse(R"({"Cars": []})")).Cars, std::vector<Car>{})
      << "empty list, not none";

  // A friend status no flow knows is carried through as stored.
  const Json friends = Json::parse(R"({"Firends": [{"FriendID": "u1", "friendStatus": 7}]})");
  EXPECT_EQ(ToStored(PlayerDataFromStored(friends))["Firends"], friends["Firends"]);

  const UserFeedbackdata t =
      UserFeedbackdataFromStored(Json::parse(R"({"messages": [{"author": "u"}, {"isRead": 1}]})"));
  // The number 1 is not taken as true, and missing texts become empty strings.
  EXPECT_EQ(*t.messages, (std::vector<Message>{{false, "u", ""}, {false, "", ""}}));
  EXPECT_EQ(ToStored(UserFeedbackdata{}), (Json{{"messages", nullptr}}));
}

TEST(Paths, OnlyPlainNamesPass) {
  EXPECT_EQ(ParseDocumentPath("Players/abc-_9"), (DocumentPath{"Players", "abc-_9"}));
  for (const char* bad :
       {"Players", "Players/", "/x", "Players/a/b", "Players/..", "Players/a b", "Players/ä", "Players/a%2F"})
    EXPECT_FALSE(ParseDocumentPath(bad)) << bad;
  EXPECT_TRUE(IsValidName(std::string(128, 'a')));
  EXPECT_FALSE(IsValidName(std::string(129, 'a')));
}

TEST(VersionTags, QuotedOrBareNonNegativeIntegers) {
  EXPECT_EQ(ParseVersionTag("\"7\""), 7);
  EXPECT_EQ(ParseVersionTag("0"), 0);
  EXPECT_EQ(FormatVersionTag(12), "\"12\"");
  // The last text does not fit in 64 bits, so an overflow is refused like any other bad tag.
  for (const char* bad : {"", "\"\"", "-1", "7a", "W/\"7\"", "*", "99999999999999999999"})
    EXPECT_FALSE(ParseVersionTag(bad)) << bad;
}

TEST(WireBodies, DecodersSayWhatIsWrong) {
  std::string error;
  EXPECT_FALSE(DecodeCredentials(Json{{"email", "a"}}, error));
  EXPECT_EQ(error, "\"password\" must be a string");
  const SessionGrant g{"u", "e@x.y", "t", "r", true, 3600};
  // A round trip: a field written under one key and read under another would come back wrong here.
  const auto back = DecodeSessionGrant(EncodeSessionGrant(g), error);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->refresh_token, "r");
  EXPECT_TRUE(back->email_verified);
  const auto err = DecodeError(429, EncodeError(ApiError{429, "rate_limited", "Too many", 5}).dump());
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "Too many");
  // A gateway can answer with HTML in place of the service's JSON, so callers must handle an empty
  // result.
  EXPECT_FALSE(DecodeError(502, "<html>Bad gateway</html>"));
  // One bad id refuses the whole answer, unlike a stored list, where a bad element becomes a
  // default.
  EXPECT_FALSE(DecodeSearchAnswer(Json{{"documents", Json::array({Json{{"id", 3}}})}}, error));
}

}  // namespace
}  // namespace velkaro::cloud
