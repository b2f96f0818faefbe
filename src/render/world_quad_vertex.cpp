// Input layout of world-quad vertices.
#include "render/world_quad_vertex.hpp"

namespace tvl {

// Describes the 16-byte vertex to the pipeline as one binding that advances per vertex, with
// position at location 0 and opacity at location 1.
std::vector<vk::VertexInputBindingDescription> WorldQuadVertex::binding_descriptions() {
  return {vk::VertexInputBindingDescription{0, sizeof(WorldQuadVertex), vk::VertexInputRate::eVertex}};
}

// Opacity starts at byte 12, after three 4-byte floats; these offsets must follow the struct's
// field order.
std::vector<vk::VertexInputAttributeDescription> WorldQuadVertex::attribute_descriptions() {
  return {
      vk::VertexInputAttributeDescription{0, 0, vk::Format::eR32G32B32Sfloat, 0},
      vk::VertexInputAttributeDescription{1, 0, vk::Format::eR32Sfloat, 12},
  };
}

} // namespace tvl
