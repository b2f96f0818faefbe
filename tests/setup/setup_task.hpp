// Runs an extractor operation the way the setup wizard's task bodies do, and collects the
// extractor's status messages.
#pragma once

#include "setup/asset_extractor.hpp"
#include "setup/task_status.hpp"

#include <functional>
#include <string>
#include <utility>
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

inline SeenMessage verified_seen(AssetType type) { return {type, StatusMessageKind::Verified, ""}; }
inline SeenMessage error_seen(AssetType type, std::string text) {
  return {type, StatusMessageKind::Error, std::move(text)};
}

std::vector<SeenMessage> drain_messages(AssetExtractor& extractor);

std::vector<std::string> errors_of(const TaskStatus& status);

} // namespace tvl::test
