// Making a realistic asset group resident on the GPU (read, decode, convert, upload), on the main
// thread and through the background upload thread, in MB/s beside a plain memcpy of as many bytes.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_vulkan.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

#include "app/application.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "core/settings_records.hpp"
#include "assets/asset_loader.hpp"
#include "assets/gpu_model.hpp"
#include "assets/model_manager.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_manager.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/sampler_cache.hpp"
#include "render/vulkan_context.hpp"
#include "support/asset_rom_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tvl;

// 320 textures of 64 x 64 with four levels in the newer game's 16-bit formats, and 160 objects
// of two levels of detail, 48 and 12 triangles over shared vertices and two textures each
// (9600 triangles).
test::RomGroup make_group() {
  // A fixed seed gives the same texels and vertex words on each run, so figures from two runs
  // compare the same work.
  std::mt19937 rng(11);
  test::RomGroup g;
  g.mode = 2;
  const std::uint8_t formats[] = {10, 11, 12, 13};
  for (int i = 0; i < 320; ++i) {
    test::RomTexture t;
    t.name = "TEX" + std::to_string(i);
    t.width = t.height = 64;
    t.large_lod = 3;
    t.format = formats[i % 4];
    t.sampler_flags = (i % 3) == 0 ? 2 : 0;
    // Two bytes per texel over the four levels: (4096 + 1024 + 256 + 64) * 2 = 10880 bytes a
    // texture. The sum has to follow width, height and large_lod when any of them changes.
    t.texels.resize((64 * 64 + 32 * 32 + 16 * 16 + 8 * 8) * 2);
    for (auto& b : t.texels) b = std::uint8_t(rng() | 0x80);
    g.textures.push_back(std::move(t));
  }
  // Builds a flat strip from columns + 1 pairs of vertices, with two triangles per column that
  // share their vertices with the neighbouring columns. 24 columns give 50 vertices and 48
  // triangles, and 6 columns give 14 and 12. The texture alternates from column to column between
  // first_texture and the one after it.
  const auto strip = [&](int columns, std::uint16_t first_texture) {
    test::RomPart part;
    for (int c = 0; c <= columns; ++c)
      for (int r = 0; r < 2; ++r)
        part.vertices.push_back(
            {float(c), float(r), 0, float(c * 16), float(r * 64), 0, 0, std::uint32_t(rng())});
    for (int c = 0; c < columns; ++c) {
      const auto v = std::uint16_t(2 * c);
      const auto texture = std::uint16_t(first_texture + (c % 2));
      part.triangles.push_back({v, std::uint16_t(v + 1), std::uint16_t(v + 2), texture});
      // The order v + 1, v + 3, v + 2 gives this triangle the same winding as the first one of the
      // column.
      part.triangles.push_back({std::uint16_t(v + 1), std::uint16_t(v + 3), std::uint16_t(v + 2), texture});
    }
    part.with_normals = true;
    part.normals.assign(part.vertices.size(), {0, 1, 0});
    return part;
  };
  for (int i = 0; i < 160; ++i) {
    test::RomObject o;
    o.name = "OBJ" + std::to_string(i);
    // The modulo keeps first_texture at 317 or below, so the strip's second texture, first_texture
    // + 1, stays inside the 320 made above. Object 10 uses textures 20 and 21 in its detailed part
    // and 21 and 22 in its coarse one; object 159 wraps round to 0.
    o.parts = {strip(24, std::uint16_t((2 * i) % 318)), strip(6, std::uint16_t((2 * i + 1) % 318))};
    o.parts[0].switch_distance = 100;
    o.parts[1].switch_distance = 10000;
    g.objects.push_back(std::move(o));
  }
  return g;
}

// A window, a context, the managers and the written group, made once for every benchmark.
struct Rig {
  // Declared first, so it is destroyed last and outlives the members that are given paths inside
  // it.
  test::TempDir dir{"tvl-bench-residency"};
  std::unique_ptr<Config> config;
  std::unique_ptr<AssetStore> store;
  SDL_Window* window = nullptr;
  std::unique_ptr<VulkanContext> context;
  DisplaySettings display;
  std::unique_ptr<SamplerCache> samplers;
  std::unique_ptr<DeletionQueues> deletion;
  std::unique_ptr<TextureManager> textures;
  std::unique_ptr<ModelManager> models;
  ApplicationFrameState app;
  // Texel, vertex and index bytes the group puts on the GPU.
  std::uint64_t resident_bytes = 0;

