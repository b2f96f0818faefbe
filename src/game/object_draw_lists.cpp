// The object-tree walk: model-view and world matrices, distance and frustum culling, level of
// detail, list choice for both games and the per-object uniform blocks.
#include "game/object_draw_lists.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/asset_handle.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/object_model.hpp"
#include "game/draw_list_registry.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "render/frame_context.hpp"
#include "render/object_renderer.hpp"
#include "render/render_camera.hpp"
#include "render/scene_uniforms.hpp"

namespace tvl::game {

namespace {

// Rows of a row-major matrix: element (r, c) at r * 4 + c.
constexpr std::size_t at(std::size_t row, std::size_t column) { return row * 4 + column; }

// These defaults are real values for fields the walk fills only in some cases. view_world stays
// identity unless the part asks for it, rows 0 to 2 of reflection_frame stay identity for a node
// without a parent, and texture_selector stays -1 without a texture override.
ObjectUniforms fresh_uniforms() {
  ObjectUniforms u;
  u.world.fill(0.0f);
  u.view_world = identity_matrix;
  u.reflection_frame = identity_matrix;
  u.flags = 0;
  u.lod_flags = 0;
  u.opacity = 1.0f;
  u.texture_selector = -1;
  u.reflection_amount = 0.0f;
  return u;
}

// Straight from the registry's table: the walk asks once per visible node, and taking a shared
// reference each time would cost more than the lookup.
const ObjectModel& model_of(AssetHandle handle) {
  const auto& loaders = object_loader_registry().loaders;
  const int bank = asset_handle_loader(handle);
  // An index outside the table or an empty slot goes through get_object_loader instead of indexing
  // the table here.
  if (bank < 0 || std::size_t(bank) >= loaders.size() || !loaders[std::size_t(bank)])
    return get_object_loader(bank)->get_model(asset_handle_index(handle));
  return loaders[std::size_t(bank)]->get_model(asset_handle_index(handle));
}

// Row 3 holds the translation, so for a model-view matrix this is the squared distance from the
// camera to the node's origin.
float length_squared_of_row3(const Matrix4& m) {
  return m[at(3, 0)] * m[at(3, 0)] + m[at(3, 1)] * m[at(3, 1)] + m[at(3, 2)] * m[at(3, 2)];
}

} // namespace

// The left operand applies first, so callers pass the child's matrix left and the parent's right.
// The product is built in a local, so assigning it over one of the operands is fine.
Matrix4 mat4_multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t c = 0; c < 4; ++c) {
      r[at(i, c)] = a[at(i, 0)] * b[at(0, c)] + a[at(i, 1)] * b[at(1, c)] + a[at(i, 2)] * b[at(2, c)] +
                    a[at(i, 3)] * b[at(3, c)];
    }
  }
  return r;
}

