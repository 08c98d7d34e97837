// A 16-bit PCM WAV file written as it grows; the header's sizes are filled in on Close (or when
// the writer is destroyed), so a file cut short by a crash still opens with the samples so far
// readable by most tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace velkaro {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // An error text, or empty on success.
  std::string Open(const std::filesystem::path& path, int sampleRate, int channels);
  // Interleaved frames.
  void Write(std::span<const std::int16_t> samples);
  void Close();
  bool isOpen() const { return file_ != nullptr; }

 private:
  void WriteHeader();
  std::FILE* file_ = nullptr;
  int sampleRate_ = 0;
  int channels_ = 0;
  std::uint64_t dataBytes_ = 0;
};

}  // namespace velkaro
