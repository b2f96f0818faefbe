// The older game's simulation tick and the frame step that publishes the cars.
#include "cgm/simulation_tick.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "game/runtime.hpp"
#include "game/drone_schedule.hpp"
#include "cgm/car_dynamics.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/car_reset.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/positional_sound.hpp"
#include "cgm/race_camera.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "core/app_globals.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/shared_math.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "game/simulation_thread.hpp"
#include "input/input_manager.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tvl::cgm {

using game::car_race_records;
using game::car_sim_records;
using game::CarSimRecord;
using game::Vec3;

// Advances the older game's cars on each simulation tick and prepares the poses a frame draws. A
// tick latches inputs, services link and sound, then applies received car states, carries remote
// cars forward to the tick's time and drives the player's car and the local computer cars. A frame
// goes through update_race_view, which takes the simulation mutex, latches the controls into car 0
// and publishes every active car at the current clock. Remote cars pass through remote_car_states,
// where pending marks a state not yet applied, and remote_orientations, which spreads a turn over
// several calls.
std::array<RemoteCarState, 8> remote_car_states{};
std::array<RemoteOrientation, 8> remote_orientations{};

// Their times are of the last boot's clock, which starts again from its beginning.
const game::BootValues remote_cars_boot_values{boot_resets(), remote_car_states, remote_orientations};

namespace {

constexpr std::uint16_t mode_race = 8;
constexpr std::uint16_t mode_start_race = 13;
constexpr std::uint16_t mode_pre_race = 14;
// A remote car not heard for this long is drawn where it would be, high above the road.
constexpr double stale_state_seconds = 2.0;

// The start-race mode is not included, so in that mode, outside a demo race, a tick steps no cars
// and drops received states.
bool race_on_road() {
  return game::game_mode == mode_race || game::game_mode == mode_pre_race || game::demo_race != 0;
}

// Works out a remote car's drawn pose from its last state, dt seconds old, without touching its
// physics position. Each call uses up one step of the running turn, whether it comes from the tick
// or from a frame.
void extrapolate_remote_car(std::size_t i, double dt, bool frame) {
  CarSimRecord& car = car_sim_records[i];
  RemoteOrientation& turn = remote_orientations[i];
  const RemoteCarState& state = remote_car_states[i];
  if (dt > stale_state_seconds) {
    car.render_velocity = {};
    // The ground position is frozen at two seconds of travel, however old the state gets: from x
    // 10 at velocity 30 the car stays at 70.
    car.render_position = {state.position.x + 2.0f * state.velocity.x,
                           state.position.y + 2.0f * state.velocity.y, 200.0f};
    // The rest of a turn is dropped, so the car keeps the orientation it had reached.
    turn.step = {};
    turn.steps = 0;
    game::quaternion_to_matrix(turn.current, car.render_orientation);
    return;
  }
  const auto t = static_cast<float>(dt);
  car.render_velocity = state.velocity;
  car.render_position = state.position + state.velocity * t;
  if (turn.steps > 0) {
    --turn.steps;
    for (std::size_t k = 0; k < 4; ++k) turn.current[k] += turn.step[k];
    game::quaternion_to_matrix(turn.current, car.render_orientation);
  }
  // Suspension is only needed for drawing, so the tick's calls leave it alone.
  if (frame) {
    for (std::size_t w = 0; w < 4; ++w) {
      car.render_suspension[w] = state.wheel_values[w] + t * state.wheel_rates[w];
    }
  }
}

double seconds_since(std::int32_t stamp, std::int64_t clock_ticks, float rate) {
  // One tick is a hundred-thousandth of a second: 50000 ticks at rate 1 give 0.5 seconds, and at
  // rate 0.5 give 0.25.
  return static_cast<double>(game::ticks_since(stamp, clock_ticks)) * 0.00001 * rate;
}

// Slot 0 is the player's own car and is never taken from the link, whatever its flags say.
bool remote_car(std::size_t i) {
  const CarSimRecord& car = car_sim_records[i];
  return i != 0 && car.active != 0 && car.driven_here == 0;
}

// Bits 0 to 3 hold the model, 4 to 6 the paint, 8 and 9 the two flags, and the upper half the
// car's flags. The surface kinds are three bits each in falling order: wheel 0 at bit 19, wheel 1
// at 16, wheel 2 at 13 and wheel 3 at 10.
void unpack_state_word(CarSimRecord& car, std::uint64_t word) {
  car.car_model = static_cast<std::int16_t>(word & 0xF);
  car.paint = static_cast<std::int16_t>(word >> 4 & 7);
  car.solid = static_cast<std::uint8_t>(word >> 8 & 1);
  car.released = static_cast<std::uint8_t>(word >> 9 & 1);
  for (std::size_t w = 0; w < 4; ++w) {
    car.surface_kind[w] = static_cast<std::int32_t>(word >> (19 - 3 * w) & 7);
  }
  car.flags = static_cast<std::uint32_t>(word >> 32);
}

} // namespace