// Tests the bounding sphere, cheapest test first: squared distance, near plane, then the four side
// planes. Distances are compared squared to avoid a root: a draw distance of 100 at scale 2
// becomes 200, and the node is culled from d2 = 40000 on.
bool is_object_culled(float scale, float inv_scale_sq, const ObjectModel& model, const ObjectNode& node,
                      const Matrix4& mv, const ViewState& view) {
  const float x = mv[at(3, 0)], y = mv[at(3, 1)], z = mv[at(3, 2)];
  const float d2 = x * x + y * y + z * z;
  float distance = model.draw_distance;
  float r = model.radius;
  if (model.mode == 2) {
    if ((node.flags2 & node_flags2::distance_unscaled) == 0) distance *= scale;
    if (d2 >= distance * distance) return true;
    // mv is built without the node's scale, so the radius grows here by the largest axis scale.
    // With scales 1, 3 and 2 a radius of 5 becomes 15.
    if ((node.flags & node_scaled) != 0) r *= std::max({node.scale[0], node.scale[1], node.scale[2], 0.0f});
  } else {
    // The flags have a fixed precedence: distance_unscaled beats inverse_square_scale, which beats
    // unscaled_after_first_lap. The last one still scales the distance while path_lap_count is 0.
    if ((node.flags2 & node_flags2::distance_unscaled) == 0) {
      if ((node.flags2 & node_flags2::inverse_square_scale) != 0) {
        distance *= inv_scale_sq;
      } else if ((node.flags2 & node_flags2::unscaled_after_first_lap) == 0 || path_lap_count == 0) {
        distance *= scale;
      }
    }
    if (d2 >= distance * distance) return true;
  }
  const float tan_h = view.tan_half_horizontal_fov, cos_h = view.cos_half_horizontal_fov;
  const float tan_v = view.tan_half_vertical_fov, cos_v = view.cos_half_vertical_fov;
  if (view.near_plane >= z + r) return true;
  // The camera looks along +z. Each expression is the centre's distance outside one side plane,
  // with the cosine turning the slope form into a true length. With tan 1, cos 0.707, x = -12 and
  // z = 10 it gives about 1.41, so a radius of 1 is culled and a radius of 2 is kept.
  if (-(x + tan_h * z) * cos_h >= r) return true;
  if (-(tan_h * z - x) * cos_h >= r) return true;
  if (-(y + tan_v * z) * cos_v >= r) return true;
  if (-(tan_v * z - y) * cos_v >= r) return true;
  return false;
}

// n is a squared distance, so the switch distances are compared as squared values too. Unless the
// raw flag is set, the camera's draw-distance scale shifts the switch points along with the draw
// distance.
int choose_lod(const ObjectModel& model, const ObjectNode& node, float d2, float inv_scale_sq) {
  const float n = (node.flags2 & node2_raw_lod_distance) != 0 ? d2 : d2 * inv_scale_sq;
  const int count = int(model.parts.size() % 256);
  if (count == 0) return -1;
  // Mode 1 stores the farthest level first and falls back to the last part. With switch distances
  // 400, 100, 0, an n of 150 picks part 1 and an n of 50 picks part 2.
  if (model.mode == 1) {
    for (int j = 0; j + 1 < count; ++j) {
      if (model.parts[std::size_t(j)].switch_distance <= n) return j;
    }
    return count - 1;
  }
  int lod = 0;
  // Here the nearest level comes first and a switch distance of 0 ends the search. With 100, 400,
  // 0, an n of 150 stops at part 1 and an n of 500 at part 2.
  while (lod < count && model.parts[std::size_t(lod)].switch_distance != 0.0f &&
         n > model.parts[std::size_t(lod)].switch_distance)
    ++lod;
  // Every threshold passed: the farthest level stays.
  return std::min(lod, count - 1);
}

