// The game's sounds, made at start from a few lines of synthesis each: every car's three engine
// layers (idle, off-load, on-load), the tyres on each surface, the boost, the gear click, the crash,
// the countdown's beeps and the police siren. Registered by name in the sound system's library.
#pragma once

#include <string_view>
#include <vector>

#include "platform/audio/clip_library.h"

namespace velkaro {

inline constexpr std::string_view kCrashClip = "crash";
inline constexpr std::string_view kCountdownBeepClip = "countdown_beep";  // each number
inline constexpr std::string_view kCountdownGoClip = "countdown_go";      // "! GO !"
inline constexpr std::string_view kSirenTwoToneClip = "siren_two_tone";
inline constexpr std::string_view kSirenTwoToneFastClip = "siren_two_tone_fast";

// The firing frequency (Hz) of a car's on-load engine layer at pitch 1; the driving step's pitch
// multiplies it, so the engine's fundamental is this × pitch.
float EngineFiringHz(std::string_view carTemplate);

// Every clip the catalogue's cars and surfaces name, and the game's own.
void RegisterGameSounds(ClipLibrary& clips);

}  // namespace velkaro
