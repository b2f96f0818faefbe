// Geometry conversion of object models: shared and per-texture vertices, texture scales, shades,
// slot tables and the hashes that tell an update what changed.
#include "assets/model_geometry.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "assets/object_loader.hpp"
#include "assets/object_model.hpp"
#include "render/sampler_cache.hpp"

namespace tvl {

namespace {

// Turns an object model into flat vertex and index arrays. A vertex carries one texture, so a
// vertex that triangles use with several textures gets a copy for each further one, placed after
// its part's own vertices. The conversion checks the model, lays out the parts' ranges, widens
// them by the copies and fills vertices and indices part by part. It then replaces texture indices
// and sampler keys by slot positions and hashes the result. The duplicate list and its index map
// link these steps, so their order matters.
constexpr std::uint16_t no_owner = 0xFFFF;
// Part-local indices are 16-bit.
constexpr std::uint64_t max_part_vertices = 0x10000;

// The three fields cannot overlap: texture takes bits 0 to 15, source bits 16 to 31, part the bits
// above. Part 1, source 2, texture 3 gives 0x100020003.
std::uint64_t duplicate_key(std::size_t part, std::uint16_t source, std::uint16_t texture) {
  return (std::uint64_t(part) << 32) | (std::uint64_t(source) << 16) | texture;
}

[[noreturn]] void throw_damaged(const ObjectModel& model, std::size_t part, const std::string& what) {
  throw std::runtime_error(fmt::format("Object model \"{}\" part {:d}: {}", model.name, part, what));
}

// Every corner inside its part and every texture inside the group; the conversion indexes by them.
void check_model(const ObjectModel& model, int texture_count) {
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const ModelPart& part = model.parts[i];
    for (std::size_t t = 0; t < part.triangles.size(); ++t) {
      const ModelTriangle& tri = part.triangles[t];
      for (const std::uint16_t v : tri.v)
        if (v >= part.vertices.size())
          throw_damaged(model, i,
                        fmt::format("triangle {:d} names vertex {:d} of {:d}", t, v, part.vertices.size()));
      if (tri.texture >= texture_count)
        throw_damaged(model, i,
                      fmt::format("triangle {:d} names texture {:d} of {:d}", t, tri.texture, texture_count));
    }
  }
}

std::uint64_t hash_float(float f) {
  if (f == 0.0f) f = 0.0f; // -0.0 hashes as 0.0
  return fnv1a_bytes(&f, sizeof f);
}

template <std::size_t N>
std::uint64_t hash_floats(const float (&values)[N]) {
  std::uint64_t seed = 0;
  for (const float v : values) seed = combine_model_hash(seed, hash_float(v));
  return seed;
}

// Goes field by field instead of over the 48 raw bytes, so that each float passes through
// hash_float and the sign of a zero cannot change the result.
std::uint64_t hash_vertex(const ObjectVertex& v) {
  std::uint64_t seed = 0;
  seed = combine_model_hash(seed, hash_floats(v.position));
  seed = combine_model_hash(seed, hash_floats(v.normal));
  seed = combine_model_hash(seed, hash_floats(v.texcoord));
  seed = combine_model_hash(seed, fnv1a_bytes(&v.texture_slot, sizeof v.texture_slot));
  seed = combine_model_hash(seed, fnv1a_bytes(&v.sampler_slot, sizeof v.sampler_slot));
  seed = combine_model_hash(seed, fnv1a_bytes(&v.colour, sizeof v.colour));
  seed = combine_model_hash(seed, hash_float(v.shade));
  return seed;
}

// Position of value in table, appending it first when new; values above 16 bits stay out.
void note_slot(std::vector<std::uint16_t>& table, std::int32_t value) {
  // The unsigned cast turns a negative value into a large one, so an unset slot of -1 is left out
  // as well.
  if (std::uint32_t(value) > 0xFFFF) return;
  if (std::find(table.begin(), table.end(), std::uint16_t(value)) == table.end())
    table.push_back(std::uint16_t(value));
}

// A value that is not in the table, -1 included, yields table.size(), one past the last position.
std::int32_t slot_position(const std::vector<std::uint16_t>& table, std::int32_t value) {
  if (std::uint32_t(value) > 0xFFFF) return std::int32_t(table.size());
  return std::int32_t(std::find(table.begin(), table.end(), std::uint16_t(value)) - table.begin());
}

} // namespace

std::uint64_t fnv1a_bytes(const void* bytes, std::size_t size) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

std::uint64_t combine_model_hash(std::uint64_t seed, std::uint64_t h) {
  // The shifted seed makes the order count: the same elements in another sequence normally give
  // another hash. With seed 0 the result is simply h + 0x9e3779b9.
  return seed ^ (h + 0x9e3779b9ull + (seed << 6) + (seed >> 2));
}

std::uint64_t hash_vertices(const std::vector<ObjectVertex>& vertices) {
  std::uint64_t seed = 0;
  for (const ObjectVertex& v : vertices) seed = combine_model_hash(seed, hash_vertex(v));
  return seed;
}

