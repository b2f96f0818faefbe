// Runs an extractor operation the way the setup wizard's task bodies do, and collects the
// extractor's status messages.
#pragma once

#include "setup/asset_extractor.hpp"
#include "setup/task_status.hpp"

#include <functional>
#include <string>
#include <vector>

namespace tvl::test {

// Cancel first, then Running, then the operation; exceptions become the task's final state.
bool run_setup_task(TaskStatus& status, const std::function<bool()>& body);

struct SeenMessage {
  AssetType type;
  StatusMessageKind kind;
  std::string text;
  friend bool operator==(const SeenMessage&, const SeenMessage&) = default;
};

std::vector<SeenMessage> drain_messages(AssetExtractor& extractor);

std::vector<std::string> errors_of(const TaskStatus& status);

} // namespace tvl::test
