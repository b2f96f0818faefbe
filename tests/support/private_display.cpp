// A private Xvfb: started with -displayfd, so the server itself picks a free display number and
// reports it once it accepts connections.
#include "support/private_display.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvl::test {

PrivateDisplay::PrivateDisplay(int width, int height) {
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t test = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // The server ends with the test's thread, also when a hang guard ends the process without its
    // destructors: a server left to run holds its display and its memory on a developer's machine.
    // A test that ended before the signal was set is seen here, by the parent the server now has.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != test) ::_exit(127);
    // The write end stays open across exec under a fixed number; everything else closes, also what
    // the test left open across exec (the pipes ctest or a death test reads the output from, which
    // would not end while the server holds them).
    if (::dup2(ready[1], 3) < 0) ::_exit(127);
    if (::close_range(4, ~0U, 0) != 0)
      for (int fd = 4; fd < 1024; ++fd) ::close(fd);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  std::string number;
  pollfd fd{ready[0], POLLIN, 0};
  // A loaded machine may take a while to start a server; a minute is the failure guard.
  while (number.find('\n') == std::string::npos && ::poll(&fd, 1, 60000) > 0) {
    char buffer[16];
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  if (const char* old = std::getenv("DISPLAY")) old_display_ = old;
  ::setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  if (old_display_)
    ::setenv("DISPLAY", old_display_->c_str(), 1);
  else
    ::unsetenv("DISPLAY");
  ::kill(pid_, SIGTERM);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

} // namespace tvl::test
