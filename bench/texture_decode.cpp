// Reading and decoding every texture of a large synthetic textures.rom, in texels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "assets/object_loader.hpp"
#include "assets/texture_format.hpp"
#include "support/asset_rom_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tvl;

// 256 textures of 256 x 256 with seven levels each (about 22 million texels), spread over the
// NCC and 16-bit formats, in either game's layout.
struct SyntheticGroup {
  test::TempDir dir{"tvl-bench"};
  std::unique_ptr<Config> config;
  std::unique_ptr<AssetStore> store;
  std::uint64_t texels = 0;
  // Each texture's decoded size.
  std::vector<std::size_t> decoded_bytes;

  explicit SyntheticGroup(std::uint8_t mode) {
    std::ofstream(dir.path() / "tarnvale.toml") << "[display]\n";
    config = std::make_unique<Config>(dir.path() / "tarnvale.toml", false);
    config->set_asset_folder(dir.path());
    store = std::make_unique<AssetStore>(config.get());

    std::mt19937 rng(7);
    test::RomGroup g;
    g.mode = mode;
    const std::uint8_t formats[] = {1, 9, 10, 11, 12, 13};
    for (int i = 0; i < 256; ++i) {
      test::RomTexture t;
      t.name = "TEX" + std::to_string(i);
      t.width = t.height = 256;
      t.small_lod = 0;
      t.large_lod = 6;
      t.format = formats[i % 6];
      t.chroma_key = mode == 1 ? -1 : 0;
      for (auto& b : t.ncc) b = std::uint8_t(rng());
      std::uint64_t bytes = 0;
      std::uint64_t texture_texels = 0;
      for (int l = 0; l < 7; ++l) {
        const std::uint64_t n = std::uint64_t(256 >> l) * std::uint64_t(256 >> l);
        texels += n;
        texture_texels += n;
        bytes += n * texture_bytes_per_texel(t.format);
      }
      decoded_bytes.push_back(std::size_t(texture_texels) * 4);
      t.texels.resize(bytes);
      for (auto& b : t.texels) b = std::uint8_t(rng());
      g.textures.push_back(std::move(t));
    }
    test::write_group(dir.path(), "BENCH", g);
  }
};

// The yardstick: the decoded bytes of every texture copied from memory into a buffer allocated
// for each, the least a read into fresh texel buffers could cost. Seconds, the best of a few.
double memcpy_seconds(const SyntheticGroup& group) {
  const std::size_t largest = *std::max_element(group.decoded_bytes.begin(), group.decoded_bytes.end());
  std::vector<std::uint8_t> source(largest, 0x5A);
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    // Kept until all are copied, as the decoded textures are.
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
    buffers.reserve(group.decoded_bytes.size());
    const auto start = std::chrono::steady_clock::now();
    for (const std::size_t n : group.decoded_bytes) {
      buffers.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(n));
      std::memcpy(buffers.back().get(), source.data(), n);
      benchmark::DoNotOptimize(buffers.back().get());
    }
    benchmark::ClobberMemory();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void read_all_textures(benchmark::State& state, std::uint8_t mode) {
  SyntheticGroup group(mode);
  const double copy_s = memcpy_seconds(group);
  double read_s = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ObjectLoader loader(0, "BENCH");
    loader.read_index();
    loader.texture_loader().read_all_textures();
    benchmark::DoNotOptimize(loader.texture_loader().decoded_texture_at(255).texels.data());
    read_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["memcpy_ms"] = copy_s * 1000.0;
  // Reading and decoding against the yardstick (the aim is at most 10).
  state.counters["of_memcpy"] = read_s / double(std::max<std::int64_t>(1, state.iterations())) / copy_s;
  state.counters["texels/s"] =
      benchmark::Counter(double(group.texels), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(group.texels) * 4);
}

void BM_ReadAllTexturesOlderGame(benchmark::State& state) { read_all_textures(state, 1); }
void BM_ReadAllTexturesNewerGame(benchmark::State& state) { read_all_textures(state, 2); }

// The decoders alone, on one million texels in memory.
void BM_ConvertTexels(benchmark::State& state) {
  const auto format = std::uint8_t(state.range(0));
  const std::size_t count = 1 << 20;
  std::vector<std::uint8_t> bytes(count * texture_bytes_per_texel(format));
  std::mt19937 rng(3);
  for (auto& b : bytes) b = std::uint8_t(rng());
  PackedNccTable ncc{};
  for (auto& b : ncc) b = std::uint8_t(rng());
  for (auto _ : state) {
    auto out = convert_texels(format, 2, ncc, 0, bytes, count);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["texels/s"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_ReadAllTexturesOlderGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllTexturesNewerGame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertTexels)
    ->Arg(1)
    ->Arg(3)
    ->Arg(4)
    ->Arg(9)
    ->Arg(10)
    ->Arg(11)
    ->Arg(12)
    ->Arg(13)
    ->Unit(benchmark::kMillisecond);
