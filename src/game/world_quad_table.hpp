// Allocation of the world-quad table's entries (car shadows, skid marks) by the game code.
#pragma once

#include <array>
#include <cstdint>

#include "game/render_state.hpp"

namespace tvl::game {

// One entry stays free for the end marker.
inline constexpr std::int32_t usable_world_quads = static_cast<std::int32_t>(world_quad_capacity) - 1;

using QuadCorners = std::array<std::array<float, 3>, 4>;

// Main thread only: the high-water mark of used entries, which the world-quad batcher walks.
extern std::int64_t world_quad_count;

// The first free entry (or a new one past the count), set up as a unit square in the z = 0
// plane; -1 when the table is full.
std::int32_t allocate_surface_quad(AssetHandle texture, float transparency, std::int32_t draw_mode);
std::int32_t add_surface_quad(AssetHandle texture, float transparency, std::int32_t draw_mode);
void set_surface_quad_corners(std::int32_t index, const QuadCorners& corners, float transparency);
void set_surface_quad_transparency(std::int32_t index, float transparency);
void hide_surface_quad(std::int32_t index);
void show_surface_quad(std::int32_t index);
void free_surface_quad(std::int32_t index);
void clear_world_quads();

} // namespace tvl::game
