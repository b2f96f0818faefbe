// GPU test helpers: an SDL window with a Vulkan context, solid textures, a read-back target for
// the swapchain's render pass, raw descriptor plumbing and a PNG writer for artifacts.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/gpu_allocator.hpp"
#include "render/gpu_buffer.hpp"

struct SDL_Window;

namespace tvl {
class VulkanContext;
class Swapchain;
} // namespace tvl

namespace tvl::test {

// SDL video, a resizable Vulkan window and the context on it.
class GpuTestWindow {
public:
  GpuTestWindow(int width, int height);
  ~GpuTestWindow();
  GpuTestWindow(const GpuTestWindow&) = delete;
  GpuTestWindow& operator=(const GpuTestWindow&) = delete;

  SDL_Window* window = nullptr;
  std::unique_ptr<VulkanContext> context;
};

// Pumps and waits for SDL's window events until `done` holds; false when it still does not after
// ten seconds the program had to run, so a lost event fails the test instead of hanging it.
bool wait_for_window_events(const std::function<bool()>& done);
// Resizes the window and waits until the window system has applied it: the surface reports the
// new size as its extent, so a swapchain built next has the new size.
bool resize_window(SDL_Window* window, VulkanContext& context, int width, int height);

// Keeps the software driver and the validation layer mapped after their instance goes (call once
// a context exists).
void keep_software_driver_loaded();

struct TestTexture {
  VulkanContext* context = nullptr;
  vk::Image image;
  GpuAllocation allocation = nullptr;
  vk::ImageView view;

  TestTexture(VulkanContext& context, std::array<std::uint8_t, 4> rgba);
  ~TestTexture();
  TestTexture(const TestTexture&) = delete;
  TestTexture& operator=(const TestTexture&) = delete;
};

// Attachments compatible with a swapchain's render pass whose single-sample colour image can be
// copied back to the host after the pass.
class ReadbackTarget {
public:
  ReadbackTarget(VulkanContext& context, const Swapchain& swapchain);
  ~ReadbackTarget();
  ReadbackTarget(const ReadbackTarget&) = delete;
  ReadbackTarget& operator=(const ReadbackTarget&) = delete;

  // After the render pass ended: the colour result goes to the host buffer.
  void record_copy(vk::CommandBuffer command_buffer);
  // RGBA8 of pixel (x, y), row 0 at the top, whatever the swapchain's channel order.
  std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const;
  std::vector<std::uint8_t> rgba() const;

  VulkanContext* context = nullptr;
  vk::Format format;
  vk::Extent2D extent;
  bool msaa = false;
  vk::Framebuffer framebuffer;

private:
  struct Attachment {
    vk::Image image;
    GpuAllocation allocation = nullptr;
    vk::ImageView view;
  };
  Attachment make(vk::Format format, vk::SampleCountFlagBits samples, vk::ImageUsageFlags usage,
                  vk::ImageAspectFlags aspect);

  Attachment color_msaa;
  Attachment depth;
  Attachment color;
  std::unique_ptr<GpuBuffer> host;
};

// Host-visible mapped buffer of the given usage holding bytes.
// A single-level, single-sample, optimally tiled 2D R8G8B8A8_UNORM image description.
vk::ImageCreateInfo rgba8_image_info(std::uint32_t width, std::uint32_t height, vk::ImageUsageFlags usage);

std::unique_ptr<GpuBuffer> make_host_buffer(VulkanContext& context, vk::BufferUsageFlags usage,
                                            const void* bytes, vk::DeviceSize size);

vk::Sampler make_nearest_sampler(VulkanContext& context);

// Runs recorded commands once and waits for them.
template <class Record>
void run_once(VulkanContext& context, Record&& record);

void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& rgba);
std::filesystem::path artifact_path(const char* name);

} // namespace tvl::test

#include "render/vulkan_context.hpp"

namespace tvl::test {

template <class Record>
void run_once(VulkanContext& context, Record&& record) {
  vk::CommandBuffer command_buffer = begin_single_time_commands(context.command_pool, context.device);
  record(command_buffer);
  context.end_single_time_commands(command_buffer);
}

} // namespace tvl::test
