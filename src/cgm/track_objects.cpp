// Track objects: registration into slots and groups, the per-car hit test, the reactions and their
// animations, and the 25 creation hooks.
#include "cgm/track_objects.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/race_models.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/sound_calls.hpp"
#include <spdlog/spdlog.h>
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/finish_lines.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/shared_math.hpp"
#include "game/orientation.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

// Keeps the trackside objects that react to cars, as slots chained into groups by index. While a
// track loads, the hook for each record's type claims a slot, or only adds a sound source, a
// finish line or a node flag. update_car_track_objects then tests a car against whole groups
// before single objects; contact travels as a notice to trigger_track_object, which runs the
// slot's reaction. The reaction disarms the slot and usually takes an effect node, whose callback
// moves the object or steps its model. clear_track_objects must come before the next track
// registers.
std::array<TrackObject, track_object_capacity> track_objects;
std::int16_t track_object_count = 0;
std::array<TrackObjectGroup, track_object_group_capacity> track_object_groups;
std::int16_t track_object_group_count = 0;
// Index into track_object_groups, or -1 while the viewed car is in no fog zone; update_fog reads
// it to choose its fog.
std::int16_t nearest_fog_zone = -1;
std::uint8_t explorer_race = 0;
const game::BootValues track_objects_boot_values{
    boot_resets(),       explorer_race, nearest_fog_zone, track_object_count, track_object_group_count,
    track_object_groups, track_objects};

