// What `--frame-stats FILE` writes: per-frame times and draw counts of a windowed run, summed up
// as percentiles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkaro {

struct Percentiles {
  double p50 = 0, p95 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles of the samples; all zero for none.
Percentiles PercentilesOf(std::vector<double> samples);

// One drawn frame: its wall time; the main thread's CPU time spent drawing it (scene and UI
// submitted to GL) and running the game's frame; the whole process's CPU time over the frame (with
// a software renderer, its rasteriser threads: what the picture costs, however loaded the machine
// is); what it drew.
struct FrameSample {
  double frameMs = 0, cpuMs = 0, simMs = 0, processMs = 0;
  double audioMs = 0;  // of simMs: the sound system's frame (sources to the output)
  int drawCalls = 0;
  std::int64_t triangles = 0;
};

class FrameStats {
 public:
  void Add(const FrameSample& sample);
  void SetFirstFrameSeconds(double seconds) { firstFrameSeconds_ = seconds; }
  int frames() const { return static_cast<int>(frameMs_.size()); }

  // {"frames", "frame_ms", "cpu_ms", "sim_ms", "process_cpu_ms", "audio_ms", "draw_calls", "triangles",
  // "first_frame_seconds", ...} with draw calls and triangles as the mean per frame. The first frame (shader
  // compiles, uploads) is left out of the times and counts; it is what first_frame_seconds measures.
  std::string ToJson(const std::string& renderer, int width, int height, int quality) const;
  std::optional<std::string> Write(const std::filesystem::path& path, const std::string& renderer, int width,
                                   int height, int quality) const;

 private:
  std::vector<double> frameMs_, cpuMs_, simMs_, processMs_, audioMs_;
  std::vector<int> drawCalls_;
  std::vector<std::int64_t> triangles_;
  double firstFrameSeconds_ = 0;
};

// Seconds since this process started, from the kernel's record of its start.
double SecondsSinceProcessStart();

}  // namespace velkaro
