// A hash of the race that stays the same from run to run and build to build.
#include "support/race_state_hash.hpp"

#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "game/tick_inputs.hpp"

namespace tvl::test {

// A field added to a record must be added here too; the sizes say when the records changed.
static_assert(sizeof(game::CarSimRecord) == 2888, "hash the new fields of CarSimRecord below");
// sizeof counts padding, so only a change that moves the total stops the build: a field that fits
// into padding, or one retyped at the same size, has to be carried to add_fields without this
// reminder.
static_assert(sizeof(game::CarRaceRecord) == 1248, "hash the new fields of CarRaceRecord below");
static_assert(sizeof(game::CarEffectSlot) == 40, "hash the new fields of CarEffectSlot below");
static_assert(sizeof(game::DronePathFollower) == 48, "hash the new fields of DronePathFollower below");

// Turns a node into a number that does not depend on its address: 0 for null, index plus one in
// the current road, all ones elsewhere. grid[0] gives 1 and grid[41] gives 42, so the first node
// stays apart from null. add_one comes here only for the exact type const RoadGridNode*; a pointer
// to non-const would count just as set or null.
void StableHash::add_pointer(const RoadGridNode* node) {
  const RoadBlock* road = game::current_road_block;
  if (node == nullptr) {
    add_word(0);
  } else if (road != nullptr && road->owns(node)) {
    // Subtracting pointers is defined only inside one array, so owns(node) has to hold before the
    // index is taken.
    add_word(1 + static_cast<std::uint64_t>(node - road->grid.data()));
  } else {
    // Two different nodes outside the current road hash alike, as does every non-null node while
    // no road is current.
    add_word(~std::uint64_t{0});
  }
}

// Floats go in by their bits, so 0.0 and -0.0 give different hashes though they compare equal, and
// a change in the last bit shows.
void add_fields(StableHash& h, const game::Vec3& v) { h.add(v.x, v.y, v.z); }

// An array member has to be a std::array, as add_one knows arrays by std::tuple_size; a plain C
// array would find no add_fields overload.
void add_fields(StableHash& h, const game::Orientation& r) { h.add(r.fixed, r.countdown, r.matrix); }

void add_fields(StableHash& h, const game::AccumulatorPair& r) { h.add(r.base, r.residual); }

void add_fields(StableHash& h, const game::WheelState& r) {
  h.add(r.inv_inertia, r.static_load, r.slide_slope, r.curve_d, r.curve_a, r.curve_b, r.curve_a2, r.curve_b3,
        r.grip_k, r.grip_k2, r.grip_k3, r.curve_spare, r.lateral_state, r.wheel_speed, r.friction_torque,
        r.lateral_force, r.longitudinal_force, r.regime);
}

void add_fields(StableHash& h, const game::RespawnState& r) {
  h.add(r.recorded_point, r.recorded_time, r.orientation, r.release_speed);
}

void add_fields(StableHash& h, const game::LinkSnapshot& r) {
  h.add(r.time, r.time_scale, r.world_accel, r.world_velocity, r.position, r.angular_velocity, r.orientation,
        r.quaternion, r.suspension_extension, r.suspension_rate, r.engine_torque, r.tachometer, r.steer_angle,
        r.suspension_travel, r.wheel_speed, r.identity, r.flags);
}

void add_fields(StableHash& h, const game::ForceElement& r) {
  h.add(r.flags, r.lever_length, r.lever, r.direction, r.coefficient);
}

// A callback or other pointer counts as 1 when set and 0 when null, so exchanging one for another
// leaves the hash as it was, while setting or clearing one changes it.
void add_fields(StableHash& h, const game::CarEffectSlot& r) {
  h.add(r.value, r.start_time, r.car_index, r.render_object, r.parameter, r.callback, r.extra);
}

void add_fields(StableHash& h, const game::DronePathFollower& r) {
  h.add(r.node, r.along, r.lateral, r.turn, r.segment_length, r.target_speed, r.steer_target, r.last_step,
        r.pending_node, r.path, r.preferred_path);
}

// The order of the arguments is part of the result, since each word is folded into the hash so
// far. Moving a field, like adding or dropping one, changes the race hash, and the stored replay
// files must then be written again. Signed integers keep their sign when widened: -1 gives the
// same 64-bit word from 16 bits as from 32.
void add_fields(StableHash& h, const game::CarSimRecord& r) {
  h.add(r.force_sum, r.torque_sum, r.linear_accel, r.angular_accel, r.angular_velocity, r.velocity,
        r.drag_force, r.tyre_force, r.wheel_offset, r.tyre_slip, r.corner_force, r.body_corner,
        r.corner_force_max, r.corner_force_min, r.collision_force, r.assist_torque, r.collision_force_max,
        r.collision_force_min, r.tyre_frame, r.gravity_body, r.world_accel, r.world_velocity, r.position,
        r.wheel_world_position, r.corner_world_position, r.position_accumulator, r.gravity_force,
        r.orientation, r.steer_angle, r.steering_ratio, r.wheel_torque, r.max_steer_angle,
        r.steering_force_lever, r.steering_force_scale, r.ffb_gain, r.clutch, r.accelerator, r.brake,
        r.brake_capacity, r.speed, r.gear, r.selected_gear, r.automatic, r.engine_switches, r.ffb_torque,
        r.ffb_damping, r.ffb_spring, r.ffb_damping_full, r.ffb_spring_slow, r.ffb_spring_fast, r.car_model,
        r.catch_up_factor, r.engine_torque, r.inv_engine_inertia, r.engine_speed, r.final_drive,
        r.drive_torque, r.driveline_inv_inertia, r.drive_inv_inertia, r.rear_wheel_speed,
        r.gear_torque_factor, r.rear_axle_locked, r.load_split_drive, r.clutch_capacity, r.clutch_torque,
        r.clutch_input_speed, r.gear_ratio, r.total_ratio, r.torque_table, r.second_table, r.gear_ratios,
        r.rpm_step, r.gear_count, r.shift_up_speed, r.shift_down_speed, r.tyre_params, r.wheel, r.mass,
        r.inv_mass, r.weight, r.wheelbase, r.spring_rate, r.bump_damping, r.rebound_damping,
        r.suspension_travel, r.suspension_compression, r.suspension_extension, r.suspension_rate,
        r.anti_roll_rate, r.wheel_contact, r.surface_kind, r.surface_code, r.time_scale_level, r.road_words,
        r.road_cursor, r.wheel_probe, r.sim_time, r.airborne_time, r.dt, r.inv_dt, r.inertia, r.inv_inertia,
        r.drag_coefficient, r.rolling_drag, r.crash_force_limit, r.crashed, r.upside_down, r.bump_level,
        r.bump_level_heard, r.bump_direction, r.crash_force_filtered, r.bounding_radius,
        r.shift_lockout_until, r.idle_state, r.respawn_position, r.respawn_state, r.glide_rotation_from,
        r.glide_rotation_to, r.respawn_time, r.reset_countdown, r.reset_started_ms, r.respawn_mark,
        r.speedometer, r.trip_miles, r.start_position_code, r.reset_position, r.reset_orientation,
        r.reset_offset, r.tick_time, r.step, r.steering_input, r.driving, r.clutch_input, r.brake_input,
        r.gear_input, r.automatic_input, r.engine_switch_input, r.crash_limit_input, r.link_snapshot,
        r.render_suspension, r.render_suspension_rate, r.render_velocity, r.render_position,
        r.render_orientation, r.car_number, r.car_index, r.active, r.driven_here, r.slot_kind, r.paint,
        r.car_choice, r.tachometer, r.flags, r.sound_flags, r.sound_excluded, r.race_mark, r.link_lap_bytes,
        r.checkpoint_lap, r.last_checkpoint, r.next_checkpoint, r.solid, r.target_car, r.drone_speed_factor,
        r.snapshot_received, r.no_human_near, r.released, r.off_path, r.group_factor, r.time_scale,
        r.unstick_started, r.surface_velocity, r.front_brake_share, r.force_elements, r.tuning_set,
        r.car_class, r.rear_force_blend, r.mass_factor, r.accel_factor, r.gear_ratio_factor,
        r.shift_speed_factor, r.tyre_grip_factor, r.torque_factor, r.clutch_factor, r.element_gain_base,
        r.torque_damping, r.hang_factor, r.element_drag_base, r.yaw_assist, r.surface_drag_base);
}

void add_fields(StableHash& h, const game::CarRaceRecord& r) {
  h.add(r.position, r.velocity, r.orientation, r.wheel_position, r.acceleration, r.world_velocity,
        r.world_position, r.body_velocity, r.wheel_offset, r.wheel_speed, r.speedometer, r.trip_miles,
        r.tachometer, r.engine_torque_word, r.paint, r.car_choice, r.surface_code, r.flags, r.crashed,
        r.snapshot_received, r.race_position, r.finished, r.race_time_ms, r.finish_value, r.body_node,
        r.track_distance, r.restart_request, r.crash_started, r.resetting, r.sound_excluded, r.crash_time,
        r.effect_slot, r.solid_copy, r.solid_lost_ms, r.blink_countdown, r.blink_phase, r.path_follower,
        r.wrong_way_timer, r.max_track_distance, r.road_word, r.route_word, r.route_word_since,
        r.zone_entered, r.zone_entry_position, r.zone_entry_node, r.weight_row, r.target_position,
        r.ground_normal, r.road_zone, r.checkpoint_lap, r.lap, r.lap_copy, r.last_checkpoint,
        r.lap_mismatch_since);
}

// Each call starts a fresh hash and reads the globals as they stand. Nothing here holds the
// records still meanwhile, so call it while no tick is running.
std::uint64_t race_state_hash() {
  StableHash h;
  // Both record arrays go in whole, whatever car_count says, so something left in an unused slot
  // changes the hash as well.
  h.add(game::car_sim_records, game::car_race_records, game::car_count, game::viewed_car);
  // The load() calls hand over plain values; an atomic object itself would fall through to the
  // add_fields branch of add_one, which has no overload for it.
  h.add(game::game_mode, game::human_car_count, game::player_finished, game::demo_race, game::current_track,
        game::path_lap_count, game::chosen_car, game::car_choice_confirmed, game::linked_choice_confirmed,
        game::selected_gear.load(), game::race_simulation_running);
  h.add(game::accelerator_fixed, game::brake_fixed, game::clutch_fixed, game::steering_input);
  // These are clock values and not differences, so two runs agree only when the clock starts from
  // the same value and has moved on alike by the same tick.
  h.add(game::countdown_length_ms.load(), game::countdown_started_at_ms.load(),
        game::countdown_skipped_ms.load(), game::millisecond_clock.load());
  return h.value();
}

} // namespace tvl::test