void compute_world_matrix(ObjectUniforms& u, const Matrix4& parent_world, const ObjectNode& node,
                          const RenderCamera& camera, const SceneUniforms& scene, int generation) {
  const Matrix4& m = node.matrix;
  if ((node.flags & node_billboard) != 0) {
    // The third matrix is identity here, so the node's own position is the whole transform.
    u.world = identity_matrix;
    // A billboard takes nothing from parent_world, so its position must already be in world space.
    u.world[at(3, 0)] = m[at(3, 0)];
    u.world[at(3, 1)] = m[at(3, 1)];
    u.world[at(3, 2)] = m[at(3, 2)];
  } else {
    const auto& s = node.scale;
    if ((node.flags & node_scaled) != 0 && (s[0] != 1.0f || s[1] != 1.0f || s[2] != 1.0f)) {
      Matrix4 local = m;
      // Scaling the first three rows scales in the node's own axes before its rotation and leaves
      // the translation row alone. Children inherit this scale through parent_world.
      for (std::size_t row = 0; row < 3; ++row) {
        for (std::size_t c = 0; c < 4; ++c) local[at(row, c)] *= s[row];
      }
      u.world = mat4_multiply(local, parent_world);
    } else {
      u.world = mat4_multiply(m, parent_world);
    }
  }

  Matrix4& w = u.world;
  if ((node.flags & node_camera_aligned) != 0) {
    // Copies three whole rows, so the node faces as the camera does. Its own rotation and scale
    // are lost and only the position in row 3 survives.
    std::memcpy(w.data(), scene.camera.data(), 12 * sizeof(float));
    if (generation == 2) {
      // Negating rows 0 and 2 together is a half turn about the row 1 axis. Negating just one
      // would mirror the model and reverse its winding.
      for (std::size_t row : {std::size_t{0}, std::size_t{2}}) {
        for (std::size_t c = 0; c < 4; ++c) w[at(row, c)] = -w[at(row, c)];
      }
    }
  } else if ((node.flags & node_upright_billboard) != 0) {
    if (generation == 1) {
      const float c = camera.heading_cos, s = camera.heading_neg_sin;
      for (std::size_t k = 0; k < 3; ++k) {
        // Both old values are read before either row is written, because each new row needs both.
        const float r0 = w[at(0, k)], r2 = w[at(2, k)];
        w[at(0, k)] = c * r0 + s * r2;
        w[at(2, k)] = c * r2 + s * r0;
      }
    } else {
      float vx = scene.camera[at(3, 0)] - w[at(3, 0)];
      float vy = scene.camera[at(3, 1)] - w[at(3, 1)];
      float vz = scene.camera[at(3, 2)] - w[at(3, 2)];
      const float len = std::sqrt(vx * vx + vy * vy + vz * vz);
      if (len > 0.0f) {
        vx /= len;
        vy /= len;
        vz /= len;
      }
      // Only the horizontal direction to the camera counts, so the object turns but never tilts.
      // With the camera straight above or below, plane is 0 and the fallback a = 0, b = 1 avoids a
      // division by zero.
      const float plane = std::sqrt(vx * vx + vz * vz);
      const float a = plane > 0.0f ? vx / plane : 0.0f;
      const float b = plane > 0.0f ? vz / plane : 1.0f;
      const auto& s = node.scale;
      // The rows are rebuilt from nothing, so the node's scale is applied again and the parent's
      // rotation and scale are dropped. For a camera offset of (3, 0, 4), a is 0.6 and b is 0.8,
      // and row 2 becomes (0.6, 0, 0.8), pointing at the camera.
      w[at(0, 0)] = s[0] * b;
      w[at(0, 1)] = 0.0f;
      w[at(0, 2)] = -s[0] * a;
      w[at(1, 0)] = 0.0f;
      w[at(1, 1)] = s[1];
      w[at(1, 2)] = 0.0f;
      w[at(2, 0)] = s[2] * a;
      w[at(2, 1)] = 0.0f;
      w[at(2, 2)] = s[2] * b;
    }
  }
}

ObjectDrawSource object_draw_source(const ObjectNode& node) {
  return {node.model,
          node.texture_bank,
          node.texture_override,
          node.reflection_texture,
          node.change_count,
          (node.flags & node_depth_test_off) == 0,
          (node.flags & node_depth_write_off) == 0,
          (node.flags & node_translucency_applies) != 0 && node.translucency < 255};
}

// The older game's list 1 holds its translucent nodes, which need the order. In the newer game
// list 1 is filled by the registry and is drawn as delivered.
bool is_list_sorted_before_drawing(int n, std::uint8_t game) {
  return n == 4 || n == 5 || (n == 1 && game == 1);
}

ObjectDrawLists::ObjectDrawLists() {
  for (std::size_t n = 0; n < draw_list_count; ++n)
    lists[n].assign(draw_list_capacities[n], ObjectDrawEntry{});
}

