// Task state transitions, error texts and progress updates of a background setup task.
#include "setup/task_status.hpp"

#include <exception>
#include <utility>

namespace tvl {

void TaskStatus::set_state(TaskState new_state) {
  // One writer at a time, so a read followed by an exchange is enough.
  if (is_final(state.load())) {
    return;
  }
  state.exchange(new_state);
  if (is_final(new_state)) {
    progress.exchange(100.0);
  }
}

void TaskStatus::add_error(std::string text) { errors.push_back(std::move(text)); }

void TaskStatus::clear_errors() { errors.clear(); }

void TaskStatus::fail_with(const char* what) {
  clear_errors();
  add_error("Exception occurred:");
  add_error(what != nullptr ? std::string(what) : std::string("Unknown exception"));
  set_state(TaskState::Failed);
}

void TaskStatus::end_with_current_exception() {
  try {
    throw;
  } catch (const task_cancelled&) {
    set_state(TaskState::Cancelled);
  } catch (const std::exception& e) {
    fail_with(e.what());
  } catch (...) {
    fail_with("Unknown exception");
  }
}

void TaskStatus::fail(std::string text) {
  add_error(std::move(text));
  set_state(TaskState::Failed);
}

void TaskStatus::request_cancel() { cancel_flag.exchange(true); }

bool TaskStatus::cancel_requested() const { return cancel_flag.load(); }

void TaskStatus::add_progress(double amount) {
  double current = progress.load();
  while (!progress.compare_exchange_weak(current, current + amount)) {
  }
}

} // namespace tvl
