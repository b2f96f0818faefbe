// Console calls on Linux: the terminal that started us is already our console.
#include "platform/console.hpp"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace tvl::platform {

namespace {

// A standard descriptor that was closed when the process started would go to the next file the
// program opens (the log file, say), and whatever is written to that standard stream would land
// in that file. Each closed one is bound to /dev/null first.
void bind_closed_std_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Lower descriptors are open by now, so the lowest free one is fd itself.
    const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

} // namespace

void attach_console() { redirect_std_streams(); }

void redirect_std_streams() {
  bind_closed_std_descriptors();
  // The streams are bound to the descriptors already; only clear any error state they picked up.
  std::wcout.clear();
  std::cout.clear();
  std::wcerr.clear();
  std::cerr.clear();
}

void hide_console_window() {
  // There is no console window to hide, but a process started without a terminal may have its
  // standard descriptors closed.
  bind_closed_std_descriptors();
}

} // namespace tvl::platform
