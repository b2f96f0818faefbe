// The object tree: the scene graph both games build and the object renderer walks each frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "assets/asset_handle.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/vec3.hpp"
#include "render/view_state.hpp"

namespace tvl::game {

// Bits of ObjectNode::flags.
inline constexpr std::uint32_t node_lod_bits = 0x3;
inline constexpr std::uint32_t node_drawn = 0x4;
inline constexpr std::uint32_t node_model_hidden = 0x100;
inline constexpr std::uint32_t node_branch_hidden = 0x200;
inline constexpr std::uint32_t node_depth_test_off = 0x400;
inline constexpr std::uint32_t node_depth_write_off = 0x800;
inline constexpr std::uint32_t node_translucency_applies = 0x2000;
inline constexpr std::uint32_t node_translucent = 0x4000;
// Newer game: draw-list registry list B; older game: translucent when the LOD says so.
inline constexpr std::uint32_t node_list_b = 0x8000;
inline constexpr std::uint32_t node_upright_billboard = 0x10000;
// Newer game: draw-list registry list A; when creating: first in the root chain.
inline constexpr std::uint32_t node_list_a = 0x20000;
inline constexpr std::uint32_t node_camera_aligned = 0x100000;
inline constexpr std::uint32_t node_ordered_by_parent = 0x400000;
inline constexpr std::uint32_t node_scaled = 0x800000;
inline constexpr std::uint32_t node_track_ordered = 0x1000000;
inline constexpr std::uint32_t node_billboard = 0x2000000;
inline constexpr std::uint32_t node_alternate_list = 0x4000000;

// Bits of ObjectNode::flags2.
inline constexpr std::uint32_t node2_raw_lod_distance = 0x8;

// A node's marker when it is a car body part that takes the car's reflection map.
inline constexpr std::int8_t car_body_marker = -4;

// The handle a removed node is left with (both halves -2).
inline constexpr AssetHandle removed_node_model = make_asset_handle(-2, -2);

struct ObjectNode {
  std::uint32_t flags = 0;
  std::uint32_t flags2 = 0;
  // Relative to the parent (the root chain to the world): basis rows 0-2, position row 3.
  Matrix4 matrix{};
  // No model when either half is negative.
  AssetHandle model = 0;
  std::int32_t parent = 0;
  std::int32_t first_child = 0;
  float reflection_amount = 0.0f;
  AssetHandle reflection_texture = 0;
  // Added to the squared view distance for the LOD choice and the draw-list depth order.
  float depth_bias = 0.0f;
  std::int32_t next_sibling = 0;
  // -1 none, else one texture of the bank used for every material.
  std::int32_t texture_override = 0;
  // -1: the model's own bank.
  std::int32_t texture_bank = 0;
  // Used (as translucency / 255) only while node_translucency_applies is set.
  std::uint8_t translucency = 0;
  std::uint8_t in_tree = 0;
  std::int8_t marker = 0;
  // Grows whenever the reflection texture, texture override or texture bank changes, so the
  // renderer rebuilds what it derived from them.
  std::int32_t change_count = 0;
  std::int32_t own_index = 0;
  // 1 created without a model, 2 with one.
  std::int32_t kind = 0;
  // Applied to the basis rows while node_scaled is set.
  std::array<float, 3> scale{};
  // The node's entry in the newer game's draw-list registry; -1 when not registered.
  std::int32_t draw_list_slot = -1;
};

class ObjectTree {
public:
  static constexpr std::int32_t capacity = 4096;

  // Makes `capacity` fresh nodes, every index free in ascending order, and an empty root chain.
  void reset();
  std::int32_t node_count() const { return static_cast<std::int32_t>(nodes.size()); }
  std::size_t free_count() const { return free_indices_.size(); }

