// The one asynchronous model of the service clients: a call returns an Operation<T> at once; the
// service finishes it from any thread through its OperationSource, and the outcome becomes visible
// on the main thread when the World drains its MainThreadQueue. Game code either tests it once per
// frame (completed(), failed(), error(), result()) or gives it a handler that runs on the main
// thread. A source that is dropped without an outcome fails its operation, so nothing waits for
// ever on a service that lost a request.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/main_thread_queue.h"

namespace velkaro {

namespace detail {
template <class T>
struct OperationState {
  bool completed = false;  // main thread only
  std::string error;       // empty on success
  std::optional<T> result;
  std::vector<std::function<void()>> handlers;

  void Finish(std::optional<T> value, std::string message) {
    if (completed) return;
    completed = true;
    result = std::move(value);
    error = std::move(message);
    auto run = std::move(handlers);
    handlers.clear();
    for (auto& h : run) h();
  }
};
}  // namespace detail

// A value type with no meaning beyond "it worked", for operations that only succeed or fail.
struct Done {};

template <class T>
class Operation {
 public:
  Operation() = default;  // an empty operation: never completes

  bool valid() const { return state_ != nullptr; }
  bool completed() const { return state_ && state_->completed; }
  bool failed() const { return completed() && !state_->error.empty(); }
  bool succeeded() const { return completed() && state_->error.empty(); }
  // The service's own description of the failure; empty unless failed().
  const std::string& error() const {
    static const std::string none;
    return state_ ? state_->error : none;
  }
  // Only after a success.
  const T& result() const {
    assert(succeeded() && "Operation::result read before a successful completion");
    return *state_->result;
  }

  // Runs `handler` on the main thread once the operation has completed (at once if it already has).
  void OnComplete(std::function<void(const Operation&)> handler) const {
    assert(state_ && "OnComplete on an empty Operation");
    if (state_->completed) {
      handler(*this);
      return;
    }
    // The handler holds its operation weakly: an operation that never completes (its World went
    // first) must not keep itself alive through its own handler.
    std::weak_ptr<detail::OperationState<T>> weak = state_;
    state_->handlers.push_back([weak, h = std::move(handler)] {
      Operation self;
      self.state_ = weak.lock();
      if (self.state_) h(self);
    });
  }

 private:
  template <class>
  friend class OperationSource;
  std::shared_ptr<detail::OperationState<T>> state_;
};

// The service's side of one operation. Succeed/Fail may be called from any thread, once; the
// outcome is posted to the main thread. Move-only.
template <class T>
class OperationSource {
 public:
  explicit OperationSource(MainThreadQueuePtr queue)
      : queue_(std::move(queue)), state_(std::make_shared<detail::OperationState<T>>()) {}
  OperationSource(OperationSource&&) noexcept = default;
  OperationSource& operator=(OperationSource&& other) noexcept {
    if (this != &other) {
      Abandon();
      queue_ = std::move(other.queue_);
      state_ = std::move(other.state_);
    }
    return *this;
  }
  OperationSource(const OperationSource&) = delete;
  OperationSource& operator=(const OperationSource&) = delete;
  ~OperationSource() { Abandon(); }

  Operation<T> operation() const {
    Operation<T> op;
    op.state_ = state_;
    return op;
  }

  void Succeed(T value) { Post(std::optional<T>(std::move(value)), {}); }
  void Fail(std::string error) {
    if (error.empty()) error = "unknown error";
    Post(std::nullopt, std::move(error));
  }

 private:
  void Post(std::optional<T> value, std::string error) {
    if (!state_) return;
    queue_->Post([state = std::move(state_), value = std::move(value), error = std::move(error)]() mutable {
      state->Finish(std::move(value), std::move(error));
    });
    state_.reset();
  }
  void Abandon() {
    if (state_) Post(std::nullopt, "the request was dropped before it finished");
  }

  MainThreadQueuePtr queue_;
  std::shared_ptr<detail::OperationState<T>> state_;
};

}  // namespace velkaro
