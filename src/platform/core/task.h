// Step sequences as C++20 coroutines owned by a component:
//
//   Task Countdown() { for (int i = 10; i >= 0; --i) { co_await Wait{1.0}; Show(i); } }
//   ... StartCoroutine(Countdown());
//
// A task runs at once up to its first co_await, then resumes on the main thread when what it
// waits for has come: a Wait on the fixed step that ends it (right after that step's physics), so
// the countdown releases the cars on the same step at every frame rate; a WaitUntil or NextFrame
// once per frame after Update. It ends with its object.
#pragma once

#include <coroutine>
#include <functional>
#include <utility>

namespace velkaro {

class World;

class Task {
 public:
  struct promise_type {
    enum class Waiting { Nothing, Time, Predicate, Frame };
    Waiting waiting = Waiting::Nothing;
    double resumeAt = 0;        // game time, for Wait
    long long resumeFrame = 0;  // for NextFrame
    std::function<bool()> predicate;
    World* world = nullptr;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool done() const { return !handle_ || handle_.done(); }
  Handle handle() const { return handle_; }
  // True when what the task waits for has come.
  bool Ready(const World& world) const;
  bool waitsForTime() const { return handle_ && handle_.promise().waiting == promise_type::Waiting::Time; }
  void Resume() { handle_.resume(); }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Waits `seconds` of scaled game time from now and resumes on the first fixed step at or after
// the end, never before it. Begun in a step or in a Start (both at a step's time) it ends exactly
// on a step.
struct Wait {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits until the predicate holds; tested once per frame.
struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h);
  void await_resume() const noexcept {}
};

// Waits for the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace velkaro
