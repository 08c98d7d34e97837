/*
 * Turns the scene's audio sources into a flat list of voices once per frame and hands that list to
 * the output. Each pass picks one listener, matches every enabled source to its record from the
 * frame before, derives velocities from the two positions and lets Spatialize work out gain, pitch
 * and direction. The records are rebuilt on each pass, so an id and a last position survive only
 * while a source stays enabled.
 */
#include "platform/audio/audio_system.h"

#include <time.h>

#include <utility>

#include "platform/audio/audio_listener.h"
#include "platform/audio/spatial.h"

namespace velkaro {

namespace {

// Faster than any car: a jump this large in one frame is a reset or a respawn, not motion, and
// must not bend the pitch.
constexpr float kTeleportSpeed = 150;  // m/s

// CPU time of the calling thread, so time spent blocked does not count; only the difference of two
// readings is used.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

AudioSystem::AudioSystem(World& world, std::unique_ptr<AudioOutput> output)
    : world_(world), output_(std::move(output)) {}

AudioSystem::~AudioSystem() = default;

void AudioSystem::ReportUnknownClip(std::string_view name) {
  if (reported_.insert(std::string(name)).second)
    world_.log().Write("audio: no clip named \"" + std::string(name) + "\"; that source stays silent");
}

// A dt of zero gives no motion instead of a division by zero. At dt 0.02 s the limit is a step of
// 3 m; a longer one counts as a jump.
Vec3 AudioSystem::VelocityOf(Vec3 position, Vec3 last, float dt) const {
  if (!(dt > 0)) return Vec3(0);
  const Vec3 v = (position - last) / dt;
  return Length(v) > kTeleportSpeed ? Vec3(0) : v;
}

void AudioSystem::AfterFrame() {
  const double start = ThreadCpuMs();
  Mix();
  lastFrameCpuMs_ = ThreadCpuMs() - start;
}

void AudioSystem::Mix() {
  if (!output_) return;  // silent: sources keep their own time, nothing else to do
  const float dt = world_.time().deltaTime();
  const bool paused = world_.time().timeScale == 0;

  ListenerPose listener;
  std::vector<AudioListener*> listeners;
  world_.FindObjectsOfType(listeners);
  const AudioListener* ears = nullptr;
  for (const AudioListener* l : listeners)
    if (l->enabled()) {
      ears = l;
      break;
    }
  if (ears) {
    listener.position = ears->transform().position();
    listener.rotation = ears->transform().rotation();
    // After a frame without a listener the stored position is stale, so the velocity starts from
    // zero.
    listener.velocity = haveListener_ ? VelocityOf(listener.position, listenerLast_, dt) : Vec3(0);
    listenerLast_ = listener.position;
  }
  haveListener_ = ears != nullptr;

  found_.clear();
  world_.FindObjectsOfType(found_);
  voices_.clear();
  std::map<const AudioSource*, Tracked> seen;
  for (AudioSource* source : found_) {
    if (!source->enabled()) continue;
    const Vec3 position = source->transform().position();
    Tracked t;
    const auto it = tracked_.find(source);
    // The map is keyed by address, which a new source may reuse once an old one is destroyed; the
    // handle must still lead to this source for the id to carry over.
    const bool known = it != tracked_.end() && it->second.source.get() == source;
    if (known) {
      t = it->second;
    } else {
      t.source = *source;
      t.id = nextId_++;
      t.lastPosition = position;
    }
    const Vec3 velocity = VelocityOf(position, t.lastPosition, dt);
    t.lastPosition = position;

    const Heard heard = Spatialize(StateOf(*source, position, velocity), listener);
    Voice v;
    v.id = t.id;
    v.clip = source->clip;
    v.playCount = source->playCount();
    v.playing = source->isPlaying();
    v.loop = source->loop;
    v.time = source->time();
    v.gain = heard.gain;
    v.pitch = heard.pitch;
    v.direction = heard.direction;
    voices_.push_back(v);
    seen.emplace(source, std::move(t));
  }
  // Sources not met this frame drop out here, so one that was disabled comes back with a new id.
  tracked_ = std::move(seen);
  output_->Mix(voices_, paused, world_.time().unscaledDeltaTime(), clips_);
}

}  // namespace velkaro
