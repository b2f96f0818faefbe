// A virtual X server of the test's own: what a test captures from the screen cannot be covered by
// the windows of tests running beside it.
#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace tvl::test {

// Starts Xvfb with a screen of the given size on a free display and points DISPLAY at it (for
// this process and the programs it starts) until destroyed; throws when no server starts. Make it
// before SDL's video starts and let it go after SDL's video ends. The server also ends when the
// thread that made it does (the process ended early): make it on a thread that outlives it.
class PrivateDisplay {
public:
  PrivateDisplay(int width, int height);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return name_; }

private:
  pid_t pid_ = -1;
  std::string name_;
  std::optional<std::string> old_display_;
};

} // namespace tvl::test