namespace {

constexpr std::int16_t fog_zone_type = 9;
constexpr std::uint16_t time_bonus_call = 0x8085;
constexpr std::int32_t knock_down_ms = 1000;
constexpr std::int32_t crowd_frame_ms = 125;
constexpr std::int32_t flag_frame_ms = 62;
constexpr std::uint32_t billboard_flag = game::node_upright_billboard;

TrackObject* slot_at(std::int32_t slot) {
  // Tests against the slots in use rather than the capacity, so a number past the last registered
  // object gives null.
  if (slot < 0 || slot >= track_object_count) return nullptr;
  return &track_objects[static_cast<std::size_t>(slot)];
}

bool node_in_tree(std::int32_t node) { return node >= 0 && node < game::object_tree.node_count(); }

// Game x, y and z are scene z, x and minus y, the exact inverse of write_pose: scene (1, 2, 3) is
// game (3, 1, -2).
game::Vec3 node_game_position(std::int32_t node) {
  const Matrix4& m = game::object_tree.node(node).matrix;
  return {m[14], m[12], -m[13]};
}

void write_pose(const TrackObject& o) {
  if (!node_in_tree(o.render_object)) return;
  const game::Vec3 scene{o.position.y, -o.position.z, o.position.x};
  game::object_tree.set_transform(o.render_object, &scene, &o.orientation);
}

game::Vec3 car_position(std::int32_t car) {
  return game::car_race_records[static_cast<std::size_t>(car)].world_position;
}

bool racing_car(std::int32_t car) { return car >= 0 && static_cast<std::size_t>(car) < game::race_car_count; }

// Types 6 and 23, the crowds and flags, start when a car comes near their group, with no contact
// needed.
bool animates_in_place(std::int16_t type) { return type == 6 || type == 23; }

void show_model(TrackObject& o, std::int16_t model) {
  if (o.model == model) return;
  o.model = model;
  set_node_shared_model(o.render_object, model);
}

// The slot an effect node animates; nodes of track objects keep it in their parameter.
TrackObject* node_slot(const game::EffectNode& node) { return slot_at(node.parameter); }

void release_track_node(game::EffectNode& node) { game::return_effect_node(node); }

// Takes a node for the slot's animation; false when the pool is empty.
bool start_animation(std::int16_t slot, std::int32_t car) {
  TrackObject& o = track_objects[static_cast<std::size_t>(slot)];
  // An object without an animation counts as started, so its reaction goes on.
  if (o.animation == nullptr) return true;
  game::EffectNode* node = game::acquire_effect_node();
  if (node == nullptr) return false;
  node->callback = o.animation;
  node->parameter = slot;
  node->car_index = static_cast<std::int16_t>(car);
  node->start_time = game::now_ms();
  node->step_count = 0;
  game::activate_effect_node(*node);
  return true;
}

game::Matrix3 facing_car_travel(std::int32_t car) {
  game::Matrix3 basis{};
  game::basis_from_forward(basis, game::car_race_records[static_cast<std::size_t>(car)].world_velocity);
  return basis;
}

// The reactions: each disarms, takes a node and plays the hit sound.
void react_launch(std::int16_t slot, std::int32_t car) {
  TrackObject& o = track_objects[static_cast<std::size_t>(slot)];
  // Disarmed before the node is requested: with the pool empty the object stays where it is,
  // silent and spent.
  o.armed = 0;
  if (!start_animation(slot, car)) return;
  // The object leaves with an eighth of the car's velocity: a car at 40 gives it 5, which
  // animate_flight then accelerates and adds to the position twice per call.
  o.velocity = game::car_race_records[static_cast<std::size_t>(car)].world_velocity * 0.125f;
  game::basis_from_forward(o.orientation, o.velocity);
  o.spin = {0.5f, 0.4f, 0.3f};
  write_pose(o);
  play_object_hit_sound(slot, car);
}

// The object stays in place but turns to face along the car's travel, whichever way it stood
// before.
void react_knock(std::int16_t slot, std::int32_t car) {
  TrackObject& o = track_objects[static_cast<std::size_t>(slot)];
  o.armed = 0;
  if (!start_animation(slot, car)) return;
  o.orientation = facing_car_travel(car);
  write_pose(o);
  play_object_hit_sound(slot, car);
}

void react_start(std::int16_t slot, std::int32_t car) {
  TrackObject& o = track_objects[static_cast<std::size_t>(slot)];
  o.armed = 0;
  if (!start_animation(slot, car)) return;
  play_object_hit_sound(slot, car);
}

void react_group_trigger(std::int16_t slot, std::int32_t car);
void react_time_bonus(std::int16_t slot, std::int32_t car);

// Animations.
void animate_flight(game::EffectNode& node, std::int32_t run) {
  TrackObject* o = node_slot(node);
  // A run of 0 asks the callback to stop: the node goes back at once and the object keeps the pose
  // it has.
  if (run == 0 || o == nullptr) return release_track_node(node);
  // With 2 arcade frames per display frame s is 0.3, so each of the two steps adds 0.075 to the z
  // velocity and takes 0.15 from the y velocity.
  const float s = 0.15f * static_cast<float>(game::arcade_frames_per_display_frame.load());
  for (int i = 0; i < 2; ++i) {
    o->velocity.z += 0.25f * s;
    o->velocity.y -= 0.5f * s;
    o->position = o->position + o->velocity;
  }
  game::EulerAngles{o->spin.x, o->spin.y, o->spin.z}.rotate_matrix_yxz(o->orientation);
  write_pose(*o);
  show_model(*o, static_cast<std::int16_t>(o->first_model + 1));
  // Holds the object disarmed for the whole flight, even if its group is re-armed meanwhile.
  o->armed = 0;
  if (game::now_ms() - node.start_time >= knock_down_ms) release_track_node(node);
}

void animate_frames_once(game::EffectNode& node, std::int32_t run) {
  TrackObject* o = node_slot(node);
  if (run == 0 || o == nullptr) return release_track_node(node);
  const std::int16_t type = o->type();
  const std::int32_t frame = node.step_count;
  const bool delayed = type == 7 || type == 8;
  // Only the windows, types 7 and 8, are paced: from step 1 the next frame waits until 62 ms after
  // the hit, from step 2 until 125 ms. Other types advance on each call.
  const bool due = !delayed || game::now_ms() >= node.start_time + frame * knock_down_ms / 16;
  // Stops one short of frame_count, so the last frame stays up after the node is returned; seven
  // frames end at step 6.
  if (due && frame + 1 < o->frame_count) {
    node.step_count = frame + 1;
    const auto model = static_cast<std::int16_t>(o->first_model + node.step_count);
    if (model != o->model) {
      show_model(*o, model);
      // A struck meter must stop turning toward the viewer, or the direction set by react_knock
      // would not show.
      if (type == 2 && node_in_tree(o->render_object))
        game::object_tree.node(o->render_object).flags &= ~billboard_flag;
    }
  }
  if (game::now_ms() - node.start_time >= knock_down_ms) release_track_node(node);
}

// Walks the chain until a negative next and includes the group's trigger, so the whole group can
// react to a car again.
void rearm_group(std::int16_t group) {
  if (group < 0 || static_cast<std::size_t>(group) >= track_object_group_capacity) return;
  for (std::int16_t s = track_object_groups[static_cast<std::size_t>(group)].first; s >= 0;
       s = track_objects[static_cast<std::size_t>(s)].next)
    track_objects[static_cast<std::size_t>(s)].armed = 1;
}

void animate_crowd(game::EffectNode& node, std::int32_t run) {
  TrackObject* o = node_slot(node);
  if (run == 0 || o == nullptr) return release_track_node(node);
  if (game::now_ms() - node.start_time <= crowd_frame_ms) return;
  // start_time is reused as the time of the last frame change, so each frame stays for more than
  // 125 ms however often this runs.
  node.start_time = game::now_ms();
  node.step_count += 1;
  // With four frames, steps 1 to 3 show the later models; step 4 restores the first one, re-arms
  // the group and ends, so the crowd can be set off again.
  if (node.step_count >= o->frame_count) {
    show_model(*o, static_cast<std::int16_t>(o->first_model));
    rearm_group(o->group());
    return release_track_node(node);
  }
  show_model(*o, static_cast<std::int16_t>(o->first_model + node.step_count));
  if (node_in_tree(o->render_object)) game::object_tree.node(o->render_object).flags &= ~billboard_flag;
}

void animate_flag(game::EffectNode& node, std::int32_t run) {
  TrackObject* o = node_slot(node);
  if (run == 0 || o == nullptr) return release_track_node(node);
  if (game::now_ms() - node.start_time <= flag_frame_ms) return;
  node.start_time = game::now_ms();
  node.step_count = o->frame_count == 0 ? 0 : (node.step_count + 1) % o->frame_count;
  show_model(*o, static_cast<std::int16_t>(o->first_model + node.step_count));
}

// Creation.
TrackObject* make_slot(AssetHandle object, int node, const ObjectHandlerRecord& r, std::string_view model,
                       std::uint16_t frames, TrackObjectHitHandler on_hit, game::EffectCallback animation) {
  const std::int16_t slot = register_track_object(r, object, node);
  // With all slots taken the node stays plain scenery, and callers have to accept the null.
  if (slot < 0) return nullptr;
  TrackObject& o = track_objects[static_cast<std::size_t>(slot)];
  o.parameter = static_cast<std::int16_t>(r.b);
  o.on_hit = on_hit;
  o.animation = animation;
  if (!model.empty()) {
    o.model = shared_object_index(model);
    // Animations add their step to this base, so an object's frames must have consecutive shared
    // indices starting at the named model.
    o.first_model = static_cast<std::uint16_t>(o.model);
    o.frame_count = frames;
    set_node_shared_model(node, o.model);
  }
  return &o;
}

void turn_by_parameter(TrackObject& o) {
  // The parameter without its last digit is the angle in degrees: 903 turns the object by 90.
  const float angle = static_cast<float>(o.parameter / 10) * 3.14159265f / 180.0f;
  game::rotate_matrix3_y(o.orientation, angle);
  write_pose(o);
}

void hook_none(AssetHandle, int, const ObjectHandlerRecord&) {}

void hook_cone(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  make_slot(object, node, r, "CONE1L1", 2, react_launch, animate_flight);
}
void hook_meter(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  make_slot(object, node, r, "METERL1", 5, react_knock, animate_frames_once);
}
void hook_fence(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  make_slot(object, node, r, "FENCEL1", 12, react_start, animate_frames_once);
}
void hook_sign(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  // The last digit picks the sign and the rest its angle, so 1203 is the third sign turned by 120
  // degrees; a digit other than 2 or 3 shows the first.
  const int kind = static_cast<std::int16_t>(r.b) % 10;
  const std::string_view model = kind == 3 ? "PMUNCH_03L1" : kind == 2 ? "PMUNCH_02L1" : "PMUNCH_01L1";
  if (TrackObject* o = make_slot(object, node, r, model, 2, react_knock, animate_frames_once))
    turn_by_parameter(*o);
}
void hook_tree(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  static constexpr std::array<std::string_view, 5> models{"TMUNCHL1", "TREEHIT1L1", "TREEHIT2L1",
                                                          "TREEHIT3L1", "TREEHIT4L1"};
  const auto p = static_cast<std::int16_t>(r.b);
  const std::size_t kind = p >= 0 && p < 5 ? static_cast<std::size_t>(p) : 0;
  make_slot(object, node, r, models[kind], kind == 0 ? 6 : 3, react_knock, animate_frames_once);
}
void hook_crowd(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  static constexpr std::array<std::string_view, 6> models{"CROWD0L1", "CROWD1L1", "CROWD2L1",
                                                          "FLAG1AL9", "FLAG2L2",  "FLAG3L6"};
  auto p = static_cast<std::int16_t>(r.b);
  if (p < 0 || p > 5) {
    spdlog::warn("Track object of type 6 with parameter {:d} outside 0..5 shows the first crowd", p);
    p = 0;
  }
  if (TrackObject* o =
          make_slot(object, node, r, models[static_cast<std::size_t>(p)], 4, react_start, animate_crowd))
    turn_by_parameter(*o);
}
void hook_window_a(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  make_slot(object, node, r, "WINDOWAL1", 7, react_start, animate_frames_once);
}
void hook_window_b(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  make_slot(object, node, r, "WINDOWBL1", 7, react_start, animate_frames_once);
}
void hook_fog_zone(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  if (game::current_track == 1 && r.a == 7) return;
  if (TrackObject* o = make_slot(object, node, r, {}, 0, nullptr, nullptr))
    o->parameter = static_cast<std::int16_t>(r.b);
}
void hook_billboard(AssetHandle, int node, const ObjectHandlerRecord&) {
  if (node_in_tree(node)) game::object_tree.node(node).flags |= billboard_flag;
}

void add_source(int node, std::uint16_t call, std::int32_t value) {
  if (!node_in_tree(node)) return;
  // Sound positions stay in scene axes, unlike slot positions, which node_game_position converts.
  const Matrix4& m = game::object_tree.node(node).matrix;
  add_proximity_sound(call, m[12], m[13], m[14], value);
}

void hook_sound_8066(AssetHandle, int node, const ObjectHandlerRecord&) { add_source(node, 0x8066, 400); }
void hook_sound_zone(AssetHandle, int node, const ObjectHandlerRecord& r) {
  if (r.a == 5) return;
  const auto p = static_cast<std::int16_t>(r.b);
  // Parameters 2 to 6 map to 0x8060 to 0x8064, so 4 plays 0x8062; anything else plays 0x805F.
  add_source(node, p >= 2 && p <= 6 ? static_cast<std::uint16_t>(0x8060 + p - 2) : std::uint16_t{0x805F},
             1000);
}
void hook_sound_8067(AssetHandle, int node, const ObjectHandlerRecord&) { add_source(node, 0x8067, 400); }
void hook_sound_8068(AssetHandle, int node, const ObjectHandlerRecord&) { add_source(node, 0x8068, 200); }
void hook_sound_8069(AssetHandle, int node, const ObjectHandlerRecord&) { add_source(node, 0x8069, 200); }
void hook_group_trigger(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  make_slot(object, node, r, {}, 0, react_group_trigger, nullptr);
}
void hook_sound_8065_near(AssetHandle, int node, const ObjectHandlerRecord&) {
  add_source(node, 0x8065, 800);
}
void hook_sound_8065_far(AssetHandle, int node, const ObjectHandlerRecord&) { add_source(node, 0x8065, 600); }
// The banner's parameter selects the polygons that take the FINISH picture.
void hook_finish_banner(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  game::register_finish_line(object, node, static_cast<std::int16_t>(r.b));
}
void hook_time_bonus(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  make_slot(object, node, r, {}, 0, react_time_bonus, nullptr);
}
void hook_flag(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  static constexpr std::array<std::string_view, 3> models{"FLAG1AL9", "FLAG2L2", "FLAG3L6"};
  const int p = static_cast<std::int16_t>(r.b);
  // The double remainder keeps a negative parameter in range: -1 gives -1, then 2.
  const auto kind = static_cast<std::size_t>(((p % 3) + 3) % 3);
  TrackObject* o = make_slot(object, node, r, models[kind], 10, react_start, animate_flag);
  if (o == nullptr) return;
  turn_by_parameter(*o);
  // Flags wave from creation without a hit. The subtraction recovers the slot number, and no hit
  // sound follows because the sound table has no flag models.
  react_start(static_cast<std::int16_t>(o - track_objects.data()), 0);
}
void hook_sound_806a(AssetHandle, int node, const ObjectHandlerRecord&) { add_source(node, 0x806A, 800); }

// Every hook first checks that the record's type names it; a world object whose record does not
// say a type within the table is left as plain scenery.
template <ObjectHandlerFn Hook>
void checked_hook(AssetHandle object, int node, const ObjectHandlerRecord& r) {
  if (r.c >= track_object_type_count) {
    spdlog::warn("Track object with type {:d} outside 0..24 left as scenery", r.c);
    return;
  }
  Hook(object, node, r);
}

void react_group_trigger(std::int16_t slot, std::int32_t car) {
  TrackObject& trigger = track_objects[static_cast<std::size_t>(slot)];
  const std::int16_t g = trigger.group();
  if (g < 0 || static_cast<std::size_t>(g) >= track_object_group_capacity) return;
  const TrackObjectGroup& group = track_object_groups[static_cast<std::size_t>(g)];
  std::int16_t last_other = -1;
  // The last chained object other than the trigger stands for the group's kind: through a trigger,
  // crowds and flags are set off only by the viewed car.
  for (std::int16_t s = group.first; s >= 0; s = track_objects[static_cast<std::size_t>(s)].next)
    if (s != slot) last_other = s;
  if (last_other >= 0 && animates_in_place(track_objects[static_cast<std::size_t>(last_other)].type()) &&
      car != game::viewed_car)
    return;
  // Cleared before the walk: a second trigger in the group would otherwise send its notice back
  // here without end.
  trigger.armed = 0;
  for (std::int16_t s = group.first; s >= 0; s = track_objects[static_cast<std::size_t>(s)].next) {
    if (s == slot) continue;
    TrackObject& o = track_objects[static_cast<std::size_t>(s)];
    // Crowds and flags react directly; other members are reached by a notice whose bit 15 marks
    // the rest as a slot number, so slot 5 is sent as 0x8005.
    if (!animates_in_place(o.type()))
      send_link_notice(static_cast<std::uint16_t>(s | 0x8000), car);
    else if (o.armed && o.on_hit != nullptr)
      o.on_hit(s, car);
  }
}

void react_time_bonus(std::int16_t slot, std::int32_t) {
  TrackObject& o = track_objects[static_cast<std::size_t>(slot)];
  o.armed = 0;
  if (game::human_car_count != 1) return;
  if (node_in_tree(o.render_object)) game::object_tree.hide_branch(o.render_object, 1);
  if (explorer_race) {
    play_sound_call(time_bonus_call);
    return;
  }
  game::RaceTimeBudget& budget = game::race_time_budget;
  std::int32_t bonus = o.parameter * 1000;
  // Never awards past the total: with 50000 of 60000 ms given, a bonus of 15 seconds shrinks to
  // 10000 ms, and once the total is reached neither time nor sound follows.
  if (bonus + budget.awarded > budget.total) bonus = budget.total - budget.awarded;
  if (bonus != 0) play_sound_call(time_bonus_call);
  budget.awarded += bonus;
  budget.pending += bonus;
  game::countdown_length_ms =
      static_cast<std::uint32_t>(static_cast<std::int64_t>(game::countdown_length_ms) + bonus);
}

} // namespace

