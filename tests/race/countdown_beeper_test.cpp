// The countdown heard: each of the last numbers beeps once as it shows, "! GO !" sounds the higher
// tone, other texts (the early numbers, the cleared label) are silent.
#include "race/countdown_beeper.h"

#include <gtest/gtest.h>

#include <string>

#include "content/sound_clips.h"
#include "platform/audio/audio_system.h"
#include "platform/ui/ui_builders.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

TEST(CountdownBeeper, BeepsTheLastNumbersAndGo) {
  WorldWith<AudioSystem> world;
  RegisterGameSounds(world.System<AudioSystem>().clips());
  Canvas& canvas = CreateCanvas(world);
  Text& label = CreateText(world, "txtBigNumber", &canvas.gameObject(), {0, 0}, {600, 160}, "");
  CountdownBeeper& beeper = label.gameObject().AddComponent<CountdownBeeper>();
  AudioSource& beep = label.gameObject().AddComponent<AudioSource>();
  beeper.label = label;
  beeper.beep = beep;
  world.CompleteCreation();

  struct Shown {
    const char* text;
    const char* clip;  // what starts, or null for nothing
  } steps[] = {
      {"10", nullptr},         {"4", nullptr},          {"3", "countdown_beep"},    {"2", "countdown_beep"},
      {"1", "countdown_beep"}, {"0", "countdown_beep"}, {"! GO !", "countdown_go"}, {"", nullptr}};
  for (const Shown& s : steps) {
    SCOPED_TRACE(s.text);
    const auto before = beep.playCount();
    label.SetText(s.text);
    world.Frame(0.02f);
    world.Frame(0.02f);  // a label that stays the same does not beep again
    EXPECT_EQ(beep.playCount(), before + (s.clip ? 1 : 0));
    if (s.clip) {
      EXPECT_EQ(beep.clip, s.clip);
      EXPECT_TRUE(beep.isPlaying());
    }
  }
}

}  // namespace
}  // namespace velkaro