// Counts are not reset here: call clear_counts before each frame's build, or append continues
// behind the old entries. The root level starts from the scene's view matrix for mv and from
// identity for the world.
bool ObjectDrawLists::build(const ObjectWalkFrame& frame, std::vector<ObjectNode>& nodes, std::int32_t root,
                            const ObjectUniformTarget& target) {
  if (nodes.empty()) return false;
  frame_ = &frame;
  nodes_ = &nodes;
  target_ = &target;
  visits_ = 0;
  dropped = 0;
  traverse(root, frame.scene->view, identity_matrix);
  // The registry is read after the walk because traverse is what marks its entries visible.
  if (frame.game == 2) {
    auto& registry = draw_list_registry;
    // Clamping keeps list() inside its vector: for list 5, with capacity 64, a count of 70 becomes
    // 64 and a negative count becomes 0.
    const auto fit = [](std::int64_t count, std::size_t n) {
      return std::uint64_t(std::clamp<std::int64_t>(count, 0, std::int64_t(draw_list_capacities[n])));
    };
    counts[0] = fit(registry.collect_list_a(lists[0]), 0);
    counts[2] = fit(registry.collect_track_ordered(lists[2]), 2);
    const auto [first, second] = registry.collect_list_b(lists[1], lists[5]);
    counts[1] = fit(first, 1);
    counts[5] = fit(second, 5);
  }
  // These point at the caller's objects and are valid only during the walk.
  frame_ = nullptr;
  nodes_ = nullptr;
  target_ = nullptr;
  return std::any_of(counts.begin(), counts.end(), [](std::uint64_t c) { return c != 0; });
}

// A full list is not grown: the 33rd entry for list 4 only raises dropped.
void ObjectDrawLists::append(std::size_t n, const ObjectDrawEntry& entry) {
  if (counts[n] >= lists[n].size()) {
    ++dropped;
    return;
  }
  lists[n][counts[n]++] = entry;
}

void ObjectDrawLists::write_uniforms(std::int32_t index, const ObjectUniforms& u) const {
  // A negative index converts to a huge unsigned value and is rejected by the same test.
  if (std::size_t(index) >= target_->count) return;
  std::memcpy(target_->base + std::size_t(index) * target_->stride, &u, sizeof(u));
}