// The position in the table is the type number, so entries cannot be moved or removed; types 0, 19
// and 20 hold their places with hook_none.
const std::array<ObjectHandlerFn, track_object_type_count> track_object_hooks{
    checked_hook<hook_none>,           checked_hook<hook_cone>,          checked_hook<hook_meter>,
    checked_hook<hook_fence>,          checked_hook<hook_sign>,          checked_hook<hook_tree>,
    checked_hook<hook_crowd>,          checked_hook<hook_window_a>,      checked_hook<hook_window_b>,
    checked_hook<hook_fog_zone>,       checked_hook<hook_billboard>,     checked_hook<hook_sound_8066>,
    checked_hook<hook_sound_zone>,     checked_hook<hook_sound_8067>,    checked_hook<hook_sound_8068>,
    checked_hook<hook_sound_8069>,     checked_hook<hook_group_trigger>, checked_hook<hook_sound_8065_near>,
    checked_hook<hook_sound_8065_far>, checked_hook<hook_none>,          checked_hook<hook_none>,
    checked_hook<hook_finish_banner>,  checked_hook<hook_time_bonus>,    checked_hook<hook_flag>,
    checked_hook<hook_sound_806a>};

void clear_track_objects() {
  track_object_count = 0;
  track_objects.fill(TrackObject{});
  track_object_group_count = 0;
  // A zone index kept from the old track would point update_fog at an emptied group whose slot is
  // gone.
  nearest_fog_zone = -1;
  track_object_groups.fill(TrackObjectGroup{});
}

