// The vertex of the world-quad pipeline and its input layout.
#pragma once

#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

struct WorldQuadVertex {
  float x;
  float y;
  float z;
  float opacity;

  static std::vector<vk::VertexInputBindingDescription> binding_descriptions();
  static std::vector<vk::VertexInputAttributeDescription> attribute_descriptions();
};

static_assert(sizeof(WorldQuadVertex) == 16);

} // namespace tvl
