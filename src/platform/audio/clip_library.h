// The clips sources play, by name: each clip's length is known at once (so one-shots end on time
// even with no output), its samples are made the first time an output asks for them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

// Mono samples in −1..1 at `sampleRate`; `seconds` long, so it holds seconds × rate samples.
using ClipRender = std::function<std::vector<float>(int sampleRate)>;

class ClipLibrary {
 public:
  // Replaces a clip of the same name. `seconds` must be above 0.
  void Add(std::string name, float seconds, ClipRender render);
  bool Has(std::string_view name) const { return clips_.find(name) != clips_.end(); }
  // Seconds; nothing for a name the library does not hold (an empty name included).
  std::optional<float> Length(std::string_view name) const;
  // The clip's samples at `sampleRate`, made on first use and kept; null for an unknown name.
  const std::vector<float>* Samples(std::string_view name, int sampleRate);
  std::vector<std::string> Names() const;

 private:
  struct Entry {
    float seconds = 0;
    ClipRender render;
    int renderedRate = 0;
    std::vector<float> samples;
  };
  std::map<std::string, Entry, std::less<>> clips_;
};

}  // namespace velkaro