// Gives every flag a new node without looking for an existing one, so the old nodes must be gone
// first; otherwise two nodes would step the same flag.
void restart_looping_track_objects() {
  for (std::int16_t s = 0; s < track_object_count; ++s) {
    const TrackObject& o = track_objects[static_cast<std::size_t>(s)];
    if (o.type() == 23 && o.animation != nullptr) start_animation(s, 0);
  }
}

void install_track_object_types(ApplicationFrameState& app) {
  unload_scene_asset_groups(app, track_object_hooks.data(), static_cast<int>(track_object_hooks.size()));
  clear_track_objects();
  game::clear_finish_lines();
}

// Returns the new slot, or -1 when the array is full. The record, node and pose are set here;
// make_slot adds the handlers and the model afterwards.
std::int16_t register_track_object(const ObjectHandlerRecord& record, AssetHandle model, std::int32_t node) {
  if (static_cast<std::size_t>(track_object_count) >= track_object_capacity) return -1;
  const std::int16_t slot = track_object_count++;
  TrackObject& o = track_objects[static_cast<std::size_t>(slot)];
  o = TrackObject{};
  o.record = record;
  o.has_record = true;
  o.armed = 1;
  o.render_object = node;
  const ObjectRecord* object = asset_handle_valid(model) ? get_object_by_handle(model) : nullptr;
  // Twice the model's radius, or 0 without a valid model, in which case only car_near_point's own
  // allowance lets a car reach the object.
  o.hit_radius = object != nullptr ? 2.0f * object->radius : 0.0f;
  if (node_in_tree(node)) {
    o.position = node_game_position(node);
    const Matrix4& m = game::object_tree.node(node).matrix;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        o.orientation[static_cast<std::size_t>(r * 3 + c)] = m[static_cast<std::size_t>(r * 4 + c)];
  }

  const std::int16_t g = o.group();
  // An object outside every group keeps its slot, but the per-car update walks groups only and so
  // never finds it.
  if (g < 0 || static_cast<std::size_t>(g) >= track_object_group_capacity) return slot;
  // One past the highest group number seen, so numbers left out in between stay as empty groups
  // that update_car_track_objects skips.
  track_object_group_count =
      std::max<std::int16_t>(track_object_group_count, static_cast<std::int16_t>(g + 1));
  TrackObjectGroup& group = track_object_groups[static_cast<std::size_t>(g)];
  const game::Vec3 reach{o.hit_radius, o.hit_radius, o.hit_radius};
  if (group.object_count == 0) {
    group.first = group.last = slot;
    group.radius = o.hit_radius;
    group.centre = o.position;
    group.box_min = o.position - reach;
    group.box_max = o.position + reach;
  } else {
    track_objects[static_cast<std::size_t>(group.last)].next = slot;
    group.last = slot;
    const auto widen = [&](float p, float& lo, float& hi, float& centre) {
      lo = std::min(lo, p - o.hit_radius);
      hi = std::max(hi, p + o.hit_radius);
      centre = (lo + hi) * 0.5f;
      // The radius follows the longest side of the box and only grows: two objects of radius 2 at
      // x 0 and 10 make the box -2 to 12, centre 5, radius 7.
      if (hi - lo > 2.0f * group.radius) group.radius = (hi - lo) * 0.5f;
    };
    widen(o.position.x, group.box_min.x, group.box_max.x, group.centre.x);
    widen(o.position.y, group.box_min.y, group.box_max.y, group.centre.y);
    widen(o.position.z, group.box_min.z, group.box_max.z, group.centre.z);
  }
  ++group.object_count;
  return slot;
}

