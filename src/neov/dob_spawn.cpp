// Spawning dob objects, model bounds, and the car part and effect models.
#include "neov/dob_spawn.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/object_loader_registry.hpp"
#include "assets/object_model.hpp"
#include "game/car_records.hpp"
#include "game/draw_list_registry.hpp"
#include "game/object_tree.hpp"
#include "neov/dob_scene.hpp"
#include "neov/world_objects.hpp"

#include <bit>
#include <cmath>
#include <fmt/format.h>

namespace tvl::neov {

// Puts a dob into the object tree, either as one model or as a flipbook parent with a child per
// frame, and sets its transform in the tree's axis order. It also measures model bounds and fills
// the handle tables for car parts and effects. load_car_part_models clears both tables before it
// looks anything up, so an entry that was skipped or not found reads as no_asset.
std::array<std::array<AssetHandle, car_part_names.size()>, 8> car_part_models;
std::array<AssetHandle, 22> effect_models;
const game::BootValues dob_spawn_boot_values{boot_resets(), car_part_models, effect_models};

const std::array<std::string_view, 22> effect_model_names = {
    "HULK1",      "POST2RED01", "POST2GREEN01", "POST2BLUE01", "MGUVARROWS", "CARBLAST1",
    "CARBLAST2",  "CARBLAST3",  "CARBLAST4",    "CARBLAST5",   "CARBLAST6",  "CARBLAST7",
    "CARBLAST8",  "CARBLAST9",  "CARBLAST10",   "CARBLAST11",  "CARBLAST12", "CARBLAST13",
    "CARBLAST14", "CARBLAST15", "SPARK03",      "BSPARK"};

namespace {

constexpr std::uint32_t frame_flags = 0x400100;

// Lengths within 0.00001 of 1 become exactly 1, so rounding in the file's matrix, say 1.000004,
// does not mark the object as scaled.
float unit_length(game::Vec3 row) {
  const float l = std::sqrt(game::dot(row, row));
  return std::fabs(l - 1.0f) <= 1e-5f ? 1.0f : l;
}

// Changes between the file's axis order and the tree's; applying it twice gives the vector back.
game::Vec3 swap_yz(game::Vec3 v) { return {v.x, v.z, v.y}; }

// An object without a valid model still becomes a node, but stays out of the draw list registry.
std::int32_t create_registered(AssetHandle model, std::int32_t parent, std::uint32_t flags) {
  const std::int32_t node = game::create_object(model, parent, flags);
  if (asset_handle_valid(model)) game::draw_list_registry.add_object(node);
  return node;
}

// The separate presence bit lets a bias of 0.0 be told from no bias at all, which leaves the
// node's value alone.
void set_depth_bias(std::int32_t node, std::uint64_t word) {
  if (!(word & depth_bias_present)) return;
  game::object_tree.node(node).depth_bias = std::bit_cast<float>(std::uint32_t(word));
}

} // namespace

// A bias of 1.0 has the bits 0x3F800000 and so gives the word 0x13F800000.
std::uint64_t depth_bias_word(float bias) { return depth_bias_present | std::bit_cast<std::uint32_t>(bias); }

std::int32_t spawn_dob_objects(std::string_view name, const BoxTransform& transform, DobFlipbook* frames,
                               std::int32_t parent, std::uint32_t world_flags, std::uint64_t depth_bias) {
  if (parent < 0) parent = game::object_tree.root;
  const std::uint32_t flags = object_flags_of_world_flags(world_flags);
  std::int32_t node = -1;
  if (!frames) {
    AssetHandle model = no_asset;
    find_object_handle(model, name);
    node = create_registered(model, parent, flags);
    set_depth_bias(node, depth_bias);
  } else {
    // The parent carries no model and no world flags; those go to the frames, while the transform
    // below is set on the parent alone.
    node = game::create_object(no_asset, parent, 0);
    DobFlipbookFrame* last = frames->first;
    while (last && last->next) last = last->next;
    // Numbering must have no gaps: with frames _1, _2 and _4 the search ends at _3 and the
    // flipbook gets two frames.
    for (int n = 1;; ++n) {
      AssetHandle model = no_asset;
      find_object_handle(model, fmt::format("{}_{}", name, n));
      if (!asset_handle_valid(model)) {
        // Without a first frame the parent just created is removed again, so a failed spawn leaves
        // no empty node behind.
        if (n == 1) {
          game::object_tree.remove(node, false);
          return -1;
        }
        break;
      }
      DobFlipbookFrame* frame = take_flipbook_frame();
      // A used-up frame pool ends the flipbook with the frames it has so far; the parent is still
      // placed and returned.
      if (!frame) break;
      frame->object = create_registered(model, node, flags | frame_flags);
      set_depth_bias(frame->object, depth_bias);
      (last ? last->next : frames->first) = frame;
      last = frame;
    }
    set_depth_bias(node, depth_bias);
  }

  const game::Matrix3& r = transform.rows;
  const game::Vec3 r0{r[0], r[1], r[2]}, r1{r[3], r[4], r[5]}, r2{r[6], r[7], r[8]};
  const float l0 = unit_length(r0), l1 = unit_length(r1), l2 = unit_length(r2);
  game::ObjectNode& object = game::object_tree.node(node);
  if (l0 != 1.0f || l1 != 1.0f || l2 != 1.0f) {
    object.flags |= game::node_scaled;
    // The second and third lengths trade places along with the axes: row lengths 2, 3 and 4 give
    // the scale 2, 4, 3.
    object.scale = {l0, l2, l1};
  }
  // Each row is divided by its length, since the scale is stored apart. Swapping both the rows and
  // the components within them keeps an identity matrix an identity and does not mirror the
  // rotation.
  const game::Vec3 o0 = swap_yz(r0) * (1.0f / l0), o1 = swap_yz(r2) * (1.0f / l2),
                   o2 = swap_yz(r1) * (1.0f / l1);
  const game::Matrix3 orientation{o0.x, o0.y, o0.z, o1.x, o1.y, o1.z, o2.x, o2.y, o2.z};
  const game::Vec3 position = swap_yz(transform.position);
  game::object_tree.set_transform(node, &position, &orientation);
  return node;
}

// Starting with min above max lets a caller recognise a model that gave no vertices, because min
// then stays greater than max.
void model_bounds(AssetHandle model, game::Vec3& min, game::Vec3& max) {
  min = {10000.0f, 10000.0f, 10000.0f};
  max = {-10000.0f, -10000.0f, -10000.0f};
  if (!asset_handle_valid(model)) return;
  const ObjectModel* m = get_model_by_handle(model);
  if (!m) return;
  for (const ModelPart& part : m->parts) {
    for (const ModelVertex& v : part.vertices) {
      min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
      max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
    }
  }
}

void load_car_part_models(const std::array<std::int32_t, 8>& car_loaders, bool all_cars, bool use_effects) {
  for (std::size_t car = 0; car < car_part_models.size(); ++car) {
    car_part_models[car].fill(no_asset);
    const bool human = game::car_sim_records[car].slot_kind == 2;
    if ((!human && !all_cars) || car_loaders[car] < 0) continue;
    for (std::size_t p = 0; p < car_part_names.size(); ++p) {
      // The lookup writes to a local handle, so the table entry changes only when the part was
      // found.
      AssetHandle handle = no_asset;
      if (find_object_model(handle, car_part_names[p], car_loaders[car], car_loaders[car], -1))
        car_part_models[car][p] = handle;
    }
  }
  // Cleared before the early return, so a race without effects does not keep the handles of the
  // race before.
  effect_models.fill(no_asset);
  if (!use_effects) return;
  for (std::size_t i = 0; i < effect_models.size(); ++i)
    find_object_handle(effect_models[i], effect_model_names[i]);
}

} // namespace tvl::neov
