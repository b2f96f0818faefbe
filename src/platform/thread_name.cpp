// Thread names on Linux: the kernel's comm field of the calling thread.
#include "platform/thread_name.hpp"

#include <pthread.h>

#include <cstring>

namespace tvl::platform {

void set_current_thread_name(const char* name) {
  // pthread_setname_np refuses names past 15 characters outright; cut them instead.
  char cut[16]{};
  std::strncpy(cut, name, sizeof cut - 1);
  pthread_setname_np(pthread_self(), cut);
}

} // namespace tvl::platform
