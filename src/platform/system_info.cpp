// Machine description from the kernel's and the distribution's own files.
#include "platform/system_info.hpp"

#include <fstream>
#include <set>
#include <sstream>
#include <sched.h>
#include <sys/utsname.h>
#include <thread>
#include <utility>

namespace tvl::platform {
namespace {

// Turns the text of Linux's system files into processor, memory and operating system descriptions,
// and counts the processors this process may use. Each query reads its file whole and hands the
// text to a parser, which opens no file itself. The parsers go line by line through split_pair and
// skip lines without the separator. A file that cannot be opened gives empty text, so the parsers
// then return their defaults.
std::string read_text(const char* path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string trim(std::string s) {
  const char* ws = " \t\r\n";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Splits "key<sep>value" into trimmed halves; false when the separator is missing.
bool split_pair(const std::string& line, char sep, std::string& key, std::string& value) {
  auto pos = line.find(sep);
  if (pos == std::string::npos) return false;
  key = trim(line.substr(0, pos));
  value = trim(line.substr(pos + 1));
  return true;
}

std::uint32_t leading_number(const std::string& s, std::size_t& pos) {
  std::uint64_t v = 0;
  bool any = false;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    v = v * 10 + static_cast<unsigned>(s[pos] - '0');
    // Clamping on each digit keeps v below 2^32 before the next multiplication, so the 64-bit
    // value cannot wrap however long the digit run is. The digits are still consumed, which leaves
    // pos after the number.
    if (v > 0xffffffffu) v = 0xffffffffu;
    ++pos;
    any = true;
  }
  return any ? static_cast<std::uint32_t>(v) : 0;
}

} // namespace

ProcessorInfo parse_cpuinfo(const std::string& text) {
  ProcessorInfo info;
  std::set<std::string> packages;
  // Core ids repeat between packages, so a core is the pair of both ids: core 0 on packages 0 and
  // 1 counts as two, while two hardware threads reporting the same pair count as one.
  std::set<std::pair<std::string, std::string>> cores;
  std::string physical_id = "0";
  std::istringstream in(text);
  std::string line, key, value;
  while (std::getline(in, line)) {
    if (!split_pair(line, ':', key, value)) continue;
    if (key == "processor") {
      ++info.logical_processors;
      // Each "processor" line starts a new block; without the reset, a block that has no physical
      // id would inherit the previous block's package.
      physical_id = "0";
    } else if (key == "model name" && info.model_name.empty()) {
      info.model_name = value;
    } else if (key == "vendor_id" && info.vendor.empty()) {
      info.vendor = value;
    } else if (key == "physical id") {
      physical_id = value;
      packages.insert(value);
    } else if (key == "core id") {
      cores.emplace(physical_id, value);
    }
  }
  // Without any physical id line, one socket is assumed if a processor was listed, and none for
  // empty text. Without core ids, each logical processor counts as a core.
  info.sockets =
      packages.empty() ? (info.logical_processors ? 1 : 0) : static_cast<std::uint32_t>(packages.size());
  info.physical_cores = cores.empty() ? info.logical_processors : static_cast<std::uint32_t>(cores.size());
  return info;
}

MemoryInfo parse_meminfo(const std::string& text) {
  MemoryInfo info;
  std::istringstream in(text);
  std::string line, key, value;
  while (std::getline(in, line)) {
    if (!split_pair(line, ':', key, value)) continue;
    std::size_t pos = 0;
    std::uint64_t kib = 0;
    // Stops at the space before the unit: "16384 kB" gives 16384, stored as 16384 * 1024 =
    // 16777216 bytes.
    while (pos < value.size() && value[pos] >= '0' && value[pos] <= '9')
      kib = kib * 10 + static_cast<unsigned>(value[pos++] - '0');
    if (key == "MemTotal")
      info.total_bytes = kib * 1024;
    else if (key == "MemAvailable")
      info.available_bytes = kib * 1024;
  }
  return info;
}

OperatingSystemInfo parse_os_release(const std::string& text, const std::string& kernel_release) {
  OperatingSystemInfo info;
  std::istringstream in(text);
  std::string line, key, value;
  while (std::getline(in, line)) {
    if (!split_pair(line, '=', key, value)) continue;
    // The length check keeps a lone quote character from matching as both its own opening and
    // closing quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (key == "NAME")
      info.name = value;
    else if (key == "PRETTY_NAME")
      info.full_name = value;
  }
  if (info.name.empty()) info.name = "Linux";
  if (info.full_name.empty()) info.full_name = info.name;
  // The kernel release, e.g. "6.1.0-18-amd64": major.minor.patch, then the build number.
  std::uint32_t* parts[] = {&info.major, &info.minor, &info.patch, &info.build};
  // pos carries over from one part to the next. "6.1.0-18-amd64" gives 6, 1, 0 and 18, and the 64
  // is never reached; parts left without digits become 0.
  std::size_t pos = 0;
  for (auto* part : parts) {
    while (pos < kernel_release.size() && (kernel_release[pos] < '0' || kernel_release[pos] > '9')) ++pos;
    *part = leading_number(kernel_release, pos);
  }
  return info;
}

ProcessorInfo query_processor() { return parse_cpuinfo(read_text("/proc/cpuinfo")); }

MemoryInfo query_memory() { return parse_meminfo(read_text("/proc/meminfo")); }

OperatingSystemInfo query_operating_system() {
  utsname uts{};
  std::string release = (::uname(&uts) == 0) ? uts.release : "";
  std::string text = read_text("/etc/os-release");
  if (text.empty()) text = read_text("/usr/lib/os-release");
  return parse_os_release(text, release);
}

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  // Reached when the affinity call fails, for instance because the machine has more processors
  // than cpu_set_t can hold. hardware_concurrency may itself return 0 for unknown, hence the floor
  // of 1.
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

} // namespace tvl::platform
