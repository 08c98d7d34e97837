// `--audio-out`: the mixed sound of a headless run as a WAV. A throttle run on every car has the
// engine's dominant frequency following the engine speed (its firing frequency times the driving
// step's pitch); a paused race is silent until it is resumed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/math.h"
#include "content/car_catalogue.h"
#include "content/sound_clips.h"
#include "support/wav_file.h"

namespace velkaro::testing {
namespace {

namespace fs = std::filesystem;

// Starts the game binary as a child process and measures the WAV files it records. The fixture
// gives a test its own folder; scripts, program output and recordings go there, and Run launches
// the binary through the shell. The throttle test pairs the rpm rows a run prints with the
// frequency heard at the same moments, checking single points against a formula and the whole run
// through Ranks and Spearman. The pause test compares loudness in time windows, and the last test
// checks the exit code and message when no recording can be made.
class AudioOut : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("VELKARO_BINARY");
    // Skipping leaves SetUp here, so the test body does not run and dir_ stays empty, but TearDown
    // is still called.
    if (!binary) GTEST_SKIP() << "VELKARO_BINARY is not set (run through ctest)";
    binary_ = binary;
    dir_ = fs::temp_directory_path() / ("velkaro-audio-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // After a skip there is no folder to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  int Run(const std::string& args, const fs::path& out) {
    // The binary and output paths are quoted, while args goes in bare so that the shell splits it
    // into words. Each run overwrites the file it is given.
    const std::string command = "'" + binary_ + "' " + args + " >'" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }

  std::string binary_;
  fs::path dir_;
};

// Ranks with ties averaged, for a rank correlation.
std::vector<double> Ranks(const std::vector<double>& v) {
  std::vector<size_t> order(v.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting indices instead of values lets each rank be written back to the place its value came
  // from.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<double> r(v.size());
  // Each pass takes one group of equal values, from i to j, and gives them all the mean of their
  // positions, counted from 0. For 5, 7, 7, 9 the ranks are 0, 1.5, 1.5 and 3.
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
    for (size_t k = i; k <= j; ++k) r[order[k]] = (static_cast<double>(i + j)) / 2;
    i = j + 1;
  }
  return r;
}

// The ordinary correlation of the two rank lists, so it measures whether both rise together,
// whatever the shape of the curve. Both inputs must be equally long. Ranks 0, 1, 2 against 0, 2, 1
// give 1 / sqrt(2 * 2) = 0.5.
double Spearman(const std::vector<double>& a, const std::vector<double>& b) {
  const std::vector<double> ra = Ranks(a), rb = Ranks(b);
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += ra[i] / n, mb += rb[i] / n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (ra[i] - ma) * (rb[i] - mb);
    saa += (ra[i] - ma) * (ra[i] - ma);
    sbb += (rb[i] - mb) * (rb[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

TEST_F(AudioOut, AThrottleRunsEngineFrequencyFollowsTheEngineSpeed) {
  ASSERT_FALSE(CarCatalogueError().has_value()) << *CarCatalogueError();
  std::ofstream(P("throttle.json")) << R"({"events":[{"t":0.5,"axis":"Vertical","value":1}]})";
  for (const CarDefinition& car : CarCatalogue()) {
    SCOPED_TRACE(car.name);
    const std::string wavFile = P(car.templateName + ".wav");
    ASSERT_EQ(Run("drive --car " + std::to_string(car.id) + " --seconds 10 --json --input " +
                      P("throttle.json") + " --audio-out " + wavFile,
                  P("rows.jsonl")),
              0);
    const std::optional<Wav> wav = ReadWav(wavFile);
    ASSERT_TRUE(wav);
    EXPECT_NEAR(wav->seconds(), 10, 0.001);

    std::vector<double> times, rpm, heard;
    std::ifstream rows(P("rows.jsonl"));
    for (std::string line; std::getline(rows, line);) {
      const nlohmann::json row = nlohmann::json::parse(line);
      const double t = row["t"].get<double>();
      // The listening window reaches 0.1 s to each side, so the last one ends at 9.9 s, inside the
      // 10 s recording. The first row comes half a second after the throttle opens.
      if (t < 1 || t > 9.8) continue;
      times.push_back(t);
      rpm.push_back(row["rpm"].get<double>());
      heard.push_back(DominantFrequency(*wav, t - 0.1, t + 0.1, 30, 600, 1));
    }
    // Once the idle layer has faded (pitch 1.8 and up), the loudest line is the firing frequency at
    // the driving step's pitch; checked where the engine speed holds steady across the 0.2 s
    // window (not at the launch or a gear change).
    const float firing = EngineFiringHz(car.templateName);
    const CarSetting& s = car.setting;
    // The first and last rows are left out because the steadiness test needs a neighbour on each
    // side.
    for (size_t i = 1; i + 1 < rpm.size(); ++i) {
      const double r = rpm[i];
      if (std::abs(rpm[i + 1] - rpm[i - 1]) > 0.05 * r) continue;
      const double pitch =
          Clamp((static_cast<float>(r) - s.idleRPM) / (s.shiftUpRPM - s.idleRPM) + 1.2f, 1.0f, 10.0f);
      // With an idle of 1000 rpm and an up-shift at 6000, 4500 rpm gives 0.7 + 1.2 = 1.9, so the
      // check covers roughly the top 30% of that span and beyond.
      if (pitch >= 1.9) {
        EXPECT_NEAR(heard[i], firing * pitch, firing * pitch * 0.06) << "t " << times[i] << " rpm " << r;
      }
    }
    ASSERT_GT(rpm.size(), 60u);
    // This takes in the launch and gear-change rows that the loop above passed over.
    EXPECT_GT(Spearman(rpm, heard), 0.85);
    EXPECT_GT(*std::max_element(rpm.begin(), rpm.end()), s.shiftUpRPM) << "the run covers the engine's range";
  }
}

TEST_F(AudioOut, APausedRaceIsSilentUntilResumed) {
  std::ofstream(P("pause.json"))
      << R"({"events":[{"t":3.0,"click":"btnPause"},{"t":5.0,"click":"btnResume"}]})";
  ASSERT_EQ(Run("headless --scene 2 --seconds 7 --frame-dt 0.02 --input " + P("pause.json") +
                    " --audio-out " + P("race.wav") + " --profile " + P("p"),
                P("out.txt")),
            0);
  const std::optional<Wav> wav = ReadWav(P("race.wav"));
  ASSERT_TRUE(wav);
  EXPECT_NEAR(wav->seconds(), 7, 0.001) << "the recording runs on while paused";
  // The windows stop 0.05 s short of the pause and resume clicks, and start 0.05 s or 0.1 s after
  // them, so the changeover itself is not measured.
  const double before = Rms(*wav, 1, 2.95), paused = Rms(*wav, 3.05, 4.95), after = Rms(*wav, 5.1, 7);
  EXPECT_GT(before, 1e-3) << "the cars' engines idle on the grid";
  EXPECT_LT(paused, 1e-4) << "below -80 dB";
  EXPECT_GT(after, before * 0.5);
}

TEST_F(AudioOut, ARecordingThatCannotBeWrittenStopsTheRun) {
  EXPECT_EQ(Run("drive --seconds 1 --audio-out /nonexistent-folder/x.wav", P("out.txt")), 2);
  std::ifstream in(P("out.txt"));
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("/nonexistent-folder/x.wav"), std::string::npos) << out;
}

}  // namespace
}  // namespace velkaro::testing
