#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/world.h"

namespace velkaro {
namespace {

struct Sequencer : Component {
  std::vector<double> marks;  // game time at each step of the sequence
  bool flag = false;
  int afterFlag = 0;
  int frames = 0;

  Task Countdown(int n) {
    for (int i = 0; i < n; ++i) {
      co_await Wait{1.0};
      marks.push_back(world().time().time());
    }
  }
  Task WaitForFlag() {
    // The condition reads the component through this, so it may be tested only while the component
    // lives.
    co_await WaitUntil{[this] { return flag; }};
    ++afterFlag;
  }
  // Never finishes by itself; it stops only when its owner is destroyed.
  Task CountFrames() {
    for (;;) {
      co_await NextFrame{};
      ++frames;
    }
  }
};

// The countdown of a race starts in a component's Start and gates the simulation: its waits end
// on the same fixed step whatever the frame rate or time scale, at exactly a whole second.
TEST(Tasks, AWaitEndsOnTheSameStepAtEveryFrameRate) {
  struct Starter : Sequencer {
    std::vector<long long> steps;  // fixed step at each mark
    std::vector<bool> inStep;
    void Start() override { StartCoroutine(Marks()); }
    Task Marks() {
      for (int i = 0; i < 3; ++i) {
        co_await Wait{1.0};
        marks.push_back(world().time().time());
        steps.push_back(world().time().fixedStepCount());
        inStep.push_back(world().time().inFixedStep());
      }
    }
  };
  for (double frameDt : {1.0 / 30, 1.0 / 60, 1.0 / 144, 0.02, 0.04, double(0.02f), 0.0173}) {
    for (float scale : {1.0f, 0.5f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << "frame " << frameDt << " s, scale " << scale);
      World world;
      world.time().timeScale = scale;
      Starter& s = world.CreateObject("s").AddComponent<Starter>();
      while (world.time().time() < 3.5) world.Frame(frameDt);
      ASSERT_EQ(s.marks.size(), 3u);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.marks[i], i + 1.0, 1e-9) << i;
        EXPECT_EQ(s.steps[i], 50 * (i + 1)) << i;
        EXPECT_TRUE(s.inStep[i]) << "resumed on the step, not at the end of the frame";
      }
    }
  }
}

// A wait begun between two steps (in Update, as for a service's answer handed to the main thread)
// ends on the first step at or after its end: never early, at most a step late.
TEST(Tasks, AWaitBegunBetweenStepsEndsOnTheFirstStepAfterIt) {
  struct Late : Component {
    double begun = -1, ended = -1;
    bool inStep = false;
    void Update() override {
      if (begun >= 0 || world().time().time() < 0.5) return;
      begun = world().time().time();
      StartCoroutine(Run());
    }
    Task Run() {
      co_await Wait{3.0};
      ended = world().time().time();
      inStep = world().time().inFixedStep();
    }
  };
  for (double frameDt : {1.0 / 30, 1.0 / 64, 1.0 / 144, 0.0173, 0.04}) {
    SCOPED_TRACE(testing::Message() << "frame " << frameDt << " s");
    World world;
    Late& l = world.CreateObject("l").AddComponent<Late>();
    while (world.time().time() < 5) world.Frame(frameDt);
    ASSERT_GE(l.begun, 0.5);
    EXPECT_GE(l.ended, l.begun + 3 - 1e-9) << "not early";
    EXPECT_LT(l.ended, l.begun + 3 + Time::kStepSeconds) << "within a step";
    EXPECT_TRUE(l.inStep);
    EXPECT_NEAR(l.ended / Time::kStepSeconds, std::round(l.ended / Time::kStepSeconds), 1e-6) << "on a step";
  }
}

TEST(Tasks, WaitUntilIsTestedOncePerFrame) {
  World world;
  Sequencer& s = world.CreateObject("s").AddComponent<Sequencer>();
  s.StartCoroutine(s.WaitForFlag());
  world.Frame(0.02f);
  EXPECT_EQ(s.afterFlag, 0);
  s.flag = true;
  world.Frame(0.02f);
  EXPECT_EQ(s.afterFlag, 1);
  world.Frame(0.02f);
  EXPECT_EQ(s.afterFlag, 1) << "a finished task does not run again";
}

TEST(Tasks, NextFrameResumesOncePerFrame) {
  World world;
  Sequencer& s = world.CreateObject("s").AddComponent<Sequencer>();
  s.StartCoroutine(s.CountFrames());
  for (int i = 0; i < 5; ++i) world.Frame(0.02f);
  EXPECT_EQ(s.frames, 5);
}

TEST(Tasks, ATaskEndsWithItsObject) {
  World world;
  GameObject& o = world.CreateObject("s");
  Sequencer& s = o.AddComponent<Sequencer>();
  s.StartCoroutine(s.Countdown(10));
  s.StartCoroutine(s.CountFrames());
  // 90 frames are 1.5 s, so at the destroy Countdown is suspended in its second wait and
  // CountFrames in NextFrame.
  for (int i = 0; i < 90; ++i) world.Frame(1.0f / 60);
  Handle<Sequencer> ref(s);
  world.Destroy(o);
  world.Frame(1.0f / 60);
  EXPECT_FALSE(ref);
  // Frames after the destroy must not resume the tasks (ASan would catch a use after free).
  for (int i = 0; i < 200; ++i) world.Frame(1.0f / 60);
}

TEST(Tasks, ATaskRunsAtOnceUpToItsFirstWait) {
  World world;
  struct Immediate : Component {
    int before = 0;
    Task Run() {
      ++before;
      co_await Wait{0.5};
      ++before;
    }
  };
  Immediate& c = world.CreateObject("i").AddComponent<Immediate>();
  c.StartCoroutine(c.Run());
  // No frame has run, so only the increment before the wait may have happened.
  EXPECT_EQ(c.before, 1);
}

}  // namespace
}  // namespace velkaro
