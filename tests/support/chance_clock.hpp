// The time a program has had to run: wall time less what its threads spent waiting for a core.
// Test waits and hang guards count in it, so a machine too busy to run the program stretches
// their limits instead of failing a run that only went slowly, while a program that hangs,
// spinning or asleep on a lock, fails once it has had the limit to run. CPU time alone would not
// do: a program asleep on a lock takes none however long it is given. A wait on another process
// (the display server) counts whole, as the program could have run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>

namespace tvl::test {

class ChanceClock {
public:
  // One look at a program: the wall time, and for each of its threads (by id) how long it has
  // waited for a core since it started, as the scheduler counts it. age is the wall time since the
  // test's own process started, which its time limit counts (see test_time_limit).
  struct Reading {
    std::chrono::nanoseconds wall{0};
    std::map<long, std::chrono::nanoseconds> waited;
    std::chrono::nanoseconds age{0};
  };
  using Source = std::function<Reading()>;

  // The threads of the calling process, or of the process pid (a program the test started).
  // Where the system shows no thread's waits, every stretch counts whole, as wall time.
  explicit ChanceClock(pid_t pid = 0);
  // Readings a test makes up.
  explicit ChanceClock(Source source);

  // The time the program has had to run since the clock was made. Each stretch between two
  // readings counts its wall time less the longest that any one thread waited in it: that
  // thread was ready and not run, and the work may have been waiting on it.
  std::chrono::nanoseconds now();
  // The wall time up to the last reading, for messages.
  std::chrono::nanoseconds wall() const { return last_.wall - first_wall_; }
  // The test process's age at the last reading.
  std::chrono::nanoseconds age() const { return last_.age; }

private:
  Source source_;
  Reading last_;
  std::chrono::nanoseconds first_wall_{0};
  std::chrono::nanoseconds chance_{0};
};

// The wall time ctest lets a test's process run (its TIMEOUT) before it kills it without a word.
// However little of a core the machine gives the program, a hang guard ends its run once the
// process is out_of_time_at() old, leaving the test time to fail in its own words, and a guard
// that cannot end its run ends the process itself, saying why, once it is hard_stop_at() old.
// TVL_TEST_TIME_LIMIT_S in the environment sets another limit; 0 none, for a process no ctest times.
std::chrono::nanoseconds test_time_limit();
inline std::chrono::nanoseconds out_of_time_at() { return test_time_limit() * 85 / 100; }
inline std::chrono::nanoseconds hard_stop_at() { return test_time_limit() * 95 / 100; }

} // namespace tvl::test
