// The simulation thread: ticks the active game at its fixed rate under the simulation mutex.
//
// What each thread owns, for both games:
//
// - Game state is the simulation thread's while a game runs: the car simulation records
//   (game::car_sim_records), the race, grouping and link state and the game-side sound voices,
//   everything a tick may read or write, and the race records' fields the computer cars read
//   (weight_row, target_position, track_distance, race_position). A tick holds the simulation
//   mutex from start to end.
// - The main thread owns what only it uses: the drawn objects, the sprites and quads it builds,
//   the camera it hands to the renderer, the shell's windows.
//
// The main thread touches game state only while it holds the simulation mutex, reads included:
// a read beside the tick's write can see half of it. So it hands work to the tick in one of two
// ways:
//
// - Under the mutex. Each game's frame step (GameEntry::tick_frame: the mode machine, the race
//   step, the HUD's behaviours, the link messages' handlers, the sounds) runs whole under it,
//   taken once by the application; it does not draw and waits for no other thread, so a tick
//   waits at most one frame step. Game code that can also be called outside the frame step
//   takes it through SimulationLock, which shares a hold this thread already has. The shell's
//   "Quit Race" takes it too.
// - As a request the tick applies, for a value the tick decides on or that comes from outside
//   the frame step: an atomic the frame step or the settings store and the tick reads (the
//   shifter type, the newer game's transmission choice, which the tick's manual override also
//   clears so that car 0's next controls latch keeps the gearbox manual).
//
// Within the frame step the frame reads the cars from their race records, the copy published
// under the mutex each frame, and the HUDs draw from them and from copies taken there.
#pragma once

#include "game/game_thread.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace tvl::game {

class Runtime;

// A hold of the simulation mutex by game code on the main thread. A hold taken while this thread
// already holds the same mutex through another SimulationLock shares the outer one, so that a
// frame step holding it may call game code that takes it for itself.
class SimulationLock {
public:
  explicit SimulationLock(std::mutex& mutex);
  ~SimulationLock();
  SimulationLock(const SimulationLock&) = delete;
  SimulationLock& operator=(const SimulationLock&) = delete;

private:
  // Null for a hold that shares an outer one.
  std::mutex* taken_ = nullptr;
  static thread_local const std::mutex* held_;
};

class SimulationThread {
public:
  // One simulation tick of the given game with the owner as its context.
  using TickFunction = std::function<void(Runtime*, std::uint8_t game)>;

  SimulationThread(Runtime& owner, std::mutex& mutex);
  // Tests drive the thread without an application and with their own tick.
  SimulationThread(Runtime* owner, std::mutex& mutex, TickFunction tick);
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
  // runs or the tick failed (failed() then says so). `waiting`, when given, is called on the
  // calling thread every tenth of a second while the tick has not ended, so that a test can bound
  // the wait on a clock of its own; should it throw, the tick stays asked for.
  bool step(const std::function<void()>& waiting = {});

  void start();
  void request_stop();
  void join() { thread_.join(); }
  bool is_running() const { return thread_.running(); }

  // Set when a tick threw and the loop ended; the main loop returns to the shell.
  bool failed() const { return failed_.load(); }
  // The failed tick's message; clears the failed state.
  std::string take_error();

  // How long the ticks since the start waited for the simulation mutex (a frame holding it): how
  // many ticks ran, how many waited more than lock_wait_noted, the sum and the longest wait.
  // Read on any thread.
  struct LockWaits {
    std::uint64_t ticks = 0;
    std::uint64_t held_up = 0;
    std::chrono::nanoseconds total{0};
    std::chrono::nanoseconds longest{0};
  };
  static constexpr std::chrono::microseconds lock_wait_noted{50};
  LockWaits lock_waits() const;

  // Microseconds from tick start to tick start for a game id.
  static std::int64_t tick_period_us(std::uint8_t game) { return game == 1 ? 5000 : 4000; }
  // The wait after a tick that took tick_us: the rest of the period, never under 500 µs.
  static std::int64_t wait_period_us(std::uint8_t game, std::int64_t tick_us);
  // The tick after one that was due at due, started at started and ended at ended: its place on
  // the schedule, one period on, and when it starts, there or 500 µs after the last tick when that
  // is later. The schedule, not the last start, sets the pace: a thread woken late (a busy
  // machine's drawing threads holding every core) does not push every later tick back, it catches
  // up with ticks at least 500 µs apart. Only a thread further behind than most_behind (a stall, a
  // debugger) drops the missed ticks and counts the period from the last tick, as the wait alone
  // would.
  using TimePoint = std::chrono::steady_clock::time_point;
  struct NextTick {
    TimePoint due;
    TimePoint at;
  };
  static NextTick next_tick(std::uint8_t game, TimePoint due, TimePoint started, TimePoint ended);
  static constexpr std::chrono::milliseconds most_behind{100};

  // The clock the free-running thread keeps its schedule on: the time now, and a wait until a
  // time. The steady clock and a precise wait, unless a test drives a clock of its own. Set only
  // while no thread runs.
  struct PaceClock {
    std::function<TimePoint()> now;
    std::function<void(TimePoint)> wait_until;
  };
  void set_pace_clock(PaceClock clock) { pace_clock_ = std::move(clock); }

private:
  void run();
  void run_stepped();
  // One tick under the simulation mutex, started_at taken once the mutex is held. False when the
  // tick threw: the failure is recorded and the loop must end.
  bool run_tick(std::uint8_t game, TimePoint& started_at);
  void note_lock_wait(std::chrono::nanoseconds waited);
  static PaceClock steady_pace();

  Runtime* owner_;
  std::mutex& mutex_;
  TickFunction tick_;
  // Set by the simulation thread when a tick fails; read and cleared by the main thread.
  std::atomic<bool> failed_{false};
  // The ticks' waits for the mutex, written by the simulation thread.
  std::atomic<std::uint64_t> ticks_{0};
  std::atomic<std::uint64_t> held_up_{0};
  std::atomic<std::int64_t> wait_total_ns_{0};
  std::atomic<std::int64_t> wait_longest_ns_{0};
  // Written by the simulation thread before failed_ is set; read after seeing it set.
  std::string error_;
  bool stepped_ = false;
  PaceClock pace_clock_ = steady_pace();
  // Stepped pacing: ticks asked for and ticks run since the start, guarded by step_mutex_.
  std::mutex step_mutex_;
  std::condition_variable step_changed_;
  std::uint64_t steps_asked_ = 0;
  std::uint64_t steps_run_ = 0;
  // Last, so the thread is joined before anything it reads goes.
  GameThread thread_;
};

} // namespace tvl::game
