// Console calls on Linux: the terminal that started us is already our console.
#include "platform/console.hpp"

#include <iostream>

namespace tvl::platform {

void attach_console() { redirect_std_streams(); }

void redirect_std_streams() {
  // The descriptors are already bound; only clear any error state the streams picked up.
  std::wcout.clear();
  std::cout.clear();
  std::wcerr.clear();
  std::cerr.clear();
}

void hide_console_window() {}

} // namespace tvl::platform
