// A police car's red and blue lights and its siren. While active the lights run a cycle of 12
// phases (red, off, red, off, blue, off, blue, off, then four dark phases) at `time` phases per
// second and the siren sounds; switched off, everything goes dark and the siren is muted.
#pragma once

#include <string>
#include <vector>

#include "base/handle.h"
#include "base/random.h"
#include "platform/audio/audio_source.h"
#include "platform/core/object.h"
#include "platform/render/scene_parts.h"

namespace velkaro {

inline constexpr int kPoliceLightPhases = 12;

class PoliceLights : public Component {
 public:
  bool activeLight = true;
  float time = 20;  // phases per second
  Handle<AudioSource> policeAudioSource;
  std::vector<std::string> policeAudioClips;  // siren clips, one picked at random
  std::vector<Handle<Light>> RedLights;
  std::vector<Handle<Light>> BlueLights;
  float timer = 0;   // 1 at the start of a phase, runs down to 0
  int lightNum = 0;  // phase 1..12; 0 before the first

  void Start() override;
  void Update() override;

 private:
  void PickSirenClip();
  void ShowPhase();

  // The siren's pick has a sequence of its own: drawn from the world's, a police car in the race
  // would shift every later draw, and with them the whole race.
  Random sirenChoice_{0x5173};
};

}  // namespace velkaro
