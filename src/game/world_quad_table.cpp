// The world-quad table's free-entry search, end marker and per-quad setters.
#include "game/world_quad_table.hpp"

namespace tvl::game {

// Hands out entries of the fixed world_quads array and sets their looks by index. The count covers
// all entries ever taken since the last clear, including freed ones, and allocation puts an end
// marker in the entry just after them. Freed entries are reused before the range grows, so an
// index stays valid until it is freed or the table is cleared.
std::int64_t world_quad_count = 0;

namespace {

constexpr std::int16_t quad_free = 0;
constexpr std::int16_t quad_in_use = 4;
constexpr std::int16_t quad_end_marker = -1;

WorldQuad& quad(std::int32_t index) { return world_quads[static_cast<std::size_t>(index)]; }

} // namespace

std::int32_t allocate_surface_quad(AssetHandle texture, float transparency, std::int32_t draw_mode) {
  // Starting from the count means appending when the search finds no free entry.
  std::int32_t index = static_cast<std::int32_t>(world_quad_count);
  for (std::int32_t i = 0; i < world_quad_count; ++i) {
    if (quad(i).state == quad_free) {
      index = i;
      break;
    }
  }
  if (index >= usable_world_quads) return -1;
  if (index == world_quad_count) world_quad_count = index + 1;
  // With count 3 and entry 1 free, the count stays 3 and the marker is rewritten at 3. With none
  // free, entry 3 is taken and the marker moves to 4. The array therefore needs room for one entry
  // beyond the usable ones.
  quad(static_cast<std::int32_t>(world_quad_count)).state = quad_end_marker;

  WorldQuad& q = quad(index);
  q.hidden = 0;
  q.draw_mode = draw_mode;
  q.texture = texture;
  q.corners = {{{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}};
  q.state = quad_in_use;
  q.opacity = 1.0f - transparency;
  return index;
}

std::int32_t add_surface_quad(AssetHandle texture, float transparency, std::int32_t draw_mode) {
  return allocate_surface_quad(texture, transparency, draw_mode);
}

void set_surface_quad_corners(std::int32_t index, const QuadCorners& corners, float transparency) {
  WorldQuad& q = quad(index);
  q.corners = corners;
  // Setting the state again means that a call with a freed index takes that entry back into use.
  q.state = quad_in_use;
  q.opacity = 1.0f - transparency;
}

void set_surface_quad_transparency(std::int32_t index, float transparency) {
  WorldQuad& q = quad(index);
  q.state = quad_in_use;
  q.opacity = 1.0f - transparency;
}

void hide_surface_quad(std::int32_t index) { quad(index).hidden = 1; }

void show_surface_quad(std::int32_t index) { quad(index).hidden = 0; }

// The count does not shrink; the entry waits for the next allocation.
void free_surface_quad(std::int32_t index) { quad(index).state = quad_free; }

void clear_world_quads() {
  // Later entries keep their old contents, but they lie beyond the count and are filled afresh
  // when appended.
  quad(0).state = quad_end_marker;
  world_quad_count = 0;
}

} // namespace tvl::game
