// Thread priority on Linux: a lower nice value for the calling thread alone.
#include "platform/thread_priority.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tvl::platform {

namespace {
// What an ordinary user may often reach through RLIMIT_NICE; more needs privileges.
constexpr int raised_nice = -10;
} // namespace

bool raise_thread_priority() {
  // On Linux a thread id names one thread for setpriority.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  return ::setpriority(PRIO_PROCESS, tid, raised_nice) == 0;
}

} // namespace tvl::platform
