// Application hints and metadata, and their SDL2 forms.
#include "platform/app_metadata.hpp"

#include <SDL.h>
#include <cstdlib>
#include <cstring>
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

// replace: a hint replaces what is there; the metadata only fills in where nothing was set, so a
// hint (or the user's own environment) wins over it.
void set_window_class(const char* id, bool replace) {
  ::setenv(x11_window_class_variable, id, replace ? 1 : 0);
  ::setenv(wayland_app_id_variable, id, replace ? 1 : 0);
}

} // namespace

void set_app_hint(const char* name, const char* value) {
  SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
  if (std::strcmp(name, app_id_hint) == 0 && value && *value) set_window_class(value, true);
}

bool set_app_metadata_property(const std::string& name, const std::string& value) {
  {
    std::lock_guard lock(metadata_mutex);
    if (value.empty())
      metadata().erase(name);
    else
      metadata()[name] = value;
  }
  if (value.empty()) return true;
  if (name == app_metadata_name)
    SDL_SetHintWithPriority(app_name_hint, value.c_str(), SDL_HINT_DEFAULT);
  else if (name == app_metadata_identifier)
    set_window_class(value.c_str(), false);
  return true;
}

std::string get_app_metadata_property(const std::string& name) {
  std::lock_guard lock(metadata_mutex);
  auto it = metadata().find(name);
  return it == metadata().end() ? std::string() : it->second;
}

} // namespace tvl::platform
