// A car's sounds as a player hears them: engine layers loop for good, one-shots (the gear click)
// end, and a wheel that skidded goes back to its rolling clip once the slide is over, on every car
// and on both surfaces.
#include <gtest/gtest.h>

#include <string>

#include "content/sound_clips.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "support/car_fixture.h"

namespace velkaro::testing {
namespace {

class CarSounds : public CarTest {
 protected:
  void SetUp() override {
    CarTest::SetUp();
    RegisterGameSounds(world.AddSystem<AudioSystem>().clips());
  }
  static AudioSource* WheelSound(VehicleControl& car, int wheel) {
    GameObject* p = car.Particle[static_cast<size_t>(wheel)].get();
    return p ? p->GetComponent<AudioSource>() : nullptr;
  }
};

TEST_F(CarSounds, EveryClipACarNamesIsInTheLibrary) {
  const ClipLibrary& clips = world.System<AudioSystem>().clips();
  for (const CarDefinition& def : CarCatalogue()) {
    for (const std::string* name :
         {&def.sounds.idle, &def.sounds.low, &def.sounds.high, &def.sounds.boost, &def.sounds.gear})
      EXPECT_TRUE(clips.Has(*name)) << def.name << ": " << *name;
    for (const HitGround& row : def.setting.hitGround) {
      EXPECT_TRUE(clips.Has(row.brakeSound)) << def.name << ": " << row.brakeSound;
      EXPECT_TRUE(clips.Has(row.groundSound)) << def.name << ": " << row.groundSound;
    }
  }
  EXPECT_TRUE(clips.Has(kCrashClip));
}

TEST_F(CarSounds, EngineLayersLoopAndTheGearClickEnds) {
  VehicleControl& car = Spawn();
  ASSERT_TRUE(AccelerateTo(car, 40));
  Run(5);
  for (AudioSource* layer :
       {car.carSounds.IdleEngine.get(), car.carSounds.LowEngine.get(), car.carSounds.HighEngine.get()}) {
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isPlaying()) << layer->gameObject().name << " loops while the car lives";
  }
  AudioSource& click = *car.carSounds.switchGear;
  click.Play();  // as a gear change does
  EXPECT_TRUE(click.isPlaying());
  Run(click.clipLength + 0.1f);
  EXPECT_FALSE(click.isPlaying()) << "a one-shot ends after its clip";
}

// The car slides on the handbrake from speed, then stops and stands: after the slide its rear
// wheels' sources are back on the surface's rolling clip and silent.
TEST_F(CarSounds, AWheelLeavesTheSkidClipOnceTheSlideIsOver) {
  for (std::string_view surface : {kStreetTag, kSandTag}) {
    for (const CarDefinition& def : CarCatalogue()) {
      SCOPED_TRACE(def.name + " on " + std::string(surface));
      VehicleControl& car = Spawn(def, surface);
      const HitGround* row = nullptr;
      for (const HitGround& r : car.carSetting.hitGround)
        if (r.tag == surface) row = &r;
      ASSERT_TRUE(row);
      ASSERT_TRUE(AccelerateTo(car, 60));
      Drive(car, 0, 0, true);
      bool skidded = false;
      for (int i = 0; i < 50; ++i) {
        Step();
        for (int w : {kRearRight, kRearLeft})
          if (AudioSource* a = WheelSound(car, w)) skidded |= a->clip == row->brakeSound && a->isPlaying();
      }
      EXPECT_TRUE(skidded) << "the handbrake made the rear wheels skid";
      Drive(car, 0);
      ASSERT_TRUE(RunUntil([&] { return car.speed < 1; }, 15).has_value());
      Run(*world.System<AudioSystem>().clips().Length(row->brakeSound) + 0.5f);
      for (int w : {kRearRight, kRearLeft}) {
        AudioSource* a = WheelSound(car, w);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->clip, row->groundSound) << "wheel " << w;
        EXPECT_FALSE(a->isPlaying()) << "wheel " << w;
      }
      world.Destroy(car.gameObject());
    }
  }
}

}  // namespace
}  // namespace velkaro::testing