bool car_near_point(std::int32_t car, game::Vec3 point, float radius) {
  if (!racing_car(car) || game::car_sim_records[static_cast<std::size_t>(car)].active != 1) return false;
  const game::Vec3 d = car_position(car) - point;
  // A fixed 11.2 is added to the radius: for radius 5 the car's position may be up to 16.2 away.
  // Squares are compared, so no root is needed.
  const float reach = radius + 11.2f;
  return game::dot(d, d) <= reach * reach;
}

namespace {

// The object's offset from the car: side (a) and forward (b) along the car's horizontal axes.
std::pair<float, float> offset_in_car_frame(std::int32_t car, game::Vec3 point) {
  const game::Matrix3& m = game::car_sim_records[static_cast<std::size_t>(car)].orientation.matrix;
  const game::Vec3 d = point - car_position(car);
  // The matrix's first column is the car's forward axis and the second its side axis; leaving out
  // z keeps only their horizontal parts.
  const float forward = m[0] * d.x + m[3] * d.y;
  const float side = m[1] * d.x + m[4] * d.y;
  return {side, forward};
}

} // namespace

bool object_touches_car(std::int16_t slot, std::int32_t car) {
  const TrackObject* o = slot_at(slot);
  if (o == nullptr || !racing_car(car)) return false;
  const auto [side, forward] = offset_in_car_frame(car, o->position);
  // A box of 6 by 14 units around the car's position that turns with the car: side 2 and forward
  // 6.5 touch, side 3.5 does not. Height is not tested.
  return std::fabs(side) < 3.0f && std::fabs(forward) < 7.0f;
}

