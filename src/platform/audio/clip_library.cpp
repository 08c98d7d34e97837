/*
 * Keeps clips by name and renders each one's samples on demand, holding them for a single sample
 * rate at a time.
 */
#include "platform/audio/clip_library.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace velkaro {

void ClipLibrary::Add(std::string name, float seconds, ClipRender render) {
  assert(seconds > 0 && "a clip needs a length, or one-shots of it never end");
  Entry& e = clips_[std::move(name)];
  // Puts renderedRate back to 0 and drops the old samples, so a replaced clip is rendered anew.
  e = Entry{};
  e.seconds = seconds;
  e.render = std::move(render);
}

std::optional<float> ClipLibrary::Length(std::string_view name) const {
  const auto it = clips_.find(name);
  if (it == clips_.end()) return std::nullopt;
  return it->second.seconds;
}

const std::vector<float>* ClipLibrary::Samples(std::string_view name, int sampleRate) {
  const auto it = clips_.find(name);
  if (it == clips_.end()) return nullptr;
  Entry& e = it->second;
  // A new entry's rate of 0 matches no real rate, so the first request renders. A different rate
  // refills the same vector, which changes what an earlier returned pointer shows.
  if (e.renderedRate != sampleRate) {
    e.samples = e.render(sampleRate);
    // The length is the contract: a render that came out short or long is padded or cut to it.
    e.samples.resize(static_cast<size_t>(std::lround(e.seconds * static_cast<float>(sampleRate))), 0.0f);
    e.renderedRate = sampleRate;
  }
  return &e.samples;
}

std::vector<std::string> ClipLibrary::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, e] : clips_) names.push_back(name);
  return names;
}

}  // namespace velkaro
