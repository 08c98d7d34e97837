// Sound as an engine system: the clip library every source plays from, and once per frame the
// state of every playing source (as heard from the listener) handed to the output. With no output
// the game runs silent and sources still keep time, so one-shots end and scripts behave the same.
// Game time standing still (time scale 0, the pause menu) holds every sound where it is.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/clip_library.h"
#include "platform/core/world.h"

namespace velkaro {

class AudioSystem : public WorldSystem {
 public:
  // `output` null: silent.
  explicit AudioSystem(World& world, std::unique_ptr<AudioOutput> output = nullptr);
  ~AudioSystem() override;

  ClipLibrary& clips() { return clips_; }
  const ClipLibrary& clips() const { return clips_; }
  bool silent() const { return !output_; }
  // A source asked for a clip the library does not have: said once per name.
  void ReportUnknownClip(std::string_view name);

  void AfterFrame() override;
  // The main thread's CPU time of the last AfterFrame, for the frame statistics.
  double lastFrameCpuMs() const { return lastFrameCpuMs_; }

 private:
  void Mix();
  struct Tracked {
    Handle<AudioSource> source;
    std::uint64_t id = 0;
    Vec3 lastPosition{0};
  };
  Vec3 VelocityOf(Vec3 position, Vec3 last, float dt) const;

  World& world_;
  std::unique_ptr<AudioOutput> output_;
  ClipLibrary clips_;
  std::set<std::string, std::less<>> reported_;
  std::map<const AudioSource*, Tracked> tracked_;
  std::uint64_t nextId_ = 1;
  bool haveListener_ = false;
  Vec3 listenerLast_{0};
  std::vector<AudioSource*> found_;  // kept to reuse its storage from frame to frame
  std::vector<Voice> voices_;
  double lastFrameCpuMs_ = 0;
};

}  // namespace velkaro
