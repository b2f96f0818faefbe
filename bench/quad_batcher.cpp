// Screen quads per second through the quad batcher: a full frame of 4096 quads pushed, batched and
// uploaded to the GPU (copy and barrier submitted and waited for), as the main loop does each frame.
// Run under a display with a Vulkan driver (for example Xvfb and the software driver).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <memory>
#include <stdexcept>

#include "render/deletion_queue.hpp"
#include "render/quad_batcher.hpp"
#include "render/vulkan_context.hpp"

namespace {

using namespace tvl;

struct Gpu {
  SDL_Window* window = nullptr;
  std::unique_ptr<VulkanContext> context;
  std::unique_ptr<DeletionQueues> deletion;
  std::unique_ptr<QuadBatcher> batcher;

  Gpu() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
    window = SDL_CreateWindow("quad batcher", 0, 0, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
    if (window == nullptr) throw std::runtime_error(SDL_GetError());
    context = std::make_unique<VulkanContext>(window);
    deletion = std::make_unique<DeletionQueues>(nullptr);
    batcher = std::make_unique<QuadBatcher>(*context, *deletion);
  }
  ~Gpu() {
    context->device.waitIdle();
    batcher.reset();
    deletion->flush_all();
    deletion.reset();
    context.reset();
    SDL_DestroyWindow(window);
  }
};

void BM_FullQuadBatch(benchmark::State& state) {
  static Gpu gpu;
  QuadBatcher& batcher = *gpu.batcher;
  VulkanContext& context = *gpu.context;
  // Text-like runs: a new texture every 64 quads, so a frame makes 64 batches.
  std::vector<ScreenQuad> quads(QuadBatcher::max_quads);
  for (std::size_t i = 0; i < quads.size(); ++i) {
    make_centered_quad(quads[i], make_asset_handle(1, int(i / 64)), float(i % 64) * 10.0f,
                       float(i / 64) * 7.5f, 5.0f, 3.75f, 128, 128, 64, 64, 0xFFFFFFFFu, 0);
  }
  for (auto _ : state) {
    batcher.begin_frame();
    for (const ScreenQuad& q : quads) batcher.push_quad(q);
    batcher.build_batches();
    vk::CommandBuffer cb = begin_single_time_commands(context.command_pool, context.device);
    batcher.upload(cb);
    context.end_single_time_commands(cb);
    batcher.clear_quads();
    batcher.end_frame();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(QuadBatcher::max_quads));
  state.counters["quads/s"] =
      benchmark::Counter(double(state.iterations()) * QuadBatcher::max_quads, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullQuadBatch)->Unit(benchmark::kMicrosecond);

} // namespace
