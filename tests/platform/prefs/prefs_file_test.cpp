// The profile on disk: round trips, a second process, interrupted saves, damaged files, failing saves.
#include <grp.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "prefs_test_util.h"

namespace velkaro {
namespace {

using test::ReadBytes;
using test::RunInChild;
using test::WriteBytes;
namespace fs = std::filesystem;
using namespace std::string_literals;

using PrefsFileTest = test::ProfileFolderTest;

// Values compared by their bits, so NaN and -0.0 count as themselves.
bool SameValue(const PrefsValue& a, const PrefsValue& b) {
  // Different alternatives are unequal even when the numbers match, so an int 1 never equals a
  // float 1.0. The check must come first: std::get<float>(b) below throws if b holds another type.
  if (a.index() != b.index()) return false;
  if (const auto* f = std::get_if<float>(&a)) {
    return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  }
  return a == b;
}

// Pairs the entries by position, so both stores have to list their keys in the same order. Values
// go through SameValue, because the variant's own == would report a stored NaN as different from
// itself.
void ExpectSameEntries(const PrefsStore& actual, const PrefsStore& expected) {
  auto a = actual.Entries();
  auto e = expected.Entries();
  // Stops before the loop indexes past the end of the shorter list. As a fatal assertion it leaves
  // only this helper; the calling test carries on.
  ASSERT_EQ(a.size(), e.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].first, e[i].first);
    EXPECT_TRUE(SameValue(a[i].second, e[i].second)) << "key " << e[i].first;
  }
}

TEST_F(PrefsFileTest, EveryTypeRoundTrips) {
  PrefsStore store = PrefsStore::Open(folder_, log_);
  store.SetInt("PlayerLevel", 23456);
  store.SetInt("Min", std::numeric_limits<std::int32_t>::min());
  store.SetInt("Max", std::numeric_limits<std::int32_t>::max());
  store.SetInt("xp", -1);
  store.SetInt("XP", 1);  // case matters: two keys
  store.SetFloat("SettingsGraphicsRenderScale", 0.75f);
  store.SetString("PlayerName", "Ana");
  store.SetString("Empty", "");
  // The s suffix builds the string from the literal's full length. Passed as a plain C string it
  // would end at the \0, and " end" would never reach the store.
  store.SetString("Tricky", "quote \" backslash \\ newline \n nul \0 end"s);
  // Characters of two, three and four UTF-8 bytes, so escaping or decoding that handles just the
  // shorter forms shows up here.
  store.SetString("Unicode", "J\xc3\xb6rg \xe2\x9c\x93 \xf0\x9f\x9a\x97");
  store.SetString("", "empty key");
  ASSERT_TRUE(store.Save());

  PrefsStore reopened = PrefsStore::Open(folder_, log_);
  ExpectSameEntries(reopened, store);
  EXPECT_EQ(reopened.GetInt("PlayerLevel"), 23456);
  // The streamed front() is evaluated only when the expectation fails, which means there is at
  // least one line. Streaming it outside such a check would read from an empty list.
  EXPECT_TRUE(capture_.lines().empty()) << capture_.lines().front();
}

TEST_F(PrefsFileTest, FloatsKeepTheirExactBits) {
  // Kept as bit patterns because the comparison below is on integers. The literal 16777217.0f is
  // 2^24 + 1, which a float cannot hold, so its entry is already rounded to 16777216 before it is
  // stored.
  const std::uint32_t bits[] = {
      std::bit_cast<std::uint32_t>(0.1f),
      std::bit_cast<std::uint32_t>(123.9f),
      std::bit_cast<std::uint32_t>(-0.0f),
      std::bit_cast<std::uint32_t>(1e-7f),
      std::bit_cast<std::uint32_t>(1.0f / 3),
      std::bit_cast<std::uint32_t>(16777217.0f),
      0x00000001u,  // smallest subnormal
      0x007fffffu,  // largest subnormal
      0x7f7fffffu,  // largest finite
      0xff7fffffu,  // lowest finite
      0x7f800000u,  // +infinity
      0xff800000u,  // -infinity
      0x7fc12345u,  // quiet NaN with a payload
      0xff800001u,  // signalling NaN, negative
  };
  PrefsStore store = PrefsStore::Open(folder_, log_);
  for (std::size_t i = 0; i < std::size(bits); ++i)
    store.SetFloat("f" + std::to_string(i), std::bit_cast<float>(bits[i]));
  ASSERT_TRUE(store.Save());

  PrefsStore reopened = PrefsStore::Open(folder_, log_);
  for (std::size_t i = 0; i < std::size(bits); ++i) {
    // The fallback 42 has bits that match none of the cases, so a key lost in the round trip fails
    // here instead of passing by luck.
    float f = reopened.GetFloat("f" + std::to_string(i), 42.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f), bits[i]) << "case " << i;
  }
  EXPECT_TRUE(capture_.lines().empty());
}

