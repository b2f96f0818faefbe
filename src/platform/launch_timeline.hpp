// What the launch from the start of the process to the game's first frame is made of: the main
// thread's steps one after another, and work handed to other threads beside them. The window shows
// its first frame on the way (marked), before the game boots behind it. The log gets the breakdown
// once the game's first frame is presented; the launch benchmark reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::platform {

struct LaunchStep {
  std::string name;
  // Milliseconds from the launch's start.
  double start_ms = 0;
  double end_ms = 0;
  // The CPU time of the thread that ran it, which a loaded machine does not stretch.
  double cpu_ms = 0;
  // Run beside the main thread (its steps never overlap one another; these may).
  bool background = false;
};

// Starts a launch: earlier steps are forgotten and the clock starts at 0. Main thread.
void begin_launch();
// The main thread's next step: the step before it ends here. Nothing once the launch has ended
// (a game entered again later is no launch).
void launch_step(std::string_view name);
// The window's first frame was presented: the launch goes on to the game's first frame. Main
// thread; only the first call of a launch counts.
void mark_first_frame();
// The launch's last step ends: the game's first frame was presented. Main thread; only the first
// call after begin_launch counts.
void end_launch();
// Whether a launch has begun and not yet ended.
bool launching();

// Times work of another thread from its construction to its destruction, when it starts while the
// launch runs. Any thread.
class LaunchSpan {
public:
  explicit LaunchSpan(std::string_view name);
  ~LaunchSpan();
  LaunchSpan(const LaunchSpan&) = delete;
  LaunchSpan& operator=(const LaunchSpan&) = delete;

private:
  std::string name_;
  double start_ms_ = -1;
  double start_cpu_ms_ = 0;
  std::uint64_t generation_ = 0;
};

// The steps of the last launch, main-thread steps first in order, then the others by start.
std::vector<LaunchStep> launch_steps();
// Milliseconds from the start to the end of the last launch; 0 while it has not ended.
double launch_total_ms();
// The CPU time of every thread of the process, the driver's own among them, from the launch's
// start to its end: what the launch costs whatever the machine's load. 0 while it has not ended.
double launch_process_cpu_ms();
// Milliseconds from the start to the window's first frame of the last launch; 0 before it (an end
// without the mark puts it at the end: that first frame was the game's).
double launch_first_frame_ms();

// "window 21.0, Vulkan context 80.4, ..., [pipelines 35.2]" (the others in brackets); with
// with_cpu each step's CPU time follows its wall time: "window 21.0/18.2".
std::string describe_launch(const std::vector<LaunchStep>& steps, bool with_cpu = false);

} // namespace tvl::platform
