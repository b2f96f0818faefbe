// A short description of the machine for the start-up log: processor, memory, operating system,
// read from /proc, /etc/os-release and uname.
#pragma once

#include <cstdint>
#include <string>

namespace tvl::platform {

struct ProcessorInfo {
  std::string model_name;
  std::string vendor;
  std::uint32_t sockets = 0;
  std::uint32_t physical_cores = 0;
  std::uint32_t logical_processors = 0;
};

struct MemoryInfo {
  std::uint64_t available_bytes = 0;
  std::uint64_t total_bytes = 0;
};

struct OperatingSystemInfo {
  std::string name;
  std::string full_name;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::uint32_t build = 0;
};

ProcessorInfo query_processor();
// The processors this process may run on (its affinity, which a pinned start narrows), at least 1.
unsigned usable_processors();
MemoryInfo query_memory();
OperatingSystemInfo query_operating_system();

// Parsers over the files' texts, so they can be checked without this machine's values.
ProcessorInfo parse_cpuinfo(const std::string& text);
MemoryInfo parse_meminfo(const std::string& text);
OperatingSystemInfo parse_os_release(const std::string& text, const std::string& kernel_release);

} // namespace tvl::platform
