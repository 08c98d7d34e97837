/*
 * Streams 16-bit samples to disk behind a 44-byte header that is written twice. Open writes it
 * with a data size of zero, which reserves its place; Write appends samples and counts their
 * bytes; Close writes it again with the final count. A writer with no open file ignores Write and
 * Close.
 */
#include "platform/audio/openal/wav_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace velkaro {

namespace {

// Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void Put32(std::array<unsigned char, 44>& h, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
void Put16(std::array<unsigned char, 44>& h, size_t at, std::uint16_t v) {
  h[at] = static_cast<unsigned char>(v);
  h[at + 1] = static_cast<unsigned char>(v >> 8);
}

}  // namespace

std::string WavWriter::Open(const std::filesystem::path& path, int sampleRate, int channels) {
  // A writer may be reused: the earlier file gets its final sizes before its handle is replaced.
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return "cannot write " + path.string() + ": " + std::strerror(errno);
  sampleRate_ = sampleRate;
  channels_ = channels;
  dataBytes_ = 0;
  WriteHeader();
  return {};
}

void WavWriter::WriteHeader() {
  // RIFF sizes are 32-bit: a recording past 4 GiB keeps its samples but reports the largest size.
  const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
  std::array<unsigned char, 44> h{};
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so it is 44 - 8 = 36 plus the data. The cap
  // above keeps this sum from wrapping.
  Put32(h, 4, 36 + data);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(h, 16, 16);
  Put16(h, 20, 1);  // PCM
  Put16(h, 22, static_cast<std::uint16_t>(channels_));
  Put32(h, 24, static_cast<std::uint32_t>(sampleRate_));
  Put32(h, 28, static_cast<std::uint32_t>(sampleRate_ * channels_ * 2));
  Put16(h, 32, static_cast<std::uint16_t>(channels_ * 2));
  Put16(h, 34, 16);
  std::memcpy(&h[36], "data", 4);
  Put32(h, 40, data);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), file_);
  // Back to the end, or the next samples would overwrite the header's successor bytes.
  std::fseek(file_, 0, SEEK_END);
}

void WavWriter::Write(std::span<const std::int16_t> samples) {
  if (!file_ || samples.empty()) return;
  // WAV is little-endian, as is every machine the game builds for.
  std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), file_);
  dataBytes_ += samples.size() * sizeof(std::int16_t);
}

void WavWriter::Close() {
  if (!file_) return;
  WriteHeader();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace velkaro