// Keeps the row within the eight rows of the schedule table: -1 gives 0 and 9 gives 7.
std::int16_t drone_schedule_row_for(std::int32_t n) { return static_cast<std::int16_t>(std::clamp(n, 0, 7)); }

void simulation_tick(game::Runtime& app) {
  game::latch_tick_inputs(app.input);
  update_status_beacons();
  flush_sound_queue();
  update_cabinet_table(2);
  send_start_sync();
  const std::int64_t t = game::clock_ticks();
  game::steering_position = static_cast<std::int16_t>(game::read_steering_position());
  if (game::game_mode == mode_start_race || game::game_mode == mode_pre_race) {
    // The wheel is held centred before the start.
    game::apply_wheel_spring(0, 4, 11, 80);
  }
  if (race_on_road()) {
    // While the simulation is not running, the tick still returns below, so received car states
    // are neither dispatched nor dropped here.
    if (game::race_simulation_running == 1) step_race_cars(t);
    return;
  }
  // Outside races the received car states are of no use.
  dispatch_link_messages(LinkQueue::car_states);
  // Without this, a state left pending would be applied as new on the first tick of the next race.
  for (RemoteCarState& state : remote_car_states) state.pending = 0;
}

// Remote cars are brought to time t first, so the player's car and the drones are updated with the
// others already in place for this tick.
void step_race_cars(std::int64_t t) {
  apply_remote_car_states();
  extrapolate_car_poses(t);
  update_player_car(t);
  update_local_drones(t);
  const bool demo_with_sound = game::demo_race_sounds != 0 && game::demo_race != 0;
  update_positional_sounds(true, !demo_with_sound);
}

