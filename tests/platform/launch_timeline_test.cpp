// The launch's steps: the main thread's one after another up to the first frame, other threads'
// work beside them, and the log line made of them.
#include "platform/launch_timeline.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tvl::platform {
namespace {

std::vector<std::string> names(const std::vector<LaunchStep>& steps) {
  std::vector<std::string> out;
  for (const LaunchStep& step : steps) out.push_back(step.background ? "[" + step.name + "]" : step.name);
  return out;
}

TEST(LaunchTimeline, MainThreadStepsFollowOneAnotherUntilTheFirstFrame) {
  begin_launch();
  EXPECT_TRUE(launching());
  launch_step("window");
  launch_step("Vulkan context");
  launch_step("first frame");
  end_launch();
  EXPECT_FALSE(launching());
  // A game entered again later is no launch, and a second end changes nothing.
  launch_step("game boot");
  const double total = launch_total_ms();
  end_launch();
  EXPECT_EQ(launch_total_ms(), total);

  const std::vector<LaunchStep> steps = launch_steps();
  ASSERT_EQ(names(steps), (std::vector<std::string>{"window", "Vulkan context", "first frame"}));
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i].end_ms, steps[i + 1].start_ms) << i;
  EXPECT_EQ(steps.back().end_ms, total);
  for (const LaunchStep& step : steps) {
    EXPECT_LE(step.start_ms, step.end_ms) << step.name;
    EXPECT_GE(step.cpu_ms, 0.0) << step.name;
  }

  // A new launch forgets the last one's steps.
  begin_launch();
  EXPECT_TRUE(launch_steps().empty());
  EXPECT_EQ(launch_total_ms(), 0.0);
  end_launch();
}

TEST(LaunchTimeline, TheWindowsFirstFrameIsMarkedOnTheWayToTheEnd) {
  begin_launch();
  launch_step("window");
  EXPECT_EQ(launch_first_frame_ms(), 0.0);
  mark_first_frame();
  const double first = launch_first_frame_ms();
  EXPECT_GT(first, 0.0);
  // Only the first mark counts, and the launch runs on to its end.
  launch_step("game boot");
  mark_first_frame();
  EXPECT_EQ(launch_first_frame_ms(), first);
  EXPECT_TRUE(launching());
  end_launch();
  EXPECT_EQ(launch_first_frame_ms(), first);
  EXPECT_GE(launch_total_ms(), first);
  ASSERT_EQ(names(launch_steps()), (std::vector<std::string>{"window", "game boot"}));

  // Without a mark the end is the first frame; a new launch forgets the mark.
  begin_launch();
  EXPECT_EQ(launch_first_frame_ms(), 0.0);
  end_launch();
  EXPECT_EQ(launch_first_frame_ms(), launch_total_ms());
  mark_first_frame();
  EXPECT_EQ(launch_first_frame_ms(), launch_total_ms());
}

TEST(LaunchTimeline, OtherThreadsWorkGoesBesideTheMainThreadsSteps) {
  begin_launch();
  launch_step("UI layer");
  std::thread reader([] { const LaunchSpan span("sound ROMs"); });
  reader.join();
  // A span begun before a new launch belongs to the old one.
  auto stale = std::make_unique<LaunchSpan>("stale");
  launch_step("game boot");
  end_launch();
  // Work begun after the first frame is no part of the launch.
  std::thread late([] { const LaunchSpan span("never"); });
  late.join();

  const std::vector<LaunchStep> first = launch_steps();
  EXPECT_EQ(names(first), (std::vector<std::string>{"UI layer", "game boot", "[sound ROMs]"}));
  begin_launch();
  stale.reset();
  EXPECT_TRUE(launch_steps().empty());
  end_launch();
}

TEST(LaunchTimeline, DescribesEachStepInMilliseconds) {
  const std::vector<LaunchStep> steps{{"window", 0.0, 12.34, 10.0, false},
                                      {"game boot", 12.34, 40.0, 20.0, false},
                                      {"sound ROMs", 5.0, 30.0, 25.0, true}};
  EXPECT_EQ(describe_launch(steps), "window 12.3, game boot 27.7, [sound ROMs 25.0]");
  EXPECT_EQ(describe_launch(steps, true), "window 12.3/10.0, game boot 27.7/20.0, [sound ROMs 25.0/25.0]");
}

// The driver builds its code on threads of its own: the launch's CPU time is the whole process's.
TEST(LaunchTimeline, CountsTheCpuTimeOfEveryThreadOfTheProcess) {
  begin_launch();
  double worker_cpu_ms = 0;
  std::thread worker([&] {
    const auto thread_cpu_ms = [] {
      timespec t{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    volatile std::uint64_t spin = 0;
    while (thread_cpu_ms() < 30.0) spin = spin + 1;
    worker_cpu_ms = thread_cpu_ms();
  });
  worker.join();
  EXPECT_EQ(launch_process_cpu_ms(), 0.0) << "before the launch has ended";
  end_launch();
  EXPECT_GE(launch_process_cpu_ms(), worker_cpu_ms);
}

} // namespace
} // namespace tvl::platform
