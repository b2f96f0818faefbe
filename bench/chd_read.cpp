// Throughput of reading a whole chdman-made 256 MiB hard-disk CHD through ChdImage, and the CPU it
// takes (every thread of the process) beside chdman's extraction of the same image, also with
// the process pinned to two cores.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "setup/chd_image.hpp"

#include <chrono>

#include <sched.h>
#include <sys/resource.h>

namespace {

constexpr std::uint64_t drive_bytes = 256ull << 20;

// Drive contents mixing what real drives hold: incompressible, empty, patterned, text-like
// and 16-bit audio stretches.
void write_drive(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes(drive_bytes);
  std::mt19937 rng(1234);
  const std::uint64_t stretch = 48 * 1024;
  const char* text = "objects.rom textures.rom worlds.rom roaddat.rom dpath.rom dobs.rom ";
  for (std::uint64_t pos = 0, kind = 0; pos < drive_bytes; pos += stretch, ++kind) {
    const std::uint64_t end = std::min(drive_bytes, pos + stretch);
    switch (kind % 5) {
      case 0:
        for (std::uint64_t i = pos; i < end; ++i) bytes[i] = static_cast<std::uint8_t>(rng());
        break;
      case 1: break;
      case 2:
        for (std::uint64_t i = pos; i < end; ++i)
          bytes[i] = static_cast<std::uint8_t>((i % 13) * 17 + (rng() & 1));
        break;
      case 3:
        for (std::uint64_t i = pos; i < end; ++i)
          bytes[i] = static_cast<std::uint8_t>(text[(i + rng() % 3) % 68]);
        break;
      default:
        for (std::uint64_t i = pos; i + 4 <= end; i += 4) {
          const auto l =
              static_cast<std::int16_t>(9000 * std::sin(static_cast<double>(i) / 68.0) + (rng() % 64));
          const auto r =
              static_cast<std::int16_t>(7000 * std::sin(static_cast<double>(i) / 116.0) + (rng() % 64));
          bytes[i] = static_cast<std::uint8_t>(l);
          bytes[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(l) >> 8);
          bytes[i + 2] = static_cast<std::uint8_t>(r);
          bytes[i + 3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(r) >> 8);
        }
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The image is made once and kept; TVL_BENCH_CHD names another one to read instead.
std::filesystem::path bench_image() {
  if (const char* given = std::getenv("TVL_BENCH_CHD")) {
    return given;
  }
  const auto dir = std::filesystem::temp_directory_path() / "tvl_bench_chd_read";
  const auto chd = dir / "drive256.chd";
  if (!std::filesystem::exists(chd)) {
    std::filesystem::create_directories(dir);
    write_drive(dir / "drive256.img");
    const std::string command = "chdman createhd -f -i '" + (dir / "drive256.img").string() + "' -o '" +
                                chd.string() + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      std::filesystem::remove(chd);
      return {};
    }
  }
  return chd;
}

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The process's threads, and those it starts later, on the first `cores` cores; 0 undoes it.
class Pinning {
public:
  explicit Pinning(int cores) {
    sched_getaffinity(0, sizeof(saved_), &saved_);
    if (cores <= 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < cores; ++c)
      if (CPU_ISSET(c, &saved_)) {
        CPU_SET(c, &set);
        ++taken;
      }
    sched_setaffinity(0, sizeof(set), &set);
  }
  ~Pinning() { sched_setaffinity(0, sizeof(saved_), &saved_); }
  Pinning(const Pinning&) = delete;
  Pinning& operator=(const Pinning&) = delete;

private:
  cpu_set_t saved_;
};

struct ChdmanRun {
  double wall_s = 0;
  double cpu_s = 0;
};

// chdman extracting the whole image to nowhere, under the caller's pinning.
ChdmanRun chdman_extract(const std::filesystem::path& chd) {
  const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
  const auto start = std::chrono::steady_clock::now();
  const std::string command = "chdman extracthd -f -i '" + chd.string() + "' -o /dev/null > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          cpu_seconds(RUSAGE_CHILDREN) - cpu_before};
}

void read_whole_image(benchmark::State& state) {
  const auto path = bench_image();
  if (path.empty()) {
    state.SkipWithError("chdman could not make the image");
    return;
  }
  const std::uint64_t chunk = static_cast<std::uint64_t>(state.range(0)) << 20;
  // Before the image opens, so its decoding threads start pinned too.
  const Pinning pinning(static_cast<int>(state.range(1)));
  auto image = tvl::open_chd_image(path, nullptr);
  const double cpu_start = cpu_seconds(RUSAGE_SELF);
  const auto wall_start = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> buffer(chunk);
  for (auto _ : state) {
    for (std::uint64_t pos = 0; pos < image->size(); pos += chunk) {
      const std::uint64_t length = std::min(chunk, image->size() - pos);
      if (!image->read(buffer, pos, length)) {
        state.SkipWithError("read failed");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  const double cpu_s = (cpu_seconds(RUSAGE_SELF) - cpu_start) / iterations;
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count() / iterations;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image->size()));
  state.counters["cpu_s"] = cpu_s;
  if (const ChdmanRun chdman = chdman_extract(path); chdman.cpu_s > 0) {
    state.counters["chdman_cpu_s"] = chdman.cpu_s;
    // Below 1: less CPU than chdman for the same image.
    state.counters["of_chdman_cpu"] = cpu_s / chdman.cpu_s;
    // Above 1: faster than chdman on the same cores.
    state.counters["speed_of_chdman"] = chdman.wall_s / wall_s;
  }
}

} // namespace

// Chunk sizes in MiB, small reads as the file system makes them and large ones; on every core
// (0) and pinned to two.
BENCHMARK(read_whole_image)
    ->ArgsProduct({{1, 16}, {0, 2}})
    ->ArgNames({"mib", "cores"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
