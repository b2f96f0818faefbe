// The launch's steps, kept under one lock as other threads add theirs.
#include "platform/launch_timeline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>

#include <time.h>

namespace tvl::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Timeline {
  std::mutex lock;
  // Guarded by lock, as every field below.
  Clock::time_point start;
  // Counts the launches begun, so a span of an earlier one is not taken into the next.
  std::uint64_t generation = 0;
  bool running = false;
  double total_ms = 0;
  double first_frame_ms = 0;
  // The process's CPU reading at the start, then its CPU time to the end once ended.
  double process_cpu_ms = 0;
  std::vector<LaunchStep> main_steps;
  std::vector<LaunchStep> background_steps;
};

Timeline& timeline() {
  static Timeline t;
  return t;
}

// The calling thread's CPU time in milliseconds.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The CPU time of every thread of the process in milliseconds.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Ends the main thread's open step at `now`; with the lock held. Its CPU time counts from its
// start's thread CPU reading, kept in cpu_ms while it runs.
void close_open_step(Timeline& t, double now, double cpu_now) {
  if (t.main_steps.empty() || t.main_steps.back().end_ms >= 0) return;
  LaunchStep& step = t.main_steps.back();
  step.end_ms = now;
  step.cpu_ms = cpu_now - step.cpu_ms;
}

} // namespace

void begin_launch() {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  t.start = Clock::now();
  ++t.generation;
  t.running = true;
  t.total_ms = 0;
  t.first_frame_ms = 0;
  t.process_cpu_ms = process_cpu_ms();
  t.main_steps.clear();
  t.background_steps.clear();
}

void launch_step(std::string_view name) {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  if (!t.running) return;
  const double now = ms_since(t.start);
  const double cpu_now = thread_cpu_ms();
  close_open_step(t, now, cpu_now);
  t.main_steps.push_back({std::string(name), now, -1.0, cpu_now, false});
}

void mark_first_frame() {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  if (t.running && t.first_frame_ms == 0) t.first_frame_ms = ms_since(t.start);
}

void end_launch() {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  if (!t.running) return;
  const double now = ms_since(t.start);
  close_open_step(t, now, thread_cpu_ms());
  t.total_ms = now;
  t.process_cpu_ms = process_cpu_ms() - t.process_cpu_ms;
  if (t.first_frame_ms == 0) t.first_frame_ms = now;
  t.running = false;
}

bool launching() {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  return t.running;
}

LaunchSpan::LaunchSpan(std::string_view name) : name_(name) {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  if (!t.running) return;
  start_ms_ = ms_since(t.start);
  start_cpu_ms_ = thread_cpu_ms();
  generation_ = t.generation;
}

LaunchSpan::~LaunchSpan() {
  if (start_ms_ < 0) return;
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  // A launch begun anew meanwhile is another launch.
  if (t.generation != generation_) return;
  t.background_steps.push_back(
      {std::move(name_), start_ms_, ms_since(t.start), thread_cpu_ms() - start_cpu_ms_, true});
}

std::vector<LaunchStep> launch_steps() {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  std::vector<LaunchStep> steps = t.main_steps;
  std::vector<LaunchStep> others = t.background_steps;
  std::sort(others.begin(), others.end(),
            [](const LaunchStep& a, const LaunchStep& b) { return a.start_ms < b.start_ms; });
  steps.insert(steps.end(), others.begin(), others.end());
  return steps;
}

double launch_total_ms() {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  return t.total_ms;
}

double launch_process_cpu_ms() {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  return t.running ? 0.0 : t.process_cpu_ms;
}

double launch_first_frame_ms() {
  Timeline& t = timeline();
  const std::lock_guard guard(t.lock);
  return t.first_frame_ms;
}

std::string describe_launch(const std::vector<LaunchStep>& steps, bool with_cpu) {
  std::string text;
  for (const LaunchStep& step : steps) {
    if (!text.empty()) text += ", ";
    const double ms = step.end_ms >= 0 ? step.end_ms - step.start_ms : 0.0;
    const std::string figures =
        with_cpu ? fmt::format("{:.1f}/{:.1f}", ms, step.cpu_ms) : fmt::format("{:.1f}", ms);
    text += step.background ? fmt::format("[{} {}]", step.name, figures)
                            : fmt::format("{} {}", step.name, figures);
  }
  return text;
}

} // namespace tvl::platform