// Moves each pending state into its car record once. The stamp and time rate are kept beside the
// position, because later extrapolation measures the state's age from them.
void apply_remote_car_states() {
  dispatch_link_messages(LinkQueue::car_states);
  for (std::size_t i = 1; i < game::race_car_count; ++i) {
    RemoteCarState& state = remote_car_states[i];
    if (!remote_car(i) || state.pending == 0) continue;
    CarSimRecord& car = car_sim_records[i];
    RemoteOrientation& turn = remote_orientations[i];
    car.position = state.position;
    car.world_velocity = state.velocity;
    car.angular_velocity = state.angular_velocity;
    car.world_accel = state.acceleration;
    car.link_snapshot.position = state.position;
    car.link_snapshot.world_velocity = state.velocity;
    car.link_snapshot.time = state.stamp;
    car.link_snapshot.time_scale = state.time_rate;
    // The first state has nothing to turn from, so the orientation is taken at once, with a zero
    // step.
    if (car.snapshot_received == 0) {
      turn.current = state.orientation;
      game::quaternion_to_matrix(turn.current, car.orientation.matrix);
      car.render_orientation = car.orientation.matrix;
      turn.step = {};
      turn.steps = 1;
    } else {
      game::Quaternion target = state.orientation;
      // A quaternion and its negative are the same rotation; bringing the target to the near side
      // keeps the blend from going the long way round.
      game::quaternion_same_hemisphere(turn.current, target);
      // The turn is split into 30 equal steps: a component going from 0 to 0.3 moves 0.01 per
      // step. A state arriving midway starts again from the value reached so far, so the car does
      // not jump.
      for (std::size_t k = 0; k < 4; ++k) turn.step[k] = (target[k] - turn.current[k]) * (1.0f / 30.0f);
      turn.steps = 30;
    }
    // The low 16 bits are read as a signed number, so 0xFFFF becomes -1.
    car.engine_torque = static_cast<float>(static_cast<std::int16_t>(state.engine_load & 0xFFFF));
    car.tachometer = state.engine_rpm;
    car.steer_angle = state.steer_angle;
    car.link_snapshot.wheel_speed = state.wheel_speed;
    for (std::size_t w = 0; w < 4; ++w) car.wheel[w].wheel_speed = state.wheel_speed[w];
    unpack_state_word(car, state.state_word);
    car.link_snapshot.suspension_extension = state.wheel_values;
    car.link_snapshot.suspension_rate = state.wheel_rates;
    car.link_lap_bytes = state.state_bytes;
    car.time_scale = state.time_rate;
    car.snapshot_received = 1;
    state.pending = 0;
  }
  // Runs for every remote car, with or without a new state, since speed and speedometer are not
  // received but derived here. Wheel speeds of 88 on wheels 1 and 3 show as 60.
  for (std::size_t i = 1; i < game::race_car_count; ++i) {
    if (!remote_car(i)) continue;
    CarSimRecord& car = car_sim_records[i];
    const Vec3 v = car.world_velocity;
    car.speed = std::sqrt(game::dot(v, v));
    car.speedometer = (car.wheel[1].wheel_speed + car.wheel[3].wheel_speed) * 0.5f * 0.6818181818181818f;
  }
}

void extrapolate_car_poses(std::int64_t t) {
  for (std::size_t i = 0; i < game::race_car_count; ++i) {
    if (!remote_car(i)) continue;
    const RemoteCarState& state = remote_car_states[i];
    extrapolate_remote_car(i, seconds_since(state.stamp, t, state.time_rate), false);
  }
}

// Covers all active cars at the frame's own time, which may lie after the last tick. Cars
// simulated here are carried on from tick_time by their velocities, and only render fields are
// written, so drawing never feeds back into the physics.
void extrapolate_frame_poses(std::int64_t t) {
  for (std::size_t i = 0; i < game::race_car_count; ++i) {
    CarSimRecord& car = car_sim_records[i];
    if (car.active == 0) continue;
    if (remote_car(i)) {
      const RemoteCarState& state = remote_car_states[i];
      extrapolate_remote_car(i, seconds_since(state.stamp, t, state.time_rate), true);
      continue;
    }
    const auto dt = static_cast<float>(seconds_since(car.tick_time, t, car.time_scale));
    car.render_velocity = car.world_velocity;
    car.render_position = car.position + car.world_velocity * dt;
    car.render_orientation = car.orientation.matrix;
    const game::EulerAngles turn{car.angular_velocity.x * dt, car.angular_velocity.y * dt,
                                 car.angular_velocity.z * dt};
    // Turns the copy made above, by the angle covered in dt; the car's own orientation stays at
    // its tick value.
    turn.rotate_matrix(car.render_orientation);
    for (std::size_t w = 0; w < 4; ++w) {
      car.render_suspension[w] = car.suspension_extension[w] + dt * car.suspension_rate[w];
    }
  }
}

void update_player_car(std::int64_t t) {
  CarSimRecord& car = car_sim_records[0];
  car.accelerator = game::accelerator_input;
  // In other modes steering_input keeps its last value, so the wheel does not steer the car there.
  if (game::game_mode == mode_race) {
    car.steering_input = static_cast<std::int16_t>(2 * game::steering_position.load());
  }
  update_car(0, t);
}

