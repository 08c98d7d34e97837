/*
 * Compares the label's text with the last one handled and plays a clip only on a change, so a held
 * number sounds once.
 */
#include "race/countdown_beeper.h"

#include <charconv>

#include "content/sound_clips.h"

namespace velkaro {

namespace {

// Must match the text RaceManager::TimerSetByMasterClient shows at -1.
constexpr std::string_view kGoText = "! GO !";

}  // namespace

void CountdownBeeper::Update() {
  const Text* text = label.get();
  AudioSource* source = beep.get();
  if (!text || !source || text->text() == shown_) return;
  shown_ = text->text();
  if (shown_ == kGoText) {
    source->clip = std::string(kCountdownGoClip);
    source->Play();
    return;
  }
  int number = 0;
  const char* end = shown_.data() + shown_.size();
  const auto [at, error] = std::from_chars(shown_.data(), end, number);
  // 3, 2, 1 and 0 beep; 10 to 4 stay silent. from_chars alone would accept "3x" as 3, hence at ==
  // end.
  if (error == std::errc() && at == end && !shown_.empty() && number >= 0 && number <= kCountdownBeepFrom) {
    source->clip = std::string(kCountdownBeepClip);
    source->Play();
  }
}

}  // namespace velkaro
