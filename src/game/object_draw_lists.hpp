// ObjectDrawLists: the per-frame walk of the object tree (transforms, culling, level of detail,
// per-object uniform blocks) and the six draw lists it fills for the object renderer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/object_draw_entry.hpp"
#include "render/object_uniforms.hpp"
#include "render/view_state.hpp"

namespace tvl {
class ObjectRenderer;
class RenderCamera;
struct FrameContext;
struct ObjectModel;
struct SceneUniforms;
} // namespace tvl

namespace tvl::game {

struct ObjectNode;

// Flag words of a node as the walk reads them, beside the tree's own bit names.
namespace node_flags {
// Any of the newer game's registry lists (B, A, track-ordered).
inline constexpr std::uint32_t registry_managed = 0x1028000;
// What a frame keeps of the flags: the drawn bit, the renderer's bits 3-7 and bits 27-31 go.
inline constexpr std::uint32_t kept_when_skipped = 0x7ffff03;
inline constexpr std::uint32_t kept_when_drawn = 0x7ffff04;
} // namespace node_flags

// Draw-distance bits of flags2 read by the cull test.
namespace node_flags2 {
inline constexpr std::uint32_t distance_unscaled = 0x4;
// Older model format: the distance scales by 1 / s^2 instead of s.
inline constexpr std::uint32_t inverse_square_scale = 0x10;
// Older model format: unscaled once a lap has been counted.
inline constexpr std::uint32_t unscaled_after_first_lap = 0x20;
} // namespace node_flags2

inline constexpr std::size_t draw_list_count = 6;
inline constexpr std::array<std::size_t, draw_list_count> draw_list_capacities{2048, 2048, 2048,
                                                                               2048, 32,   64};

// What the walk reads of the frame: the scene block's view and camera matrices, the camera's
// draw-distance scale and heading, the view state's planes and field-of-view terms, the game id.
struct ObjectWalkFrame {
  const SceneUniforms* scene = nullptr;
  const RenderCamera* camera = nullptr;
  const ViewState* view = nullptr;
  std::uint8_t game = 0;
};

// Row-vector product: row i of the result is the sum over j of a[i][j] times row j of b.
Matrix4 mat4_multiply(const Matrix4& a, const Matrix4& b);

// True when the node is not drawn: beyond its (scaled) draw distance or outside the view frustum.
// mv is the node's local matrix times its parent's model-view.
bool is_object_culled(float scale, float inv_scale_sq, const ObjectModel& model, const ObjectNode& node,
                      const Matrix4& mv, const ViewState& view);

// The level of detail for squared view distance d2; -1 when the model has none.
int choose_lod(const ObjectModel& model, const ObjectNode& node, float d2, float inv_scale_sq);

// The node's world matrix into u.world (u's third matrix is still identity). generation is the
// model's format generation on the drawn path and the game id on the not-drawn path.
void compute_world_matrix(ObjectUniforms& u, const Matrix4& parent_world, const ObjectNode& node,
                          const RenderCamera& camera, const SceneUniforms& scene, int generation);

// What drawing the node reads besides its uniform block, as its draw-list entries carry it.
ObjectDrawSource object_draw_source(const ObjectNode& node);

// Whether list n is drawn farthest first in the game (1 older, 2 newer).
bool is_list_sorted_before_drawing(int n, std::uint8_t game);

class ObjectDrawLists {
public:
  ObjectDrawLists();

  void clear_counts() { counts.fill(0); }
  // Walks the tree from root and, in the newer game, takes lists 0, 1, 2 and 5 from the draw-list
  // registry. Returns whether any list has entries. Nothing happens for an empty node vector.
  bool build(const ObjectWalkFrame& frame, std::vector<ObjectNode>& nodes, std::int32_t root,
             const ObjectUniformTarget& target);

  std::span<ObjectDrawEntry> list(std::size_t n) { return {lists[n].data(), counts[n]}; }

  // Sized once to draw_list_capacities and never resized; entries past a count are stale.
  std::array<std::vector<ObjectDrawEntry>, draw_list_count> lists;
  std::array<std::uint64_t, draw_list_count> counts{};
  // Nodes that qualified for a full list this frame and were left out.
  std::uint64_t dropped = 0;

private:
  void traverse(std::int32_t index, const Matrix4& parent_mv, const Matrix4& parent_world);
  void append(std::size_t list, const ObjectDrawEntry& entry);
  void write_uniforms(std::int32_t index, const ObjectUniforms& u) const;

  const ObjectWalkFrame* frame_ = nullptr;
  std::vector<ObjectNode>* nodes_ = nullptr;
  const ObjectUniformTarget* target_ = nullptr;
  // Nodes visited this walk; bounds the walk on a tree whose links loop.
  std::size_t visits_ = 0;
};

// The frame's lists from the view root, into the renderer's uniform blocks of the frame, which are
// flushed when any list has entries.
void build_object_draw_lists(ObjectDrawLists& lists, ObjectRenderer& renderer, const FrameContext& frame,
                             const SceneUniforms& scene, std::vector<ObjectNode>& nodes);
// Draws list n (0-5) of the frame, sorted first when the game draws it farthest first.
void draw_object_list(ObjectDrawLists& lists, ObjectRenderer& renderer, FrameContext& frame,
                      const std::vector<ObjectNode>& nodes, int n);

} // namespace tvl::game
