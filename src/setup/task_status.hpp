// Shared progress, state, cancel flag and error texts of one background setup task.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/container/small_vector.hpp>

namespace tvl {

// Thrown by a task body to end itself as cancelled; deliberately not a std::exception so
// generic handlers do not turn a cancel into a failure.
struct task_cancelled {};

enum class TaskState : std::int16_t {
  Idle = 0,
  Queued = 1,
  Running = 2,
  Succeeded = 3,
  Failed = 4,
  Cancelled = 5,
};

constexpr bool is_final(TaskState state) {
  return state == TaskState::Succeeded || state == TaskState::Failed || state == TaskState::Cancelled;
}

class TaskStatus {
public:
  TaskStatus() = default;
  TaskStatus(const TaskStatus&) = delete;
  TaskStatus& operator=(const TaskStatus&) = delete;

  // Written by the task thread, read by the UI thread every frame (percent, 0..100).
  std::atomic<double> progress{0.0};
  // The UI thread writes Queued before posting; afterwards only the task thread writes it.
  std::atomic<TaskState> state{TaskState::Idle};
  // Written by the UI thread, read by the task thread between steps.
  std::atomic<bool> cancel_flag{false};
  // Task thread only while it runs; the UI thread reads it after the task's future is ready.
  boost::container::small_vector<std::string, 2> errors;

  // Final states stick; entering one pins progress to exactly 100.
  void set_state(TaskState new_state);
  void add_error(std::string text);
  void clear_errors();
  void fail_with(const char* what);
  // Adds the error text and ends the task as failed.
  void fail(std::string text);
  // From inside a catch handler: a task_cancelled ends the task as cancelled, anything else as
  // failed with the exception's text.
  void end_with_current_exception();
  void request_cancel();
  bool cancel_requested() const;
  // Adds a share to the progress; concurrent writers never lose an update.
  void add_progress(double amount);
};

} // namespace tvl
