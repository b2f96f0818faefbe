// The older game's cars in the scene.
#include "cgm/car_objects.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "cgm/car_effects.hpp"
#include "cgm/race_effects.hpp"
#include "cgm/track_fog.hpp"
#include "cgm/race_state.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/car_shadow.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/world_quad_table.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

using game::car_race_records;
using game::car_sim_records;
using game::object_tree;
using game::Vec3;

// Builds each car as scene objects under one body node and keeps their node numbers in
// car_objects. create_car_objects makes the nodes; apply_car_model then gives them models by
// damage and view and hides the ones not wanted. Once per frame update_car_object runs the car's
// effect slots, the shadow among them, then its smoke and skid marks. release_car_objects hides
// the body's branch and gives the slots their last run. A node number can be -1, so nodes are
// range-checked before the object tree is touched.
std::array<CarObjects, car_object_slots> car_objects{};
const game::BootValues car_objects_boot_values{boot_resets(), car_objects};

namespace {

constexpr std::uint32_t part_flag = 0x8000;
constexpr std::uint32_t window_flag = 0x80000;
constexpr std::uint32_t panel_reflection_flag = 0x200000;
// The shift of each panel's 2-bit damage level in the flags: front right, front left, rear right,
// rear left, top.
constexpr std::array<int, 5> damage_shift{28, 30, 24, 26, 22};
// Same panel order as damage_shift and CarObjects::side_panels, so one index p serves all three.
// Each entry is the undamaged part, with the damaged ones right after it.
constexpr std::array<std::size_t, 4> side_panel_parts{part_front_right, part_front_left, part_rear_right,
                                                      part_rear_left};
// Race textures of the reflections.
constexpr std::size_t ref_body_cloud = 32;
constexpr std::size_t ref_panel_cloud = 33;
constexpr std::size_t ref_body_tunnel2 = 36;
constexpr std::size_t ref_panel_tunnel2 = 37;
constexpr std::size_t ref_panel_cloud_a = 38;

bool valid_node(std::int32_t node) { return node >= 0 && node < object_tree.node_count(); }

// Clamps instead of rejecting: car -1 works on slot 0 and car 15 on slot 11, so a bad number
// changes another car's objects but never reads outside the tables.
std::size_t slot_of(std::int32_t car) {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(car, 0, car_object_slots - 1));
}

// An unchanged model returns early and leaves the hidden flag as it is. Only a change to a valid
// handle clears that flag.
void set_node_model(std::int32_t node, AssetHandle model) {
  if (!valid_node(node)) return;
  game::ObjectNode& n = object_tree.node(node);
  if (n.model == model) return;
  n.model = model;
  // A node made without a model starts hidden; one that has a model now may be shown again.
  if (asset_handle_valid(model)) n.flags &= ~game::node_model_hidden;
}

void hide(std::int32_t node) {
  if (valid_node(node)) object_tree.hide_branch(node, 1);
}

// The shift comes before the mask. Front left is panel 1 with shift 30, so flags 0x80000000 give
// level 2. The five fields together fill damage_bits.
std::uint32_t damage_level(std::uint32_t flags, std::size_t panel) {
  return flags >> damage_shift[panel] & 3;
}

bool close_view_of(std::int32_t car) {
  return car == static_cast<std::int32_t>(game::viewed_car) && game::camera_mode <= game::camera_sway;
}

} // namespace

// The table is flat, one row of parts per car: with 29 parts, car 2's part 9 is entry 2 * 29 + 9 =
// 67. The check on part keeps a too large number from reading the next car's row.
AssetHandle car_part_handle(std::size_t car, std::size_t part) {
  if (car >= car_object_slots || part >= car_part_count) return no_asset;
  return car_model_handles[car * car_part_count + part];
}

std::int32_t create_car_part_object(AssetHandle model, std::int32_t parent, std::uint32_t flags) {
  return game::create_object_at(model, Vec3{}, game::identity_matrix3, parent, flags, 0);
}

