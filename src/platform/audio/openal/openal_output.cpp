// Sections: the AL context | voices | buffers | the two outputs
#include "platform/audio/openal/openal_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/openal/wav_writer.h"

namespace velkaro {

namespace {

// Headroom for a full grid of cars: each source can reach 1, so the sum is scaled down once.
constexpr float kMasterGain = 0.7f;

// --- the AL context --------------------------------------------------------------------------

class OpenAlOutput : public AudioOutput {
 public:
  // Takes over the device and the context; the destructor releases both. AL calls act on the
  // current context, so it is made current before the settings.
  OpenAlOutput(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
    alcMakeContextCurrent(context_);
    alDistanceModel(AL_NONE);  // distance is the AudioSystem's: the roll-off modes are ours
    alListenerf(AL_GAIN, kMasterGain);
  }
  // The order matters: a buffer still attached to a source cannot be deleted, so sources go first;
  // the context is released before it is destroyed, and the device closes last.
  ~OpenAlOutput() override {
    alcMakeContextCurrent(context_);
    for (auto& [id, v] : voices_) alDeleteSources(1, &v.source);
    for (auto& [name, buffer] : buffers_) alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  void Mix(std::span<const Voice> voices, bool paused, float frameSeconds, ClipLibrary& clips) override {
    alcMakeContextCurrent(context_);
    // The new number is stamped on each voice by Update; whatever still carries an older one
    // afterwards was not listed.
    ++frame_;
    for (const Voice& voice : voices) Update(voice, paused, clips);
    // A voice not listed this frame belongs to a source that is gone.
    for (auto it = voices_.begin(); it != voices_.end();) {
      if (it->second.frame != frame_) {
        alDeleteSources(1, &it->second.source);
        it = voices_.erase(it);
      } else {
        ++it;
      }
    }
    // Comes last, so a recording renders this frame's samples with the voices already in their new
    // state.
    Advance(frameSeconds);
  }

 protected:
  // A device plays on its own clock; a recording renders the frame's share of samples here.
  virtual void Advance(float /*frameSeconds*/) {}
  ALCdevice* device() const { return device_; }

 private:
  // --- voices ----------------------------------------------------------------------------------
  struct AlVoice {
    ALuint source = 0;
    std::string clip;
    std::uint32_t playCount = 0;
    // True once the clip was set up for the current playing spell, even if a pause has kept AL
    // from starting it or AL has already reached its end.
    bool started = false;
    std::uint64_t frame = 0;
  };

  void Update(const Voice& voice, bool paused, ClipLibrary& clips) {
    auto [it, added] = voices_.try_emplace(voice.id);
    AlVoice& v = it->second;
    v.frame = frame_;
    if (added) {
      alGenSources(1, &v.source);
      alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);  // positions are given in the listener's frame
      alSourcef(v.source, AL_ROLLOFF_FACTOR, 0);
    }
    // Clearing `started` makes the voice restart when it plays again, even if its play count and
    // clip are unchanged.
    if (!voice.playing) {
      if (v.started) alSourceStop(v.source);
      v.started = false;
      return;
    }
    alSourcef(v.source, AL_GAIN, voice.gain);
    // Game code may set a pitch of zero or below, while AL wants a positive rate; 0 becomes 0.01.
    alSourcef(v.source, AL_PITCH, std::clamp(voice.pitch, 0.01f, 16.0f));
    // OpenAL looks down −z; the game's listener frame looks down +z.
    alSource3f(v.source, AL_POSITION, voice.direction.x, voice.direction.y, -voice.direction.z);
    alSourcei(v.source, AL_LOOPING, voice.loop ? AL_TRUE : AL_FALSE);

    // The count is compared for difference only, so two Play calls within one frame lead to a
    // single restart.
    const bool restart = !v.started || v.playCount != voice.playCount || v.clip != voice.clip;
    if (restart) {
      const ALuint buffer = BufferFor(voice.clip, clips);
      // The rewind must also precede the buffer change, as AL refuses a new buffer on a playing or
      // paused source.
      alSourceRewind(v.source);  // to AL_INITIAL, where an offset may be set
      alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
      // Copied, because the view in the voice is valid only during the Mix call.
      v.clip = std::string(voice.clip);
      v.playCount = voice.playCount;
      v.started = true;
      if (!buffer) return;  // an unknown clip: silent, the AudioSystem said so
      // A source first heard mid-clip (its object came into a playing scene) joins where it is.
      const float length = clips.Length(voice.clip).value_or(0);
      // An offset has to lie inside the clip: at 1.5 s a 2 s clip joins there, while a time of 2 s
      // or more starts it from the beginning.
      if (voice.time > 0 && voice.time < length) alSourcef(v.source, AL_SEC_OFFSET, voice.time);
      if (!paused) alSourcePlay(v.source);
      return;
    }
    // Play is called only from the paused or initial state, since calling it on a playing source
    // would start the clip over. A stopped source is left alone, so a one-shot that AL finished
    // ahead of the game's clock is not repeated.
    ALint state = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (paused && state == AL_PLAYING) alSourcePause(v.source);
    if (!paused && state == AL_PAUSED) alSourcePlay(v.source);
    // A paused restart never began: begin it now.
    if (!paused && state == AL_INITIAL) alSourcePlay(v.source);
  }

