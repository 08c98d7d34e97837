// The OpenAL output, heard through its loopback recorder: what the WAV holds is what the sources
// played (length, pitch, position, pause, a one-shot's end), and with no device the game is silent
// and says so once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/openal/openal_output.h"
#include "support/wav_file.h"

namespace velkaro {
namespace {

namespace fs = std::filesystem;
using testing::DominantFrequency;
using testing::ReadWav;
using testing::Rms;
using testing::Wav;

// Records short scenes to a WAV file and measures the sound in them. Record builds a new world
// around the loopback output, lets a test place sources, steps a fixed number of frames, and ends
// the world before reading the file. The tests then compare level or dominant frequency inside
// time windows, kept clear of the moments where the sound changes. Sine makes the 440 Hz tone that
// the clips are built from. The last two tests skip Record and check what happens when no output
// can be opened.
std::vector<float> Sine(int rate, float hz, float seconds) {
  // Rounded, because a float product that lands just under a whole number would lose a sample if
  // it were truncated.
  std::vector<float> s(static_cast<size_t>(std::lround(seconds * static_cast<float>(rate))));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = 0.5f * std::sin(6.2831853f * hz * static_cast<float>(i) / static_cast<float>(rate));
  return s;
}

// Builds a world recording to a file, lets `scene` set up sources, runs `frames` frames of `frame`
// seconds with `each` called before every frame, and reads the recording back.
class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side from writing to the
    // same file.
    file_ = fs::temp_directory_path() /
            ("velkaro-rec-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav");
  }
  void TearDown() override { fs::remove(file_); }

  // Calls within one test write to the same path, so each recording is loaded into memory before
  // the next replaces it.
  Wav Record(const std::function<void(World&)>& scene, int frames, float frame,
             const std::function<void(World&, int)>& each = {}) {
    {
      // The world lives in its own block so that it and the output handed to it are destroyed
      // before ReadWav opens the file.
      World world;
      std::unique_ptr<AudioOutput> out = OpenAudioRecorder(world.log(), file_);
      // Not an ASSERT, because GoogleTest's fatal checks need a function returning void and this
      // one returns a Wav.
      EXPECT_TRUE(out) << "OpenAL Soft's loopback device";
      AudioSystem& audio = world.AddSystem<AudioSystem>(std::move(out));
      audio.clips().Add("a440", 1, [](int rate) { return Sine(rate, 440, 1); });
      audio.clips().Add("blip", 0.3f, [](int rate) { return Sine(rate, 440, 0.3f); });
      // The scene runs before CompleteCreation, so clip, pitch and playOnAwake are set by the time
      // creation completes.
      scene(world);
      world.CompleteCreation();
      for (int f = 0; f < frames; ++f) {
        if (each) each(world, f);
        world.Frame(frame);
      }
    }
    std::optional<Wav> wav = ReadWav(file_);
    EXPECT_TRUE(wav) << "a readable WAV at " << file_;
    return wav.value_or(Wav{});
  }

  // Loops unless told otherwise, so the tone fills a recording longer than the clip. The returned
  // reference lets a scene adjust the source before creation completes.
  static AudioSource& Source(World& world, const char* clip, Vec3 at = Vec3(0), bool loop = true) {
    GameObject& o = world.CreateObject("Source");
    o.transform().localPosition = at;
    AudioSource& s = o.AddComponent<AudioSource>();
    s.clip = clip;
    s.loop = loop;
    s.playOnAwake = true;
    return s;
  }

  fs::path file_;
};

TEST_F(Recording, HoldsExactlyTheRunsTimeAtAnyFrameRate) {
  for (float frame : {1 / 60.0f, 1 / 144.0f, 0.04f}) {
    const Wav wav = Record([](World& w) { Source(w, "a440"); }, 90, frame);
    EXPECT_EQ(wav.sampleRate, kRecordingRate);
    EXPECT_EQ(wav.channels, 2);
    // 90 frames are 1.5 s at 1/60, 0.625 s at 1/144 and 3.6 s at 0.04. With one sample of
    // tolerance for the whole run, a fraction dropped in each frame would add up and fail.
    EXPECT_NEAR(static_cast<double>(wav.left.size()), 90 * frame * kRecordingRate, 1.0) << "frame " << frame;
  }
}

TEST_F(Recording, PlaysTheClipAtItsPitch) {
  for (float pitch : {0.5f, 1.0f, 1.7f}) {
    const Wav wav = Record([pitch](World& w) { Source(w, "a440").pitch = pitch; }, 60, 1 / 60.0f);
    // The expected tones are 220, 440 and 748 Hz, all inside the searched 100 to 1000 Hz. At pitch
    // 1.7 the clip wraps after about 0.59 s. One second holds 440 whole cycles, so the wrap leaves
    // no jump in the wave.
    EXPECT_NEAR(DominantFrequency(wav, 0.2, 1.0, 100, 1000), 440 * pitch, 4) << "pitch " << pitch;
  }
}

