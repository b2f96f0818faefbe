// Simulation thread: the wait period, the simulation mutex, failing ticks and stepped pacing.
#include "core/app_globals.hpp"
#include "game/simulation_thread.hpp"
#include "support/eventually.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tvl::game {
namespace {

struct ActiveGame {
  explicit ActiveGame(std::uint8_t g) { active_game = g; }
  ~ActiveGame() { active_game = 0; }
};

using tvl::test::eventually;

TEST(SimulationThread, WaitNeverDropsBelow500Microseconds) {
  EXPECT_EQ(SimulationThread::wait_period_us(2, 3600), 500);
  EXPECT_EQ(SimulationThread::wait_period_us(2, 4600), 500);
  EXPECT_EQ(SimulationThread::wait_period_us(2, 3499), 501);
  EXPECT_EQ(SimulationThread::wait_period_us(1, 1000), 4000);
  EXPECT_EQ(SimulationThread::wait_period_us(2, 0), 4000);
}

// The next tick falls due one period after the last one was due, however late that one started,
// so a late wake-up costs no tick: it starts there, or 500 µs after the last tick when that is
// later, and the schedule stays. Only a thread that has fallen far behind counts from the tick.
TEST(SimulationThread, NextTickKeepsTheScheduleOfTheLastOne) {
  using us = std::chrono::microseconds;
  using T = SimulationThread::TimePoint;
  const T due{std::chrono::seconds(10)};
  struct Case {
    const char* what;
    std::uint8_t game;
    us started, ended, next_due, next_at;
  };
  const Case cases[] = {
      {"on time", 2, us(0), us(150), us(4000), us(4000)},
      {"on time, older game", 1, us(0), us(150), us(5000), us(5000)},
      {"woken 1.5 ms late", 2, us(1500), us(1650), us(4000), us(4000)},
      {"woken 3.9 ms late", 2, us(3900), us(4000), us(4000), us(4500)},
      {"a tick of 4600 us", 2, us(0), us(4600), us(4000), us(5100)},
      {"woken 90 ms late", 1, us(90000), us(90200), us(5000), us(90700)},
      {"woken 150 ms late: the missed ticks are dropped", 2, us(150000), us(150200), us(154000), us(154000)},
  };
  for (const Case& c : cases) {
    const SimulationThread::NextTick next =
        SimulationThread::next_tick(c.game, due, due + c.started, due + c.ended);
    EXPECT_EQ(next.due - due, c.next_due) << c.what;
    EXPECT_EQ(next.at - due, c.next_at) << c.what;
  }
}

// The running thread keeps that schedule, on a clock the test drives: each wait ends at its
// time, the tenth 30 ms late, and each tick takes 100 µs. The ticks after the late one catch up
// and then start where they would have without it, so no tick is lost and none is pushed back.
TEST(SimulationThread, ARunningThreadCatchesUpALateWakeOnItsSchedule) {
  using namespace std::chrono_literals;
  using T = SimulationThread::TimePoint;
  ActiveGame active(2);
  std::mutex mutex;
  SimulationThread sim(nullptr, mutex, nullptr);
  // Read and moved by the simulation thread alone; the test reads them once it has ended.
  T now{10s};
  int waits = 0;
  std::vector<T> starts;
  sim.set_pace_clock({[&] { return now; },
                      [&](T due) {
                        now = std::max(now, due);
                        if (++waits == 10) now += 30ms;
                      }});
  sim.set_tick([&](Runtime*, std::uint8_t) {
    starts.push_back(now);
    now += 100us;
    if (starts.size() == 40) sim.request_stop();
  });
  sim.start();
  sim.join();
  ASSERT_EQ(starts.size(), 40u);
  const auto at = [&](std::size_t tick) {
    return std::chrono::duration_cast<std::chrono::microseconds>(starts[tick] - starts[0]).count();
  };
  EXPECT_EQ(at(9), 9 * 4000) << "on time before the late wake";
  EXPECT_EQ(at(10), 70000) << "the late tick";
  // Catching up, each tick starts 500 µs after the one before it ended.
  EXPECT_EQ(at(11), 70600);
  for (std::size_t tick = 19; tick < starts.size(); ++tick)
    EXPECT_EQ(at(tick), static_cast<std::int64_t>(tick) * 4000) << "tick " << tick << " back on the schedule";
}

TEST(SimulationThread, TicksOnlyWhileHoldingTheSimulationMutex) {
  ActiveGame active(2);
  std::mutex mutex;
  std::atomic<int> ticks{0};
  SimulationThread sim(nullptr, mutex, [&](Runtime*, std::uint8_t) { ++ticks; });
  sim.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int held;
  {
    std::lock_guard lock(mutex);
    held = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ticks.load(), held);
  }
  EXPECT_TRUE(eventually([&] { return ticks.load() > held; }));
  sim.request_stop();
  sim.join();
  EXPECT_FALSE(sim.is_running());
}

TEST(SimulationThread, FailingTickEndsTheLoopWithoutEndingTheProcess) {
  ActiveGame active(1);
  std::mutex mutex;
  std::atomic<int> ticks{0};
  SimulationThread sim(nullptr, mutex, [&](Runtime*, std::uint8_t) {
    if (++ticks == 3) throw std::runtime_error("Invalid road data file");
  });
  sim.start();
  ASSERT_TRUE(eventually([&] { return sim.failed(); }));
  EXPECT_FALSE(sim.is_running());
  sim.join();
  EXPECT_EQ(ticks.load(), 3);
  EXPECT_TRUE(mutex.try_lock()); // released by the failing tick
  mutex.unlock();
  EXPECT_EQ(sim.take_error(), "Invalid road data file");
  EXPECT_FALSE(sim.failed());
  // The thread can be started again for the next game.
  sim.start();
  sim.request_stop();
  sim.join();
}

TEST(SimulationThread, SteppedThreadRunsExactlyTheTicksAskedFor) {
  ActiveGame active(2);
  std::mutex mutex;
  std::atomic<int> ticks{0};
  std::atomic<bool> on_own_thread{true};
  const auto caller = std::this_thread::get_id();
  SimulationThread sim(nullptr, mutex, [&](Runtime*, std::uint8_t game) {
    if (std::this_thread::get_id() == caller || game != 2) on_own_thread = false;
    if (++ticks == 4) throw std::runtime_error("Invalid road data file");
  });
  EXPECT_FALSE(sim.step()); // nothing runs yet
  sim.set_stepped(true);
  sim.start();
  // Wall time passes without a tick.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(ticks.load(), 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(sim.step());
    EXPECT_EQ(ticks.load(), i); // done when step returns, not later
  }
  EXPECT_TRUE(on_own_thread.load());
  // A failing tick ends the loop as at the fixed rate, and the step says so.
  EXPECT_FALSE(sim.step());
  EXPECT_TRUE(sim.failed());
  EXPECT_FALSE(sim.step());
  EXPECT_EQ(ticks.load(), 4);
  sim.join();
  EXPECT_EQ(sim.take_error(), "Invalid road data file");

  // Started again it waits for steps; a stop ends it without one.
  sim.start();
  EXPECT_TRUE(sim.step());
  EXPECT_EQ(ticks.load(), 5);
  sim.request_stop();
  sim.join();
  EXPECT_FALSE(sim.is_running());
}

} // namespace
} // namespace tvl::game
