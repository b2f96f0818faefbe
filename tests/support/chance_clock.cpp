// The time a program has had to run, from the scheduler's counts of its threads.
#include "support/chance_clock.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tvl::test {
namespace {

std::chrono::nanoseconds steady_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// The steady clock's reading when this process started, which ctest's time limit counts from:
// the process's start in clock ticks after the boot (its stat's 22nd field), against the time since
// the boot now. Where that cannot be read, the first call stands for the start.
std::chrono::nanoseconds process_start() {
  static const std::chrono::nanoseconds start = [] {
    const std::chrono::nanoseconds now = steady_now();
    std::ifstream file("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The program's name, in parentheses, may hold spaces: the fields count from after it, the
    // first of them the third.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return now;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string skipped;
    for (int field = 3; field < 22; ++field) fields >> skipped;
    std::uint64_t started_ticks = 0;
    timespec boot{};
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (!(fields >> started_ticks) || ticks_per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
      return now;
    const std::chrono::nanoseconds since_boot =
        std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    const std::chrono::nanoseconds started(static_cast<std::int64_t>(started_ticks) * 1'000'000'000 /
                                           ticks_per_second);
    return now - std::clamp(since_boot - started, std::chrono::nanoseconds(0), since_boot);
  }();
  return start;
}

// Each thread's schedstat holds the time it ran, the time it waited to run (both in
// nanoseconds) and how many times it ran.
ChanceClock::Reading read_threads(const std::filesystem::path& tasks) {
  ChanceClock::Reading reading;
  reading.wall = steady_now();
  reading.age = reading.wall - process_start();
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    std::uint64_t ran = 0, waited = 0;
    // A thread that ended since the folder was listed has no file left.
    if (!(stat >> ran >> waited)) continue;
    try {
      reading.waited[std::stol(task.path().filename().string())] = std::chrono::nanoseconds(waited);
    } catch (const std::exception&) {
    }
  }
  return reading;
}

} // namespace

std::chrono::nanoseconds test_time_limit() {
  // A process that no ctest times (the ThreadSanitizer run, a test binary run by hand) says so with
  // TVL_TEST_TIME_LIMIT_S=0: however long its tests run together, no time limit is near.
  static const std::chrono::nanoseconds limit = [] {
    const char* value = std::getenv("TVL_TEST_TIME_LIMIT_S");
    if (value == nullptr || *value == '\0')
      return std::chrono::nanoseconds(std::chrono::seconds(TVL_TEST_TIME_LIMIT_S));
    const long seconds = std::strtol(value, nullptr, 10);
    return seconds > 0 ? std::chrono::nanoseconds(std::chrono::seconds(seconds))
                       : std::chrono::nanoseconds(std::chrono::hours(24 * 365));
  }();
  return limit;
}

ChanceClock::ChanceClock(pid_t pid) {
  const std::filesystem::path tasks =
      std::filesystem::path("/proc") / (pid == 0 ? std::string("self") : std::to_string(pid)) / "task";
  // Waits poll every few milliseconds; the threads are looked at every tenth of a second at most,
  // which is fine enough for limits of seconds and keeps the look from loading the machine.
  struct Cache {
    Reading reading;
    std::chrono::nanoseconds taken{0};
  };
  source_ = [tasks, cache = std::make_shared<Cache>()] {
    const std::chrono::nanoseconds now = steady_now();
    if (cache->taken.count() == 0 || now - cache->taken >= std::chrono::milliseconds(100)) {
      cache->reading = read_threads(tasks);
      cache->taken = now;
    }
    return cache->reading;
  };
  last_ = source_();
  first_wall_ = last_.wall;
}

ChanceClock::ChanceClock(Source source)
    : source_(std::move(source)), last_(source_()), first_wall_(last_.wall) {}

std::chrono::nanoseconds ChanceClock::now() {
  Reading reading = source_();
  const std::chrono::nanoseconds stretch = reading.wall - last_.wall;
  std::chrono::nanoseconds longest_wait{0};
  for (const auto& [thread, waited] : reading.waited) {
    // A thread started in the stretch waited all its count in it.
    const auto before = last_.waited.find(thread);
    const std::chrono::nanoseconds since =
        waited - (before == last_.waited.end() ? std::chrono::nanoseconds(0) : before->second);
    longest_wait = std::max(longest_wait, since);
  }
  chance_ += std::clamp(stretch - longest_wait, std::chrono::nanoseconds(0),
                        std::max(stretch, std::chrono::nanoseconds(0)));
  last_ = std::move(reading);
  return chance_;
}

} // namespace tvl::test