// Spreads the local computer cars over several ticks. Each row entry says how many cars this tick
// updates, and -1 ends the row. With a row of 2, 1, -1, one tick serves list entries 0 and 1, the
// next serves entry 2, and the one after starts again at entry 0.
void update_local_drones(std::int64_t t) {
  const game::DroneScheduleRow& row =
      game::drone_schedule_rows[static_cast<std::size_t>(std::clamp<int>(drone_schedule_row, 0, 7))];
  ++drone_schedule_step;
  // The range is tested before the entry is read, because a row may fill its whole length without
  // a closing -1.
  if (drone_schedule_step < 0 || drone_schedule_step >= static_cast<std::int16_t>(row.size()) ||
      row[static_cast<std::size_t>(drone_schedule_step)] == -1) {
    drone_schedule_step = 0;
    drone_schedule_cursor = 0;
  }
  const std::int16_t n = row[static_cast<std::size_t>(drone_schedule_step)];
  for (std::int16_t k = 0; k < n; ++k) {
    // A list shorter than the row serves (a changed list mid-cycle) simply stops.
    if (drone_schedule_cursor >= local_drone_count) break;
    const std::uint16_t car = local_drone_list[static_cast<std::size_t>(drone_schedule_cursor)];
    update_car(car, t);
    if (surface_sound_update_due()) update_drone_surface_sounds(car);
    ++drone_schedule_cursor;
  }
}

// A negative reset_countdown means the car is running normally; zero or more means it is being
// reset and glides instead of driving.
void update_car(std::uint16_t index, std::int64_t t) {
  if (index >= game::race_car_count) return;
  CarSimRecord& car = car_sim_records[index];
  game::set_car_step(car, t);
  const auto now_ms = static_cast<std::int32_t>(game::millisecond_clock.load());
  if (car.reset_countdown < 0) {
    if (car.driving != 0) {
      // The computer driver has to set its controls before drive_car uses them; car 0 has the
      // player's.
      if (index != 0) game::update_drone(car);
      drive_car(car);
      if (index == 0) {
        update_positional_sounds(true, false);
        if (game::game_mode == mode_race) game::update_wheel_force();
      }
    }
    // Reached by cars that are not driving too, so a standing car is still reported to the link.
    if (car_state_send_due(index, now_ms)) pack_car_snapshot(index, t);
    return;
  }
  // At zero a snapshot is packed without asking car_state_send_due, and before the glide step
  // runs.
  if (car.reset_countdown == 0) pack_car_snapshot(index, t);
  glide_car_to_reset(car);
  if (index == 0) {
    update_positional_sounds(false, false);
    if (game::game_mode == mode_race) game::update_wheel_force();
  }
}

// Gathers the player's controls and copies them into car 0. Expects the brake to have been latched
// before and, as it writes fields the simulation reads, the simulation mutex to be held.
void latch_player_controls() {
  player_rev_limit = active_game.load() == 2 ? 6000 : 3900;
  CarSimRecord& car = car_sim_records[0];
  car.automatic_input = static_cast<std::int16_t>(automatic_transmission);
  if (automatic_transmission != 0) {
    player_controls.gear = 4;
    player_controls.clutch = 0;
  } else {
    const std::uint8_t shifter = game::selected_gear.load();
    // A shifter value of 255 stands for reverse, which the car takes as gear -1.
    player_controls.gear = shifter == 255 ? -1 : static_cast<std::int16_t>(shifter);
    player_controls.clutch = game::pedal_fixed(game::clutch_input);
  }
  const InputManager* input = game_input.load();
  // Comes after both transmission branches, so holding the reverse action overrides the
  // automatic's gear 4 as well as the shifter.
  if (input != nullptr &&
      (input->actions_held.load() & input_bit(static_cast<std::int32_t>(GameAction::gear_reverse))))
    player_controls.gear = -1;
  player_controls.brake = game::brake_fixed_latched;
  car.clutch_input = player_controls.clutch;
  car.brake_input = player_controls.brake;
  car.gear_input = player_controls.gear;
  car.engine_switch_input = {player_controls.engine_on, player_controls.idle_hold};
  car.crash_limit_input = player_rev_limit;
  const CarSimRecord& viewed = car_sim_records[game::viewed_car % game::race_car_count];
  viewed_engine_rpm = viewed.tachometer;
  std::int32_t sum = 0;
  for (const float v : {viewed.world_velocity.x, viewed.world_velocity.y, viewed.world_velocity.z}) {
    // Each component is scaled and cut to a whole number before squaring: a velocity of 10 along
    // one axis gives 25.6, then 25, then 625.
    const auto c = static_cast<std::int32_t>(v * 2.56f);
    sum += c * c;
  }
  viewed_squared_speed = sum;
}

