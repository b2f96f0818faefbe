// GPU test helpers: window and context, textures, read-back, PNG artifacts.
#include "gpu_fixture.hpp"

#include "render/frame_capture.hpp"
#include "render/gpu_image.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <dlfcn.h>

#include <SDL.h>
#include <SDL_vulkan.h>
#include <gtest/gtest.h>
#include <png.h>

#include "render/swapchain.hpp"
#include "render/vulkan_context.hpp"
#include "render_test_support.hpp"
#include "support/build_paths.hpp"
#include "support/chance_clock.hpp"

namespace tvl::test {

namespace {

// Gives GPU tests a window with a Vulkan context, single-colour textures, and an offscreen
// framebuffer whose colour result lands in host memory to be read as RGBA or written as PNG. The
// window comes first, since textures and targets are built from its context and keep a plain
// pointer to it; they must be destroyed before it. For a picture, a test renders into the target's
// framebuffer, records the copy after the render pass, submits, waits, and only then reads pixels.
// SDL's video subsystem is shared by the whole process and is shut down by the environment
// declared here, once the tests have run.
class SdlVideoEnvironment : public testing::Environment {
public:
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

} // namespace

GpuTestWindow::GpuTestWindow(int width, int height) {
  // Every GPU test runs under the validation layer, whatever the caller's environment says.
  setenv(k_validation_env, "1", 1);
  // SDL's video stays up until every test has run: shutting it down unloads the Vulkan
  // loader, whose entry points the dispatcher keeps for the whole process.
  static const bool video = [] {
    // The static's initialiser runs once per process and its result is kept, so after a failed
    // start each later window throws as well instead of trying again.
    if (!init_sdl_video()) {
      return false;
    }
    // GoogleTest takes ownership of the environment and deletes it, so this new has no matching
    // delete here.
    testing::AddGlobalTestEnvironment(new SdlVideoEnvironment);
    return true;
  }();
  if (!video) {
    throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
  }
  window = SDL_CreateWindow("Tarnvale test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    throw std::runtime_error(std::string("SDL_CreateWindow: ") + SDL_GetError());
  }
  // Tests that shut SDL's video down between them may have had the loader unloaded and mapped
  // again elsewhere; the dispatcher must then take the entry points afresh.
  auto* loader_entry = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
  if (VULKAN_HPP_DEFAULT_DISPATCHER.vkGetInstanceProcAddr != loader_entry) {
    VULKAN_HPP_DEFAULT_DISPATCHER.vkGetInstanceProcAddr = nullptr;
  }
  try {
    // A constructor that throws never reaches its destructor, and the window is a plain pointer,
    // so the handler has to destroy it before passing the error on.
    context = std::make_unique<VulkanContext>(window);
  } catch (...) {
    SDL_DestroyWindow(window);
    throw;
  }
  // Has to follow the context's creation: the libraries are looked up only among those already
  // mapped.
  keep_software_driver_loaded();
}

bool wait_for_window_events(const std::function<bool()>& done) {
  ChanceClock clock;
  // Events already waiting are handled before the first check, so a condition that is already met
  // returns true without blocking.
  SDL_PumpEvents();
  while (!done()) {
    if (clock.now() >= std::chrono::seconds(10)) {
      return false;
    }
    // Blocks on the window system until an event arrives (or briefly, to look again).
    SDL_Event event;
    // The event is taken off SDL's queue and dropped, so a caller cannot poll for it afterwards.
    // The 20 ms bound matters when the condition changes without any SDL event: it is still looked
    // at again.
    SDL_WaitEventTimeout(&event, 20);
  }
  return true;
}

bool resize_window(SDL_Window* window, VulkanContext& context, int width, int height) {
  SDL_SetWindowSize(window, width, height);
  const vk::Extent2D wanted{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  // Asks the surface itself on each pass, because the window system may apply the size after SDL's
  // call has returned. The match is exact: a window system that settles on another size makes this
  // return false when the time runs out.
  return wait_for_window_events([&] {
    return context.physical_device.getSurfaceCapabilitiesKHR(context.surface).currentExtent == wanted;
  });
}

void keep_software_driver_loaded() {
  // What the driver's window-system code leaves behind at exit is then reported against it
  // (and suppressed) rather than against an unmapped module.
  dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  // The same for the validation layer, whose synchronization checks keep state of their own.
  dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The order matters: the GPU must be idle before the context goes, and the context holds a surface
// made on the window, so the window goes last.
GpuTestWindow::~GpuTestWindow() {
  if (context) {
    context->device.waitIdle();
  }
  context.reset();
  SDL_DestroyWindow(window);
}

// The memory is coherent, so neither CPU writes nor reads need a flush or invalidate. With null
// bytes the contents stay undefined, as for the read-back buffer that the GPU fills later;
// otherwise bytes must hold at least size bytes.
std::unique_ptr<GpuBuffer> make_host_buffer(VulkanContext& context, vk::BufferUsageFlags usage,
                                            const void* bytes, vk::DeviceSize size) {
  auto buffer = std::make_unique<GpuBuffer>(context, size, usage,
                                            vk::MemoryPropertyFlagBits::eHostVisible |
                                                vk::MemoryPropertyFlagBits::eHostCoherent,
                                            k_allocation_mapped | k_allocation_host_access_random);
  if (bytes != nullptr) {
    std::memcpy(buffer->mapped, bytes, size);
  }
  return buffer;
}

vk::ImageCreateInfo rgba8_image_info(std::uint32_t width, std::uint32_t height, vk::ImageUsageFlags usage) {
  vk::ImageCreateInfo info;
  info.imageType = vk::ImageType::e2D;
  info.format = vk::Format::eR8G8B8A8Unorm;
  info.extent = vk::Extent3D{width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = vk::SampleCountFlagBits::e1;
  info.tiling = vk::ImageTiling::eOptimal;
  info.usage = usage;
  info.initialLayout = vk::ImageLayout::eUndefined;
  return info;
}

// All four texels have the same colour, 2 x 2 x 4 = 16 bytes, so a sample inside the texture gives
// rgba wherever it falls and whatever the filter.
TestTexture::TestTexture(VulkanContext& context, std::array<std::uint8_t, 4> rgba) : context(&context) {
  const std::array<std::uint8_t, 16> texels{rgba[0], rgba[1], rgba[2], rgba[3], rgba[0], rgba[1],
                                            rgba[2], rgba[3], rgba[0], rgba[1], rgba[2], rgba[3],
                                            rgba[0], rgba[1], rgba[2], rgba[3]};
  const vk::ImageCreateInfo info =
      rgba8_image_info(2, 2, vk::ImageUsageFlagBits::eSampled | vk::ImageUsageFlagBits::eTransferDst);
  allocate_image(*context.allocator, false, info, image, allocation, GpuMemoryUsage::auto_select,
                 std::nullopt);

  // The staging buffer may die at the end of the constructor because run_once waits for the copy
  // to finish.
  auto staging =
      make_host_buffer(context, vk::BufferUsageFlagBits::eTransferSrc, texels.data(), texels.size());
  run_once(context, [&](vk::CommandBuffer cb) {
    // An undefined old layout lets the driver discard the image's contents, which is fine as the
    // copy overwrites every texel.
    const vk::ImageMemoryBarrier2 to_dst = make_image_transition_barrier(
        image, 1, 1, vk::ImageLayout::eUndefined, vk::ImageLayout::eTransferDstOptimal);
    cb.pipelineBarrier2(vk::DependencyInfo{.imageMemoryBarrierCount = 1, .pImageMemoryBarriers = &to_dst});
    // Row length and image height stay 0, which Vulkan reads as tightly packed: 8 bytes per row
    // here.
    vk::BufferImageCopy region;
    region.imageSubresource = vk::ImageSubresourceLayers{vk::ImageAspectFlagBits::eColor, 0, 0, 1};
    region.imageExtent = vk::Extent3D{2, 2, 1};
    cb.copyBufferToImage(staging->buffer, image, vk::ImageLayout::eTransferDstOptimal, region);
    const vk::ImageMemoryBarrier2 to_read = make_image_transition_barrier(
        image, 1, 1, vk::ImageLayout::eTransferDstOptimal, vk::ImageLayout::eShaderReadOnlyOptimal);
    cb.pipelineBarrier2(vk::DependencyInfo{.imageMemoryBarrierCount = 1, .pImageMemoryBarriers = &to_read});
  });

  vk::ImageViewCreateInfo view_info;
  view_info.image = image;
  view_info.viewType = vk::ImageViewType::e2D;
  view_info.format = vk::Format::eR8G8B8A8Unorm;
  view_info.subresourceRange = vk::ImageSubresourceRange{vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1};
  view = context.device.createImageView(view_info);
}

// Nothing here waits for the GPU, so work that samples the texture must have finished. The view
// goes before the image it refers to.
TestTexture::~TestTexture() {
  context->device.destroyImageView(view);
  context->allocator->destroy_image(image, allocation);
}

// Nearest filtering without mip levels returns texels unblended, so tests can compare exact
// colours. The result is a plain handle that the caller must destroy.
vk::Sampler make_nearest_sampler(VulkanContext& context) {
  vk::SamplerCreateInfo info;
  info.magFilter = vk::Filter::eNearest;
  info.minFilter = vk::Filter::eNearest;
  info.mipmapMode = vk::SamplerMipmapMode::eNearest;
  info.addressModeU = vk::SamplerAddressMode::eClampToEdge;
  info.addressModeV = vk::SamplerAddressMode::eClampToEdge;
  info.addressModeW = vk::SamplerAddressMode::eClampToEdge;
  info.maxLod = 0.0f;
  return context.device.createSampler(info);
}

// Reads the context and extent members, so it can run only once the constructor's initialiser list
// has set them.
ReadbackTarget::Attachment ReadbackTarget::make(vk::Format attachment_format, vk::SampleCountFlagBits samples,
                                                vk::ImageUsageFlags usage, vk::ImageAspectFlags aspect) {
  Attachment a;
  vk::ImageCreateInfo info;
  info.imageType = vk::ImageType::e2D;
  info.format = attachment_format;
  info.extent = vk::Extent3D{extent.width, extent.height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = samples;
  info.tiling = vk::ImageTiling::eOptimal;
  info.usage = usage;
  info.initialLayout = vk::ImageLayout::eUndefined;
  allocate_image(*context->allocator, false, info, a.image, a.allocation, GpuMemoryUsage::gpu_only,
                 std::nullopt);
  vk::ImageViewCreateInfo view_info;
  view_info.image = a.image;
  view_info.viewType = vk::ImageViewType::e2D;
  view_info.format = attachment_format;
  view_info.subresourceRange = vk::ImageSubresourceRange{aspect, 0, 1, 0, 1};
  a.view = context->device.createImageView(view_info);
  return a;
}

ReadbackTarget::ReadbackTarget(VulkanContext& context, const Swapchain& swapchain)
    : context(&context),
      format(swapchain.color_format),
      extent(swapchain.extent),
      msaa(swapchain.sample_count() != vk::SampleCountFlagBits::e1) {
  const vk::SampleCountFlagBits samples = swapchain.sample_count();
  std::vector<vk::ImageView> views;
  // Without multisampling this attachment keeps its null image, which the destructor uses to skip
  // it.
  if (msaa) {
    color_msaa =
        make(format, samples, vk::ImageUsageFlagBits::eColorAttachment, vk::ImageAspectFlagBits::eColor);
  }
  depth = make(swapchain.depth_format, samples, vk::ImageUsageFlagBits::eDepthStencilAttachment,
               vk::ImageAspectFlagBits::eDepth);
  // Always single-sampled, because Vulkan cannot copy a multisampled image to a buffer. With MSAA
  // it receives the resolved picture.
  color = make(format, vk::SampleCountFlagBits::e1,
               vk::ImageUsageFlagBits::eColorAttachment | vk::ImageUsageFlagBits::eTransferSrc,
               vk::ImageAspectFlagBits::eColor);
  // The views must stand in the render pass's attachment order: multisampled colour, depth,
  // resolve with MSAA, and colour, depth without.
  if (msaa) {
    views = {color_msaa.view, depth.view, color.view};
  } else {
    views = {color.view, depth.view};
  }
  vk::FramebufferCreateInfo info;
  info.renderPass = swapchain.render_pass;
  info.attachmentCount = static_cast<std::uint32_t>(views.size());
  info.pAttachments = views.data();
  info.width = extent.width;
  info.height = extent.height;
  info.layers = 1;
  framebuffer = context.device.createFramebuffer(info);
  // Four bytes per pixel, so a 640 x 480 target takes 1,228,800 bytes.
  host = make_host_buffer(context, vk::BufferUsageFlagBits::eTransferDst, nullptr,
                          vk::DeviceSize{extent.width} * extent.height * 4);
}

ReadbackTarget::~ReadbackTarget() {
  context->device.destroyFramebuffer(framebuffer);
  for (Attachment* a : {&color_msaa, &depth, &color}) {
    if (a->image) {
      context->device.destroyImageView(a->view);
      context->allocator->destroy_image(a->image, a->allocation);
    }
  }
}

// Record it outside a render pass. There is one host buffer per target, so when several frames are
// recorded the last copy is what remains to be read.
void ReadbackTarget::record_copy(vk::CommandBuffer command_buffer) {
  // Frames recorded back to back copy into the same buffer: each copy after the one before.
  vk::BufferMemoryBarrier2 barrier;
  make_buffer_barrier(host->buffer, host->size, barrier, vk::PipelineStageFlagBits2::eTransfer,
                      vk::AccessFlagBits2::eTransferWrite, vk::PipelineStageFlagBits2::eTransfer,
                      vk::AccessFlagBits2::eTransferWrite, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED,
                      0, VK_WHOLE_SIZE);
  vk::DependencyInfo dependency;
  dependency.setBufferMemoryBarriers(barrier);
  command_buffer.pipelineBarrier2(dependency);
  // The render pass leaves the presentable colour in PRESENT_SRC.
  record_presentable_image_copy(command_buffer, color.image, extent, host->buffer);
}

// Valid only once the submitted copy has finished, and x and y must lie inside the extent, as
// nothing checks them. At width 640, pixel (3, 2) starts at byte (2 x 640 + 3) x 4 = 5132.
std::array<std::uint8_t, 4> ReadbackTarget::pixel(std::uint32_t x, std::uint32_t y) const {
  const auto* bytes =
      static_cast<const std::uint8_t*>(host->mapped) + (std::size_t{y} * extent.width + x) * 4;
  const bool bgra = format == vk::Format::eB8G8R8A8Unorm || format == vk::Format::eB8G8R8A8Srgb;
  // Only the channel order is changed; values of an sRGB format are returned as stored, still
  // encoded.
  if (bgra) {
    return {bytes[2], bytes[1], bytes[0], bytes[3]};
  }
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::vector<std::uint8_t> ReadbackTarget::rgba() const {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{extent.width} * extent.height * 4);
  for (std::uint32_t y = 0; y < extent.height; ++y) {
    for (std::uint32_t x = 0; x < extent.width; ++x) {
      const auto p = pixel(x, y);
      out.insert(out.end(), p.begin(), p.end());
    }
  }
  return out;
}

// The pixels must be tightly packed, width x height x 4 bytes, with the top row first. Missing
// parent folders are created.
void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& rgba) {
  std::filesystem::create_directories(path.parent_path());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // What reaches the screen is opaque whatever alpha the blend left behind.
  std::vector<std::uint8_t> opaque = rgba;
  for (std::size_t i = 3; i < opaque.size(); i += 4) {
    opaque[i] = 255;
  }
  // A row stride of 0 tells libpng that rows are packed without padding. It returns 0 on failure
  // and leaves the reason in image.message.
  if (png_image_write_to_file(&image, path.string().c_str(), 0, opaque.data(), 0, nullptr) == 0) {
    throw std::runtime_error("Could not write " + path.string() + ": " + image.message);
  }
}

// Only builds the path; write_png creates the folder when a picture is saved.
std::filesystem::path artifact_path(const char* name) {
  return std::filesystem::path(TVL_TEST_ARTIFACT_DIR) / "render" / name;
}

} // namespace tvl::test
