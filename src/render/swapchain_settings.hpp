// What a swapchain build asks for: size, present mode and MSAA sample count.
#pragma once

#include <vulkan/vulkan.hpp>

namespace tvl {

struct SwapchainSettings {
  // The window's pixel size at the last build; 0 x 0 until the first.
  vk::Extent2D extent{0, 0};
  vk::PresentModeKHR present_mode = vk::PresentModeKHR::eFifo;
  // One bit; 1 until fitted to the device.
  vk::SampleCountFlagBits sample_count = vk::SampleCountFlagBits::e1;
};

// Lowers the requested sample count to the highest count at or below it that both masks share;
// raises "Unable to determine a valid sample count value" (leaving the count 0) when none is.
void fit_sample_count(SwapchainSettings& settings, vk::SampleCountFlags color_mask,
                      vk::SampleCountFlags depth_mask);

} // namespace tvl
