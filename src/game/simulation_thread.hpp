// The simulation thread: ticks the active game at its fixed rate under the simulation mutex.
#pragma once

#include "game/game_thread.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace tvl {
class Application;
}

namespace tvl::game {

class SimulationThread {
public:
  // One simulation tick of the given game with the owner as its context.
  using TickFunction = std::function<void(Application*, std::uint8_t game)>;

  SimulationThread(Application& owner, std::mutex& mutex);
  // Tests drive the thread without an application and with their own tick.
  SimulationThread(Application* owner, std::mutex& mutex, TickFunction tick);
  ~SimulationThread() = default;
  SimulationThread(const SimulationThread&) = delete;
  SimulationThread& operator=(const SimulationThread&) = delete;

  // Replaces the tick (tests); only while no thread runs.
  void set_tick(TickFunction tick) { tick_ = std::move(tick); }

  // Stepped pacing: the thread ticks only when step() asks, never on wall time, so a test or
  // the game runner decides exactly which ticks run. Set only while no thread runs.
  void set_stepped(bool stepped) { stepped_ = stepped; }
  bool stepped() const { return stepped_; }
  // Stepped pacing: has the thread run one tick and waits for it to end. False when no thread
  // runs or the tick failed (failed() then says so).
  bool step();

  void start();
  void request_stop();
  void join() { thread_.join(); }
  bool is_running() const { return thread_.running(); }

  // Set when a tick threw and the loop ended; the main loop returns to the shell.
  bool failed() const { return failed_.load(); }
  // The failed tick's message; clears the failed state.
  std::string take_error();

  // Microseconds from tick start to tick start for a game id.
  static std::int64_t tick_period_us(std::uint8_t game) { return game == 1 ? 5000 : 4000; }
  // The wait after a tick that took tick_us: the rest of the period, never under 500 µs.
  static std::int64_t wait_period_us(std::uint8_t game, std::int64_t tick_us);

private:
  void run();
  void run_stepped();
  // One tick under the simulation mutex, started_at taken once the mutex is held. False when the
  // tick threw: the failure is recorded and the loop must end.
  bool run_tick(std::uint8_t game, std::chrono::steady_clock::time_point& started_at);

  Application* owner_;
  std::mutex& mutex_;
  TickFunction tick_;
  // Set by the simulation thread when a tick fails; read and cleared by the main thread.
  std::atomic<bool> failed_{false};
  // Written by the simulation thread before failed_ is set; read after seeing it set.
  std::string error_;
  bool stepped_ = false;
  // Stepped pacing: ticks asked for and ticks run since the start, guarded by step_mutex_.
  std::mutex step_mutex_;
  std::condition_variable step_changed_;
  std::uint64_t steps_asked_ = 0;
  std::uint64_t steps_run_ = 0;
  // Last, so the thread is joined before anything it reads goes.
  GameThread thread_;
};

} // namespace tvl::game