std::uint64_t hash_indices(const std::vector<std::uint16_t>& indices) {
  std::uint64_t seed = 0;
  for (const std::uint16_t i : indices) seed = combine_model_hash(seed, fnv1a_bytes(&i, sizeof i));
  return seed;
}

// Needs parts filled with one range per model part and corners already checked, as owners_ is
// indexed by them directly. The first texture to reach a vertex owns the original. If triangles
// with textures 5, 7, 5, 7 share a vertex, 5 becomes the owner and a single copy is listed for 7.
void ModelGeometry::find_duplicate_vertices(const ObjectModel& model, std::vector<DuplicateVertex>& out) {
  out.clear();
  duplicate_index_.clear();
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const ModelPart& part = model.parts[i];
    owners_.assign(part.vertices.size(), no_owner);
    for (const ModelTriangle& tri : part.triangles) {
      for (const std::uint16_t v : tri.v) {
        std::uint16_t& owner = owners_[v];
        if (owner == no_owner) {
          owner = tri.texture;
          continue;
        }
        if (owner == tri.texture) continue;
        // The stored value is the position the entry is about to take in out, so it has to be read
        // before the push_back.
        const auto [it, added] =
            duplicate_index_.try_emplace(duplicate_key(i, v, tri.texture), std::uint32_t(out.size()));
        if (!added) continue;
        out.push_back({std::uint16_t(i), v, owner, tri.texture, 0});
        parts[i].vertex_count += 1;
        // Copies sit at the end of their part's range, which moves the later parts. With parts of
        // 10 and 6 vertices, one copy in the first makes it 11 long and starts the second at 11.
        for (std::size_t later = i + 1; later < parts.size(); ++later) parts[later].first_vertex += 1;
      }
    }
    // Tested after widening, since copies need indices too. 65536 vertices still fit, as indices 0
    // to 65535.
    if (parts[i].vertex_count > max_part_vertices)
      throw_damaged(model, i, fmt::format("{:d} vertices do not fit 16-bit indices", parts[i].vertex_count));
  }
}

// Slots hold group texture indices and sampler keys on entry and table positions on return, so it
// must run once per conversion. Texture slots 7, 3, 7 give the table {7, 3} and become 0, 1, 0.
void ModelGeometry::build_slot_tables() {
  texture_slots.clear();
  sampler_slots.clear();
  for (const ObjectVertex& v : vertices) {
    note_slot(texture_slots, v.texture_slot);
    note_slot(sampler_slots, v.sampler_slot);
  }
  for (ObjectVertex& v : vertices) {
    v.texture_slot = slot_position(texture_slots, v.texture_slot);
    v.sampler_slot = slot_position(sampler_slots, v.sampler_slot);
  }
}

