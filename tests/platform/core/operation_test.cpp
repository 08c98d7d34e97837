/*
 * Checks how a result travels from a service to game code. An OperationSource posts its outcome to
 * a MainThreadQueue, and the matching Operation shows it, and runs its handlers, only once that
 * queue is drained. World::Frame drains the world's own queue, while tests with a bare queue call
 * Drain themselves.
 */
#include "platform/core/operation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/world.h"

namespace velkaro {
namespace {

TEST(Operation, OutcomeIsVisibleOnlyAfterTheMainThreadDrains) {
  World world;
  OperationSource<int> source(world.mainThread());
  Operation<int> op = source.operation();
  int seen = 0;
  op.OnComplete([&](const Operation<int>& o) { seen = o.result(); });

  source.Succeed(42);
  EXPECT_FALSE(op.completed()) << "the outcome must wait for the frame";
  EXPECT_EQ(seen, 0);

  world.Frame(0.02f);
  ASSERT_TRUE(op.succeeded());
  EXPECT_EQ(op.result(), 42);
  EXPECT_EQ(seen, 42);

  // A handler added after completion runs at once.
  int late = 0;
  op.OnComplete([&](const Operation<int>& o) { late = o.result() + 1; });
  EXPECT_EQ(late, 43);
}

TEST(Operation, FailuresCarryTheServiceDescriptionAndDroppedSourcesFail) {
  auto queue = std::make_shared<MainThreadQueue>();
  // Declared outside the block so that the operations outlive their sources.
  Operation<Done> failed, dropped, twice;
  {
    OperationSource<Done> a(queue), b(queue), c(queue);
    failed = a.operation();
    dropped = b.operation();
    twice = c.operation();
    a.Fail("network unreachable");
    c.Succeed(Done{});
    c.Fail("too late");  // a second outcome is ignored
  }                      // b goes out of scope without an outcome
  // Drained after the block, so the failure caused by destroying b is delivered together with the
  // outcomes set explicitly.
  queue->Drain();

  EXPECT_TRUE(failed.failed());
  EXPECT_EQ(failed.error(), "network unreachable");
  EXPECT_TRUE(dropped.failed());
  EXPECT_FALSE(dropped.error().empty());
  EXPECT_TRUE(twice.succeeded());
  // An operation that never had a source stays incomplete.
  EXPECT_FALSE(Operation<int>().completed());
}

TEST(MainThreadQueue, WorkPostedWhileDrainingWaitsForTheNextDrain) {
  MainThreadQueue queue;
  int runs = 0;
  // Each run posts itself again. If Drain also took work added while it was running, it would
  // never return.
  std::function<void()> again = [&] {
    ++runs;
    queue.Post(again);
  };
  queue.Post(again);
  queue.Drain();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(queue.empty());
  queue.Drain();
  EXPECT_EQ(runs, 2);
}

// Completions from a service thread while the main loop runs: every one arrives once, in order.
TEST(MainThreadQueue, CompletionsFromAnotherThreadArriveInOrderOnTheMainThread) {
  World world;
  constexpr int kCount = 2000;
  std::vector<Operation<int>> ops;
  std::vector<OperationSource<int>> sources;
  // Sources, operations and handlers are all set up before the thread starts, so the vectors do
  // not change while it uses them.
  for (int i = 0; i < kCount; ++i) {
    sources.emplace_back(world.mainThread());
    ops.push_back(sources.back().operation());
  }
  std::vector<int> order;
  for (auto& op : ops) op.OnComplete([&](const Operation<int>& o) { order.push_back(o.result()); });

  const std::thread::id mainId = std::this_thread::get_id();
  std::atomic<bool> offMain{true};
  std::thread service([&] {
    offMain = std::this_thread::get_id() != mainId;
    for (int i = 0; i < kCount; ++i) sources[i].Succeed(i);
  });
  while (order.size() < kCount) world.Frame(0.0f);
  // Joined before the locals that the thread captured by reference go away. The order vector needs
  // no lock, because the handlers fill it from within Frame.
  service.join();

  EXPECT_TRUE(offMain);
  ASSERT_EQ(order.size(), static_cast<size_t>(kCount));
  // With the size checked above, order[i] == i rules out lost, repeated and swapped completions.
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(order[i], i);
}

}  // namespace
}  // namespace velkaro
