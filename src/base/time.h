// Game time as the simulation and the frame see it. Nothing here reads the wall clock: a frame
// is given its duration, so a headless run is reproducible.
#pragma once

namespace velkaro {

class Time {
 public:
  static constexpr float kFixedDeltaTime = 0.02f;
  // Catch-up cap: a long frame runs at most this many fixed steps; the rest of its time is dropped.
  static constexpr int kMaxStepsPerFrame = 10;

  // Inside a fixed step: the step length; otherwise the scaled duration of this frame.
  float deltaTime() const { return inFixedStep_ ? kFixedDeltaTime : frameDelta_; }
  float fixedDeltaTime() const { return kFixedDeltaTime; }
  float unscaledDeltaTime() const { return unscaledDelta_; }
  // Scaled game time since start; inside a fixed step, the time of that step.
  double time() const { return inFixedStep_ ? FixedTime() : time_; }
  // Game time since the active scene was loaded.
  double timeSinceLevelLoad() const { return time() - levelLoadTime_; }
  double unscaledTime() const { return unscaledTime_; }
  long long frameCount() const { return frameCount_; }
  long long fixedStepCount() const { return fixedSteps_; }
  bool inFixedStep() const { return inFixedStep_; }
  float timeScale = 1.0f;

 private:
  friend class World;
  double FixedTime() const { return static_cast<double>(fixedSteps_) * kFixedDeltaTime; }

  double time_ = 0;
  double unscaledTime_ = 0;
  double levelLoadTime_ = 0;
  float frameDelta_ = 0;
  float unscaledDelta_ = 0;
  long long frameCount_ = 0;
  long long fixedSteps_ = 0;
  bool inFixedStep_ = false;
};

}  // namespace velkaro
