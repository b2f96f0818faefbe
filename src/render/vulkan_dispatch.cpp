// The one storage of the Vulkan-Hpp default dynamic dispatcher shared by the whole program.
#include <vulkan/vulkan.hpp>

VULKAN_HPP_DEFAULT_DISPATCH_LOADER_DYNAMIC_STORAGE
