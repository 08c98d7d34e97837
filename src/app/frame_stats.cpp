/*
 * Gathers per-frame samples and reduces them to a JSON summary. FrameStats::Add appends one entry
 * to each list, so the same index means the same frame in all of them. ToJson passes the lists
 * through `tail` and then takes percentiles of the times and means of the draw counts, and Write
 * puts that text in a file. The process age is worked out separately, from the Linux /proc files.
 */
#include "app/frame_stats.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace velkaro {

namespace {

// Every sample but the first frame's.
template <class T>
std::vector<double> tail(const std::vector<T>& v) {
  // A lone sample is kept, so a run of one frame reports that frame and not zeros.
  return std::vector<double>(v.begin() + (v.size() > 1 ? 1 : 0), v.end());
}

}  // namespace

// Takes the samples by value because it sorts them; the caller's order is untouched.
Percentiles PercentilesOf(std::vector<double> samples) {
  Percentiles p;
  if (samples.empty()) return p;
  std::sort(samples.begin(), samples.end());
  auto rank = [&](double q) {
    const auto n = static_cast<double>(samples.size());
    // Turns a 1-based rank into an index. With 10 samples, 0.50 gives ceil(5) - 1 = 4, the fifth
    // smallest, and 0.95 gives ceil(9.5) - 1 = 9, the largest.
    const auto i = static_cast<size_t>(std::max(0.0, std::ceil(q * n) - 1));
    return samples[std::min(i, samples.size() - 1)];
  };
  p.p50 = rank(0.50);
  p.p95 = rank(0.95);
  p.p99 = rank(0.99);
  p.max = samples.back();
  return p;
}

void FrameStats::Add(const FrameSample& s) {
  frameMs_.push_back(s.frameMs);
  cpuMs_.push_back(s.cpuMs);
  simMs_.push_back(s.simMs);
  processMs_.push_back(s.processMs);
  audioMs_.push_back(s.audioMs);
  drawCalls_.push_back(s.drawCalls);
  triangles_.push_back(s.triangles);
}

std::string FrameStats::ToJson(const std::string& renderer, int width, int height, int quality) const {
  auto json = [](const Percentiles& p) {
    auto r = [](double v) { return std::round(v * 1000) / 1000; };
    return nlohmann::json{{"p50", r(p.p50)}, {"p95", r(p.p95)}, {"p99", r(p.p99)}, {"max", r(p.max)}};
  };
  auto mean = [](const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    double s = 0;
    for (double x : v) s += x;
    return std::round(s / static_cast<double>(v.size()));
  };
  nlohmann::json j;
  // Counts all frames, including the first one that the figures below leave out.
  j["frames"] = frames();
  j["frame_ms"] = json(PercentilesOf(tail(frameMs_)));
  j["cpu_ms"] = json(PercentilesOf(tail(cpuMs_)));
  j["sim_ms"] = json(PercentilesOf(tail(simMs_)));
  j["process_cpu_ms"] = json(PercentilesOf(tail(processMs_)));
  j["audio_ms"] = json(PercentilesOf(tail(audioMs_)));
  j["draw_calls"] = mean(tail(drawCalls_));
  j["triangles"] = mean(tail(triangles_));
  j["first_frame_seconds"] = std::round(firstFrameSeconds_ * 1000) / 1000;
  j["renderer"] = renderer;
  j["width"] = width;
  j["height"] = height;
  j["quality"] = quality;
  return j.dump(2) + "\n";
}

std::optional<std::string> FrameStats::Write(const std::filesystem::path& path, const std::string& renderer,
                                             int width, int height, int quality) const {
  std::ofstream out(path, std::ios::trunc);
  out << ToJson(renderer, width, height, quality);
  // Closing flushes the buffer, so the one check after it covers a failed open, a failed write and
  // a failed flush.
  out.close();
  if (!out) return "cannot write the frame statistics to " + path.string();
  return std::nullopt;
}

double SecondsSinceProcessStart() {
  // Field 22 of /proc/self/stat is the start time in clock ticks since boot; /proc/uptime is now.
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 2 is the command name in parentheses and may itself hold spaces or parentheses, so
  // fields are counted from the last ')'. Two characters further on, field 3 begins.
  const size_t close = text.rfind(')');
  std::ifstream uptimeFile("/proc/uptime");
  double uptime = 0;
  uptimeFile >> uptime;
  if (close == std::string::npos || uptime <= 0) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Reads past fields 3 to 21, which leaves the start time as the next one.
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long startTicks = 0;
  fields >> startTicks;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  // An uptime of 500.25 s and a start at tick 50000, with 100 ticks a second, give 0.25 s.
  return ticks > 0 ? std::max(0.0, uptime - static_cast<double>(startTicks) / ticks) : 0;
}

}  // namespace velkaro
