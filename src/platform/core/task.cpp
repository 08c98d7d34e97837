/*
 * Records in a coroutine's promise what it waits for when it suspends, and answers through
 * Task::Ready whether that has come; Wait and NextFrame read the clock through the promise's world
 * pointer, which must therefore be set before the first resume.
 */
#include "platform/core/task.h"

#include <cstdio>
#include <exception>

#include "platform/core/world.h"

namespace velkaro {

void Task::promise_type::unhandled_exception() {
  // The game signals no errors by exceptions; one escaping a step sequence is a programming error.
  std::fputs("velkaro: exception escaped a task\n", stderr);
  std::terminate();
}

bool Task::Ready(const World& world) const {
  const promise_type& p = handle_.promise();
  switch (p.waiting) {
    case promise_type::Waiting::Time:
      // resumeAt is a floating-point sum, so it can land a rounding error above the step that ends
      // the wait; 1e-9 keeps it from slipping a step.
      return world.time().stepTime() + 1e-9 >= p.resumeAt;
    case promise_type::Waiting::Predicate:
      return p.predicate();
    case promise_type::Waiting::Frame:
      return world.time().frameCount() > p.resumeFrame;
    case promise_type::Waiting::Nothing:
      return true;
  }
  return true;
}

void Wait::await_suspend(Task::Handle h) const {
  auto& p = h.promise();
  p.waiting = Task::promise_type::Waiting::Time;
  p.resumeAt = p.world->time().time() + seconds;
}

void WaitUntil::await_suspend(Task::Handle h) {
  auto& p = h.promise();
  p.waiting = Task::promise_type::Waiting::Predicate;
  p.predicate = std::move(predicate);
}

void NextFrame::await_suspend(Task::Handle h) const {
  auto& p = h.promise();
  p.waiting = Task::promise_type::Waiting::Frame;
  p.resumeFrame = p.world->time().frameCount();
}

}  // namespace velkaro
