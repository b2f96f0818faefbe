// Application metadata table.
#include "platform/app_metadata.hpp"

#include <map>
#include <mutex>

namespace tvl::platform {
namespace {

std::mutex metadata_mutex;
// Guarded by metadata_mutex.
std::map<std::string, std::string>& metadata() {
  static std::map<std::string, std::string> table;
  return table;
}

} // namespace

bool set_app_metadata_property(const std::string& name, const std::string& value) {
  std::lock_guard lock(metadata_mutex);
  if (value.empty())
    metadata().erase(name);
  else
    metadata()[name] = value;
  return true;
}

std::string get_app_metadata_property(const std::string& name) {
  std::lock_guard lock(metadata_mutex);
  auto it = metadata().find(name);
  return it == metadata().end() ? std::string() : it->second;
}

} // namespace tvl::platform
