// The one way work crosses from another thread into game state: a service thread posts a closure,
// and the World runs it on the main thread at a fixed point of the next frame (after input, before
// the fixed steps). Posting is safe from any thread; draining happens only on the main thread.
//
// Services hold the queue by shared_ptr, so a late post after the game has gone is harmless.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velkaro {

class MainThreadQueue {
 public:
  // Any thread. Closures run in the order they were posted.
  void Post(std::function<void()> work);
  // Main thread only. Runs what was posted before the call; work posted while draining waits for
  // the next drain, so a closure that re-posts itself cannot stall a frame.
  void Drain();
  // Main thread only: whether anything waits (for tests and headless runs that wait for services).
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

using MainThreadQueuePtr = std::shared_ptr<MainThreadQueue>;

}  // namespace velkaro