std::uint16_t object_bearing_word(std::int32_t car, game::Vec3 point) {
  const auto [a, b] = offset_in_car_frame(car, point);
  const float d2 = a * a + b * b;
  unsigned flags = 0;
  if (d2 > 1.0f) {
    const double t = tan_pi_over_16();
    const auto cos8 = static_cast<float>((1.0 - t * t) / (1.0 + t * t));
    // cos8 is the cosine of 22.5 degrees, so a flag needs the object within that angle of the
    // axis: side 1 and forward 5 give d2 26 and a limit of about 22.2, which 25 exceeds, so flag 4
    // is set.
    const float limit = d2 * cos8 * cos8;
    if (b > 0 && b * b > limit) flags |= 4;
    if (b < 0 && b * b > limit) flags |= 8;
    if (a > 0 && a * a > limit) flags |= 1;
    if (a < 0 && a * a > limit) flags |= 2;
  }
  return direction_word_from_bits(flags);
}

void play_object_hit_sound(std::int16_t slot, std::int32_t car) {
  const TrackObject* o = slot_at(slot);
  if (o == nullptr || car != game::viewed_car) return;
  if (game::demo_race && !game::demo_race_sounds) return;
  struct Row {
    std::string_view model;
    std::uint16_t call;
    std::uint16_t level;
  };
  static constexpr std::array<Row, 13> rows{{{"CONE1L1", 0x807A, 255},
                                             {"WINDOWAL1", 0x807B, 255},
                                             {"WINDOWBL1", 0x807B, 255},
                                             {"METERL1", 0x807C, 255},
                                             {"TREEHIT1L1", 0x80D2, 255},
                                             {"PMUNCH_01L1", 0x807F, 255},
                                             {"PMUNCH_02L1", 0x807F, 255},
                                             {"PMUNCH_03L1", 0x807F, 255},
                                             {"TMUNCHL1", 0x8080, 230},
                                             {"TREEHIT2L1", 0x8080, 230},
                                             {"TREEHIT3L1", 0x8080, 230},
                                             {"TREEHIT4L1", 0x8080, 230},
                                             {"FENCEL1", 0x8081, 230}}};
  if (o->model < 0) return;
  // Looks up the model shown at the moment of the hit, so this must run before an animation step
  // swaps it; models with no row, such as crowds and flags, stay silent.
  const std::string_view name = shared_object_names[static_cast<std::size_t>(o->model)];
  for (const Row& row : rows) {
    if (row.model != name) continue;
    queue_sound_call_with_args(row.call, object_bearing_word(car, o->position), row.level);
    return;
  }
}

