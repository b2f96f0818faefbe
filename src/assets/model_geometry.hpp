// ModelGeometry: one object's vertices, indices, draw ranges and slot tables in the object
// pipeline's form, converted from the model as read from objects.rom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tvl {

class ObjectLoader;
class SamplerCache;
struct ObjectModel;

// Textures and samplers one object draw binds: the most a model's slot tables may hold.
inline constexpr std::size_t max_model_texture_slots = 45;
inline constexpr std::size_t max_model_sampler_slots = 8;

// The 48-byte vertex of the object pipeline.
struct ObjectVertex {
  float position[3] = {};
  float normal[3] = {};
  // The model's s, t times the texture's scales.
  float texcoord[2] = {};
  // Positions in the model's texture_slots and sampler_slots.
  std::int32_t texture_slot = -1;
  std::int32_t sampler_slot = -1;
  // Mode 1: the sum of the triangle's corner normals' y; mode 2: -10.
  float shade = 0.0f;
  std::uint32_t colour = 0;
};
static_assert(sizeof(ObjectVertex) == 48);

// One level of detail's draw range, counted from the start of the model's buffers.
struct GpuModelPart {
  std::uint64_t first_vertex = 0;
  std::uint64_t vertex_count = 0;
  std::uint64_t first_index = 0;
  std::uint64_t index_count = 0;
};

// A copy of a vertex for a further texture that uses it.
struct DuplicateVertex {
  std::uint16_t part = 0;
  std::uint16_t source = 0;
  std::uint16_t first_texture = 0;
  std::uint16_t texture = 0;
  // Index of the copy within its part, filled when the copy is made.
  std::uint16_t copy = 0;
};

struct ModelGeometry {
  std::vector<ObjectVertex> vertices;
  // Three per triangle, local to their part.
  std::vector<std::uint16_t> indices;
  std::vector<GpuModelPart> parts;
  // Group texture index per texture slot, sampler key per sampler slot, in order of first use.
  std::vector<std::uint16_t> texture_slots;
  std::vector<std::uint16_t> sampler_slots;
  std::int32_t loader_index = -1;
  std::uint64_t vertex_hash = 0;
  std::uint64_t index_hash = 0;

  // Widens the draw ranges by the copies the model needs and lists them (part by part).
  void find_duplicate_vertices(const ObjectModel& model, std::vector<DuplicateVertex>& out);
  void build_slot_tables();

private:
  // Scratch kept between conversions: (part, source, texture) -> position in the duplicate list.
  std::unordered_map<std::uint64_t, std::uint32_t> duplicate_index_;
  std::vector<DuplicateVertex> duplicates_;
  std::vector<std::uint16_t> owners_;
  std::vector<std::uint16_t> texture_numbers_;

  friend void convert_model_geometry(ModelGeometry& out, const ObjectLoader& loader, const ObjectModel& model,
                                     const SamplerCache& samplers);
};

// Fills out from the model. Corners, texture indices and links are checked against the part and
// the group first: a damaged model throws std::runtime_error and leaves out unusable.
void convert_model_geometry(ModelGeometry& out, const ObjectLoader& loader, const ObjectModel& model,
                            const SamplerCache& samplers);

// 64-bit FNV-1a of a value's bytes (floats by bit pattern, -0.0 as 0.0) and the seed combiner.
std::uint64_t fnv1a_bytes(const void* bytes, std::size_t size);
std::uint64_t combine_model_hash(std::uint64_t seed, std::uint64_t h);
std::uint64_t hash_vertices(const std::vector<ObjectVertex>& vertices);
std::uint64_t hash_indices(const std::vector<std::uint16_t>& indices);

} // namespace tvl
