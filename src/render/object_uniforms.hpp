// ObjectUniforms: the per-object block of the object pipeline, and where a frame's blocks are
// written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/view_state.hpp"

namespace tvl {

// Set 1, binding 0, scalar layout; element i of a frame's buffer belongs to object i.
struct ObjectUniforms {
  Matrix4 world;
  // World times the scene view, for environment-mapped levels of detail; identity otherwise.
  Matrix4 view_world;
  // The parent's local matrix, or identity with the node's own position.
  Matrix4 reflection_frame;
  std::uint32_t flags;
  std::uint32_t lod_flags;
  float opacity;
  // 0 with a texture override, -1 when each vertex names its texture slot.
  std::int32_t texture_selector;
  float reflection_amount;
};
static_assert(sizeof(ObjectUniforms) == 212);

// Where a frame's blocks go: element i at base + i * stride, for i below count.
struct ObjectUniformTarget {
  std::byte* base = nullptr;
  std::size_t stride = 0;
  std::size_t count = 0;
};

} // namespace tvl
