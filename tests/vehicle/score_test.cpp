// Drift timing and counting, the drift log line, collisions and top speed; which wheel contacts
// raise or end a drift on the real car.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/physics/physics.h"
#include "support/car_fixture.h"
#include "support/world_with.h"

namespace velkaro::testing {
namespace {

// A score record on its own, in frames of 0.125 s, so that drift times add up exactly.
constexpr float kFrame = 0.125f;

// Each test gets a world whose car object carries nothing but a VehicleScore. The constructor
// spends one frame before any drift begins, and the expected times do not include it. Members are
// initialised in declaration order, so world must stay above score, whose initialiser uses it.
class ScoreOnly : public ::testing::Test {
 protected:
  ScoreOnly() : score(world.CreateObject("car").AddComponent<VehicleScore>()) { world.Frame(kFrame); }
  // Opens a drift and lets it run, but leaves the DriftStop to the caller. lround turns the time
  // into whole frames: 1.25 / 0.125 gives 10.
  void Slide(float seconds) {
    score.DriftStart();
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) world.Frame(kFrame);
  }
  WorldWith<PhysicsWorld> world;
  VehicleScore& score;
};

TEST_F(ScoreOnly, DriftsCountOnlyPastOneSecondAndAccumulate) {
  struct Case {
    const char* why;
    std::vector<float> slides;  // each followed by a DriftStop
    int drifts;
    float total;
  };
  const Case cases[] = {
      {"a 0.75 s slide is dropped", {0.75f}, 0, 0},
      {"two short slides do not add up to a drift", {0.75f, 0.5f}, 0, 0},
      {"a short slide lends the next one none of its time", {0.5f, 1.5f}, 1, 1.5f},
      {"two long drifts add up", {1.5f, 2.0f}, 2, 3.5f},
      {"exactly one second is not enough", {1.0f}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WorldWith<PhysicsWorld> w;
    VehicleScore& s = w.CreateObject("car").AddComponent<VehicleScore>();
    w.Frame(kFrame);
    s.DriftStop();  // not drifting: nothing happens
    EXPECT_EQ(s.drifts, 0);
    for (float seconds : c.slides) {
      s.DriftStart();
      for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) w.Frame(kFrame);
      s.DriftStop();
    }
    EXPECT_EQ(s.drifts, c.drifts);
    EXPECT_EQ(s.finalDriftTime, c.total);
    // Every slide has ended: no timer runs on after it.
    EXPECT_FALSE(s.isDrifting);
    EXPECT_EQ(s.driftTime, 0);
    w.Frame(kFrame);
    EXPECT_EQ(s.driftTime, 0);
  }
}

// The flag covers hits since the last counted drift, while collisions keeps running. Two hits
// between the slides therefore give a count of 2 but a single True, on the second line, and
// counting that drift resets the flag.
TEST_F(ScoreOnly, CountedDriftWritesItsLogLineAndClearsTheCollisionFlag) {
  LogCapture log(world.log());
  Slide(1.25f);
  score.DriftStop();
  score.OnCollisionEnter(Collision{});
  score.OnCollisionEnter(Collision{});
  Slide(1.5f);
  score.DriftStop();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Drift With a Time Of : 1.25 | isCollision : False",
                                                   "Drift With a Time Of : 1.5 | isCollision : True"}));
  EXPECT_EQ(score.collisions, 2);
  EXPECT_FALSE(score.isCollision);
  EXPECT_FLOAT_EQ(score.finalDriftTime, 2.75f);
}

using DriftContact = CarTest;

TEST_F(DriftContact, WheelContactsRaiseOrEndTheDrift) {
  struct Case {
    const char* why;
    std::string_view surface;
    bool handbrake;
    bool drifting;
    std::array<bool, 4> emitting;  // FR, FL, RR, RL
    const char* rearClip;
    Vec4 colour;  // the surface row's brake colour on the emitters
  };
  const Vec4 street{0.85f, 0.85f, 0.85f, 0.55f};
  const Vec4 sand{0.78f, 0.64f, 0.42f, 0.85f};
  const Case cases[] = {
      {"A: rolling on loose ground", kSandTag, false, true, {true, true, true, true}, "roll_sand", sand},
      {"C: rolling on the street",
       kStreetTag,
       false,
       false,
       {false, false, false, false},
       "roll_street",
       street},
      {"B: handbrake; the front wheels are left alone",
       kStreetTag,
       true,
       true,
       {false, false, true, true},
       "skid_street",
       street},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WorldWith<PhysicsWorld> w;
    RegisterCarTemplates(w);
    BuildProvingGround(w, c.surface);
    const StartPose start = ProvingGroundStart(c.surface);
    VehicleControl& car =
        *w.Instantiate(kDefaultCarTemplate, start.position, start.rotation)->GetComponent<VehicleControl>();
    Drive(car, 1);
    // Full throttle is capped at 200 steps, so a car that does not reach 25 stops the test at the
    // ASSERT instead of looping on.
    for (int i = 0; i < 200 && car.speed < 25; ++i) w.Frame(kStep);
    ASSERT_GE(car.speed, 25);
    Drive(car, 0.3f, 0, c.handbrake);
    for (int i = 0; i < 10; ++i) w.Frame(kStep);
    EXPECT_EQ(Score(car).isDrifting, c.drifting);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(car.Particle[i]);
      EXPECT_EQ(car.Particle[i]->name, kWheelParticleName);
      EXPECT_EQ(car.Particle[i]->transform().parent(), &car.gameObject());
      const ParticleEmitter& e = *car.Particle[i]->GetComponent<ParticleEmitter>();
      EXPECT_EQ(e.emitting, c.emitting[i]) << "wheel " << i;
      // The colour is checked on idle emitters too: in row C none of them runs, yet all four must
      // already carry the street colour.
      EXPECT_EQ(e.startColor, c.colour) << "wheel " << i;
    }
    const AudioSource& rear = *car.Particle[kRearRight]->GetComponent<AudioSource>();
    EXPECT_EQ(rear.clip, c.rearClip);
    EXPECT_EQ(rear.maxDistance, 50);
    EXPECT_EQ(rear.spatialBlend, 1);
    EXPECT_EQ(rear.dopplerLevel, 5);
    EXPECT_EQ(rear.rolloff, RolloffMode::Custom);
    if (c.handbrake) {
      EXPECT_EQ(rear.volume, 10);
    }
  }
}

