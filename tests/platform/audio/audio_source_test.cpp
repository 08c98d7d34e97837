// Audio sources keep time by their clip's length, with or without an output: one-shots end, loops
// wrap, a changed clip stops the old one, game time standing still holds them.
#include "platform/audio/audio_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/log.h"
#include "platform/audio/audio_system.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

// Checks how a source's clock behaves when the world is stepped by hand. The fixture registers two
// clips with set lengths in the audio system's library. Each fixture test makes sources through
// Make, starts them with Play, advances time with Run where time matters, and then reads
// isPlaying, time or clipLength. Expected results follow from the registered lengths, so the
// samples can be plain zeros. The last test builds a world without an audio system and sets the
// length itself.
std::vector<float> Silence(int rate) { return std::vector<float>(static_cast<size_t>(rate)); }

class Sources : public ::testing::Test {
 protected:
  Sources() {
    world.System<AudioSystem>().clips().Add("one_second", 1, Silence);
    world.System<AudioSystem>().clips().Add("half_second", 0.5f, Silence);
  }
  // Creation is completed before the clip is named, so each test starts the sound itself with
  // Play.
  AudioSource& Make(const char* clip, bool loop = false) {
    AudioSource& s = world.CreateObject("Source").AddComponent<AudioSource>();
    world.CompleteCreation();
    s.clip = clip;
    s.loop = loop;
    return s;
  }
  // Steps whole frames, so a partial frame is rounded up: 0.9 s at 0.04 s is 23 frames, or 0.92 s.
  // The 1e-4 margin keeps float error in t from adding an extra frame when seconds is a multiple
  // of frame.
  void Run(float seconds, float frame = 0.02f) {
    for (float t = 0; t < seconds - 1e-4f; t += frame) world.Frame(frame);
  }
  WorldWith<AudioSystem> world;
};

TEST_F(Sources, AOneShotEndsAfterItsClipsLength) {
  // At 0.04 s the two runs reach 0.92 s and then 1.08 s, either side of the one-second end. The
  // other rates also stop short of 1 s first and pass it second.
  for (float frame : {1 / 144.0f, 1 / 60.0f, 0.02f, 0.04f}) {
    AudioSource& s = Make("one_second");
    s.Play();
    EXPECT_FLOAT_EQ(s.clipLength, 1) << "the length comes from the library";
    Run(0.9f, frame);
    EXPECT_TRUE(s.isPlaying()) << "frame " << frame;
    Run(0.15f, frame);
    EXPECT_FALSE(s.isPlaying()) << "frame " << frame;
  }
}

TEST_F(Sources, PitchSpeedsTheClipUp) {
  AudioSource& s = Make("one_second");
  s.pitch = 2;
  s.Play();
  // 27 frames make 0.54 s, which is 1.08 s of clip at pitch 2. At pitch 1 the source would still
  // be playing.
  Run(0.54f);
  EXPECT_FALSE(s.isPlaying()) << "a second of clip at double speed lasts half a second";
}

TEST_F(Sources, ALoopWrapsAndPlaysOn) {
  AudioSource& s = Make("half_second", true);
  s.Play();
  // 1.3 s is two full passes of 0.5 s plus 0.3 s. The tolerance is just over one 0.02 s frame.
  Run(1.3f);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.3f, 0.021f);
}

TEST_F(Sources, PlayingAgainRestartsAndCountsTheStart) {
  AudioSource& s = Make("one_second");
  s.Play();
  Run(0.6f);
  const auto count = s.playCount();
  s.Play();
  EXPECT_EQ(s.playCount(), count + 1);
  EXPECT_EQ(s.time(), 0);
  Run(0.6f);
  EXPECT_TRUE(s.isPlaying()) << "1.2 s after the first start, 0.6 s after the second";
}

TEST_F(Sources, ChangingTheClipStopsTheOldOne) {
  AudioSource& s = Make("one_second", true);
  s.Play();
  Run(0.1f);
  // No frame runs between the change and the check, so the stop must show at once. The source
  // loops, so it cannot have ended by itself.
  s.clip = "half_second";
  EXPECT_FALSE(s.isPlaying())
      << "so a caller that starts a source when it is not playing starts the new clip";
  s.Play();
  EXPECT_TRUE(s.isPlaying());
  EXPECT_FLOAT_EQ(s.clipLength, 0.5f);
}

TEST_F(Sources, StandingGameTimeHoldsASound) {
  AudioSource& s = Make("one_second");
  s.Play();
  Run(0.5f);
  world.time().timeScale = 0;
  // Three seconds of frames would outlast the clip if they counted. Afterwards 0.5 s + 0.6 s
  // passes its one-second end.
  Run(3);
  EXPECT_TRUE(s.isPlaying()) << "paused, it neither plays on nor ends";
  EXPECT_NEAR(s.time(), 0.5f, 0.021f);
  world.time().timeScale = 1;
  Run(0.6f);
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(Sources, AnUnknownClipIsSilenceThatEndsAtOnceAndIsReportedOnce) {
  LogCapture log(world.log());
  AudioSource& a = Make("no_such_clip");
  AudioSource& b = Make("no_such_clip");
  a.Play();
  b.Play();
  EXPECT_FALSE(a.isPlaying());
  EXPECT_FALSE(b.isPlaying());
  // Two sources ask for the same name, yet one line is logged.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("no_such_clip"), std::string::npos);
}

TEST_F(Sources, DisablingASourceStopsIt) {
  AudioSource& s = Make("one_second", true);
  s.Play();
  s.SetEnabled(false);
  EXPECT_FALSE(s.isPlaying());
}

TEST(SourcesWithoutASoundSystem, KeepTheLengthTheCodeSet) {
  WorldWith<> world;
  AudioSource& s = world.CreateObject("Source").AddComponent<AudioSource>();
  world.CompleteCreation();
  s.clip = "anything";
  s.clipLength = 0.3f;
  s.Play();
  // 20 frames make 0.4 s, past the 0.3 s set by hand.
  for (int i = 0; i < 20; ++i) world.Frame(0.02f);
  EXPECT_FALSE(s.isPlaying());
}

}  // namespace
}  // namespace velkaro
