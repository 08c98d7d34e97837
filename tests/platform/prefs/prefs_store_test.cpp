// What the store does in memory: typed reads with defaults, writes, ordering and the write observer.
#include "platform/prefs/prefs_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velkaro {
namespace {

// Seeds one key of each value type, so every test built on it starts from the same three entries.
class PrefsStoreTest : public ::testing::Test {
 protected:
  PrefsStoreTest() {
    log_.SetEcho(false);
    store_.SetInt("Int", 7);
    store_.SetFloat("Float", 2.5f);
    store_.SetString("Str", "text");
  }
  // Must stay above store_: members are built in declaration order, and the store is constructed
  // from this log.
  Log log_;
  PrefsStore store_{log_};
};

// Every read of a key that is absent, spelled with another case, or holding another type gives the
// caller's default; only the key of the matching type gives the stored value.
TEST_F(PrefsStoreTest, ReadsGiveDefaultUnlessKeyHoldsThatType) {
  struct Case {
    const char* key;
    // At most one flag is true, and it names the getter that should find the stored value. The
    // rows with no true flag must miss in all three getters.
    bool isInt, isFloat, isString;
  };
  const Case cases[] = {
      {"Int", true, false, false},      {"Float", false, true, false}, {"Str", false, false, true},
      {"missing", false, false, false}, {"int", false, false, false},  {"STR", false, false, false},
      {"Float ", false, false, false},  {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The fallbacks differ from the stored values, so a wrong hit and a wrong miss both show up.
    EXPECT_EQ(store_.GetInt(c.key, -99), c.isInt ? 7 : -99);
    EXPECT_EQ(store_.GetFloat(c.key, -1.5f), c.isFloat ? 2.5f : -1.5f);
    EXPECT_EQ(store_.GetString(c.key, "fallback"), c.isString ? "text" : "fallback");
  }
  // With no default passed, a miss gives zero or an empty string.
  EXPECT_EQ(store_.GetInt("missing"), 0);
  EXPECT_EQ(store_.GetFloat("missing"), 0.0f);
  EXPECT_EQ(store_.GetString("missing"), "");
}

// A key holds one value of one type. Writing "Int" as a string makes the int read miss, and the
// count stays at three because keys are replaced and not added per type.
TEST_F(PrefsStoreTest, WriteReplacesValueAndType) {
  store_.SetInt("Int", 8);
  EXPECT_EQ(store_.GetInt("Int"), 8);
  store_.SetString("Int", "now a string");
  EXPECT_EQ(store_.GetInt("Int", -1), -1);
  EXPECT_EQ(store_.GetString("Int"), "now a string");
  store_.SetFloat("Str", 0.25f);
  EXPECT_EQ(store_.GetString("Str", "gone"), "gone");
  EXPECT_EQ(store_.GetFloat("Str"), 0.25f);
  EXPECT_EQ(store_.Entries().size(), 3u);
}

// Bytes compare as unsigned: "B" is 0x42, "a" is 0x61 and the last key starts with 0xc3. A signed
// comparison would put that key ahead of "B".
TEST(PrefsStoreEntries, SortedByKeyBytesWhateverTheWriteOrder) {
  Log log;
  log.SetEcho(false);
  PrefsStore store(log);
  for (const char* key : {"b", "ab", "B", "", "a", "\xc3\xa9"}) store.SetInt(key, 1);
  std::vector<std::string> keys;
  for (const auto& [key, value] : store.Entries()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xc3\xa9"}));
}

TEST_F(PrefsStoreTest, ClearRemovesEveryKey) {
  store_.Clear();
  EXPECT_TRUE(store_.Entries().empty());
  EXPECT_EQ(store_.GetInt("Int", -1), -1);
  EXPECT_EQ(store_.GetString("Str", "d"), "d");
}

// Three writes are followed by a Clear, yet three calls are expected: clearing does not notify the
// observer.
TEST_F(PrefsStoreTest, ObserverSeesEveryWriteAfterItLands) {
  struct Seen {
    std::string key;
    PrefsValue value;
    PrefsValue inStore;  // what a read inside the observer returns
  };
  std::vector<Seen> seen;
  store_.SetWriteObserver([&](std::string_view key, const PrefsValue& value) {
    PrefsValue inStore;
    // The fallbacks match none of the values written below, so an observer called before the value
    // landed would record a mismatch.
    if (std::holds_alternative<std::int32_t>(value)) inStore = store_.GetInt(key, -1);
    if (std::holds_alternative<float>(value)) inStore = store_.GetFloat(key, -1.0f);
    if (std::holds_alternative<std::string>(value)) inStore = store_.GetString(key, "?");
    seen.push_back({std::string(key), value, inStore});
  });
  store_.SetInt("A", 1);
  store_.SetFloat("B", 0.5f);
  store_.SetString("A", "s");
  store_.Clear();

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].key, "A");
  EXPECT_EQ(seen[0].value, PrefsValue(std::int32_t{1}));
  EXPECT_EQ(seen[1].key, "B");
  EXPECT_EQ(seen[1].value, PrefsValue(0.5f));
  EXPECT_EQ(seen[2].key, "A");
  EXPECT_EQ(seen[2].value, PrefsValue(std::string("s")));
  for (const Seen& s : seen) EXPECT_EQ(s.inStore, s.value) << s.key;
}

// An observer may itself change the store (a reset on some condition); the value it was handed must
// stay valid for the whole call.
TEST_F(PrefsStoreTest, ObserverThatClearsStillSeesItsValue) {
  std::string seen;
  // Clearing comes first on purpose: the entry is gone by the time the value is read, so a
  // reference into the store's own storage would dangle. A string of 100 characters is too long
  // for the usual in-object buffer.
  store_.SetWriteObserver([&](std::string_view, const PrefsValue& value) {
    store_.Clear();
    seen = std::get<std::string>(value);
  });
  store_.SetString("Name", std::string(100, 'x'));
  EXPECT_EQ(seen, std::string(100, 'x'));
  EXPECT_TRUE(store_.Entries().empty());
}

TEST(PrefsStoreMemory, SaveSucceedsWithoutAFolder) {
  Log log;
  log.SetEcho(false);
  LogCapture capture(log);
  PrefsStore store(log);
  store.SetInt("XP", 5);
  EXPECT_TRUE(store.Save());
  EXPECT_TRUE(store.folder().empty());
  // Checked before Open, which logs to the same capture. A store built directly stays silent,
  // while opening one with an empty name reports that it lives in memory.
  EXPECT_TRUE(capture.lines().empty());

  PrefsStore unnamed = PrefsStore::Open("", log);
  EXPECT_TRUE(unnamed.folder().empty());
  EXPECT_TRUE(capture.Contains("memory only"));
}

}  // namespace
}  // namespace velkaro