void create_car_objects(std::int32_t car_index, bool with_parts) {
  const std::size_t car = slot_of(car_index);
  game::CarRaceRecord& race = car_race_records[car];
  race.road_zone = with_parts ? 0 : 2;
  if (car == game::viewed_car) viewed_car_road_zone = race.road_zone;
  CarObjects& o = car_objects[car];
  // Only forgets the numbers, it frees nothing. A shadow quad or nodes from an earlier race must
  // be released before this, or nothing can reach them through this record any more.
  o = {};
  o.body = create_car_part_object(car_part_handle(car, part_frame), -1, 0);
  o.hood = create_car_part_object(car_part_handle(car, part_hood_right), o.body, 0);
  for (std::size_t w = 0; w < 4; ++w) {
    o.windows[w] = create_car_part_object(car_part_handle(car, part_windows + w), o.body, window_flag);
  }
  const std::uint32_t panel_flags = (with_parts ? panel_reflection_flag : 0) | part_flag;
  for (std::size_t p = 0; p < 4; ++p) {
    o.side_panels[p] = create_car_part_object(car_part_handle(car, side_panel_parts[p]), o.body, panel_flags);
  }
  o.top_panel = create_car_part_object(car_part_handle(car, part_top), o.body, panel_flags);
  for (std::size_t w = 0; w < 4; ++w) {
    o.wheels[w] = create_car_part_object(car_part_handle(car, part_wheel), o.body, part_flag);
  }
  o.brakes = create_car_part_object(car_part_handle(car, part_brakes), o.body, part_flag);
  if (valid_node(o.brakes)) object_tree.node(o.brakes).depth_bias = -1.0f;
  race.body_node = o.body;
  // Without parts the crash blast and sparks stay -1, which the later hide and set_node_model
  // calls skip.
  if (!with_parts) {
    set_car_part_reflections(car_index, ref_panel_tunnel2, ref_body_tunnel2, 2.0f);
    return;
  }
  o.crash_blast =
      create_car_part_object(car_model_handles[shared_object_base + shared_crash_blast], o.body, part_flag);
  for (std::int32_t& spark : o.sparks) {
    spark = create_car_part_object(car_model_handles[shared_object_base + shared_sparks], o.body, part_flag);
  }
  set_car_part_reflections(car_index, game::current_track == 3 ? ref_panel_cloud_a : ref_panel_cloud,
                           ref_body_cloud, 0.6f);
}

// The shadow is started last, so its effect slot ends up with the shadow's callback whatever was
// attached before.
void reset_car_part_objects(std::int32_t car) {
  attach_car_part_effects(car);
  start_car_shadow(car);
}

// Body and hood take the body texture, the five panels the panel texture. Texture indices past the
// end wrap round by the modulo.
void set_car_part_reflections(std::int32_t car_index, std::size_t panel_texture, std::size_t body_texture,
                              float amount) {
  const CarObjects& o = car_objects[slot_of(car_index)];
  const AssetHandle body = race_textures[body_texture % race_texture_count];
  const AssetHandle panel = race_textures[panel_texture % race_texture_count];
  for (const std::int32_t node : {o.body, o.hood}) {
    if (valid_node(node)) object_tree.set_reflection(node, body, amount);
  }
  for (const std::int32_t node : o.side_panels) {
    if (valid_node(node)) object_tree.set_reflection(node, panel, amount);
  }
  if (valid_node(o.top_panel)) object_tree.set_reflection(o.top_panel, panel, amount);
}

// The wreck test comes first, so a wreck shows the shared wreck model even in a close view. In a
// close view the body node carries a left hood view chosen by the front left damage: level 0 gives
// part 8, level 1 part 10, levels 2 and 3 part 12.
AssetHandle car_model_handle(std::int32_t car_index, std::int32_t model) {
  if (model == wreck_model) return car_model_handles[shared_object_base + shared_wreck];
  const std::size_t car = slot_of(car_index);
  if (close_view_of(car_index)) {
    const std::uint32_t level = show_damage != 0 ? damage_level(car_race_records[car].flags, 1) : 0;
    return car_part_handle(car, part_hood_left + 2 * std::min<std::uint32_t>(level, 2));
  }
  return car_part_handle(car, part_frame);
}

