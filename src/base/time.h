// Game time as the simulation and the frame see it. Nothing here reads the wall clock: a frame
// is given its duration, so a headless run is reproducible.
//
// Game time is counted in whole fixed steps plus the part of a step that has passed since the
// last one, never as a sum of frame lengths: the simulation's clock is the same at every frame
// rate, and a frame's time is off the step grid by less than one step.
#pragma once

namespace velkaro {

class Time {
 public:
  static constexpr float kFixedDeltaTime = 0.02f;
  // The same step for counting time, so that step n is at exactly n / 50 s.
  static constexpr double kStepSeconds = 0.02;
  // Catch-up cap: a long frame runs at most this many fixed steps; the rest of its time is dropped.
  static constexpr int kMaxStepsPerFrame = 10;

  // Inside a fixed step: the step length; otherwise the scaled duration of this frame.
  float deltaTime() const { return inFixedStep_ ? kFixedDeltaTime : frameDelta_; }
  float fixedDeltaTime() const { return kFixedDeltaTime; }
  float unscaledDeltaTime() const { return unscaledDelta_; }
  // Scaled game time since start; inside a fixed step, the time of that step; in a Start, the
  // time of the last step (a component starts at the same moment whether or not its first frame
  // runs a step).
  double time() const { return inFixedStep_ || inStart_ ? FixedTime() : FixedTime() + sinceStep_; }
  // The time of the last fixed step (inside one: of that step). Waits end on a step, so whatever
  // gates the simulation happens on a step, whatever the frame rate.
  double stepTime() const { return FixedTime(); }
  // Game time since the active scene was loaded.
  double timeSinceLevelLoad() const { return time() - levelLoadTime_; }
  double unscaledTime() const { return unscaledTime_; }
  long long frameCount() const { return frameCount_; }
  long long fixedStepCount() const { return fixedSteps_; }
  bool inFixedStep() const { return inFixedStep_; }
  float timeScale = 1.0f;

 private:
  friend class World;
  double FixedTime() const { return static_cast<double>(fixedSteps_) * kStepSeconds; }

  double sinceStep_ = 0;  // scaled game time since the last fixed step, below one step
  double unscaledTime_ = 0;
  double levelLoadTime_ = 0;
  float frameDelta_ = 0;
  float unscaledDelta_ = 0;
  long long frameCount_ = 0;
  long long fixedSteps_ = 0;
  bool inFixedStep_ = false;
  bool inStart_ = false;
};

}  // namespace velkaro
