// Throughput of reading a whole chdman-made 256 MiB hard-disk CHD through ChdImage.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "setup/chd_image.hpp"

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

void read_whole_image(benchmark::State& state) {
  const auto path = bench_image();
  if (path.empty()) {
    state.SkipWithError("chdman could not make the image");
    return;
  }
  const std::uint64_t chunk = static_cast<std::uint64_t>(state.range(0)) << 20;
  auto image = tvl::open_chd_image(path, nullptr);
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image->size()));
}

} // namespace

// Chunk sizes in MiB: small reads as the file system makes them, and large ones.
BENCHMARK(read_whole_image)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