void refresh_viewed_car_model() {
  const std::size_t car = game::viewed_car % car_object_slots;
  const CarObjects& o = car_objects[car];
  // A wreck must be left alone: a full apply with the car's own model would clear its wreck and
  // damage bits.
  if (!valid_node(o.body) || (car_race_records[car].flags & wreck_bit) != 0) return;
  const auto index = static_cast<std::int32_t>(car);
  const std::int32_t model = car_sim_records[car].car_choice;
  if (object_tree.node(o.body).model != car_model_handle(index, model)) apply_car_model(index, model, true);
}

void show_car_part(std::int32_t node, bool shown) {
  if (!valid_node(node)) return;
  // Either hidden flag counts as hidden, and the tree is called only when the state has to change.
  const bool hidden =
      (object_tree.node(node).flags & (game::node_model_hidden | game::node_branch_hidden)) != 0;
  if (shown && hidden) object_tree.show_branch(node, 1);
  if (!shown && !hidden) object_tree.hide_branch(node, 1);
}

void apply_car_model(std::int32_t car_index, std::int32_t model, bool full) {
  const std::size_t car = slot_of(car_index);
  CarObjects& o = car_objects[car];
  if (!valid_node(o.body)) return;
  game::CarRaceRecord& race = car_race_records[car];
  game::CarSimRecord& sim = car_sim_records[car];
  // With damage display off the panels are drawn at level 0, while the record keeps its real
  // levels.
  const std::uint32_t flags = show_damage != 0 ? race.flags : 0;
  set_node_model(o.body, car_model_handle(car_index, model));
  if (full) set_node_model(o.crash_blast, car_model_handles[shared_object_base + shared_crash_blast]);
  set_node_model(o.brakes, car_part_handle(car, part_brakes));
  set_node_model(o.hood, car_part_handle(car, part_hood_right));
  for (const std::int32_t wheel : o.wheels) set_node_model(wheel, car_part_handle(car, part_wheel));
  for (std::size_t w = 0; w < 4; ++w) set_node_model(o.windows[w], car_part_handle(car, part_windows + w));
  for (std::size_t p = 0; p < 4; ++p) {
    // Adds the level to the panel's first part: rear right at level 2 is 20 + 2 = 22.
    set_node_model(o.side_panels[p], car_part_handle(car, side_panel_parts[p] + damage_level(flags, p)));
  }
  set_node_model(o.top_panel, car_part_handle(car, part_top + damage_level(flags, 4)));
  // The branch is shown before anything is hidden. In the other order this call would bring the
  // brakes and hood back.
  object_tree.show_branch(o.body, 1);
  hide(o.brakes);
  hide(o.hood);
  // A partial update ends before the wreck bits, so it can neither make nor end a wreck.
  if (!full) return;
  hide(o.crash_blast);
  for (const std::int32_t spark : o.sparks) hide(spark);
  // In both cases the body node's model stands in for the whole car, so the separate parts would
  // be drawn over it.
  if (model == wreck_model || close_view_of(car_index)) {
    for (const std::int32_t node : o.windows) hide(node);
    for (const std::int32_t node : o.wheels) hide(node);
    for (const std::int32_t node : o.side_panels) hide(node);
    hide(o.top_panel);
    // The wreck bit goes into both records, which must agree. A close view does not return here
    // but goes on to the test below, so a wreck can also end in an in-car view.
    if (model == wreck_model) {
      hide(o.hood);
      race.flags |= wreck_bit;
      sim.flags |= wreck_bit;
      return;
    }
  }
  if ((race.flags & wreck_bit) != 0) {
    // A car that leaves the wreck comes back undamaged.
    race.flags &= ~(wreck_bit | damage_bits);
    sim.flags &= ~(wreck_bit | damage_bits);
  }
}