  // --- buffers ---------------------------------------------------------------------------------
  ALuint BufferFor(std::string_view name, ClipLibrary& clips) {
    // One AL buffer per clip name, shared by every voice that plays it.
    const auto it = buffers_.find(name);
    if (it != buffers_.end()) return it->second;
    ALuint buffer = 0;
    if (const std::vector<float>* samples = clips.Samples(name, kRecordingRate)) {
      std::vector<std::int16_t> pcm(samples->size());
      // Clamping first keeps a loud sample from wrapping round in 16 bits: 1.5 is cut to 1 and
      // becomes 32767, 0.5 becomes 16384.
      for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp((*samples)[i], -1.0f, 1.0f) * 32767));
      alGenBuffers(1, &buffer);
      // AL copies the data, so `pcm` may go out of scope afterwards.
      alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(),
                   static_cast<ALsizei>(pcm.size() * sizeof(std::int16_t)), kRecordingRate);
    }
    // An unknown name is stored too, as buffer 0, so the library is not asked for it again.
    buffers_.emplace(std::string(name), buffer);
    return buffer;
  }

  ALCdevice* device_;
  ALCcontext* context_;
  std::map<std::uint64_t, AlVoice> voices_;
  std::map<std::string, ALuint, std::less<>> buffers_;
  std::uint64_t frame_ = 0;
};

// --- the two outputs -------------------------------------------------------------------------

class OpenAlRecorder : public OpenAlOutput {
 public:
  OpenAlRecorder(ALCdevice* device, ALCcontext* context, LPALCRENDERSAMPLESSOFT render,
                 std::unique_ptr<WavWriter> wav)
      : OpenAlOutput(device, context), render_(render), wav_(std::move(wav)) {}
  // Runs before the base destructor, so the file is closed while the device still exists.
  ~OpenAlRecorder() override { wav_->Close(); }

 private:
  // Renders whole samples and carries the fraction over, so the recording does not drift from game
  // time: with 800.5 owed, 800 are rendered and 0.5 waits; another 800.5 then makes 801.
  void Advance(float frameSeconds) override {
    owed_ += static_cast<double>(frameSeconds) * kRecordingRate;
    const auto frames = static_cast<ALCsizei>(std::floor(owed_));
    owed_ -= frames;
    if (frames <= 0) return;
    // Two channels, interleaved: `frames` counts left and right pairs, the buffer single values.
    buffer_.resize(static_cast<size_t>(frames) * 2);
    render_(device(), buffer_.data(), frames);
    wav_->Write(buffer_);
  }

  LPALCRENDERSAMPLESSOFT render_;
  std::unique_ptr<WavWriter> wav_;
  double owed_ = 0;  // samples of frame time not rendered yet
  std::vector<std::int16_t> buffer_;
};

}  // namespace

// An empty name opens the default device. Null is returned after a logged failure, which an
// AudioSystem takes as silent.
std::unique_ptr<AudioOutput> OpenAudioDevice(Log& log, const std::string& deviceName) {
  ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
  if (!device) {
    log.Write("audio: no audio device" + (deviceName.empty() ? std::string() : " \"" + deviceName + "\"") +
              "; the game runs silent");
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    // No output owns the device yet, so it has to be closed here.
    alcCloseDevice(device);
    log.Write("audio: the audio device would not start; the game runs silent");
    return nullptr;
  }
  return std::make_unique<OpenAlOutput>(device, context);
}

std::unique_ptr<AudioOutput> OpenAudioRecorder(Log& log, const std::filesystem::path& wavFile) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    log.Write("audio: OpenAL has no loopback device; cannot record " + wavFile.string());
    return nullptr;
  }
  // Extension functions are looked up by name at run time, and either may come back null.
  auto open =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !render) {
    log.Write("audio: OpenAL's loopback functions are missing; cannot record " + wavFile.string());
    return nullptr;
  }
  // The file is opened before the device, so a bad path returns with no AL object to release.
  auto wav = std::make_unique<WavWriter>();
  if (std::string error = wav->Open(wavFile, kRecordingRate, 2); !error.empty()) {
    log.Write("audio: " + error);
    return nullptr;
  }
  ALCdevice* device = open(nullptr);
  // Pairs of key and value, ended by 0. Stereo and 16 bits must agree with the buffer that Advance
  // fills and with the two channels given to the WAV file.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_FREQUENCY,
                               kRecordingRate,
                               0};
  ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
  // Covers both failures: no device, or a device without a context, which alone needs closing.
  if (!context) {
    if (device) alcCloseDevice(device);
    log.Write("audio: OpenAL's loopback device would not start; cannot record " + wavFile.string());
    return nullptr;
  }
  return std::make_unique<OpenAlRecorder>(device, context, render, std::move(wav));
}

}  // namespace velkaro
