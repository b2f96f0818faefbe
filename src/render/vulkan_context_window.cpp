// The Vulkan context built over the program's Window.
#include "render/vulkan_context.hpp"

// The constructor destroys the members built so far when it throws, the deferred submissions too.
#include "render/deferred_submissions.hpp"
#include "render/window.hpp"

namespace tvl {

VulkanContext::VulkanContext(Window& window) {
  this->window = &window;
  construct([&window](vk::Instance created) {
    return vk::SurfaceKHR(window.create_vulkan_surface(static_cast<VkInstance>(created)));
  });
}

} // namespace tvl