void update_car_object(std::int32_t car_index) {
  const std::size_t car = slot_of(car_index);
  game::CarRaceRecord& race = car_race_records[car];
  for (game::CarEffectSlot& slot : race.effect_slot) {
    if (slot.callback != nullptr) slot.callback(slot, 1);
  }
  // Copied after the callbacks, so the smoke and skid tests below see any change a callback made
  // to the flags.
  const std::uint32_t flags = race.flags;
  // Engine smoke is body smoke: the flag clear, so each puff grows through the smoke textures.
  if ((flags & 0x60) != 0) start_tyre_smoke(car_index, 4, false);
  constexpr std::array<std::uint32_t, 4> smoke_bits{0x40000, 0x80000, 0x10000, 0x20000};
  // Frame of each four in which the wheel's puff gets a clear flag. The values differ, so exactly
  // one wheel has its turn per frame: frame counter 10 gives 10 % 4 = 2, which is wheel 0.
  constexpr std::array<std::uint64_t, 4> skipped_frame{2, 0, 3, 1};
  constexpr std::array<std::uint32_t, 4> skid_bits{1u << 2, 1u << 1, 1u << 10, 1u << 9};
  const std::uint64_t frame = game::frame_counter.load() % 4;
  for (std::size_t w = 0; w < 4; ++w) {
    if ((flags & smoke_bits[w]) != 0 || race.surface_code[w] == 2) {
      start_tyre_smoke(car_index, static_cast<std::int32_t>(w), frame != skipped_frame[w]);
    }
  }
  for (std::size_t w = 0; w < 4; ++w) {
    // Called for wheels that do not skid as well, so the skid mark code also hears when a skid is
    // over.
    update_skid_mark(car_index, static_cast<std::int32_t>(w), (flags & skid_bits[w]) != 0);
  }
}

void release_car_objects(std::int32_t car_index) {
  const std::size_t car = slot_of(car_index);
  CarObjects& o = car_objects[car];
  if (valid_node(o.body)) object_tree.hide_branch(o.body, 2);
  // The shadow's slot is among these, so its quad is freed here. The node numbers stay in
  // car_objects until the car is created again.
  for (game::CarEffectSlot& slot : car_race_records[car].effect_slot) release_car_part_objects(slot);
}

void release_car_part_objects(game::CarEffectSlot& slot) {
  if (slot.callback != nullptr) {
    slot.callback(slot, 0);
    // Cleared after the last run, so releasing the slot again does not run the callback a second
    // time.
    slot.callback = nullptr;
  } else if (valid_node(slot.render_object)) {
    object_tree.hide_branch(slot.render_object, 2);
  }
}

void start_car_shadow(std::int32_t car_index) {
  const std::size_t car = slot_of(car_index);
  game::CarEffectSlot& slot = car_race_records[car].effect_slot[shadow_effect_slot];
  slot.callback = update_car_shadow;
  slot.car_index = static_cast<std::int16_t>(car);
  slot.start_time = static_cast<std::int32_t>(game::millisecond_clock.load());
  CarObjects& o = car_objects[car];
  // A quad already held is kept, so repeated resets of a car do not take another one from the
  // table.
  if (o.shadow_quad < 0)
    o.shadow_quad = game::add_surface_quad(race_textures[texture_shadow], 32.0f / 255.0f, 0);
}

void update_car_shadow(game::CarEffectSlot& slot, std::int32_t run) {
  const std::size_t car = static_cast<std::size_t>(slot.car_index) % car_object_slots;
  CarObjects& o = car_objects[car];
  if (o.shadow_quad < 0) return;
  // Run 0 is the slot's last call. Setting -1 makes later runs return early and lets
  // start_car_shadow add a new quad.
  if (run == 0) {
    game::free_surface_quad(o.shadow_quad);
    o.shadow_quad = -1;
    return;
  }
  const game::CarSimRecord& sim = car_sim_records[car];
  const game::CarRaceRecord& race = car_race_records[car];
  // The quad is only hidden here and kept for later frames. A reset countdown other than -1 means
  // the car is still on its way back to the road, since release_car sets 0 and the finished reset
  // sets -1.
  if (!game::car_shadow_level(sim) || sim.reset_countdown != -1 ||
      close_view_of(static_cast<std::int32_t>(car)) || sim.released == 1) {
    game::hide_surface_quad(o.shadow_quad);
    return;
  }
  game::show_surface_quad(o.shadow_quad);
  // The shadow follows the body; a computer car's handling set (car_model) is not its body.
  const auto& shape = car_shadow_shapes[static_cast<std::size_t>(std::clamp<int>(sim.car_choice, 0, 11))];
  game::set_surface_quad_corners(o.shadow_quad,
                                 game::car_shadow_corners(sim, race, car == game::viewed_car, shape),
                                 game::car_shadow_transparency(sim));
}

} // namespace tvl::cgm