  // The order matters: the group is written before it is loaded, and the context exists before the
  // samplers and managers built on it. The group is then loaded once to count its bytes, and
  // unloaded again so that the first benchmark starts with nothing resident.
  Rig() {
    std::ofstream(dir.path() / "tarnvale.toml") << "[display]\n";
    config = std::make_unique<Config>(dir.path() / "tarnvale.toml", false);
    config->set_asset_folder(dir.path());
    store = std::make_unique<AssetStore>(config.get());
    test::RomGroup group = make_group();
    test::write_group(dir.path(), "RESIDENT", group);

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
    window = SDL_CreateWindow("Tarnvale bench", 0, 0, 64, 64, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    if (window == nullptr) throw std::runtime_error(SDL_GetError());
    context = std::make_unique<VulkanContext>(window);
    samplers = std::make_unique<SamplerCache>(*context, display);
    deletion = std::make_unique<DeletionQueues>(nullptr);
    textures = std::make_unique<TextureManager>(*context, *samplers, *deletion);
    models = std::make_unique<ModelManager>(*context, *samplers, *deletion);

    const int index = load_asset_group("RESIDENT", true);
    // Counts four bytes per texel of the GPU image, twice the size of the 16-bit source. A 64 x 64
    // image with four levels adds 5440 * 4 = 21760 bytes.
    for (const auto& image : textures->images[std::size_t(index)])
      for (std::uint32_t level = 0; level < image->mip_levels; ++level)
        resident_bytes += std::uint64_t(image->extent.width >> level) * (image->extent.height >> level) * 4;
    // Empty model slots and models without a vertex buffer add nothing, and a missing index buffer
    // counts as zero.
    for (const auto& model : models->models[std::size_t(index)])
      if (model && model->vertex_buffer)
        resident_bytes +=
            model->vertex_buffer->data_size + (model->index_buffer ? model->index_buffer->data_size : 0);
    unload();
  }

  // The GPU is idle before anything is released. The managers go before the deletion queues and
  // samplers they were built with, and those before the context. The resets are explicit because
  // the window has to outlive the context made from it, and members would otherwise be destroyed
  // only after this body.
  ~Rig() {
    context->device.waitIdle();
    unload_all_asset_groups(app);
    models.reset();
    textures.reset();
    deletion.reset();
    samplers.reset();
    context.reset();
    SDL_DestroyWindow(window);
    AssetStore::clear_instance();
  }

  // Releases every bank and destroys it: no frame is in flight here.
  void unload() {
    for (int i = 0; i < object_loader_count(); ++i) {
      textures->release_bank(i);
      models->release_bank(i);
    }
    // The banks are released above before the groups are unloaded. The queues are flushed last,
    // after the wait, because flushing destroys objects that submitted GPU work could still be
    // using.
    unload_all_asset_groups(app);
    context->device.waitIdle();
    deletion->flush_all();
  }
};

Rig& rig() {
  // Built on the first call, which each benchmark makes before its timed loop, so the setup is not
  // in the figures.
  static Rig r;
  return r;
}

void BM_GroupResidentOnMainThread(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    benchmark::DoNotOptimize(load_asset_group("RESIDENT", true));
    // Unloading is left out of the time but has to happen in each iteration, or the next load
    // would find the group already resident.
    state.PauseTiming();
    r.unload();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.resident_bytes));
}

void BM_GroupResidentInBackground(benchmark::State& state) {
  Rig& r = rig();
  // Made once outside the loop, so creating the loader is not part of the time per group.
  AssetLoader loader(*r.context, *r.samplers);
  for (auto _ : state) {
    // The time runs from this request through the polling to the end of the install below, so it
    // is the whole delay until the group is usable, not just the main thread's share.
    const std::int32_t id = loader.queue_request({"RESIDENT"}, asset_load_textures | asset_load_models | 8);
    while (!loader.is_request_done(id)) SDL_Delay(0);
    auto result = loader.take_result(id);
    if (!result || result->failed()) {
      state.SkipWithError(result ? result->error.c_str() : "no result");
      // SkipWithError does not leave the loop by itself, so the break is needed; it also keeps a
      // missing or failed result from reaching the install.
      break;
    }
    install_loaded_asset_groups(*result);
    state.PauseTiming();
    r.unload();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.resident_bytes));
}

// The same number of bytes copied in memory, for scale.
void BM_MemcpySameBytes(benchmark::State& state) {
  Rig& r = rig();
  // Filling both vectors here touches their memory before the timing starts, so the loop measures
  // copying and not first-touch page faults.
  std::vector<std::uint8_t> from(r.resident_bytes, 0x5A);
  std::vector<std::uint8_t> to(r.resident_bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  // The same byte count as in the two load benchmarks, so the three rates can be compared
  // directly.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.resident_bytes));
}

} // namespace

BENCHMARK(BM_GroupResidentOnMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupResidentInBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);
