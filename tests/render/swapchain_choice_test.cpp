// Surface format, extent, image count and sample-count choices of the swapchain.
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "render/swapchain.hpp"

namespace tvl {
namespace {

using S = vk::SampleCountFlagBits;

// Checks the choices a swapchain makes from what a device and surface report, with made-up
// capabilities in place of a real device. Each function gets the wanted value and the supported
// ones, and must return a supported one or its fallback. Only the sample count can fail:
// fit_sample_count changes the settings in place and throws when nothing fits.
struct SampleCase {
  S requested;
  vk::SampleCountFlags color;
  vk::SampleCountFlags depth;
  S expected;
};

TEST(SwapchainChoice, SampleCountFittedToDeviceMasks) {
  // The result is the highest count, no greater than the request, that both masks hold. In the
  // fourth row colour has 1, 2, 8 and depth 1, 2, 4, so a request for 8 falls to 2.
  const SampleCase cases[] = {
      {S::e8, S::e1 | S::e2 | S::e4, S::e1 | S::e2 | S::e4, S::e4},
      {S::e4, S::e1 | S::e4, S::e1 | S::e4, S::e4},
      {S::e64, S::e1 | S::e8, S::e1, S::e1},
      {S::e8, S::e1 | S::e2 | S::e8, S::e1 | S::e2 | S::e4, S::e2},
      {S::e1, S::e1, S::e1, S::e1},
  };
  for (const auto& c : cases) {
    SwapchainSettings settings;
    settings.sample_count = c.requested;
    fit_sample_count(settings, c.color, c.depth);
    EXPECT_EQ(settings.sample_count, c.expected) << vk::to_string(c.requested);
  }
}

TEST(SwapchainChoice, NoCommonSampleCountIsAnError) {
  SwapchainSettings settings;
  // Both masks hold 8 only. The search goes down from 4 and never up, so it finds nothing.
  settings.sample_count = S::e4;
  try {
    fit_sample_count(settings, S::e8, S::e8);
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to determine a valid sample count value");
  }
  // The count is already 0 when the error is thrown, so settings must not be used after a failure.
  EXPECT_EQ(static_cast<std::uint32_t>(settings.sample_count), 0u);
}

TEST(SwapchainChoice, SurfaceFormatPrefersUnormInSrgbNonlinear) {
  const auto nonlinear = vk::ColorSpaceKHR::eSrgbNonlinear;
  // The sRGB format comes first, so taking the first entry would fail here.
  const std::vector<vk::SurfaceFormatKHR> mixed{{vk::Format::eB8G8R8A8Srgb, nonlinear},
                                                {vk::Format::eB8G8R8A8Unorm, nonlinear}};
  EXPECT_EQ(choose_surface_format(mixed).format, vk::Format::eB8G8R8A8Unorm);
  const std::vector<vk::SurfaceFormatKHR> srgb_only{{vk::Format::eR8G8B8A8Srgb, nonlinear},
                                                    {vk::Format::eB8G8R8A8Srgb, nonlinear}};
  EXPECT_EQ(choose_surface_format(srgb_only).format, vk::Format::eR8G8B8A8Srgb);
  // The UNORM entry is in another colour space and does not count as a match, so the first entry
  // is the fallback.
  const std::vector<vk::SurfaceFormatKHR> other_space{
      {vk::Format::eA2B10G10R10UnormPack32, nonlinear},
      {vk::Format::eR8G8B8A8Unorm, vk::ColorSpaceKHR::eExtendedSrgbLinearEXT}};
  EXPECT_EQ(choose_surface_format(other_space).format, vk::Format::eA2B10G10R10UnormPack32);
}

TEST(SwapchainChoice, PresentModeFallsBackToFifo) {
  const std::vector<vk::PresentModeKHR> modes{vk::PresentModeKHR::eMailbox, vk::PresentModeKHR::eFifo};
  EXPECT_EQ(choose_present_mode(vk::PresentModeKHR::eFifo, modes), vk::PresentModeKHR::eFifo);
  EXPECT_EQ(choose_present_mode(vk::PresentModeKHR::eMailbox, modes), vk::PresentModeKHR::eMailbox);
  // Immediate is not in the list; FIFO is the one mode Vulkan requires of every surface.
  EXPECT_EQ(choose_present_mode(vk::PresentModeKHR::eImmediate, modes), vk::PresentModeKHR::eFifo);
}

TEST(SwapchainChoice, ExtentAndImageCount) {
  vk::SurfaceCapabilitiesKHR caps;
  caps.minImageExtent = vk::Extent2D{64, 48};
  caps.maxImageExtent = vk::Extent2D{1920, 1080};
  caps.currentExtent = vk::Extent2D{800, 600};
  EXPECT_EQ(choose_extent({1234, 567}, caps), (vk::Extent2D{800, 600}));
  // The largest 32-bit value in both fields is Vulkan's sign that the swapchain sets the size, so
  // the window's size is used from here on.
  caps.currentExtent =
      vk::Extent2D{std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()};
  EXPECT_EQ(choose_extent({1234, 567}, caps), (vk::Extent2D{1234, 567}));
  // Each axis is clamped by itself: 4000 down to 1920, 10 up to 48.
  EXPECT_EQ(choose_extent({4000, 10}, caps), (vk::Extent2D{1920, 48}));

  struct CountCase {
    std::uint32_t min;
    std::uint32_t max;
    std::uint32_t expected;
  };
  // One more than the minimum, capped at the maximum, where a maximum of 0 means no limit: 2 with
  // 0 gives 3, while 3 with 3 stays 3.
  for (const auto& c : {CountCase{2, 0, 3}, CountCase{2, 3, 3}, CountCase{3, 3, 3}, CountCase{1, 1, 1}}) {
    caps.minImageCount = c.min;
    caps.maxImageCount = c.max;
    EXPECT_EQ(choose_image_count(caps), c.expected) << c.min << " " << c.max;
  }
}

} // namespace
} // namespace tvl
