// The drivable road of a track as read from roaddat.rom: road blocks with their grid, polygons,
// vertices, sections and index lists, the pool of 64 blocks they come from and the block the road
// queries use.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstdint>
#include <istream>
#include <string_view>
#include <vector>

namespace tvl {

class AssetStore;

// Road coordinates: signed 32-bit road units, 40 to one world unit.
inline constexpr float road_units_per_world_unit = 40.0f;

// The 64 bytes that start every block of roaddat.rom.
struct RoadBlockHeader {
  // Distance from the block's first byte to the next block's, header included.
  std::int32_t block_size = 0;
  std::int32_t grid_node_count = 0;
  std::int32_t polygon_count = 0;
  std::int32_t vertex_count = 0;
  std::int32_t section_count = 0;
  std::int32_t cell_word_count = 0;
  std::int32_t vertex_word_count = 0;
  // NUL-padded.
  std::array<char, 30> name{};
  std::int16_t first_section = 0;
  std::int16_t last_section = 0;
  // The section that follows the block's last section record.
  std::int16_t wrap_section = 0;
};
static_assert(sizeof(RoadBlockHeader) == 64);

// A node of the block's quad tree over the x-y plane; node 0 is the root. Bounds are inclusive.
struct RoadGridNode {
  // -1 at the root.
  std::int32_t parent = -1;
  std::int32_t y_low = 0;
  std::int32_t y_high = 0;
  std::int32_t x_low = 0;
  std::int32_t x_high = 0;
  // By quadrant (bit 0: y at or above the y midpoint, bit 1: x below the x midpoint): above 0 a
  // child node, 0 an empty cell, -k a leaf whose polygon list starts at cell-list word k.
  std::array<std::int32_t, 4> child{};
};
static_assert(sizeof(RoadGridNode) == 36);

// Surface-word bits of a road polygon.
inline constexpr std::uint16_t road_kind_mask = 0x000F;
inline constexpr std::uint16_t road_banked_bit = 0x1000;
// The kind that the road query treats as no contact and the force query as a soft surface.
inline constexpr std::int32_t road_kind_no_contact = 5;

struct RoadPolygon {
  // Bits 0-3 kind, 4-7 first attribute, 8-11 second attribute, 12 banked.
  std::uint16_t surface = 0;
  std::int16_t attribute3 = 0;
  std::int16_t attribute4 = 0;
  // Row by row with 14 fraction bits; columns: local u axis, local v axis, depth axis.
  std::array<std::int16_t, 9> frame{};
  // Where the outline starts in the vertex-list words.
  std::int32_t outline = 0;

  std::int32_t kind() const { return surface & road_kind_mask; }
  bool banked() const { return (surface & road_banked_bit) != 0; }
};
static_assert(sizeof(RoadPolygon) == 28);

// A point in road units; outline vertices hold local (u, v) in x and y.
struct RoadVertex {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
};
static_assert(sizeof(RoadVertex) == 12);

// A cross-section of the track; consecutive sections bound a stretch of road. World units.
struct RoadSection {
  game::Vec3 position{};
  // Row by row; a point's local coordinates are its offset dotted with each column.
  game::Matrix3 basis{};
  game::Vec3 lateral_axis{};
  game::Vec3 left_axis{};
  game::Vec3 right_axis{};
  float width = 0.0f;
  float length = 0.0f;
  // Longitudinal offset per unit of lateral position.
  float shear = 0.0f;
  // The stretch's length at lateral position l is length + (length_slope - shear) x l.
  float length_slope = 0.0f;
  float left_half_width = 0.0f;
  float left_width_change = 0.0f;
  float right_half_width = 0.0f;
  float right_width_change = 0.0f;
  float left_crown = 0.0f;
  float right_crown = 0.0f;
  // Fields the race code reads; among them the section's x and y in road units.
  std::array<std::uint8_t, 8> race_head{};
  std::int32_t road_x = 0;
  std::int32_t road_y = 0;
  std::array<std::uint8_t, 24> race_tail{};
};
static_assert(sizeof(RoadSection) == 164);

struct RoadSectionRange {
  std::int16_t first = 0;
  std::int16_t last = 0;
  std::int16_t wrap = 0;
};

struct RoadBlock {
  RoadBlockHeader header{};
  std::vector<RoadGridNode> grid;
  std::vector<RoadPolygon> polygons;
  std::vector<RoadVertex> vertices;
  std::vector<RoadSection> sections;
  std::vector<std::uint16_t> cell_words;
  std::vector<std::uint16_t> vertex_words;
  // Raised by 8 each time a dynamic object claims the block.
  std::uint64_t claims = 0;
  // Working copies of the header's first, last and wrap section.
  RoadSectionRange section_range{};
  // The next block of the loaded list (toward the first block read), or of the free list.
  RoadBlock* next = nullptr;

  // Validates the header against the bytes left in the file and returns the block size.
  std::int64_t check_header(std::int64_t bytes_left) const;
  // Reads one block at the stream's position and returns its size. Throws "Invalid road data
  // file" for a header or arrays that do not fit, or indexes that lead outside the block.
  std::int64_t read(std::istream& in, std::int64_t bytes_left);
  // Empties the six arrays.
  void clear();
  // Whether the node lies in this block's grid.
  bool owns(const RoadGridNode* node) const;
};

} // namespace tvl

namespace tvl::game {

inline constexpr std::size_t road_block_pool_size = 64;

// Road-block globals: written while a track loads on the main thread (the simulation tick is
// stopped), read by the simulation thread during the race.
extern std::array<RoadBlock, road_block_pool_size> road_block_pool;
// Head of the loaded list: the last block read first.
extern RoadBlock* loaded_road_blocks;
extern RoadBlock* free_road_blocks;
// The block the road queries use; null while none is loaded.
extern RoadBlock* current_road_block;
// The section range the race code walks.
extern RoadSectionRange road_section_range;

// Every block emptied and free in table order, nothing loaded, no current block, and no car's
// wheel left with a cached node of the road that was there.
void reset_node_pool();
// The next free block linked at the head of the loaded list; null when all 64 are taken.
RoadBlock* take_road_block();
// The first loaded block named name (its first 30 characters); its claims grow by 8. Null for an
// empty name or no match.
RoadBlock* find_road_block(std::string_view name);
// Copies the current block's header section range (not the working copies) into
// road_section_range.
void apply_road_section_range();

// Reads "roaddat.rom" of the track folder from the active game's files into road blocks: the
// older game keeps only the first block, which becomes current; the newer game reads every block.
// Throws std::runtime_error "Invalid road data file", after which no block is loaded.
void load_road_data(const AssetStore& store, std::string_view folder);
// The same from an open stream, for the given game id.
void read_road_data(std::istream& in, int game);
// No track's road comes near this; a longer file read ahead is refused rather than held in memory.
inline constexpr std::uint64_t road_file_limit = std::uint64_t(64) << 20;

} // namespace tvl::game