TEST_F(Recording, IsTheSameForTheSameRun) {
  auto scene = [](World& w) { Source(w, "a440", {3, 0, 4}).spatialBlend = 1; };
  const Wav a = Record(scene, 40, 0.02f);
  const Wav b = Record(scene, 40, 0.02f);
  // Samples are compared exactly, without a tolerance, so any dependence on real time or thread
  // timing would show up here.
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

TEST_F(Recording, AOneShotFallsSilentAtItsEnd) {
  // The blip lasts 0.3 s of a one-second recording. The first window lies inside it and the second
  // starts 0.1 s after its end.
  const Wav wav = Record([](World& w) { Source(w, "blip", Vec3(0), false); }, 50, 0.02f);
  EXPECT_GT(Rms(wav, 0.05, 0.25), 0.05);
  EXPECT_LT(Rms(wav, 0.4, 1.0), 1e-4);
}

TEST_F(Recording, PauseSilencesEverySourceAndResumeGoesOn) {
  const Wav wav = Record([](World& w) { Source(w, "a440"); }, 150, 0.02f,
                         [](World& w, int f) {
                           // The callback runs before its frame, so frame 50 is already paused.
                           // The pause covers 1.0 s to 2.0 s of the recording, which goes on
                           // growing while the game time stands still.
                           if (f == 50) w.time().timeScale = 0;
                           if (f == 100) w.time().timeScale = 1;
                         });
  const double playing = Rms(wav, 0.1, 0.95);
  EXPECT_GT(playing, 0.1);
  EXPECT_LT(Rms(wav, 1.05, 1.95), playing * 1e-3) << "paused";
  EXPECT_NEAR(Rms(wav, 2.1, 2.95), playing, playing * 0.1) << "resumed";
}

TEST_F(Recording, PositionsPanAndDistanceFades) {
  // Records a source at the given place, heard by a listener at the origin. The linear gain here
  // is 1 - (d - 1) / 59.
  auto at = [this](Vec3 where) {
    return Record(
        [where](World& w) {
          AudioSource& s = Source(w, "a440", where);
          s.spatialBlend = 1;
          s.rolloff = RolloffMode::Linear;
          s.minDistance = 1;
          s.maxDistance = 60;
          w.CreateObject("Ears").AddComponent<AudioListener>();
        },
        40, 0.02f);
  };
  const Wav right = at({5, 0, 0});
  EXPECT_GT(Rms(right.right, right.sampleRate, 0.2, 0.8), 2 * Rms(right.left, right.sampleRate, 0.2, 0.8));
  const Wav left = at({-5, 0, 0});
  EXPECT_GT(Rms(left.left, left.sampleRate, 0.2, 0.8), 2 * Rms(left.right, left.sampleRate, 0.2, 0.8));
  const Wav near = at({0, 0, 5});
  const Wav far = at({0, 0, 40});
  // At 40 m the gain is 1 - 39/59, about 0.34, and at 5 m it is 1 - 4/59, about 0.93. Taking the
  // ratio, about 0.36, cancels the level of the tone itself.
  EXPECT_NEAR(Rms(far, 0.2, 0.8) / Rms(near, 0.2, 0.8), (1 - 39 / 59.0) / (1 - 4 / 59.0), 0.05);
  const Wav beyond = at({0, 0, 80});
  EXPECT_LT(Rms(beyond, 0.2, 0.8), 1e-4);
}

TEST_F(Recording, AnApproachingSourceSoundsHigher) {
  // The source drives at the listener at 30 m/s; doppler lifts its pitch by c / (c − 30).
  const Wav wav = Record(
      [](World& w) {
        AudioSource& s = Source(w, "a440", {0, 0, 60});
        s.spatialBlend = 1;
        // The source starts at 60 m and covers 30 m in 50 frames, so it stays ahead of the
        // listener and far inside this distance.
        s.maxDistance = 500;
        w.CreateObject("Ears").AddComponent<AudioListener>();
      },
      50, 0.02f,
      [](World& w, int) {
        // Moves 0.6 m per 0.02 s frame. No velocity is set, so the doppler has to come from the
        // change of position.
        if (GameObject* o = w.Find("Source")) o->transform().localPosition.z -= 30 * 0.02f;
      });
  // 440 × 343 / 313 is about 482 Hz, inside the searched band of 400 to 520 Hz.
  EXPECT_NEAR(DominantFrequency(wav, 0.3, 0.9, 400, 520), 440 * 343.0 / 313.0, 4);
}

TEST(NoAudioDevice, TheGameRunsSilentAndSaysSoOnce) {
  World world;
  // Capture starts before the device is opened, so a line logged by the failed open is counted
  // too.
  LogCapture log(world.log());
  std::unique_ptr<AudioOutput> out = OpenAudioDevice(world.log(), "velkaro-no-such-device");
  EXPECT_FALSE(out);
  // The null output is handed on as it is, and the system takes it as having no sound.
  AudioSystem& audio = world.AddSystem<AudioSystem>(std::move(out));
  EXPECT_TRUE(audio.silent());
  audio.clips().Add("a440", 1, [](int rate) { return Sine(rate, 440, 1); });
  AudioSource& s = world.CreateObject("Source").AddComponent<AudioSource>();
  world.CompleteCreation();
  s.clip = "a440";
  s.Play();
  // 100 frames make 2 s, twice the clip's length. The single log line expected below covers all of
  // them.
  for (int i = 0; i < 100; ++i) world.Frame(0.02f);
  EXPECT_FALSE(s.isPlaying()) << "a one-second one-shot still ends after its second";
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("runs silent"), std::string::npos) << log.lines()[0];
}

TEST(RecorderErrors, AFileThatCannotBeWrittenIsReportedNotFatal) {
  World world;
  LogCapture log(world.log());
  // Failure comes back as a null pointer and a log line naming the path.
  EXPECT_FALSE(OpenAudioRecorder(world.log(), "/nonexistent-folder/x.wav"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("/nonexistent-folder/x.wav"), std::string::npos);
}

}  // namespace
}  // namespace velkaro