void set_node_shared_model(std::int32_t node, std::int16_t model) {
  if (!node_in_tree(node)) return;
  game::ObjectNode& n = game::object_tree.node(node);
  const AssetHandle handle = shared_object_handle(model);
  if (n.model == handle) return;
  n.model = handle;
  ++n.change_count;
}

void refresh_track_object_models() {
  const std::int16_t meter = shared_object_index("METERL1");
  for (std::int16_t s = 0; s < track_object_count; ++s) {
    const TrackObject& o = track_objects[static_cast<std::size_t>(s)];
    if (o.model < 0 || !node_in_tree(o.render_object)) continue;
    // Fetches the handle again from the remembered model number, so if the handle for that number
    // has changed, the node gets the current one.
    set_node_shared_model(o.render_object, o.model);
    // Standing meters turn to the viewer; animate_frames_once takes the flag away once they are
    // hit.
    if (o.model == meter) game::object_tree.node(o.render_object).flags |= billboard_flag;
  }
}

void send_link_notice(std::uint16_t subject, std::int32_t car) {
  // A single cabinet hears its own notices at once; linked cabinets hear them through the link.
  handle_object_notice(object_notice_code, subject, car);
}

void handle_object_notice(std::uint16_t code, std::uint16_t subject, std::int32_t car) {
  if (code != object_notice_code || (subject & 0x8000) == 0) return;
  trigger_track_object(static_cast<std::int16_t>(subject & 0x7FFF), car);
}

