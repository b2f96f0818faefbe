// The SPIR-V modules built into the program, one per shader stage of each pipeline.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl::shader_code {

struct SpirvCode {
  const std::uint32_t* words;
  std::size_t size_bytes;
};

extern const SpirvCode overlay_vert;
extern const SpirvCode overlay_frag;
extern const SpirvCode quad_vert;
extern const SpirvCode quad_frag;
extern const SpirvCode world_quad_vert;
extern const SpirvCode world_quad_frag;
extern const SpirvCode object_vert;
// Indexes the model's texture and sampler slots non-uniformly.
extern const SpirvCode object_frag;
// The same shading with every slot reached through a constant index, for devices without
// non-uniform (or dynamic) indexing of descriptor arrays.
extern const SpirvCode object_frag_constant_index;

// The object fragment shader the device can run: non-uniform slot indexing where it is
// supported, constant indexes elsewhere.
inline const SpirvCode& object_frag_for(bool non_uniform_indexing) {
  return non_uniform_indexing ? object_frag : object_frag_constant_index;
}

} // namespace tvl::shader_code