// Siblings are handled by the loop and children by recursion, so stack depth follows the depth of
// the tree and not the length of a chain. Siblings share the parent matrices passed in.
void ObjectDrawLists::traverse(std::int32_t index, const Matrix4& parent_mv, const Matrix4& parent_world) {
  std::vector<ObjectNode>& nodes = *nodes_;
  const ObjectWalkFrame& f = *frame_;
  const RenderCamera& camera = *f.camera;
  const SceneUniforms& scene = *f.scene;
  while (index >= 0 && std::size_t(index) < nodes.size() && visits_ < nodes.size()) {
    ++visits_;
    ObjectNode& node = nodes[std::size_t(index)];
    const std::int32_t next = node.next_sibling;
    // The whole subtree is skipped, so the descendants keep the flags of an earlier frame.
    if ((node.flags & node_branch_hidden) != 0) {
      node.flags &= node_flags::kept_when_skipped;
      index = next;
      continue;
    }
    ObjectUniforms u = fresh_uniforms();
    const Matrix4 mv = mat4_multiply(node.matrix, parent_mv);

    // A node without a model has nothing to fetch: it is walked like a hidden one.
    const ObjectModel* model = nullptr;
    if ((node.flags & node_model_hidden) == 0 && asset_handle_valid(node.model)) {
      model = &model_of(node.model);
      if (is_object_culled(camera.draw_distance_scale, camera.inv_draw_distance_scale_sq, *model, node, mv,
                           *f.view))
        model = nullptr;
    }
    // Hiding or culling a model does not hide its children: they are still walked and culled on
    // their own. The world matrix is computed only when there are children to use it.
    if (model == nullptr) {
      node.flags &= node_flags::kept_when_skipped;
      if (node.first_child >= 0) {
        compute_world_matrix(u, parent_world, node, camera, scene, f.game);
        traverse(node.first_child, mv, u.world);
      }
      index = next;
      continue;
    }

    node.flags |= node_drawn;
    const float d2 = length_squared_of_row3(mv);
    const int lod = choose_lod(*model, node, d2, camera.inv_draw_distance_scale_sq);
    // Fewer than three vertices make no triangle. Such a node enters no list and, unlike a culled
    // one, its children are not walked.
    if (lod < 0 || model->parts[std::size_t(lod)].vertices.size() < 3) {
      index = next;
      continue;
    }
    const ModelPart& part = model->parts[std::size_t(lod)];
    // The flags have room for the low two bits of the level only; the draw entry carries it as a
    // full byte.
    node.flags = (node.flags & node_flags::kept_when_drawn) | (std::uint32_t(lod) & 3u);
    // The bias is added to a squared distance: at distance 10 a bias of 20 gives 120, the same as
    // a distance of about 10.95.
    const float depth = d2 + node.depth_bias;
    const auto level = static_cast<std::uint8_t>(lod);

    if (f.game == 2) {
      // A nonzero result means the registry takes the node and build collects it later. Otherwise
      // it is appended here, so it is not lost.
      const bool from_registry = (node.flags & node_flags::registry_managed) != 0 &&
                                 draw_list_registry.mark_visible(index, depth) != 0;
      if (!from_registry)
        append((node.flags & node_alternate_list) != 0 ? 4 : 3,
               {index, depth, level, object_draw_source(node)});
    } else {
      const bool translucent =
          (node.flags & node_translucent) != 0 || ((part.flags & 1u) != 0 && (node.flags & node_list_b) != 0);
      if (translucent) {
        append(1, {index, depth, level, object_draw_source(node)});
      } else {
        // This list is not sorted, so its depth is left at 0.
        append(0, {index, 0.0f, level, object_draw_source(node)});
      }
    }

    compute_world_matrix(u, parent_world, node, camera, scene, model->mode);
    if ((part.flags & 2u) != 0) u.view_world = mat4_multiply(u.world, scene.view);
    // The parent's local matrix is used, not its world matrix. Without a parent, the frame is
    // identity with the node's own translation row.
    if (node.parent >= 0 && std::size_t(node.parent) < nodes.size()) {
      u.reflection_frame = nodes[std::size_t(node.parent)].matrix;
    } else {
      std::memcpy(&u.reflection_frame[at(3, 0)], &node.matrix[at(3, 0)], 4 * sizeof(float));
    }
    u.flags = node.flags;
    u.lod_flags = part.flags;
    if ((node.flags & node_translucency_applies) != 0) u.opacity = float(node.translucency) / 255.0f;
    if (node.texture_override != -1) u.texture_selector = 0;
    u.reflection_amount = node.reflection_amount;
    write_uniforms(index, u);
    // Children receive the final world matrix, including any turn towards the camera, while mv has
    // neither that turn nor the scale.
    if (node.first_child >= 0) traverse(node.first_child, mv, u.world);
    index = next;
  }
}

void build_object_draw_lists(ObjectDrawLists& lists, ObjectRenderer& renderer, const FrameContext& frame,
                             const SceneUniforms& scene, std::vector<ObjectNode>& nodes) {
  const ObjectWalkFrame walk{&scene, frame.camera, frame.view, frame.game};
  if (lists.build(walk, nodes, frame.view->root_node, renderer.uniform_target(frame.frame_index)))
    renderer.flush_uniforms(frame.frame_index);
}

void draw_object_list(ObjectDrawLists& lists, ObjectRenderer& renderer, FrameContext& frame,
                      const std::vector<ObjectNode>& nodes, int n) {
  // A list number out of range draws nothing.
  if (n < 0 || std::size_t(n) >= draw_list_count) return;
  renderer.draw_list(frame, lists.list(std::size_t(n)), nodes.size(),
                     is_list_sorted_before_drawing(n, frame.game));
}

} // namespace tvl::game
