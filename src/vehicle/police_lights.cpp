#include "vehicle/police_lights.h"

#include "base/math.h"
#include "platform/core/world.h"

namespace velkaro {

namespace {

void SetAll(const std::vector<Handle<Light>>& lights, bool on) {
  for (const Handle<Light>& light : lights)
    if (light) light->SetEnabled(on);
}

}  // namespace

void PoliceLights::Start() {
  // After every Awake of the car, so the source's own set-up cannot stop the siren again.
  if (policeAudioClips.empty()) return;
  PickSirenClip();
  if (policeAudioSource) policeAudioSource->Play();
}

void PoliceLights::PickSirenClip() {
  if (policeAudioClips.empty() || !policeAudioSource) return;
  const int n = static_cast<int>(policeAudioClips.size());
  policeAudioSource->clip = policeAudioClips[static_cast<size_t>(sirenChoice_.Range(0, n))];
}

void PoliceLights::Update() {
  AudioSource* siren = policeAudioSource.get();
  if (!activeLight) {
    if (siren && !siren->mute) {
      // The next switch-on sounds a different siren, picked now while it is silent.
      PickSirenClip();
      siren->mute = true;
    }
    SetAll(RedLights, false);
    SetAll(BlueLights, false);
    return;
  }

  timer = MoveTowards(timer, 0, world().time().deltaTime() * time);
  if (timer == 0) {
    timer = 1;
    lightNum = lightNum % kPoliceLightPhases + 1;
  }
  if (siren) {
    siren->mute = false;
    if (!siren->isPlaying()) siren->Play();
  }
  ShowPhase();
}

void PoliceLights::ShowPhase() {
  switch (lightNum) {
    case 1:
    case 3:
      SetAll(RedLights, true);
      SetAll(BlueLights, false);
      break;
    case 5:
    case 7:
      SetAll(BlueLights, true);
      SetAll(RedLights, false);
      break;
    case 2:
    case 4:
    case 6:
    case 8:
      SetAll(RedLights, false);
      SetAll(BlueLights, false);
      break;
    default:  // 9..12 stay dark as phase 8 left them
      break;
  }
}

}  // namespace velkaro
