// State transitions, error texts and progress of TaskStatus.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "setup/task_status.hpp"

namespace {

using tvl::TaskState;
using tvl::TaskStatus;

TEST(TaskStatus, FinalStatesStickAndPinProgress) {
  TaskStatus status;
  EXPECT_EQ(status.state.load(), TaskState::Idle);
  status.set_state(TaskState::Queued);
  status.set_state(TaskState::Running);
  status.progress = 42.5;
  EXPECT_EQ(status.progress.load(), 42.5);
  status.set_state(TaskState::Succeeded);
  EXPECT_EQ(status.state.load(), TaskState::Succeeded);
  EXPECT_EQ(status.progress.load(), 100.0);
  // The first final state wins: after Succeeded, neither another final state nor a return to
  // Running has any effect.
  status.set_state(TaskState::Failed);
  status.set_state(TaskState::Running);
  EXPECT_EQ(status.state.load(), TaskState::Succeeded);

  TaskStatus failed;
  failed.set_state(TaskState::Failed);
  failed.set_state(TaskState::Running);
  EXPECT_EQ(failed.state.load(), TaskState::Failed);

  TaskStatus cancelled;
  // Cancelling also moves progress to 100, straight from Idle, so a full bar alone doesn't mean
  // success.
  cancelled.set_state(TaskState::Cancelled);
  EXPECT_EQ(cancelled.progress.load(), 100.0);
}

TEST(TaskStatus, FailWithReplacesEarlierTexts) {
  TaskStatus status;
  status.add_error("first");
  // A null text is accepted and becomes "Unknown exception". The list ends with two lines, heading
  // and cause, because "first" is discarded.
  status.fail_with(nullptr);
  ASSERT_EQ(status.errors.size(), 2u);
  EXPECT_EQ(status.errors[0], "Exception occurred:");
  EXPECT_EQ(status.errors[1], "Unknown exception");
  EXPECT_EQ(status.state.load(), TaskState::Failed);

  TaskStatus done;
  done.set_state(TaskState::Succeeded);
  done.add_error("old");
  // On a finished task the texts are still replaced while the state stays Succeeded, so a
  // non-empty error list doesn't prove failure.
  done.fail_with("disk gone");
  ASSERT_EQ(done.errors.size(), 2u);
  EXPECT_EQ(done.errors[1], "disk gone");
  EXPECT_EQ(done.state.load(), TaskState::Succeeded);
}

TEST(TaskStatus, ErrorsGrowPastTheirInlineRoom) {
  TaskStatus status;
  status.add_error("one");
  status.add_error("two");
  status.add_error("three");
  ASSERT_EQ(status.errors.size(), 3u);
  EXPECT_EQ(status.errors[0], "one");
  EXPECT_EQ(status.errors[1], "two");
  EXPECT_EQ(status.errors[2], "three");
  status.clear_errors();
  EXPECT_TRUE(status.errors.empty());
}

TEST(TaskStatus, CancelRequestAndConcurrentProgress) {
  TaskStatus status;
  EXPECT_FALSE(status.cancel_requested());
  status.request_cancel();
  status.request_cancel();
  EXPECT_TRUE(status.cancel_requested());

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // Four threads times 1000 steps of 0.025 make 100. One lost update would leave the sum
        // 0.025 short, far outside the 1e-6 tolerance, which only absorbs floating-point rounding.
        status.add_progress(0.025);
      }
    });
  }
  // Joining first ensures that every addition is counted before the load, and that no thread
  // outlives the status it captured by reference.
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_NEAR(status.progress.load(), 100.0, 1e-6);
}

} // namespace