  // Throws std::runtime_error when every node is in use.
  std::int32_t take_free_index();
  void init_node(std::int32_t index, AssetHandle model, std::uint32_t flags, std::uint32_t flags2);
  // Throws std::runtime_error for a parent above the last index; nothing is changed then.
  void add_child(std::int32_t index, std::int32_t parent, bool at_front);
  std::int32_t create_node(AssetHandle model, Vec3 position, const Matrix3& orientation, std::int32_t parent,
                           std::uint32_t flags, std::uint32_t flags2);
  std::int32_t create_node_identity(AssetHandle model, std::int32_t parent, std::uint32_t flags);
  // Frees the node and its subtree, and with `with_siblings` its later siblings and theirs.
  // Throws std::runtime_error for an index outside the pool.
  void remove(std::int32_t index, bool with_siblings);

  void set_transform(std::int32_t index, const Vec3* position, const Matrix3* orientation);
  void set_reflection(std::int32_t index, AssetHandle texture, float amount);
  void set_reflection_if_marked(std::int32_t index, AssetHandle texture, float amount);
  void set_texture_override(std::int32_t index, std::int32_t texture);
  void set_texture_bank(std::int32_t index, std::int32_t bank);
  void reparent(std::int32_t index, std::int32_t new_parent);
  // A negative value switches translucency off.
  void set_translucency(std::int32_t index, std::int32_t value);
  // show 1 on a hidden node clears the hidden bits, show 0 on a shown one sets node_model_hidden;
  // nothing for a negative index or any other combination.
  void set_visible(std::int32_t index, std::int32_t show);
  // Translucency `value` when enabled, else 255, written only when it differs from the node's;
  // 255 also clears node_translucency_applies and the per-frame bits. Returns `enable`.
  bool set_translucency_if_changed(std::int32_t index, bool enable, std::uint8_t value);
  std::uint32_t low_flag_bits(std::int32_t index) const;
  std::int32_t first_child(std::int32_t index) const;
  std::int32_t next_sibling(std::int32_t index) const;

  // Scope 1: the node's model; 2: the node's and its descendants' models; 3: also its later
  // siblings' branches; any other: the whole branch of the node (children not walked).
  void hide_branch(std::int32_t index, std::int32_t scope);
  // Scope 0: the node; 1: with its descendants; 2: also its later siblings' branches.
  void show_branch(std::int32_t index, std::int32_t scope);
  // Scope 2 includes the later siblings' branches.
  void set_branch_translucency(std::int32_t index, std::int32_t value, std::int32_t scope);

  std::int32_t find_parent(std::int32_t key) const;
  std::int32_t find_previous_sibling(std::int32_t key) const;
  std::int32_t find_last_sibling(std::int32_t start) const;

  ObjectNode& node(std::int32_t index) { return nodes[static_cast<std::size_t>(index)]; }
  const ObjectNode& node(std::int32_t index) const { return nodes[static_cast<std::size_t>(index)]; }

  // Addressed by index; the renderer's per-object slots use the same index.
  std::vector<ObjectNode> nodes;
  // First node of the root chain, -1 when empty.
  std::int32_t root = -1;

private:
  // Calls `fn` on the node (and its later siblings with `with_siblings`) and all descendants.
  void for_each_in_branch(std::int32_t index, bool with_siblings, const std::function<void(ObjectNode&)>& fn);
  void unlink(std::int32_t index, bool with_siblings);
  void free_chain(std::int32_t start, bool with_siblings);

  // Taken at the front, freed ones appended at the back.
  std::deque<std::int32_t> free_indices_;
};

// Main thread only: game code changes it within the frame step, the renderer walks it afterwards.
extern ObjectTree object_tree;

// The first node of the root chain, -1 when the tree is empty.
std::int32_t object_tree_root();

// Creates a node (model hidden when the handle names no model) and runs its object handlers.
std::int32_t create_object_at(AssetHandle model, Vec3 position, const Matrix3& orientation,
                              std::int32_t parent, std::uint32_t flags, std::uint32_t flags2);
std::int32_t create_object(AssetHandle model, std::int32_t parent, std::uint32_t flags);
// The older game's per-object handlers of the loaded scene; nothing while the newer game runs.
void run_object_handlers(AssetHandle model, std::int32_t node);
// The model's handler records run through this table: a record whose entry lies past it or is
// empty is skipped. The newer game's world builder runs its own table this way.
void run_object_handlers_with(std::span<const ObjectHandlerFn> table, AssetHandle model, std::int32_t node);

} // namespace tvl::game
