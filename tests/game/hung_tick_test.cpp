// A simulation tick that never ends, as a test's hang guard meets it: spinning with the simulation
// mutex held, it leaves the frames waiting on that mutex, where no request to end the run reaches
// them. The guard says what hung as soon as it sees it, and ends the process itself.
#include "core/app_globals.hpp"
#include "game/simulation_thread.hpp"
#include "support/eventually.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tvl::game {
namespace {

using namespace std::chrono_literals;

// Frames, each holding the simulation mutex as the program's frame step does, beside a free-running
// simulation thread whose tick, once three frames have passed, spins and never lets the mutex go.
// The guard's request to end the run is a flag the next frame would read.
[[noreturn]] void run_frames_beside_a_spinning_tick() {
  active_game = 1;
  std::mutex mutex;
  std::atomic<int> frames{0};
  std::atomic<bool> released{false};
  SimulationThread sim(nullptr, mutex, [&](Runtime*, std::uint8_t) {
    if (frames < 3) return;
    while (!released) {
    }
  });
  std::atomic<bool> quit{false};
  test::HangGuard guard("The frames", 1s, [&] { quit = true; });
  sim.start();
  while (!quit) {
    { const std::lock_guard lock(mutex); }
    guard.progress("frame " + std::to_string(++frames));
    std::this_thread::sleep_for(10ms);
  }
  // Not reached: the spinning tick would keep the thread from being joined.
  std::_Exit(0);
}

TEST(HungTickDeathTest, ATickSpinningWithTheSimulationMutexIsToldAndEndsTheProcess) {
  // A new process runs the frames: fork would copy this one's threads half-way.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      run_frames_beside_a_spinning_tick(), ::testing::ExitedWithCode(test::hung_test_status),
      "HungTickDeathTest.*The frames: no progress while it had 1 s to run .* after [0-9]+ steps \\(the "
      "last finished: frame [0-9]+\\); the hang guard ends the run.*"
      "the run did not end in the 1 s it had to run .*: the hang guard ends the process");
}

} // namespace
} // namespace tvl::game
