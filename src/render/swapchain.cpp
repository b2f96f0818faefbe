// Building, driving and tearing down the swapchain and its per-image resources.
#include "render/swapchain.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "platform/launch_timeline.hpp"
#include "platform/memory_prefault.hpp"
#include "platform/thread_name.hpp"
#include "render/image_barrier.hpp"
#include "render/view_state.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Creates the swapchain with its image views, render passes, shared targets, framebuffers and
// synchronization objects, and drives the frame cycle on them. A frame acquires an image, records
// either a render pass or a plain clear, then submits and presents. Two frame slots alternate
// through current_frame; each has a fence and an acquire semaphore, while the semaphore that
// presenting waits for belongs to the image. The depth and multisample targets exist once and are
// shared by the frames, so barriers rather than separate copies keep frames apart. A clear of
// those targets is recorded at creation and submitted later, at most once. Teardown also copes
// with a creation that stopped halfway.
constexpr std::uint64_t no_timeout = std::numeric_limits<std::uint64_t>::max();

// One attachment of a pass that starts from whatever the image held; stencil is never kept.
vk::AttachmentDescription2 fresh_attachment(vk::Format format, vk::SampleCountFlagBits samples,
                                            vk::AttachmentLoadOp load, vk::AttachmentStoreOp store,
                                            vk::ImageLayout final_layout) {
  vk::AttachmentDescription2 a;
  a.format = format;
  a.samples = samples;
  a.loadOp = load;
  a.storeOp = store;
  a.stencilLoadOp = vk::AttachmentLoadOp::eDontCare;
  a.stencilStoreOp = vk::AttachmentStoreOp::eDontCare;
  a.initialLayout = vk::ImageLayout::eUndefined;
  a.finalLayout = final_layout;
  return a;
}

vk::ImageView create_view(vk::Device device, vk::Image image, vk::Format format,
                          vk::ImageAspectFlags aspect) {
  vk::ImageViewCreateInfo info;
  info.image = image;
  info.viewType = vk::ImageViewType::e2D;
  info.format = format;
  info.subresourceRange = vk::ImageSubresourceRange{aspect, 0, 1, 0, 1};
  return device.createImageView(info);
}

} // namespace

// Keeps the requested count if both colour and depth support it, and otherwise takes the next
// lower one that they share; it does not go higher. Each count is a single bit equal to its
// number, so halving steps from one to the next: a request of 8 against a common mask of 1 and 4
// ends at 4.
void fit_sample_count(SwapchainSettings& settings, vk::SampleCountFlags color_mask,
                      vk::SampleCountFlags depth_mask) {
  const auto mask = static_cast<std::uint32_t>(color_mask & depth_mask);
  const auto requested = static_cast<std::uint32_t>(settings.sample_count);
  if ((requested & mask) != 0) {
    return;
  }
  for (std::uint32_t c = requested / 2; c != 0; c /= 2) {
    if ((c & mask) != 0) {
      settings.sample_count = static_cast<vk::SampleCountFlagBits>(c);
      return;
    }
  }
  // The count is already zero when the exception leaves, so the settings must not be used after a
  // failure.
  settings.sample_count = static_cast<vk::SampleCountFlagBits>(0);
  throw std::runtime_error("Unable to determine a valid sample count value");
}

// Takes the first 8-bit RGBA or BGRA format in the surface's own order. These are UNORM formats,
// so shader output is stored without an sRGB conversion.
vk::SurfaceFormatKHR choose_surface_format(std::span<const vk::SurfaceFormatKHR> formats) {
  for (const auto& f : formats) {
    if (f.colorSpace == vk::ColorSpaceKHR::eSrgbNonlinear &&
        (f.format == vk::Format::eR8G8B8A8Unorm || f.format == vk::Format::eB8G8R8A8Unorm)) {
      return f;
    }
  }
  // Falls back to whatever the surface lists first, which requires a list that is not empty.
  return formats.front();
}

// FIFO is the fallback because it is the present mode Vulkan requires every surface to support.
vk::PresentModeKHR choose_present_mode(vk::PresentModeKHR requested,
                                       std::span<const vk::PresentModeKHR> modes) {
  return std::find(modes.begin(), modes.end(), requested) != modes.end() ? requested
                                                                         : vk::PresentModeKHR::eFifo;
}

