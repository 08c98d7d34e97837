// Sound through OpenAL Soft: to the machine's audio device, or, for recordings and headless runs,
// through its loopback device into a WAV file, advanced by exactly the frame time the game ran
// (so the same run gives the same file, with no sound card needed).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/log.h"
#include "platform/audio/audio_output.h"

namespace velkaro {

inline constexpr int kRecordingRate = 44100;  // Hz, stereo 16-bit

// The default device when `deviceName` is empty. Null, after one log line saying the game runs
// silent, when there is no device to open.
std::unique_ptr<AudioOutput> OpenAudioDevice(Log& log, const std::string& deviceName = "");
// Null, after one log line saying why, when the file cannot be written or OpenAL Soft has no
// loopback device.
std::unique_ptr<AudioOutput> OpenAudioRecorder(Log& log, const std::filesystem::path& wavFile);

}  // namespace velkaro