// The same contents give the same bytes, whatever order the game wrote them in.
TEST_F(PrefsFileTest, SavedBytesDependOnlyOnContents) {
  PrefsStore first = PrefsStore::Open(folder_, log_);
  first.SetInt("B", 2);
  first.SetFloat("A", 0.1f);
  first.SetString("C", "c");
  ASSERT_TRUE(first.Save());
  std::string bytes = ReadBytes(File());

  // The second round goes through the same store in the order C, B, A instead of B, A, C. Equal
  // bytes therefore also rule out a save counter or a time stamp in the file.
  first.Clear();
  first.SetString("C", "c");
  first.SetInt("B", 2);
  first.SetFloat("A", 0.1f);
  ASSERT_TRUE(first.Save());
  EXPECT_EQ(ReadBytes(File()), bytes);
}

TEST_F(PrefsFileTest, ClearedStoreSavesEmpty) {
  PrefsStore store = PrefsStore::Open(folder_, log_);
  store.SetInt("XP", 10);
  ASSERT_TRUE(store.Save());
  store.Clear();
  // A second store reads what is on disk: Clear has emptied the first one's memory, yet the 10 is
  // still found. The fallback -1 would show if Clear had reached the file.
  EXPECT_EQ(PrefsStore::Open(folder_, log_).GetInt("XP", -1), 10);  // not on disk until saved
  ASSERT_TRUE(store.Save());
  EXPECT_TRUE(PrefsStore::Open(folder_, log_).Entries().empty());
}

