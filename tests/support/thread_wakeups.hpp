// How often a named thread of this process has gone to sleep and woken again: a count, not a
// time, so a test can tell a thread that wakes once per event from one that polls, however loaded
// the machine is. And how the system schedules it, and the CPU time the calling thread has taken.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <time.h>

namespace tvl::test {

// The /proc folder of this process's thread named name (as the system shows it, at most 15
// characters), or nullopt when no thread has that name.
inline std::optional<std::filesystem::path> named_thread_folder(std::string_view name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string comm_name;
    std::getline(comm, comm_name);
    if (comm_name == name) return task.path();
  }
  return std::nullopt;
}

// The voluntary context switches of the thread named name, or -1 when no thread has that name.
inline std::int64_t thread_wakeups(std::string_view name) {
  const std::optional<std::filesystem::path> task = named_thread_folder(name);
  if (!task) return -1;
  std::ifstream status(*task / "status");
  std::string line;
  constexpr std::string_view key = "voluntary_ctxt_switches:";
  while (std::getline(status, line))
    if (line.starts_with(key)) return std::stoll(line.substr(key.size()));
  return -1;
}

// The nice value of the thread named name, or nullopt when no thread has that name.
inline std::optional<int> thread_nice(std::string_view name) {
  const std::optional<std::filesystem::path> task = named_thread_folder(name);
  if (!task) return std::nullopt;
  // The 19th field of stat; the second, the name in parentheses, may hold spaces.
  std::ifstream stat(*task / "stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  for (int i = 3; i <= 19 && fields >> field; ++i)
    if (i == 19) return std::stoi(field);
  return std::nullopt;
}

// The calling thread's CPU time: its own work, whatever else the machine runs.
inline std::chrono::nanoseconds thread_cpu_time() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace tvl::test
