// Task running and message collection for the setup tests.
#include "setup_task.hpp"

#include <exception>

namespace tvl::test {

// Runs setup operations as tasks and turns their outcome into plain values tests can compare. A
// cancel requested beforehand returns false without running the body or changing the state.
bool run_setup_task(TaskStatus& status, const std::function<bool()>& body) {
  if (status.cancel_requested()) {
    return false;
  }
  status.set_state(TaskState::Running);
  try {
    return body();
  } catch (const task_cancelled&) {
    status.set_state(TaskState::Cancelled);
  } catch (const std::exception& e) {
    status.fail_with(e.what());
  } catch (...) {
    // Reached by exceptions not derived from std::exception, which carry no text to pass on.
    status.fail_with(nullptr);
  }
  return false;
}

std::vector<SeenMessage> drain_messages(AssetExtractor& extractor) {
  std::vector<SeenMessage> seen;
  StatusMessage message;
  // Popping consumes the messages, so a second drain returns only newer ones.
  while (extractor.pop_status(message)) {
    seen.push_back({message.type(), message.kind, std::string(message.message_text())});
  }
  return seen;
}

std::vector<std::string> errors_of(const TaskStatus& status) {
  return {status.errors.begin(), status.errors.end()};
}

} // namespace tvl::test