vk::Extent2D choose_extent(vk::Extent2D requested, const vk::SurfaceCapabilitiesKHR& capabilities) {
  // A current width of 0xFFFFFFFF is Vulkan's way of saying that the swapchain decides the
  // surface's size. With any other value the surface dictates the extent and the request is
  // ignored.
  if (capabilities.currentExtent.width != std::numeric_limits<std::uint32_t>::max()) {
    return capabilities.currentExtent;
  }
  return vk::Extent2D{
      std::clamp(requested.width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
      std::clamp(requested.height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

// Asks for one image more than the minimum, so that acquiring is less likely to wait for the
// presentation engine. A maximum of 0 means no limit. A minimum of 2 with a maximum of 3 gives 3;
// with a maximum of 2 it stays at 2.
std::uint32_t choose_image_count(const vk::SurfaceCapabilitiesKHR& capabilities) {
  std::uint32_t n = capabilities.minImageCount + 1;
  if (capabilities.maxImageCount != 0 && n >= capabilities.maxImageCount) {
    n = capabilities.maxImageCount;
  }
  return n;
}

Swapchain::Swapchain(VulkanContext& context, const SwapchainSettings& settings,
                     std::shared_ptr<Swapchain> previous)
    : context(&context), settings(settings), previous(std::move(previous)) {
  // The destructor does not run for an object whose constructor throws, so what create had made up
  // to then is released here.
  try {
    create();
  } catch (...) {
    release();
    throw;
  }
  // The old swapchain is held until now because create_swapchain passes its handle on. The member
  // is named through this, since the parameter of the same name has been moved from.
  this->previous.reset();
}

Swapchain::~Swapchain() { release(); }

// The order follows what each step reads: views need the images, framebuffers need the render pass
// and the targets' views, and the target clear needs the targets and formats. Without
// multisampling the pass draws straight into the swapchain image, so there are no colour targets.
void Swapchain::create() {
  create_swapchain();
  create_image_views();
  create_render_pass();
  if (settings.sample_count != vk::SampleCountFlagBits::e1) {
    create_color_targets();
  }
  create_depth_targets();
  prefault_targets();
  create_framebuffers();
  create_sync_objects();
  record_target_clear();
}

// On a CPU device the targets lie in ordinary host memory, so a thread can go through their mapped
// ranges while creation continues. The thread holds copied addresses and sizes, not references to
// the targets, and therefore has to be joined before the targets are freed or first cleared.
void Swapchain::prefault_targets() {
  if (context->properties.deviceType != vk::PhysicalDeviceType::eCpu) return;
  std::vector<std::pair<void*, vk::DeviceSize>> ranges;
  for (const ImageTargets* targets : {&color_images, &depth_images})
    for (const GpuAllocation allocation : targets->allocations) {
      const GpuAllocationInfo info = context->allocator->allocation_info(allocation);
      // Allocations that are not mapped have no address to work on and are left out; if none is
      // mapped, no thread is started.
      if (info.mapped_data != nullptr) ranges.emplace_back(info.mapped_data, info.size);
    }
  if (ranges.empty()) return;
  prefault_ = std::thread([ranges = std::move(ranges)] {
    platform::set_current_thread_name("TvlPrefault");
    const platform::LaunchSpan span("render target prefault");
    for (const auto& [data, size] : ranges)
      platform::prefault_for_writing(data, static_cast<std::size_t>(size));
  });
}

// The joinable test makes this harmless when no thread was started or it was joined before, so
// both submit_target_clear and release can call it.
void Swapchain::join_prefault() {
  if (prefault_.joinable()) prefault_.join();
}

void Swapchain::create_swapchain() {
  const SwapchainSupport support = query_swapchain_support(context->physical_device, context->surface);
  const vk::SurfaceFormatKHR format = choose_surface_format(support.formats);
  const vk::PresentModeKHR present_mode = choose_present_mode(settings.present_mode, support.present_modes);
  const vk::Extent2D chosen_extent = choose_extent(settings.extent, support.capabilities);

  vk::SwapchainCreateInfoKHR info;
  info.surface = context->surface;
  info.minImageCount = choose_image_count(support.capabilities);
  info.imageFormat = format.format;
  info.imageColorSpace = format.colorSpace;
  info.imageExtent = chosen_extent;
  info.imageArrayLayers = 1;
  info.imageUsage = vk::ImageUsageFlagBits::eColorAttachment;
  // Where the surface allows it, a drawn frame can be copied out (screenshots, a picture kept to
  // be shown again), and the start's frame is a clear of the image itself, as a kept picture is
  // copied in.
  if (support.capabilities.supportedUsageFlags & vk::ImageUsageFlagBits::eTransferSrc)
    info.imageUsage |= vk::ImageUsageFlagBits::eTransferSrc;
  if (support.capabilities.supportedUsageFlags & vk::ImageUsageFlagBits::eTransferDst)
    info.imageUsage |= vk::ImageUsageFlagBits::eTransferDst;
  // The array has to live until createSwapchainKHR, because info points into it. With two
  // different queue families, concurrent sharing lets the images go from drawing to presenting
  // without ownership transfer barriers.
  const std::array families{context->queue_families.graphics_family, context->queue_families.present_family};
  if (families[0] == families[1]) {
    info.imageSharingMode = vk::SharingMode::eExclusive;
  } else {
    info.imageSharingMode = vk::SharingMode::eConcurrent;
    info.queueFamilyIndexCount = 2;
    info.pQueueFamilyIndices = families.data();
  }
  info.preTransform = support.capabilities.currentTransform;
  info.compositeAlpha = vk::CompositeAlphaFlagBitsKHR::eOpaque;
  info.presentMode = present_mode;
  info.clipped = VK_TRUE;
  // Naming the old swapchain lets the driver reuse its resources and retires it; its handle still
  // has to be destroyed by its owner.
  info.oldSwapchain = previous ? previous->handle : vk::SwapchainKHR{};

  handle = context->device.createSwapchainKHR(info);
  images = context->device.getSwapchainImagesKHR(handle);
  // Kept because the transfer bits depend on the surface: record_plain_frame and
  // StillFrameCache::supports decide by them.
  image_usage = info.imageUsage;
  color_format = format.format;
  extent = chosen_extent;
}

void Swapchain::create_image_views() {
  image_views.reserve(images.size());
  for (vk::Image image : images) {
    image_views.push_back(create_view(context->device, image, color_format, vk::ImageAspectFlagBits::eColor));
  }
}

void Swapchain::create_render_pass() {
  depth_format = context->find_depth_format();
  render_pass = create_frame_render_pass(context->device, color_format, depth_format, settings.sample_count,
                                         vk::ImageLayout::ePresentSrcKHR);
  // Load operations do not take part in render pass compatibility: the second pass shares every
  // pipeline and framebuffer of the first.
  render_pass_without_depth =
      create_frame_render_pass(context->device, color_format, depth_format, settings.sample_count,
                               vk::ImageLayout::ePresentSrcKHR, false);
}

// Attachment 0 is colour and 1 is depth; with multisampling, 2 is the single-sampled image that
// colour is resolved into. Framebuffers and clear values have to use the same order. shown_layout
// goes to the attachment that keeps the picture: the resolve image with multisampling, otherwise
// the colour one.
vk::RenderPass create_frame_render_pass(vk::Device device, vk::Format color_format, vk::Format depth_format,
                                        vk::SampleCountFlagBits samples, vk::ImageLayout shown_layout,
                                        bool clear_depth) {
  const bool msaa = samples != vk::SampleCountFlagBits::e1;

  using Load = vk::AttachmentLoadOp;
  using Store = vk::AttachmentStoreOp;
  std::vector<vk::AttachmentDescription2> attachments;
  // Multisampled colour is dropped after the resolve, since only the resolved image is shown.
  // Without multisampling this attachment is the picture itself and has to be stored.
  attachments.push_back(fresh_attachment(color_format, samples, Load::eClear,
                                         msaa ? Store::eDontCare : Store::eStore,
                                         msaa ? vk::ImageLayout::eColorAttachmentOptimal : shown_layout));
  // With clear_depth false the depth values are undefined when the pass begins, so nothing drawn
  // in it may rely on a depth test. Depth is not stored either way, as no later pass reads it from
  // here.
  attachments.push_back(fresh_attachment(depth_format, samples, clear_depth ? Load::eClear : Load::eDontCare,
                                         Store::eDontCare, vk::ImageLayout::eDepthStencilAttachmentOptimal));
  if (msaa)
    attachments.push_back(fresh_attachment(color_format, vk::SampleCountFlagBits::e1, Load::eDontCare,
                                           Store::eStore, shown_layout));

  const vk::AttachmentReference2 color_ref{.attachment = 0,
                                           .layout = vk::ImageLayout::eColorAttachmentOptimal};
  const vk::AttachmentReference2 depth_ref{.attachment = 1,
                                           .layout = vk::ImageLayout::eDepthStencilAttachmentOptimal};
  const vk::AttachmentReference2 resolve_ref{.attachment = 2,
                                             .layout = vk::ImageLayout::eColorAttachmentOptimal};

  vk::SubpassDescription2 subpass;
  subpass.pipelineBindPoint = vk::PipelineBindPoint::eGraphics;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &color_ref;
  subpass.pResolveAttachments = msaa ? &resolve_ref : nullptr;
  subpass.pDepthStencilAttachment = &depth_ref;

  // The attachments' layout transitions at the start of the pass write the images, which the
  // previous frame's submission may still be writing (the targets it shares with this frame, a
  // swapchain image handed back): they wait for those writes, not only for those stages. The
  // masks live in the chained synchronization2 barrier.
  const vk::PipelineStageFlags2 stages = vk::PipelineStageFlagBits2::eColorAttachmentOutput |
                                         vk::PipelineStageFlagBits2::eEarlyFragmentTests |
                                         vk::PipelineStageFlagBits2::eLateFragmentTests;
  const vk::AccessFlags2 writes =
      vk::AccessFlagBits2::eColorAttachmentWrite | vk::AccessFlagBits2::eDepthStencilAttachmentWrite;
  vk::MemoryBarrier2 barrier;
  barrier.srcStageMask = stages;
  barrier.srcAccessMask = writes;
  barrier.dstStageMask = stages;
  barrier.dstAccessMask =
      writes | vk::AccessFlagBits2::eColorAttachmentRead | vk::AccessFlagBits2::eDepthStencilAttachmentRead;

  vk::SubpassDependency2 dependency;
  dependency.pNext = &barrier;
  dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
  dependency.dstSubpass = 0;

  vk::RenderPassCreateInfo2 info;
  info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
  info.pAttachments = attachments.data();
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 1;
  info.pDependencies = &dependency;
  return device.createRenderPass2(info);
}

void Swapchain::create_targets(ImageTargets& targets, vk::Format format, vk::ImageUsageFlags usage,
                               vk::ImageAspectFlags aspect) {
  // One image serves all swapchain images and both frame slots. This is why the frame's render
  // pass has to wait for the attachment writes of the frame before it.
  const std::size_t count = 1;
  // All three lists get their full length with null entries first. If a later step throws, release
  // can walk them by index and destroy just what exists.
  targets.allocations.assign(count, nullptr);
  targets.images.assign(count, vk::Image{});
  targets.views.assign(count, vk::ImageView{});
  for (std::size_t i = 0; i < count; ++i) {
    vk::ImageCreateInfo info;
    info.imageType = vk::ImageType::e2D;
    info.format = format;
    info.extent = vk::Extent3D{extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = settings.sample_count;
    info.tiling = vk::ImageTiling::eOptimal;
    info.usage = usage;
    info.sharingMode = vk::SharingMode::eExclusive;
    info.initialLayout = vk::ImageLayout::eUndefined;
    allocate_image(*context->allocator, context->optional_features.memory_priority, info, targets.images[i],
                   targets.allocations[i], GpuMemoryUsage::gpu_only, 1.0f);
    targets.views[i] = create_view(context->device, targets.images[i], format, aspect);
  }
}

void Swapchain::create_color_targets() {
  create_targets(color_images, color_format,
                 vk::ImageUsageFlagBits::eTransientAttachment | vk::ImageUsageFlagBits::eColorAttachment,
                 vk::ImageAspectFlagBits::eColor);
}

void Swapchain::create_depth_targets() {
  depth_format = context->find_depth_format();
  // Depth only, also for the formats that carry stencil.
  create_targets(depth_images, depth_format, vk::ImageUsageFlagBits::eDepthStencilAttachment,
                 vk::ImageAspectFlagBits::eDepth);
}

void Swapchain::create_framebuffers() {
  const bool msaa = settings.sample_count != vk::SampleCountFlagBits::e1;
  framebuffers.reserve(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::vector<vk::ImageView> views;
    if (msaa) {
      // The order has to match the attachments of create_frame_render_pass. The targets' views
      // repeat in every framebuffer and only the swapchain view changes: three images give three
      // framebuffers over the same depth image.
      views = {color_images.views[0], depth_images.views[0], image_views[i]};
    } else {
      views = {image_views[i], depth_images.views[0]};
    }
    vk::FramebufferCreateInfo info;
    info.renderPass = render_pass;
    info.attachmentCount = static_cast<std::uint32_t>(views.size());
    info.pAttachments = views.data();
    info.width = extent.width;
    info.height = extent.height;
    info.layers = 1;
    framebuffers.push_back(context->device.createFramebuffer(info));
  }
}

void Swapchain::create_sync_objects() {
  // Acquire semaphores go by frame slot, because the image index is not known until the acquire
  // returns.
  for (int i = 0; i < 2; ++i) {
    image_available.push_back(context->device.createSemaphore({}));
  }
  // These go by image, because presenting may still be waiting on one after the slot's fence has
  // signalled. Once the same image has been acquired again, its semaphore can be reused.
  for (std::size_t i = 0; i < images.size(); ++i) {
    render_finished.push_back(context->device.createSemaphore({}));
  }
  // The fences start signalled, so the first acquire in each slot does not wait for a submission
  // that was never made.
  for (int i = 0; i < 2; ++i) {
    in_flight.push_back(context->device.createFence({.flags = vk::FenceCreateFlagBits::eSignaled}));
  }
  // An entry names the slot fence of the last submission that drew to that image; null means none
  // has yet. These are borrowed handles from in_flight, so release clears the list without
  // destroying them.
  image_fences.assign(images.size(), vk::Fence{});
}

void Swapchain::record_target_clear() {
  const vk::SampleCountFlagBits samples = settings.sample_count;
  const bool msaa = samples != vk::SampleCountFlagBits::e1;
  const vk::Device device = context->device;

  // The same targets and final layouts as the frame's pass, stored so the clear reaches memory.
  std::vector<vk::AttachmentDescription2> attachments;
  const auto describe = [&](vk::Format format, vk::ImageLayout final_layout) {
    attachments.push_back(fresh_attachment(format, samples, vk::AttachmentLoadOp::eClear,
                                           vk::AttachmentStoreOp::eStore, final_layout));
  };
  // Depth is attachment 1 with multisampling and 0 without, where there is no colour target to
  // clear. The references, the views and the clear values below all follow that shift.
  if (msaa) describe(color_format, vk::ImageLayout::eColorAttachmentOptimal);
  describe(depth_format, vk::ImageLayout::eDepthStencilAttachmentOptimal);
  const vk::AttachmentReference2 color_ref{.attachment = 0,
                                           .layout = vk::ImageLayout::eColorAttachmentOptimal};
  const vk::AttachmentReference2 depth_ref{.attachment = msaa ? 1u : 0u,
                                           .layout = vk::ImageLayout::eDepthStencilAttachmentOptimal};
  vk::SubpassDescription2 subpass;
  subpass.pipelineBindPoint = vk::PipelineBindPoint::eGraphics;
  subpass.colorAttachmentCount = msaa ? 1 : 0;
  subpass.pColorAttachments = msaa ? &color_ref : nullptr;
  subpass.pDepthStencilAttachment = &depth_ref;
  vk::RenderPassCreateInfo2 pass_info;
  pass_info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
  pass_info.pAttachments = attachments.data();
  pass_info.subpassCount = 1;
  pass_info.pSubpasses = &subpass;
  target_clear_.render_pass = device.createRenderPass2(pass_info);

  std::vector<vk::ImageView> views;
  if (msaa) views.push_back(color_images.views[0]);
  views.push_back(depth_images.views[0]);
  vk::FramebufferCreateInfo framebuffer_info;
  framebuffer_info.renderPass = target_clear_.render_pass;
  framebuffer_info.attachmentCount = static_cast<std::uint32_t>(views.size());
  framebuffer_info.pAttachments = views.data();
  framebuffer_info.width = extent.width;
  framebuffer_info.height = extent.height;
  framebuffer_info.layers = 1;
  target_clear_.framebuffer = device.createFramebuffer(framebuffer_info);

  // Created unsignalled, unlike the frame fences: it signals only once the clear has been
  // submitted and has finished.
  target_clear_.fence = device.createFence({});
  target_clear_.command_buffer = begin_single_time_commands(context->command_pool, device);
  std::array<vk::ClearValue, 2> clears{};
  clears[0].color = vk::ClearColorValue{std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}};
  // Without multisampling this overwrites the colour written to entry 0, because a clear value is
  // a union and the single attachment is then depth.
  clears[msaa ? 1 : 0].depthStencil = vk::ClearDepthStencilValue{1.0f, 0};
  vk::RenderPassBeginInfo begin;
  begin.renderPass = target_clear_.render_pass;
  begin.framebuffer = target_clear_.framebuffer;
  begin.renderArea = vk::Rect2D{{0, 0}, extent};
  begin.clearValueCount = static_cast<std::uint32_t>(views.size());
  begin.pClearValues = clears.data();
  target_clear_.command_buffer.beginRenderPass(begin, vk::SubpassContents::eInline);
  target_clear_.command_buffer.endRenderPass();
}

void Swapchain::submit_target_clear() {
  // Repeated calls do nothing, and neither does a call after release, which empties the command
  // buffer handle.
  if (target_clear_submitted_ || !target_clear_.command_buffer) return;
  // The prefault thread works on the same memory that the clear writes, so it has to be finished
  // before the GPU starts.
  join_prefault();
  // Queue order and the frame pass's dependency on earlier attachment writes put the first frame
  // after it; nothing waits for it here.
  context->submit_single_time_commands(target_clear_.command_buffer, target_clear_.fence, {}, 0);
  // Tells release_target_clear that the fence will signal. Waiting without a timeout on a fence
  // that was never submitted would not return.
  target_clear_submitted_ = true;
}

void Swapchain::release_target_clear() {
  const vk::Device device = context->device;
  if (target_clear_.fence) {
    // Long done by the time a swapchain goes, but the targets must outlive it. A clear never
    // submitted has nothing to wait for.
    try {
      if (target_clear_submitted_) (void)device.waitForFences(target_clear_.fence, VK_TRUE, no_timeout);
    } catch (const vk::SystemError&) {
      // A lost device runs nothing more; what remains is destroyed all the same.
    }
    device.destroyFence(target_clear_.fence);
  }
  // Each handle is tested by itself because record_target_clear may have thrown between any two of
  // them. Resetting the struct afterwards turns a second call into a no-op.
  if (target_clear_.command_buffer)
    device.freeCommandBuffers(context->command_pool, target_clear_.command_buffer);
  if (target_clear_.framebuffer) device.destroyFramebuffer(target_clear_.framebuffer);
  if (target_clear_.render_pass) device.destroyRenderPass(target_clear_.render_pass);
  target_clear_ = TargetClear{};
  target_clear_submitted_ = false;
}

// Runs from the destructor and after a failed creation, so it accepts missing parts and empties
// what it destroys. It does not wait for the frame fences: the caller has to make sure that no
// submitted frame still uses these objects.
void Swapchain::release() {
  const vk::Device device = context->device;
  // The thread and the clear both use the targets' memory, so they are ended before anything below
  // frees it.
  join_prefault();
  release_target_clear();
  for (vk::ImageView view : image_views) {
    device.destroyImageView(view);
  }
  image_views.clear();
  // The swapchain owns its images, so destroying it frees them; the images list below is merely
  // cleared. Their views have to go first.
  if (handle) {
    device.destroySwapchainKHR(handle);
    handle = nullptr;
  }
  for (ImageTargets* targets : {&depth_images, &color_images}) {
    for (std::size_t i = 0; i < targets->images.size(); ++i) {
      // View and image are tested separately, since the image exists without a view if creating
      // the view failed.
      if (targets->views[i]) {
        device.destroyImageView(targets->views[i]);
      }
      if (targets->images[i]) {
        context->allocator->destroy_image(targets->images[i], targets->allocations[i]);
      }
    }
    *targets = ImageTargets{};
  }
  for (vk::Framebuffer framebuffer : framebuffers) {
    device.destroyFramebuffer(framebuffer);
  }
  framebuffers.clear();
  for (vk::RenderPass* pass : {&render_pass, &render_pass_without_depth}) {
    if (*pass) device.destroyRenderPass(*pass);
    *pass = nullptr;
  }
  for (vk::Semaphore semaphore : render_finished) {
    device.destroySemaphore(semaphore);
  }
  for (vk::Semaphore semaphore : image_available) {
    device.destroySemaphore(semaphore);
  }
  for (vk::Fence fence : in_flight) {
    device.destroyFence(fence);
  }
  render_finished.clear();
  image_available.clear();
  in_flight.clear();
  image_fences.clear();
  images.clear();
  previous.reset();
}

// The wait has no practical time limit. A timeout result is still turned into an exception, so
// callers can take a normal return to mean that the fence has signalled.
void Swapchain::wait_for_fence(vk::Fence fence) const {
  if (context->device.waitForFences(fence, VK_TRUE, no_timeout) == vk::Result::eTimeout) {
    throw vk::SystemError(vk::make_error_code(vk::Result::eTimeout),
                          "Failed while waiting for \"in-flight\" fence");
  }
}

// Polls the fences without blocking. A slot that has never been submitted counts as finished,
// since its fence was created signalled. While a previous swapchain is held, its frames have to be
// finished too.
bool Swapchain::frames_finished() const {
  for (const vk::Fence fence : in_flight)
    if (context->device.getFenceStatus(fence) != vk::Result::eSuccess) return false;
  return !previous || previous->frames_finished();
}

vk::Result Swapchain::acquire_next_image(std::uint32_t& image_index, std::uint64_t timeout_ns) {
  // Waits until the GPU is done with this slot's last submission, so the slot's semaphore and
  // per-frame data can be used again. The fence is not reset here: if the acquire fails or times
  // out, it stays signalled and the next attempt does not hang.
  wait_for_fence(in_flight[current_frame]);
  // Out-of-date raises the binding's error here; the frame manager catches it.
  const auto acquired =
      context->device.acquireNextImageKHR(handle, timeout_ns, image_available[current_frame], {});
  // A timeout or a suboptimal swapchain comes back as the result, not as an exception. After a
  // timeout no image was acquired, so the caller has to check the result before using the index.
  image_index = acquired.value;
  return acquired.result;
}

vk::Result Swapchain::submit_and_present(vk::CommandBuffer command_buffer, std::uint32_t image_index) {
  // The image may still be drawn by the other frame slot's submission.
  if (image_fences[image_index]) {
    // This has to come before the reset below. The image's fence can be this slot's own, and
    // waiting for it after the reset would never end.
    wait_for_fence(image_fences[image_index]);
  }
  const vk::Fence fence = in_flight[current_frame];
  image_fences[image_index] = fence;
  // Reset right before the submission that will signal it again, which keeps the time short in
  // which an exception could leave the slot with a fence that nothing signals.
  context->device.resetFences(fence);

  vk::SemaphoreSubmitInfo wait_info;
  wait_info.semaphore = image_available[current_frame];
  // Work before the colour output stage may start while the image is still being handed over.
  // Barriers that first touch the image name this stage as their source, so that they chain on to
  // the semaphore wait.
  wait_info.stageMask = vk::PipelineStageFlagBits2::eColorAttachmentOutput;
  vk::CommandBufferSubmitInfo command_info;
  command_info.commandBuffer = command_buffer;
  vk::SemaphoreSubmitInfo signal_info;
  signal_info.semaphore = render_finished[image_index];
  signal_info.stageMask = vk::PipelineStageFlagBits2::eAllCommands;
  vk::SubmitInfo2 submit;
  submit.waitSemaphoreInfoCount = 1;
  submit.pWaitSemaphoreInfos = &wait_info;
  submit.commandBufferInfoCount = 1;
  submit.pCommandBufferInfos = &command_info;
  submit.signalSemaphoreInfoCount = 1;
  submit.pSignalSemaphoreInfos = &signal_info;
  context->graphics_queue->submit2(submit, fence);

  vk::PresentInfoKHR present;
  present.waitSemaphoreCount = 1;
  present.pWaitSemaphores = &render_finished[image_index];
  present.swapchainCount = 1;
  present.pSwapchains = &handle;
  present.pImageIndices = &image_index;
  vk::Result result;
  // An out-of-date swapchain becomes a return value here, unlike in acquire_next_image, so that
  // the slot change below still happens. The frame has been submitted by then, and its fence and
  // semaphores are in use.
  try {
    // The present-family queue: the graphics queue object itself when that family presents.
    result = context->present_queue->present(present);
  } catch (const vk::OutOfDateKHRError&) {
    result = vk::Result::eErrorOutOfDateKHR;
  }
  // Alternates between slots 0 and 1.
  current_frame = 1 - current_frame;
  return result;
}

void Swapchain::begin_render_pass(std::uint32_t image_index, vk::CommandBuffer command_buffer,
                                  bool depth_tested) const {
  std::array<vk::ClearValue, 2> clear_values;
  // Entry 0 clears colour and entry 1 depth, matching the attachment order. The resolve attachment
  // needs no entry because it is not loaded with a clear. The pass without depth ignores entry 1.
  clear_values[0].color =
      vk::ClearColorValue{std::array<float, 4>{clear_color.red, clear_color.green, clear_color.blue, 1.0f}};
  clear_values[1].depthStencil = vk::ClearDepthStencilValue{1.0f, 0};

  vk::RenderPassBeginInfo info;
  info.renderPass = depth_tested ? render_pass : render_pass_without_depth;
  info.framebuffer = framebuffers[image_index];
  info.renderArea = vk::Rect2D{{0, 0}, extent};
  info.clearValueCount = static_cast<std::uint32_t>(clear_values.size());
  info.pClearValues = clear_values.data();
  command_buffer.beginRenderPass(info, vk::SubpassContents::eInline);

  // Y-flipped so that +y points up, as the games' projection expects.
  const auto width = static_cast<float>(extent.width);
  const auto height = static_cast<float>(extent.height);
  // The viewport starts at the bottom and has a negative height: in a window 480 high, y = 1 lands
  // on row 0 and y = -1 on row 480.
  command_buffer.setViewport(0, vk::Viewport{0.0f, height, width, -height, 0.0f, 1.0f});
  command_buffer.setScissor(0, vk::Rect2D{{0, 0}, extent});
}

void Swapchain::end_render_pass(vk::CommandBuffer command_buffer) const { command_buffer.endRenderPass(); }

// Fills the image with the clear colour and draws nothing. Returns true if the image was cleared
// by a transfer command and false if an empty render pass did it.
bool Swapchain::record_plain_frame(std::uint32_t image_index, vk::CommandBuffer command_buffer) {
  if (!(image_usage & vk::ImageUsageFlagBits::eTransferDst)) {
    // The pass below uses the shared targets, so their clear is submitted first; command_buffer is
    // still being recorded and reaches the queue later. The transfer path does not touch those
    // targets and leaves their clear for another call.
    submit_target_clear();
    begin_render_pass(image_index, command_buffer, false);
    end_render_pass(command_buffer);
    return false;
  }
  using Stage = vk::PipelineStageFlagBits2;
  using Access = vk::AccessFlagBits2;
  const vk::Image image = images[image_index];
  // After the acquire's wait, which is at the colour output stage.
  record_color_layout_change(command_buffer, image, vk::ImageLayout::eUndefined,
                             vk::ImageLayout::eTransferDstOptimal, Stage::eColorAttachmentOutput,
                             Access::eNone, Stage::eClear, Access::eTransferWrite);
  const vk::ClearColorValue colour{
      std::array<float, 4>{clear_color.red, clear_color.green, clear_color.blue, 1.0f}};
  const vk::ImageSubresourceRange range{vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1};
  command_buffer.clearColorImage(image, vk::ImageLayout::eTransferDstOptimal, colour, range);
  // No later GPU stage is named as waiting, because presenting waits for the semaphore that
  // submit_and_present signals after all commands.
  record_color_layout_change(command_buffer, image, vk::ImageLayout::eTransferDstOptimal,
                             vk::ImageLayout::ePresentSrcKHR, Stage::eClear, Access::eTransferWrite,
                             Stage::eBottomOfPipe, Access::eNone);
  return true;
}

} // namespace tvl
