// The machine description's parsers over typical file contents, and the processors the process may use.
#include "platform/system_info.hpp"

#include <gtest/gtest.h>

#include <sched.h>

TEST(SystemInfo, CpuinfoCountsSocketsCoresAndThreads) {
  std::string text;
  // Two sockets, two cores each, two threads per core.
  int n = 0;
  for (int socket = 0; socket < 2; ++socket)
    for (int core = 0; core < 2; ++core)
      for (int thread = 0; thread < 2; ++thread)
        text += "processor\t: " + std::to_string(n++) +
                "\nvendor_id\t: GenuineIntel\nmodel name\t:   Intel(R) Xeon(R) CPU  \nphysical id\t: " +
                std::to_string(socket) + "\ncore id\t\t: " + std::to_string(core) + "\n\n";
  auto cpu = tvl::platform::parse_cpuinfo(text);
  EXPECT_EQ(cpu.model_name, "Intel(R) Xeon(R) CPU");
  EXPECT_EQ(cpu.vendor, "GenuineIntel");
  EXPECT_EQ(cpu.sockets, 2u);
  EXPECT_EQ(cpu.physical_cores, 4u);
  EXPECT_EQ(cpu.logical_processors, 8u);

  // Virtual machines often leave out the topology lines.
  auto vm = tvl::platform::parse_cpuinfo("processor : 0\nmodel name : X\n\nprocessor : 1\nmodel name : X\n");
  EXPECT_EQ(vm.sockets, 1u);
  EXPECT_EQ(vm.physical_cores, 2u);
  EXPECT_EQ(vm.logical_processors, 2u);
}

TEST(SystemInfo, Meminfo) {
  auto mem = tvl::platform::parse_meminfo(
      "MemTotal:       24682164 kB\nMemFree:  100 kB\nMemAvailable:   24157980 kB\n");
  EXPECT_EQ(mem.total_bytes, 24682164ull * 1024);
  EXPECT_EQ(mem.available_bytes, 24157980ull * 1024);
}

TEST(SystemInfo, OsReleaseAndKernelVersion) {
  auto os = tvl::platform::parse_os_release(
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
      "6.1.0-18-amd64");
  EXPECT_EQ(os.name, "Debian GNU/Linux");
  EXPECT_EQ(os.full_name, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(os.major, 6u);
  EXPECT_EQ(os.minor, 1u);
  EXPECT_EQ(os.patch, 0u);
  EXPECT_EQ(os.build, 18u);
  auto bare = tvl::platform::parse_os_release("", "5.10");
  EXPECT_EQ(bare.name, "Linux");
  EXPECT_EQ(bare.major, 5u);
  EXPECT_EQ(bare.minor, 10u);
  EXPECT_EQ(bare.build, 0u);
}

// A process started pinned (taskset, a container's CPU set) may use only its own cores: work split
// over every core of the machine would only take turns on them.
TEST(SystemInfo, UsableProcessorsFollowTheAffinity) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
  EXPECT_EQ(tvl::platform::usable_processors(), unsigned(CPU_COUNT(&saved)));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(tvl::platform::usable_processors(), 1u);
  sched_setaffinity(0, sizeof(saved), &saved);
}
