// Keeps the Vulkan driver and layer libraries mapped until the process ends, so leaks inside
// them stay attributable (and suppressible) after the loader has unloaded them.
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepDriversLoaded {
  KeepDriversLoaded() {
    for (const char* name : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
      dlopen(name, RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL);
  }
};

const KeepDriversLoaded keep_drivers_loaded;

} // namespace