// The drift a run should score, from what the wheels did in each step: the car slides while
// the handbrake is held or a rear wheel slides, and each slide of more than a second is one drift
// of exactly its length.
struct SlideLog {
  std::vector<float> slides;  // s, every slide that ended
  float current = 0;
  bool frontGripsInALongSlide = false;  // the case that used to cut a slide into pieces

  void Step(const VehicleControl& car) {
    bool rearSlides = car.brake, frontGrips = false;
    for (int i = 0; i < 4; ++i) {
      WheelHit hit;
      if (!car.wheels[i].collider->GetGroundHit(hit)) continue;
      const bool slides = std::abs(hit.sidewaysSlip) > kDriftSlip;
      if (i == kRearRight || i == kRearLeft) rearSlides = rearSlides || slides;
      if (i == kFrontRight || i == kFrontLeft) frontGrips = frontGrips || !slides;
    }
    if (car.speed <= 1) rearSlides = false;
    if (rearSlides) {
      current += kStep;
      if (frontGrips && !car.brake && current > 1.0f) frontGripsInALongSlide = true;
    } else if (current > 0) {
      slides.push_back(current);
      current = 0;
    }
  }
  int Drifts() const { return static_cast<int>(std::count_if(slides.begin(), slides.end(), Long)); }
  float Total() const {
    float sum = 0;
    for (float s : slides) sum += Long(s) ? s : 0;
    return sum;
  }
  static bool Long(float s) { return s > 1.0f + kStep / 2; }
};

TEST_F(DriftContact, OneSlideIsOneDriftTimedFromItsStartToItsEnd) {
  struct Case {
    const char* why;
    float entry;      // speed units
    float handbrake;  // s of handbrake with steering
    float power;      // s of full throttle on full lock after it
  };
  const Case cases[] = {
      {"a handbrake tap in a straight line is no drift", 70, 0.02f, 0},
      {"a short handbrake turn", 70, 0.3f, 0},
      {"a handbrake turn held on the throttle", 80, 0.5f, 2.5f},
      {"a long slide out of a fast entry", 100, 0.8f, 3},
  };
  int splitsTried = 0;
  for (const CarDefinition& def : CarCatalogue())
    for (const Case& c : cases) {
      SCOPED_TRACE(def.name + ": " + c.why);
      VehicleControl& car = Spawn(def);
      ASSERT_TRUE(AccelerateTo(car, c.entry));
      VehicleScore& score = Score(car);
      ASSERT_EQ(score.drifts, 0);
      SlideLog log;
      auto run = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kStep)); ++i) {
          Step();
          log.Step(car);
        }
      };
      const float steer = c.handbrake > kStep ? 1.0f : 0.0f;
      Drive(car, 1, steer, true);
      run(c.handbrake);
      Drive(car, 1, steer);
      run(c.power);
      Drive(car, 0.05f, 0);  // straighten and roll until it grips again
      run(4);
      ASSERT_EQ(log.current, 0) << "still sliding at the end";
      EXPECT_EQ(score.drifts, log.Drifts());
      EXPECT_NEAR(score.finalDriftTime, log.Total(), 2 * kStep);
      EXPECT_FALSE(score.isDrifting);
      EXPECT_EQ(score.driftTime, 0) << "a timer runs on after the slide";
      if (c.power > 0) {
        EXPECT_GE(score.drifts, 1);
      }
      splitsTried += log.frontGripsInALongSlide;
      world.Destroy(car.gameObject());
      Step();
    }
  EXPECT_GT(splitsTried, 0) << "no rear slide with the front wheels gripping was tried";
}

// The peak is sampled after each step, through 150 steps forward and 50 with the pedal reversed.
// The last check proves that the car has slowed, so topSpeed must have held the peak rather than
// followed the current speed.
TEST_F(DriftContact, TopSpeedFollowsTheCar) {
  VehicleControl& car = Spawn();
  float highest = 0;
  Drive(car, 1);
  for (int i = 0; i < 150; ++i) {
    Step();
    highest = std::max(highest, car.speed);
  }
  Drive(car, -1);
  for (int i = 0; i < 50; ++i) {
    Step();
    highest = std::max(highest, car.speed);
  }
  EXPECT_FLOAT_EQ(Score(car).topSpeed, highest);
  EXPECT_LT(car.speed, highest);
}

}  // namespace
}  // namespace velkaro::testing