void trigger_track_object(std::int16_t slot, std::int32_t car) {
  TrackObject* o = slot_at(slot);
  // An object already hit is disarmed, so a repeated notice for it has no effect.
  if (o == nullptr || !o->armed || o->on_hit == nullptr || !racing_car(car)) return;
  o->on_hit(slot, car);
  o->armed = 0;
}

void update_car_track_objects(std::int32_t car) {
  if (!racing_car(car)) return;
  const bool viewed = car == game::viewed_car;
  std::int16_t zone = -1;
  float zone_distance = 0.0f;
  const auto groups =
      std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int16_t>(track_object_group_count, 0)),
                            track_object_group_capacity);
  for (std::size_t g = 0; g < groups; ++g) {
    TrackObjectGroup& group = track_object_groups[g];
    if (group.first < 0) continue;
    const TrackObject& first = track_objects[static_cast<std::size_t>(group.first)];
    if (first.type() == fog_zone_type) {
      if (!viewed) continue;
      const game::Vec3 d = car_position(car) - group.centre;
      group.viewed_distance_sq = game::dot(d, d);
      // No allowance for the car's size here: the car's position itself must be inside the zone,
      // and of several overlapping zones the nearest centre wins.
      if (group.viewed_distance_sq <= group.radius * group.radius &&
          (zone < 0 || group.viewed_distance_sq < zone_distance)) {
        zone = static_cast<std::int16_t>(g);
        zone_distance = group.viewed_distance_sq;
      }
      continue;
    }
    if (!car_near_point(car, group.centre, group.radius)) continue;
    // The first member decides for the whole group: if it is a crowd or flag, every armed member
    // reacts as soon as the car is in the group's range.
    if (animates_in_place(first.type())) {
      for (std::int16_t s = group.first; s >= 0; s = track_objects[static_cast<std::size_t>(s)].next) {
        TrackObject& o = track_objects[static_cast<std::size_t>(s)];
        if (o.armed && o.on_hit != nullptr) o.on_hit(s, car);
      }
      continue;
    }
    for (std::int16_t s = group.first; s >= 0; s = track_objects[static_cast<std::size_t>(s)].next) {
      const TrackObject& o = track_objects[static_cast<std::size_t>(s)];
      if (!o.armed || !car_near_point(car, o.position, o.hit_radius)) continue;
      // A window also breaks on nearness: with hit radius 9 the car needs to be within 3 + 11.2 =
      // 14.2, even if the contact box misses.
      const bool window = o.first_model == static_cast<std::uint16_t>(shared_object_index("WINDOWAL1")) ||
                          o.first_model == static_cast<std::uint16_t>(shared_object_index("WINDOWBL1"));
      if (object_touches_car(s, car) || (window && car_near_point(car, o.position, o.hit_radius / 3.0f)))
        send_link_notice(static_cast<std::uint16_t>(s | 0x8000), car);
    }
  }
  // Written only for the viewed car, -1 included; otherwise another car's update would wipe out
  // the zone.
  if (viewed) nearest_fog_zone = zone;
}

} // namespace tvl::cgm
