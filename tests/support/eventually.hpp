// Waiting in a test for a condition another thread makes true.
#pragma once

#include <chrono>
#include <thread>

namespace tvl::test {

// Polls every 2 ms until done holds or the limit has passed, and says whether it held. A busy
// machine may take long, so the default limit is generous; it only matters when the test fails.
template <class F>
bool eventually(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

} // namespace tvl::test