void update_race_view(game::Runtime& app) {
  game::latch_brake_fixed();
  // The frame's car sync: every write into the cars (released resets, the latched controls, the
  // respawn blink and the models the camera refreshes) and the copy the frame draws from.
  const game::SimulationLock lock(app.simulation_mutex);
  // Set before latch_player_controls, which copies both into car 0.
  player_controls.engine_on = 1;
  player_controls.idle_hold = 1;
  release_reset_cars();
  latch_player_controls();
  publish_car_states();
  select_camera_mode(app.input);
}

// Poses are extrapolated first, because publishing makes the copy the frame draws from. The caller
// holds the simulation mutex, as update_race_view does.
void publish_car_states() {
  extrapolate_frame_poses(game::clock_ticks());
  for (const std::size_t i : game::active_race_slots())
    game::publish_car_state(static_cast<std::uint16_t>(i));
}

void enable_car_controls(std::uint16_t index) {
  if (index >= game::car_slot_count) return;
  CarSimRecord& car = car_sim_records[index];
  car.clutch_input = player_controls.clutch;
  car.brake_input = player_controls.brake;
  car.gear_input = player_controls.gear;
  car.engine_switch_input = {player_controls.engine_on, player_controls.idle_hold};
  // Set after the inputs are in place, so the car does not begin driving on old ones.
  car.driving = 1;
}

void disable_car_controls(std::uint16_t index) {
  if (index < game::car_slot_count) car_sim_records[index].driving = 0;
}

// Puts a car at its start with driving off; enable_car_controls turns it on later. Car 0 also has
// the player's controls cleared, and the viewed car gets its remembered camera back.
void start_car(game::Runtime& app, std::int32_t mode, std::uint16_t index) {
  if (index >= game::race_car_count) return;
  CarSimRecord& car = car_sim_records[index];
  if (mode == 2) apply_car_model(index, car.car_choice, true);
  car.driving = 0;
  if (index == 0) {
    game::steering_position = 0;
    player_controls.clutch = 0;
    player_controls.engine_on = 1;
    player_controls.idle_hold = 1;
    player_controls.brake = 0;
    // Lifts the limit as far as a 16-bit value allows until the next latch_player_controls. In
    // mode 0 the block below sets 3900 straight away.
    player_rev_limit = 0x7FFF;
    game::steering_velocity = 0.0f;
  }
  if (index == game::viewed_car) {
    game::camera_mode = remembered_camera_mode;
    game::reset_camera_state(remembered_camera_mode != 0);
  }
  // Depends on the mode alone, so starting any car in mode 0 clears the player's controls.
  if (mode == 0) {
    game::steering_position = 0;
    player_controls.clutch = 0;
    player_controls.engine_on = 1;
    player_controls.idle_hold = 1;
    player_controls.brake = 0;
    player_rev_limit = 3900;
  }
  game::race_simulation_running = 1;
  place_car(app, mode, index);
}

} // namespace tvl::cgm
