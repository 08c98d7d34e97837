/*
 * Producers append under the mutex; Drain swaps the whole batch out and runs it unlocked, so a
 * closure may itself post without deadlocking.
 */
#include "platform/core/main_thread_queue.h"

#include <utility>

namespace velkaro {

void MainThreadQueue::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(work));
}

void MainThreadQueue::Drain() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    due.swap(pending_);
  }
  for (auto& work : due) work();
}

bool MainThreadQueue::empty() const {
  std::lock_guard lock(mutex_);
  return pending_.empty();
}

}  // namespace velkaro