void convert_model_geometry(ModelGeometry& out, const ObjectLoader& loader, const ObjectModel& model,
                            const SamplerCache& samplers) {
  const TextureLoader& textures = loader.texture_loader();
  // Comes before out is touched: a model refused here leaves the previous conversion intact, while
  // a later throw leaves it half rewritten.
  check_model(model, textures.texture_count());

  out.loader_index = loader.index();
  out.vertices.clear();
  out.indices.clear();
  out.parts.clear();
  std::uint64_t vertex_total = 0;
  std::uint64_t index_total = 0;
  for (const ModelPart& part : model.parts) {
    out.parts.push_back({vertex_total, part.vertices.size(), index_total, 3 * part.triangles.size()});
    vertex_total += part.vertices.size();
    index_total += 3 * part.triangles.size();
  }

  std::vector<DuplicateVertex>& duplicates = out.duplicates_;
  // Changes the ranges just laid out, so first_vertex and vertex_count are final only from here
  // on.
  out.find_duplicate_vertices(model, duplicates);
  out.vertices.reserve(vertex_total + duplicates.size());
  out.indices.reserve(index_total);

  std::size_t duplicate_begin = 0;
  for (std::size_t i = 0; i < model.parts.size(); ++i) {
    const ModelPart& part = model.parts[i];
    const std::uint64_t base = out.parts[i].first_vertex;
    const std::size_t n = part.vertices.size();
    const auto normal = [&](std::size_t j) {
      // A mode-1 part may list fewer normals than vertices; the rest face up, like a part without.
      return j < part.normals.size() ? part.normals[j] : ModelNormal{0.0f, 1.0f, 0.0f};
    };

    for (std::size_t j = 0; j < n; ++j) {
      const ModelVertex& mv = part.vertices[j];
      const ModelNormal nj = normal(j);
      // The link is a signed distance back from this vertex, held in 16 unsigned bits. 0xFFFE
      // reads as -2, so vertex 5 of a part that starts at 11 copies element 14.
      const auto link = std::int16_t(mv.link);
      if (link != 0) {
        const std::int64_t target = std::int64_t(base + j) + link;
        // Only elements already pushed can be copied. This also resolves chains, because the
        // target has taken over its own link's data by then.
        if (target < 0 || target >= std::int64_t(base + j))
          throw_damaged(model, i, fmt::format("vertex {:d} links to {:d}, not an earlier vertex", j, link));
        ObjectVertex copy = out.vertices[std::size_t(target)];
        // Colour is the vertex's own, and so are the texture coordinates, which the last loop
        // writes from its own s and t. Position comes from the target, and in mode 1 the normal
        // does too.
        copy.colour = mv.colour;
        if (part.mode == 2) {
          copy.normal[0] = nj.x;
          copy.normal[1] = nj.y;
          copy.normal[2] = nj.z;
        }
        out.vertices.push_back(copy);
      } else {
        ObjectVertex v;
        v.position[0] = mv.x;
        v.position[1] = mv.y;
        v.position[2] = mv.z;
        v.normal[0] = nj.x;
        v.normal[1] = nj.y;
        v.normal[2] = nj.z;
        v.colour = mv.colour;
        out.vertices.push_back(v);
      }
    }

    // The duplicate list runs part by part, so this part's copies are one contiguous run from
    // duplicate_begin to duplicate_end. The first of them gets index n.
    std::size_t duplicate_end = duplicate_begin;
    while (duplicate_end < duplicates.size() && duplicates[duplicate_end].part == i) {
      DuplicateVertex& d = duplicates[duplicate_end++];
      d.copy = std::uint16_t(out.vertices.size() - base);
      const ObjectVertex copy = out.vertices[base + d.source];
      out.vertices.push_back(copy);
    }

    const std::uint64_t widened = out.parts[i].vertex_count;
    out.texture_numbers_.assign(widened, 0);
    for (const ModelTriangle& tri : part.triangles) {
      std::uint16_t corners[3];
      for (int c = 0; c < 3; ++c) {
        corners[c] = tri.v[c];
        // The map has no entry for a vertex's owning texture, so those triangles keep the original
        // index and the others move to their copy.
        const auto it = out.duplicate_index_.find(duplicate_key(i, tri.v[c], tri.texture));
        if (it != out.duplicate_index_.end()) corners[c] = duplicates[it->second].copy;
      }
      float shade = 0.0f;
      for (const std::uint16_t c : corners) {
        ObjectVertex& v = out.vertices[base + c];
        // Holds the group's texture index for now; build_slot_tables turns it into a position.
        v.texture_slot = tri.texture;
        out.texture_numbers_[c] = tri.texture;
        shade += v.normal[1];
      }
      // A fixed value outside the -3 to 3 that three unit normals can add up to.
      if (part.mode == 2) shade = -10.0f;
      for (const std::uint16_t c : corners) {
        // A vertex shared by several triangles keeps the shade of the last one.
        out.vertices[base + c].shade = shade;
        out.indices.push_back(c);
      }
    }

    // Texture coordinates wait until the triangles have settled each vertex's texture, because the
    // scales depend on it. A copy takes s and t from its source: with n = 10, k = 11 is the part's
    // second copy.
    for (std::uint64_t k = 0; k < widened; ++k) {
      const ModelVertex* source = nullptr;
      if (k < n) {
        source = &part.vertices[k];
      } else if (duplicate_begin + (k - n) < duplicate_end) {
        source = &part.vertices[duplicates[duplicate_begin + (k - n)].source];
      } else {
        throw std::runtime_error("Unable to correct texture coordinates for duplicated vertices");
      }
      ObjectVertex& v = out.vertices[base + k];
      // A vertex that no triangle uses keeps number 0 and so takes the scales of texture 0 where
      // the group has one.
      const int texture = out.texture_numbers_[k];
      if (texture < textures.texture_count()) {
        const TextureDescriptor& d = textures.texture_descriptor_at(texture);
        v.texcoord[0] = source->s * d.s_scale;
        v.texcoord[1] = source->t * d.t_scale;
        v.sampler_slot = std::int32_t(sampler_slot_key_for_texture(samplers.anisotropy_enable, d));
      } else {
        // Only a vertex no triangle uses, in a group without textures: nothing samples it.
        v.texcoord[0] = source->s;
        v.texcoord[1] = source->t;
      }
    }
    duplicate_begin = duplicate_end;
  }

  // Runs after the last part, since the parts of a model share one pair of tables.
  out.build_slot_tables();
  // A draw binds this many of each; a vertex slot past them would index outside the shader's
  // arrays, so such a model is refused whole rather than drawn wrong.
  if (out.texture_slots.size() > max_model_texture_slots)
    throw std::runtime_error(
        fmt::format("Object model \"{}\": {:d} textures, more than the {:d} one draw binds", model.name,
                    out.texture_slots.size(), max_model_texture_slots));
  if (out.sampler_slots.size() > max_model_sampler_slots)
    throw std::runtime_error(
        fmt::format("Object model \"{}\": {:d} samplers, more than the {:d} one draw binds", model.name,
                    out.sampler_slots.size(), max_model_sampler_slots));
  // The hashes cover slot positions, not the contents of the slot tables, which neither of them
  // includes.
  out.vertex_hash = hash_vertices(out.vertices);
  out.index_hash = hash_indices(out.indices);
}

} // namespace tvl
