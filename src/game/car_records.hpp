// The per-car records both games share: twelve simulation records (the car physics state,
// controls, identity, reset, link and tuning) and twelve race records (what the frame code reads,
// in scene axes, with the race bookkeeping).
#pragma once

#include "game/car_effect_slot.hpp"
#include "game/car_model.hpp"
#include "game/drone_path_follower.hpp"
#include "game/orientation.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {
struct RoadGridNode;
}

namespace tvl::game {

inline constexpr std::size_t car_slot_count = 12;
// A race uses slots 0 to 7.
inline constexpr std::size_t race_car_count = 8;
// A car's flags: while set, its crash flags stay after the crash; the glide to its reset clears it.
inline constexpr std::uint32_t flag_crash_hold = 0x10;

// The ground contact of one wheel: the third column of its float matrix is the ground normal.
using ContactFrame = Orientation;

// One wheel's spin record and tyre curve constants.
struct WheelState {
  float inv_inertia = 0.0f;
  float static_load = 0.0f;
  float slide_slope = 0.0f;
  float curve_d = 0.0f;
  float curve_a = 0.0f;
  float curve_b = 0.0f;
  float curve_a2 = 0.0f;
  float curve_b3 = 0.0f;
  float grip_k = 0.0f;
  float grip_k2 = 0.0f;
  float grip_k3 = 0.0f;
  float curve_spare = 0.0f;
  float lateral_state = 0.0f;
  float wheel_speed = 0.0f;
  float friction_torque = 0.0f;
  float lateral_force = 0.0f;
  float longitudinal_force = 0.0f;
  std::int32_t regime = 0;
};
static_assert(sizeof(WheelState) == 72);

// Where a reset glide ends and how the car is released there.
struct RespawnState {
  // Newer game: the recorded respawn point and its time.
  Vec3 recorded_point{};
  std::int32_t recorded_time = 0;
  Matrix3 orientation{};
  std::int32_t release_speed = 0;
};

// The car's state as last sent to the linked cabinets.
struct LinkSnapshot {
  std::int32_t time = 0;
  float time_scale = 0.0f;
  Vec3 world_accel{};
  // world_velocity x time_scale once packed.
  Vec3 world_velocity{};
  Vec3 position{};
  Vec3 angular_velocity{};
  Matrix3 orientation{};
  Quaternion quaternion{};
  std::array<float, 4> suspension_extension{};
  std::array<float, 4> suspension_rate{};
  std::int32_t engine_torque = 0;
  std::int16_t tachometer = 0;
  float steer_angle = 0.0f;
  std::array<float, 4> suspension_travel{};
  std::array<float, 4> wheel_speed{};
  std::uint32_t identity = 0;
  std::uint32_t flags = 0;
};

// One of the newer game's aerodynamic-style force elements; flags 0 ends a list.
struct ForceElement {
  std::int32_t flags = 0;
  float lever_length = 0.0f;
  Vec3 lever{};
  Vec3 direction{};
  float coefficient = 0.0f;
};
inline constexpr std::size_t force_element_count = 7;

// Units: feet, seconds, slugs, pounds-force, radians. World axes x, y horizontal, z down; body
// axes x forward, y right, z down; wheels 0 front right, 1 front left, 2 rear right, 3 rear left.
struct CarSimRecord {
  Vec3 force_sum{};
  Vec3 torque_sum{};
  Vec3 linear_accel{};
  Vec3 angular_accel{};
  Vec3 angular_velocity{};
  Vec3 velocity{};
  Vec3 drag_force{};
  std::array<Vec3, 4> tyre_force{};
  std::array<Vec3, 4> wheel_offset{};
  std::array<Vec3, 4> tyre_slip{};
  std::array<Vec3, 4> corner_force{};
  // Upper collision-box corners: front right, front left, rear right, rear left.
  std::array<Vec3, 4> body_corner{};
  Vec3 corner_force_max{};
  Vec3 corner_force_min{};
  Vec3 collision_force{};
  Vec3 assist_torque{};
  Vec3 collision_force_max{};
  Vec3 collision_force_min{};
  std::array<Orientation, 4> tyre_frame{};
  Vec3 gravity_body{};
  Vec3 world_accel{};
  Vec3 world_velocity{};
  Vec3 position{};
  std::array<Vec3, 4> wheel_world_position{};
  std::array<Vec3, 4> corner_world_position{};
  PositionAccumulators position_accumulator{};
  Vec3 gravity_force{};
  Orientation orientation{};
  float steer_angle = 0.0f;
  float steering_ratio = 0.0f;
  std::array<float, 4> wheel_torque{};
  float max_steer_angle = 0.0f;
  float steering_force_lever = 0.0f;
  float steering_force_scale = 0.0f;
  float ffb_gain = 0.0f;
  float clutch = 0.0f;
  float accelerator = 0.0f;
  float brake = 0.0f;
  std::array<float, 4> brake_capacity{};
  float speed = 0.0f;
  std::int16_t gear = 0;
  std::int16_t selected_gear = 0;
  std::int16_t automatic = 0;
  std::array<std::uint8_t, 2> engine_switches{};
  float ffb_torque = 0.0f;
  float ffb_damping = 0.0f;
  float ffb_spring = 0.0f;
  float ffb_damping_full = 0.0f;
  float ffb_spring_slow = 0.0f;
  float ffb_spring_fast = 0.0f;
  std::int16_t car_model = 0;
  float catch_up_factor = 1.0f;
  float engine_torque = 0.0f;
  float inv_engine_inertia = 0.0f;
  float engine_speed = 0.0f;
  float final_drive = 0.0f;
  float drive_torque = 0.0f;
  float driveline_inv_inertia = 0.0f;
  float drive_inv_inertia = 0.0f;
  float rear_wheel_speed = 0.0f;
  std::array<float, 4> gear_torque_factor{};
  std::uint8_t rear_axle_locked = 0;
  std::uint8_t load_split_drive = 0;
  float clutch_capacity = 0.0f;
  float clutch_torque = 0.0f;
  float clutch_input_speed = 0.0f;
  float gear_ratio = 0.0f;
  float total_ratio = 0.0f;
  const EngineTorqueTable* torque_table = nullptr;
  const EngineTorqueTable* second_table = nullptr;
  std::array<float, 6> gear_ratios{};
  std::int16_t rpm_step = 0;
  std::int16_t gear_count = 0;
  float shift_up_speed = 0.0f;
  float shift_down_speed = 0.0f;
  std::array<const TyreParams*, 4> tyre_params{};
  std::array<WheelState, 4> wheel{};
  float mass = 0.0f;
  float inv_mass = 0.0f;
  float weight = 0.0f;
  float wheelbase = 0.0f;
  std::array<float, 4> spring_rate{};
  std::array<float, 4> bump_damping{};
  std::array<float, 4> rebound_damping{};
  std::array<float, 4> suspension_travel{};
  std::array<float, 4> suspension_compression{};
  std::array<float, 4> suspension_extension{};
  std::array<float, 4> suspension_rate{};
  std::array<float, 2> anti_roll_rate{};
  std::array<ContactFrame, 4> wheel_contact{};
  std::array<std::int32_t, 4> surface_kind{};
  std::array<std::int16_t, 4> surface_code{};
  std::array<std::uint16_t, 4> time_scale_level{};
  // Second attribute words per wheel, then third attribute words per wheel.
  std::array<std::uint16_t, 8> road_words{};
  std::array<const RoadGridNode*, 4> road_cursor{};
  std::array<std::int32_t, 4> wheel_probe{};
  float sim_time = 0.0f;
  float airborne_time = 0.0f;
  float dt = 0.0f;
  float inv_dt = 0.0f;
  Vec3 inertia{};
  Vec3 inv_inertia{};
  float drag_coefficient = 0.0f;
  float rolling_drag = 0.0f;
  std::int32_t crash_force_limit = 0;
  std::uint8_t crashed = 0;
  std::uint8_t upside_down = 0;
  std::int32_t bump_level = 0;
  std::int32_t bump_level_heard = 0;
  std::int16_t bump_direction = 0;
  float crash_force_filtered = 0.0f;
  float bounding_radius = 0.0f;
  float shift_lockout_until = 0.0f;
  std::int16_t idle_state = 0;
  Vec3 respawn_position{};
  RespawnState respawn_state{};
  Quaternion glide_rotation_from{};
  Quaternion glide_rotation_to{};
  std::int32_t respawn_time = 0;
  std::int16_t reset_countdown = 0;
  std::int32_t reset_started_ms = 0;
  std::int32_t respawn_mark = 0;
  float speedometer = 0.0f;
  float trip_miles = 0.0f;
  std::int16_t start_position_code = 0;
  Vec3 reset_position{};
  Matrix3 reset_orientation{};
  Vec3 reset_offset{};
  // Low 32 bits of the clock ticks (game::tick_stamp) at the car's last step.
  std::int32_t tick_time = 0;
  float step = 0.0f;
  std::int16_t steering_input = 0;
  std::uint8_t driving = 0;
  std::int16_t clutch_input = 0;
  std::int16_t brake_input = 0;
  std::int16_t gear_input = 0;
  std::int16_t automatic_input = 0;
  std::array<std::uint8_t, 2> engine_switch_input{};
  std::int16_t crash_limit_input = 0;
  LinkSnapshot link_snapshot{};
  std::array<float, 4> render_suspension{};
  std::array<float, 4> render_suspension_rate{};
  Vec3 render_velocity{};
  Vec3 render_position{};
  Matrix3 render_orientation{};
  std::int16_t car_number = 0;
  std::int16_t car_index = 0;
  std::uint8_t active = 0;
  std::uint8_t driven_here = 0;
  std::int16_t slot_kind = 0;
  std::int16_t paint = 0;
  std::int16_t car_choice = 0;
  std::int16_t tachometer = 0;
  std::uint32_t flags = 0;
  std::uint8_t sound_flags = 0;
  // 0 = the car's engine may sound among the older game's opponents.
  std::uint8_t sound_excluded = 0;
  std::int32_t race_mark = 0;
  std::array<std::uint8_t, 3> link_lap_bytes{};
  std::int8_t checkpoint_lap = 0;
  std::int16_t last_checkpoint = 0;
  std::int16_t next_checkpoint = 0;
  std::uint8_t solid = 0;
  std::int16_t target_car = 0;
  float drone_speed_factor = 0.0f;
  std::uint8_t snapshot_received = 0;
  std::uint8_t no_human_near = 0;
  std::uint8_t released = 0;
  std::uint8_t off_path = 0;
  float group_factor = 1.0f;
  float time_scale = 0.0f;
  float unstick_started = 0.0f;
  std::array<Vec3, 4> surface_velocity{};
  float front_brake_share = 0.0f;
  std::array<ForceElement, force_element_count> force_elements{};
  std::uint8_t tuning_set = 0;
  std::uint8_t car_class = 0;
  float rear_force_blend = 0.0f;
  float mass_factor = 0.0f;
  float accel_factor = 0.0f;
  float gear_ratio_factor = 0.0f;
  float shift_speed_factor = 0.0f;
  std::array<float, 4> tyre_grip_factor{};
  float torque_factor = 0.0f;
  float clutch_factor = 0.0f;
  float element_gain_base = 0.0f;
  float torque_damping = 0.0f;
  float hang_factor = 0.0f;
  float element_drag_base = 0.0f;
  float yaw_assist = 0.0f;
  float surface_drag_base = 0.0f;
};

// What the frame code reads of a car, in scene axes (X = world y, Y = -world z, Z = world x)
// unless a field says otherwise, with its race bookkeeping. Its fields take 1240 bytes; the
// 16-byte alignment gives the record its 1248.
struct alignas(16) CarRaceRecord {
  Vec3 position{};
  Vec3 velocity{};
  Matrix3 orientation{};
  std::array<Vec3, 4> wheel_position{};
  Vec3 acceleration{};
  // World axes.
  Vec3 world_velocity{};
  Vec3 world_position{};
  // Body axes.
  Vec3 body_velocity{};
  std::array<Vec3, 4> wheel_offset{};
  std::array<float, 4> wheel_speed{};
  float speedometer = 0.0f;
  float trip_miles = 0.0f;
  std::uint16_t tachometer = 0;
  std::uint16_t engine_torque_word = 0;
  std::int16_t paint = 0;
  std::int16_t car_choice = 0;
  std::array<std::int16_t, 4> surface_code{};
  std::uint32_t flags = 0;
  std::uint8_t crashed = 0;
  std::uint8_t snapshot_received = 0;
  std::uint8_t race_position = 0;
  // 0 racing, 1 finished, 255 the result does not count.
  std::uint8_t finished = 0;
  std::int32_t race_time_ms = 0;
  std::uint32_t finish_value = 0;
  // Object-tree index of the car's body, -1 none.
  std::int32_t body_node = -1;
  float track_distance = 0.0f;
  std::uint8_t restart_request = 0;
  std::uint8_t crash_started = 0;
  std::uint8_t resetting = 0;
  // 0 = the car's engine may sound among the older game's opponents.
  std::uint8_t sound_excluded = 0;
  std::int32_t crash_time = 0;
  std::array<CarEffectSlot, 20> effect_slot{};
  std::uint8_t solid_copy = 0;
  std::int32_t solid_lost_ms = 0;
  // The post-reset blink: a signed frame countdown and a phase byte.
  std::int8_t blink_countdown = 0;
  std::uint8_t blink_phase = 0;
  DronePathFollower path_follower{};
  std::int32_t wrong_way_timer = 0;
  float max_track_distance = 0.0f;
  std::uint16_t road_word = 0;
  std::uint16_t route_word = 0;
  std::int32_t route_word_since = 0;
  // Distance-zone bookkeeping: the zone noted at entry (-1 none), entry position and entry node.
  std::int16_t zone_entered = -1;
  Vec3 zone_entry_position{};
  std::int16_t zone_entry_node = 0;
  std::int16_t weight_row = 0;
  std::uint8_t target_position = 0;
  std::array<Vec3, 4> ground_normal{};
  std::uint8_t road_zone = 0;
  std::uint8_t checkpoint_lap = 0;
  std::int8_t lap = 0;
  std::uint8_t lap_copy = 0;
  std::uint8_t last_checkpoint = 0;
  std::int32_t lap_mismatch_since = 0;
};

static_assert(sizeof(CarSimRecord) == 2888);
static_assert(sizeof(CarRaceRecord) == 1248);

// The simulation thread's (see game/simulation_thread.hpp): written by its ticks and by the main
// thread's frame step and race set-up, which hold the simulation mutex.
extern std::array<CarSimRecord, car_slot_count> car_sim_records;
// The main thread's copy of the cars, published once per frame step. The fields the computer
// cars read (weight_row, target_position, track_distance, race_position) are read by the ticks
// too: they are written only in the frame step, under the simulation mutex.
extern std::array<CarRaceRecord, car_slot_count> car_race_records;
// How many race slots hold a car; changed by race set-up under the simulation mutex. A grid may
// leave holes (a demo race's empty car 0, a linked race's empty rows), so it never bounds the
// slots: race_slot_active tells which slots race.
extern std::uint8_t car_count;
// The slot the camera, sounds and wheel force follow; changed under the simulation mutex.
extern std::uint16_t viewed_car;

// Whether race slot `slot` holds a car of the race.
inline bool race_slot_active(std::size_t slot) {
  return slot < race_car_count && car_sim_records[slot].active == 1;
}

// The race slots that hold a car, in slot order (a range of slot indices).
struct RaceSlotList {
  std::array<std::size_t, race_car_count> slots{};
  std::size_t count = 0;
  const std::size_t* begin() const { return slots.data(); }
  const std::size_t* end() const { return slots.data() + count; }
  std::size_t size() const { return count; }
};

// Every per-car walk of a race goes through these slots: slots 0 to car_count - 1 would miss
// the cars past a hole (a demo race's car 7 behind its empty car 0).
inline RaceSlotList active_race_slots() {
  RaceSlotList list;
  for (std::size_t slot = 0; slot < race_car_count; ++slot)
    if (race_slot_active(slot)) list.slots[list.count++] = slot;
  return list;
}

// A world vector in scene axes: (y, -z, x).
constexpr Vec3 to_scene(Vec3 v) { return {v.y, -v.z, v.x}; }
// A world orientation matrix (world = m x body) in scene axes.
constexpr Matrix3 to_scene(const Matrix3& m) {
  return {m[4], -m[5], m[3], -m[7], m[8], -m[6], m[1], -m[2], m[0]};
}

// Copies one car's simulation record into its race record once per displayed frame, after the
// render pose was extrapolated; main thread, simulation mutex held.
void publish_car_state(std::uint16_t car);
// The car takes part normally: active, not finished, crashed, off its path or being reset.
bool car_is_racing(std::size_t car);
// Counts a hard hit on one collision-box corner into its 2-bit damage counter in flags.
void count_wheel_damage(CarSimRecord& car, std::size_t wheel);

} // namespace tvl::game