// Opening only reads; the first save makes the folders, private to the player.
TEST_F(PrefsFileTest, SaveCreatesMissingFoldersPrivatelyAndOpenCreatesNothing) {
  // Three levels are missing, so the save has to create the parents too, and the loop below checks
  // the mode of all three and not just of the innermost.
  fs::path nested = root_ / "a" / "b" / "profile";
  PrefsStore store = PrefsStore::Open(nested, log_);
  EXPECT_EQ(store.folder(), nested);
  EXPECT_FALSE(fs::exists(root_ / "a"));
  EXPECT_TRUE(capture_.lines().empty());
  store.SetString("PlayerName", "Ana");
  ASSERT_TRUE(store.Save());
  for (const fs::path& p : {root_ / "a", root_ / "a" / "b", nested}) {
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: 0700
    // gives the owner full access and everyone else none.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  struct stat st {};
  ASSERT_EQ(::stat((nested / "prefs.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(Temps().empty());
}

// A value saved by one run of the game is read by the next.
TEST_F(PrefsFileTest, ValueSurvivesIntoAnotherProcess) {
  // The callback's return value comes back as the status, so 0 means the save succeeded. The child
  // builds its own Log and store, and the parent can learn the value only from the file.
  int status = RunInChild([&] {
    Log log;
    log.SetEcho(false);
    PrefsStore store = PrefsStore::Open(folder_, log);
    store.SetInt("PlayerLevel", 23456);
    return store.Save() ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  PrefsStore store = PrefsStore::Open(folder_, log_);
  EXPECT_EQ(store.GetInt("PlayerLevel"), 23456);
}

// Two processes writing one profile while a third reads it: every save either lands whole or fails
// with a message, and no acknowledged write is lost, whichever order the saves take.
TEST_F(PrefsFileTest, TwoWritersAndAReaderKeepEveryAcknowledgedWrite) {
  constexpr int kSaves = 120;
  std::vector<pid_t> children;
  // Forks a child that runs the body and leaves through _exit, so it never returns into the
  // parent's loops or runs the test framework's shutdown. The children run at the same time, which
  // RunInChild's one status per call would not give.
  const auto spawn = [&](const std::function<int()>& body) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(body());
    children.push_back(pid);
  };
  for (int writer = 0; writer < 2; ++writer) {
    spawn([&, writer] {
      Log log;
      log.SetEcho(false);
      for (int i = 0; i < kSaves; ++i) {
        // The store is opened anew for each save, and the other writer may save between this open
        // and the Save below. The final count holds only if Save keeps keys that reached the disk
        // meanwhile; writing back just what this store had read would drop them.
        PrefsStore store = PrefsStore::Open(folder_, log);
        store.SetInt("W" + std::to_string(writer) + "-" + std::to_string(i), i);
        store.SetInt("Last" + std::to_string(writer), i);
        // The exit code hints at the round that failed: round 7 gives 17. The remainder keeps the
        // code between 10 and 109, so rounds 0 and 100 share code 10.
        if (!store.Save()) return 10 + i % 100;
      }
      return 0;
    });
  }
  spawn([&] {
    Log log;
    log.SetEcho(false);
    LogCapture capture(log);
    std::size_t seen = 0;
    for (int i = 0; i < 3 * kSaves; ++i) {
      // The writers add or overwrite keys and never remove one, so the number of entries may stay
      // level between two opens but must not fall.
      const std::size_t now = PrefsStore::Open(folder_, log).Entries().size();
      if (now < seen) return 20;  // a write that had been acknowledged went missing
      seen = now;
    }
    // An open that met a half-written file would log it as damaged, so a single captured line is
    // enough to fail the reader with 21.
    return capture.lines().empty() ? 0 : 21;
  });
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first; a child
    // killed by a signal fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid << " status " << status;
  }
  PrefsStore store = PrefsStore::Open(folder_, log_);
  // Two writers with 120 numbered keys each, plus Last0 and Last1: 2 * 120 + 2 = 242 entries.
  EXPECT_EQ(store.Entries().size(), 2u * kSaves + 2);
  for (int writer = 0; writer < 2; ++writer) {
    for (int i = 0; i < kSaves; ++i)
      EXPECT_EQ(store.GetInt("W" + std::to_string(writer) + "-" + std::to_string(i), -1), i);
    // Last0 and Last1 are overwritten in every round, so they show that a later save wins over an
    // earlier one: the value must be 119, from the final round.
    EXPECT_EQ(store.GetInt("Last" + std::to_string(writer), -1), kSaves - 1);
  }
  EXPECT_FALSE(fs::exists(DamagedCopy(1)));
  EXPECT_TRUE(Temps().empty());
  EXPECT_TRUE(capture_.lines().empty()) << capture_.lines().front();
}

// A writer that finds the profile locked waits for the holder, and gives up with a clear message
// when the holder does not let go.
TEST_F(PrefsFileTest, ASecondWriterWaitsBrieflyThenFailsClearly) {
  {
    PrefsStore store = PrefsStore::Open(folder_, log_);
    store.SetInt("XP", 1);
    ASSERT_TRUE(store.Save());
  }
  // Tries one save in a child and sums it up: 0 means saved, 1 means it failed with a message
  // naming the cause and the folder, 2 means it failed with some other message or none.
  const auto saveInChild = [&](int value) {
    return RunInChild([&] {
      Log log;
      log.SetEcho(false);
      LogCapture capture(log);
      PrefsStore store = PrefsStore::Open(folder_, log);
      store.SetInt("XP", value);
      if (store.Save()) return 0;
      return capture.Contains("another process is writing") && capture.Contains(folder_.string()) ? 1 : 2;
    });
  };
  // The lock is held by another process (a lock taken here would be inherited by the writer).
  const auto holdLock = [&](int ms) {
    // The pipe is a handshake: the parent's read blocks until the child has tried the lock, so the
    // writer cannot start before the lock is held. The byte says whether the child got it.
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A zero wait is enough because nobody else should hold the lock yet. The result stays in
      // scope across the sleep, so the lock lasts until the process ends.
      auto held = FileLock::Acquire(folder_ / "prefs.lock", std::chrono::milliseconds(0));
      const char byte = std::holds_alternative<FileLock>(held) ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      ::_exit(0);
    }
    // Starts as 0 so that a failed read is not mistaken for a 'y'.
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    ::close(ready[0]);
    ::close(ready[1]);
    return pid;
  };
  const auto reap = [](pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  };
  // The time Save is willing to wait has to lie between the two hold times used here: longer than
  // 300 ms, shorter than 4000 ms. Changing that wait may mean changing these numbers.
  pid_t holder = holdLock(300);  // lets go while the writer waits: its save goes through
  EXPECT_EQ(saveInChild(2), 0);
  reap(holder);
  EXPECT_EQ(PrefsStore::Open(folder_, log_).GetInt("XP"), 2);
  holder = holdLock(4000);
  EXPECT_EQ(saveInChild(3), 1) << "held for good: the save fails, saying so";
  ::kill(holder, SIGKILL);
  // The kill above ends the holder early, so this wait does not sit out the rest of the 4 seconds.
  // Without it the dead child would remain as a zombie.
  reap(holder);
  // Still 2: the save that timed out must not have put its 3 into the file.
  EXPECT_EQ(PrefsStore::Open(folder_, log_).GetInt("XP"), 2);
}

// A run that dies partway through a save leaves the previous profile whole, and the next run neither
// reads the leftover temp file nor calls the profile damaged.
class InterruptedSaveTest : public PrefsFileTest, public ::testing::WithParamInterface<detail::SaveFault> {};

// Runs once per fault. A good save sets the reference, a child then dies partway through a second
// one, and the parent checks the file, the reopened store and finally an ordinary save.
TEST_P(InterruptedSaveTest, PreviousProfileIsReadWhole) {
  {
    PrefsStore store = PrefsStore::Open(folder_, log_);
    store.SetInt("PlayerLevel", 100);
    store.SetString("PlayerName", "Ana");
    store.SetFloat("SettingsGraphicsRenderScale", 0.5f);
    ASSERT_TRUE(store.Save());
  }
  const std::string before = ReadBytes(File());

  int status = RunInChild([&] {
    Log log;
    log.SetEcho(false);
    PrefsStore store = PrefsStore::Open(folder_, log);
    store.SetInt("PlayerLevel", 23456);
    store.SetString("PlayerName", std::string(5000, 'B'));  // long enough that half a file is not valid
    store.SetInt("XP", 9);
    // The codes are turned round: 0 means the faulted save reported failure, as it should, and 2
    // means it claimed success.
    return detail::SaveWithFault(store, GetParam()) ? 2 : 0;
  });
  ASSERT_EQ(status, 0);
  // Exactly one temp file proves that the fault struck after writing had begun. Without it, the
  // checks below could pass because nothing had been attempted.
  ASSERT_EQ(Temps().size(), 1u) << "the interrupted save should have left its temp file";
  EXPECT_EQ(ReadBytes(File()), before);

  PrefsStore store = PrefsStore::Open(folder_, log_);
  EXPECT_EQ(store.GetInt("PlayerLevel"), 100);
  EXPECT_EQ(store.GetString("PlayerName"), "Ana");
  EXPECT_EQ(store.GetFloat("SettingsGraphicsRenderScale"), 0.5f);
  // XP was set only by the interrupted child, so getting the fallback -1 shows that nothing from
  // the temp file leaked into the store.
  EXPECT_EQ(store.GetInt("XP", -1), -1);
  EXPECT_EQ(store.Entries().size(), 3u);
  EXPECT_FALSE(fs::exists(DamagedCopy(1)));
  EXPECT_TRUE(capture_.lines().empty()) << capture_.lines().front();

  // And the next save goes through normally.
  store.SetInt("XP", 1);
  ASSERT_TRUE(store.Save());
  EXPECT_TRUE(Temps().empty()) << "a save clears what killed saves left";
  EXPECT_EQ(PrefsStore::Open(folder_, log_).GetInt("XP"), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, InterruptedSaveTest,
                         ::testing::Values(detail::SaveFault::kStopMidWrite,
                                           detail::SaveFault::kStopBeforeRename),
                         [](const auto& info) {
                           // Names the test instances. Another fault added to the list needs a
                           // name of its own here: it would otherwise also be called BeforeRename,
                           // and the framework refuses duplicate names.
                           return info.param == detail::SaveFault::kStopMidWrite ? "MidWrite"
                                                                                 : "BeforeRename";
                         });

// A process killed (not merely returning) with a garbage temp file already lying around.
TEST_F(PrefsFileTest, KilledRunWithGarbageTempLeavesProfileWhole) {
  {
    PrefsStore store = PrefsStore::Open(folder_, log_);
    store.SetInt("PlayerLevel", 100);
    ASSERT_TRUE(store.Save());
  }
  // The explicit length keeps the leading nul, which would end a plain C string at once. It counts
  // the 14 bytes written plus the literal's own terminator.
  WriteBytes(LeftoverTemp(), std::string("\x00\xff{{{ not json", 15));
  int status = RunInChild([&] {
    Log log;
    log.SetEcho(false);
    PrefsStore store = PrefsStore::Open(folder_, log);
    store.SetInt("PlayerLevel", 5);
    // A second leftover, cut off in the middle of a key, is written by hand instead of by Save.
    // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to tidy up
    // afterwards.
    WriteBytes(folder_ / "prefs.json.tmp-abcdef", "{\"version\":1,\"entr");
    ::kill(::getpid(), SIGKILL);
    // Reached only if the kill did not work; the 3 then fails the status check below.
    return 3;
  });
  // RunInChild reports death by a signal as 128 plus its number, so SIGKILL, 9, comes back as 137.
  ASSERT_EQ(status, 128 + SIGKILL);
  PrefsStore store = PrefsStore::Open(folder_, log_);
  EXPECT_EQ(store.GetInt("PlayerLevel"), 100);
  EXPECT_FALSE(fs::exists(DamagedCopy(1)));
  EXPECT_TRUE(capture_.lines().empty());
}

struct DamagedCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  // A std::string and not a C string, because some contents hold nul bytes that have to reach the
  // file.
  std::string bytes;
  const char* why;  // part of the reason the log line must give
};

// The framework finds this overload by argument type and uses it in failure messages; otherwise it
// would dump the struct's raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// Wraps the entries in the smallest document that loads, so a case built with it differs from a
// good file only in what it passes in. Valid("") is {"version":1,"entries":{}}.
std::string Valid(const std::string& entries) { return "{\"version\":1,\"entries\":{" + entries + "}}"; }

// Some numbers sit just past a limit: 2147483648 is one above the largest int, and 4294967296
// needs 33 bits. Bits 1061158912 are 0x3f400000, the float 0.75, so they contradict a value of
// 0.5; 2139095040 is 0x7f800000, infinity, which the finite 1e300 must not stand for. Truncated
// keeps 40 characters and so ends on the opening quote of "type".
std::vector<DamagedCase> DamagedCases() {
  // A hundred opening brackets that are never closed. The expected reason is the nesting, not
  // invalid JSON, so the depth has to be refused before the parser reaches the end of the input.
  std::string deep(100, '[');
  return {
      {"Garbage",
       std::string("\x7f"
                   "ELF\x02\x01\x01\x00\xff\xfe",
                   10),
       "not valid JSON"},
      {"Empty", "", "not valid JSON"},
      {"Truncated", Valid("\"PlayerLevel\":{\"type\":\"int\",\"value\":2345").substr(0, 40),
       "not valid JSON"},
      {"TrailingJunk", Valid("") + "x", "not valid JSON"},
      {"TopLevelArray", "[1,2,3]", "expected an object at the top level"},
      {"NoVersion", "{\"entries\":{}}", "version"},
      {"VersionAsString", "{\"version\":\"1\",\"entries\":{}}", "version"},
      {"FutureVersion", "{\"version\":2,\"entries\":{}}", "unsupported version 2"},
      {"NoEntries", "{\"version\":1}", "entries"},
      {"EntriesArray", "{\"version\":1,\"entries\":[]}", "entries"},
      {"EntryNotObject", Valid("\"XP\":5"), "entries.XP: expected an object"},
      {"NoType", Valid("\"XP\":{\"value\":5}"), "type"},
      {"UnknownType", Valid("\"XP\":{\"type\":\"bool\",\"value\":true}"), "entries.XP.type: expected one of"},
      {"NoValue", Valid("\"XP\":{\"type\":\"int\"}"), "missing field \"value\""},
      {"IntAsString", Valid("\"XP\":{\"type\":\"int\",\"value\":\"5\"}"), "expected a whole number in"},
      {"IntAsFraction", Valid("\"XP\":{\"type\":\"int\",\"value\":5.5}"), "expected a whole number in"},
      {"IntAboveRange", Valid("\"XP\":{\"type\":\"int\",\"value\":2147483648}"),
       "expected a whole number in -2147483648..2147483647, got"},
      {"IntBelowRange", Valid("\"XP\":{\"type\":\"int\",\"value\":-2147483649}"),
       "expected a whole number in -2147483648..2147483647, got"},
      {"IntHuge", Valid("\"XP\":{\"type\":\"int\",\"value\":18446744073709551615}"),
       "expected a whole number in -2147483648..2147483647, got"},
      {"StringAsNumber", Valid("\"PlayerName\":{\"type\":\"string\",\"value\":3}"),
       "expected a string, got a number"},
      {"FloatWithoutBits", Valid("\"S\":{\"type\":\"float\",\"value\":0.5}"), "bits"},
      {"FloatBitsTooWide", Valid("\"S\":{\"type\":\"float\",\"value\":0.5,\"bits\":4294967296}"), "bits"},
      {"FloatValueDisagrees", Valid("\"S\":{\"type\":\"float\",\"value\":0.5,\"bits\":1061158912}"), "match"},
      {"FloatValueOutOfFloatRange", Valid("\"S\":{\"type\":\"float\",\"value\":1e300,\"bits\":2139095040}"),
       "match"},
      {"DeepNesting", deep, "levels of nesting"},
  };
}

class DamagedFileTest : public PrefsFileTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, MovedAsideAndStartsEmpty) {
  const DamagedCase& c = GetParam();
  // Open creates nothing, so the folder has to be made before a file can be planted in it. mkdir
  // would fail on an existing folder, so this also shows that the fixture starts without one.
  ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  WriteBytes(File(), c.bytes);

  PrefsStore store = PrefsStore::Open(folder_, log_);
  EXPECT_TRUE(store.Entries().empty());
  // The file must be moved, not copied: if it stayed in place, the next open would find the same
  // damage and set aside another copy.
  EXPECT_FALSE(fs::exists(File()));
  ASSERT_TRUE(fs::exists(DamagedCopy(1)));
  EXPECT_EQ(ReadBytes(DamagedCopy(1)), c.bytes);

  ASSERT_EQ(capture_.lines().size(), 1u);
  const std::string& line = capture_.lines()[0];
  EXPECT_NE(line.find("damaged"), std::string::npos) << line;
  EXPECT_NE(line.find(File().string()), std::string::npos) << line;
  EXPECT_NE(line.find(DamagedCopy(1).string()), std::string::npos) << line;
  // The reason is matched as a fragment, so the wording around it may change while the cause stays
  // tied to the case.
  EXPECT_NE(line.find(c.why), std::string::npos) << line;

  // The empty store is usable and saves over the now free name.
  store.SetInt("XP", 3);
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(PrefsStore::Open(folder_, log_).GetInt("XP"), 3);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileTest, ::testing::ValuesIn(DamagedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Files at the edges of what is valid load as written; these guard against the checks above refusing too
// much.
TEST_F(PrefsFileTest, HandWrittenFilesAtTheLimitsLoad) {
  ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  // JSON has no infinity, so Inf carries null as its value and the bits alone decide: 2139095040
  // is 0x7f800000. For NegZero, 2147483648 is 0x80000000, just the sign bit.
  WriteBytes(File(),
             "{\"version\":1,\"comment\":\"extra fields are ignored\",\"entries\":{"
             "\"Max\":{\"type\":\"int\",\"value\":2147483647},"
             "\"Min\":{\"type\":\"int\",\"value\":-2147483648},"
             "\"Scale\":{\"type\":\"float\",\"value\":0.75,\"bits\":1061158912},"
             "\"Inf\":{\"type\":\"float\",\"value\":null,\"bits\":2139095040},"
             "\"NegZero\":{\"type\":\"float\",\"value\":-0.0,\"bits\":2147483648},"
             "\"PlayerName\":{\"type\":\"string\",\"value\":\"Ana\",\"note\":1}}}");
  PrefsStore store = PrefsStore::Open(folder_, log_);
  EXPECT_TRUE(capture_.lines().empty()) << capture_.lines().front();
  EXPECT_EQ(store.GetInt("Max"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(store.GetInt("Min"), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(store.GetFloat("Scale"), 0.75f);
  EXPECT_EQ(store.GetFloat("Inf"), std::numeric_limits<float>::infinity());
  // Compared by bits because -0.0 == 0.0 is true and a lost sign would go unnoticed. The fallback
  // 1.0 tells a missing key apart from a zero.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(store.GetFloat("NegZero", 1.0f)), 0x80000000u);
  EXPECT_EQ(store.GetString("PlayerName"), "Ana");
  // Six keys: neither the top-level "comment" nor the "note" inside PlayerName may turn into an
  // entry.
  EXPECT_EQ(store.Entries().size(), 6u);
}

TEST_F(PrefsFileTest, DamagedCopiesTakeTheFirstFreeNumber) {
  ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  WriteBytes(DamagedCopy(1), "one");
  WriteBytes(DamagedCopy(3), "three");
  WriteBytes(File(), "garbage A");
  (void)PrefsStore::Open(folder_, log_);
  // The first open moved garbage A away, so this writes a new file. The search for a free number
  // now finds 1, 2 and 3 taken and goes on to 4, where the first one had filled the gap at 2.
  WriteBytes(File(), "garbage B");
  (void)PrefsStore::Open(folder_, log_);

  EXPECT_EQ(ReadBytes(DamagedCopy(1)), "one");
  EXPECT_EQ(ReadBytes(DamagedCopy(2)), "garbage A");
  EXPECT_EQ(ReadBytes(DamagedCopy(3)), "three");
  EXPECT_EQ(ReadBytes(DamagedCopy(4)), "garbage B");
  EXPECT_TRUE(capture_.Contains(DamagedCopy(4).string()));
}

TEST_F(PrefsFileTest, OversizedFileIsDamaged) {
  ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  // Valid JSON padded past the limit: only its size is wrong.
  WriteBytes(File(), Valid("") + std::string(16 * 1024 * 1024, ' '));
  PrefsStore store = PrefsStore::Open(folder_, log_);
  EXPECT_TRUE(store.Entries().empty());
  EXPECT_TRUE(fs::exists(DamagedCopy(1)));
  // JSON allows spaces after the closing brace, so the parser alone would have no reason to refuse
  // this file; the message has to come from the size check.
  EXPECT_TRUE(capture_.Contains("larger than the limit")) << capture_.lines().front();
}

TEST_F(PrefsFileTest, FolderInPlaceOfTheFileIsMovedAside) {
  // The folder is given content so that it cannot simply be deleted as an empty one; the check
  // below expects the whole tree under the damaged name.
  ASSERT_TRUE(fs::create_directories(File() / "inside"));
  PrefsStore store = PrefsStore::Open(folder_, log_);
  EXPECT_TRUE(store.Entries().empty());
  EXPECT_TRUE(fs::is_directory(DamagedCopy(1) / "inside"));
  EXPECT_TRUE(capture_.Contains("not a regular file"));
  store.SetInt("XP", 1);
  EXPECT_TRUE(store.Save());
}

// Root reads any file whatever its mode, so permission tests run as an ordinary user: directly when the
// tests are not root, otherwise in a child that gives up root first.
bool BecomeUnprivileged(const fs::path& owned) {
  if (::geteuid() != 0) return true;
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  // Ownership is handed over while the process is still root, since an ordinary user may not give
  // files away. The new user must own them to change their modes later. lchown changes a symbolic
  // link itself and not its target.
  for (auto& entry : fs::recursive_directory_iterator(owned)) {
    if (::lchown(entry.path().c_str(), kNobody, kNogroup) != 0) return false;
  }
  // The iterator lists what is inside the folder but not the folder itself.
  if (::lchown(owned.c_str(), kNobody, kNogroup) != 0) return false;
  // The order matters: setuid comes last because it gives up the privilege that setgroups and
  // setgid need. The final check confirms that root is really gone.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0 &&
         ::geteuid() != 0;
}

// Differs from the codes 10 to 15 that the child bodies return for failed checks, so the parent
// can skip the test instead of failing it.
constexpr int kCannotDropRoot = 77;

// A file the player may not read is not damaged: it is reported as such, left where it is, and
// never saved over.
TEST_F(PrefsFileTest, UnreadableFileIsReportedAndNeverSavedOver) {
  ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  const std::string valid = Valid("\"XP\":{\"type\":\"int\",\"value\":5}");
  WriteBytes(File(), valid);
  // Each failed check returns its own code, so the status seen by the parent tells which one it
  // was. The log is captured inside the child because the parent's capture cannot see it.
  int status = RunInChild([&] {
    if (!BecomeUnprivileged(root_)) return kCannotDropRoot;
    if (::chmod(File().c_str(), 0000) != 0) return 10;
    Log log;
    log.SetEcho(false);
    LogCapture capture(log);
    PrefsStore store = PrefsStore::Open(folder_, log);
    if (!store.Entries().empty()) return 11;
    if (capture.lines().size() != 1 || !capture.Contains("Permission denied") || capture.Contains("damaged"))
      return 12;
    store.SetInt("XP", 6);
    // The store is empty because the file could not be read, so a save that went through would
    // replace the player's XP of 5 with this 6.
    if (store.Save()) return 13;
    if (capture.lines().size() != 2 || !capture.Contains("could not save")) return 14;
    return !fs::exists(DamagedCopy(1)) && fs::exists(File()) ? 0 : 15;
  });
  if (status == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot switch to an ordinary user";
  EXPECT_EQ(status, 0);
  ::chmod(File().c_str(), 0600);
  // Read only after the mode has been put back above; with mode 0000 an ordinary user running the
  // tests could not open the file.
  EXPECT_EQ(ReadBytes(File()), valid);
}

TEST_F(PrefsFileTest, SaveFailsCleanlyInAReadOnlyFolder) {
  {
    PrefsStore store = PrefsStore::Open(folder_, log_);
    store.SetInt("XP", 1);
    ASSERT_TRUE(store.Save());
  }
  int status = RunInChild([&] {
    if (!BecomeUnprivileged(root_)) return kCannotDropRoot;
    Log log;
    log.SetEcho(false);
    LogCapture capture(log);
    PrefsStore store = PrefsStore::Open(folder_, log);
    if (store.GetInt("XP") != 1) return 10;
    // Taken away after the open, so loading works and only the save fails. Mode 0500 still allows
    // listing and entering the folder, but not creating, renaming or removing files in it.
    if (::chmod(folder_.c_str(), 0500) != 0) return 11;
    store.SetInt("XP", 2);
    if (store.Save()) return 12;
    if (capture.lines().size() != 1 || !capture.Contains("could not save") ||
        !capture.Contains("Permission denied") || !capture.Contains(folder_.string())) {
      return 13;
    }
    return 0;
  });
  if (status == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot switch to an ordinary user";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(PrefsStore::Open(folder_, log_).GetInt("XP"), 1);
}

// Failures that hold even for root: each breaks one step of the save after the store was opened.
struct SaveFailureCase {
  const char* name;
  // Called after one good save and before the second, so it finds both prefs.json and prefs.lock
  // in the folder.
  std::function<void(const fs::path& folder)> breakIt;
  const char* step;  // part of the log line naming the failing step
  const char* error;
};

void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

class SaveFailureTest : public PrefsFileTest, public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailureTest, ReturnsFalseLogsAndKeepsThePreviousFile) {
  const SaveFailureCase& c = GetParam();
  PrefsStore store = PrefsStore::Open(folder_, log_);
  store.SetInt("XP", 1);
  ASSERT_TRUE(store.Save());
  const std::string before = ReadBytes(File());

  c.breakIt(folder_);
  store.SetInt("XP", 2);
  EXPECT_FALSE(store.Save());
  ASSERT_EQ(capture_.lines().size(), 1u);
  const std::string& line = capture_.lines()[0];
  EXPECT_NE(line.find("could not save"), std::string::npos) << line;
  EXPECT_NE(line.find(c.step), std::string::npos) << line;
  EXPECT_NE(line.find(c.error), std::string::npos) << line;
  EXPECT_TRUE(Temps().empty()) << "a failed save must not leave its temp file";
  EXPECT_EQ(store.GetInt("XP"), 2) << "memory keeps the write for a later retry";
  // Only the lock case leaves a regular prefs.json behind. In the other two the breaking step
  // itself replaced the file or its folder, so there are no earlier bytes to compare.
  if (fs::is_regular_file(File())) {
    EXPECT_EQ(ReadBytes(File()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFailureTest,
                         ::testing::Values(SaveFailureCase{"LockTakenByAFolder",
                                                           [](const fs::path& f) {
                                                             fs::remove(f / "prefs.lock");
                                                             // Opening a folder for writing fails for root too,
                                                             // which a permission change would not achieve. The
                                                             // inner folder keeps it from being removed as an
                                                             // empty one.
                                                             fs::create_directories(f / "prefs.lock" / "x");
                                                           },
                                                           "lock file", "Is a directory"},
                                           SaveFailureCase{"TargetIsAFolder",
                                                           [](const fs::path& f) {
                                                             fs::remove(f / "prefs.json");
                                                             fs::create_directories(f / "prefs.json" / "x");
                                                           },
                                                           "prefs.json: is a folder", ""},
                                           SaveFailureCase{"FolderReplacedByFile",
                                                           [](const fs::path& f) {
                                                             fs::remove_all(f);
                                                             WriteBytes(f, "not a folder");
                                                           },
                                                           "not a folder", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the two environment variables as they were around each test, since they belong to the
// whole process and a changed HOME would leak into later tests.
class DefaultFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      const char* v = std::getenv(name);
      // The value is copied because a later setenv may invalidate the pointer from getenv. The
      // optional keeps unset apart from set but empty, so TearDown can restore either state.
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(DefaultFolderTest, FollowsXdgThenHome) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  };
  // An absolute XDG_DATA_HOME wins. When it is unset, empty or relative, the folder falls back to
  // .local/share under HOME, so "relative/dir" leaves no trace in the result.
  const Case cases[] = {
      {"/data", "/home/ana", "/data/velkaro/profile"},
      {nullptr, "/home/ana", "/home/ana/.local/share/velkaro/profile"},
      {"", "/home/ana", "/home/ana/.local/share/velkaro/profile"},
      {"relative/dir", "/home/ana", "/home/ana/.local/share/velkaro/profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    if (c.xdg) {
      ::setenv("XDG_DATA_HOME", c.xdg, 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(DefaultProfileFolder(), fs::path(c.expected));
  }
}

TEST_F(DefaultFolderTest, WithoutHomeUsesTheAccountsHomeFolder) {
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // The account's home folder depends on who runs the tests, so only the shape is checked: an
  // absolute path ending in velkaro/profile.
  fs::path folder = DefaultProfileFolder();
  EXPECT_TRUE(folder.is_absolute()) << folder;
  EXPECT_EQ(folder.filename(), "profile");
  EXPECT_EQ(folder.parent_path().filename(), "velkaro");
}

}  // namespace
}  // namespace velkaro
