// The newer game's cars through a race: tick, schedule, snapshots, controls, grid and publishing.
#include "neov/car_ticks.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "neov/crash_effects.hpp"

#include "game/runtime.hpp"
#include "game/drone_schedule.hpp"
#include "core/game_action.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "game/drone_control.hpp"
#include "game/race_route.hpp"
#include "game/game_clock.hpp"
#include "game/orientation.hpp"
#include "game/race_state.hpp"
#include "game/shared_math.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "game/simulation_thread.hpp"
#include "input/input_manager.hpp"
#include "neov/car_dynamics.hpp"
#include "neov/car_link_state.hpp"
#include "neov/car_placement.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/game_modes.hpp"
#include "neov/impact_sounds.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_seams.hpp"
#include "neov/track_progress.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tvl::neov {

using game::CarRaceRecord;
using game::CarSimRecord;

// Runs the cars of a race at two paces: the simulation tick moves them, and sync_cars_frame
// latches the controls of car 0 and publishes the cars for drawing. Within a tick, received
// snapshots are applied first, then remote cars are extrapolated, car 0 is stepped, and a
// scheduled share of the local computer cars follows. The two grid builders turn race_slot_table
// into slot kinds and car lists, so the table has to be filled before they run. The schedule walks
// the local list they leave, and tick_car lets a car's reset countdown decide whether it glides or
// drives.
std::array<RaceSlotRow, game::race_car_count> race_slot_table{};
std::array<RemoteCarSnapshot, game::race_car_count> remote_snapshots{};
LocalDroneList local_drone_list{};
DroneSchedule drone_schedule{};
std::uint8_t human_cars_present = 1;
std::uint8_t practice_race = 0;
std::atomic<std::uint8_t> automatic_transmission_option{1};
std::int16_t player_crash_limit = 6000;
std::int32_t steering_position = 0;
float odometer_step_time = 0.004f;
std::int32_t hud_tachometer = 0;
std::int32_t hud_speed_squared = 0;
const game::BootValues car_ticks_boot_values{boot_resets(),
                                             remote_snapshots,
                                             local_drone_list,
                                             drone_schedule,
                                             human_cars_present,
                                             practice_race,
                                             automatic_transmission_option,
                                             player_crash_limit,
                                             steering_position,
                                             odometer_step_time,
                                             hud_tachometer,
                                             hud_speed_squared};

namespace {

// 3600 seconds per hour over 5280 feet per mile: 88 feet per second make 60 mph.
constexpr float mph_per_foot_per_second = 0.6818181818181818f;

// A pedal the driver analysis found dead for this race is replaced: full throttle, no brake, no
// clutch.
bool pedal_missing(std::uint16_t bit) { return (race_missing_pedals.load() & bit) != 0; }

bool race_running_mode() {
  const auto m = game::game_mode;
  return m == mode_race || m == mode_pre_race || game::demo_race != 0;
}

// Miles covered in one odometer step at the speedometer's mph; nothing at 300 mph or more or for
// a step backwards.
void advance_odometer(CarSimRecord& car) {
  if (std::fabs(car.speedometer) >= 300.0f) return;
  // At 150 mph one step adds 150 * 0.004 / 3600, about 0.00017 miles.
  car.trip_miles += std::max(0.0f, car.speedometer * odometer_step_time * (1.0f / 3600.0f));
  car.trip_miles = std::max(car.trip_miles, 0.0f);
}

// The snapshot's orientation: at once for a first snapshot, else over 30 steps.
void take_snapshot_orientation(CarSimRecord& car, const game::LinkSnapshot& s) {
  // The flag still tells of earlier snapshots here, because apply_link_car_snapshots sets it after
  // this call. Setting it sooner would make the first snapshot blend from a stale pose instead of
  // jumping to its own.
  if (car.snapshot_received == 1) {
    game::Quaternion current{};
    game::matrix_to_quaternion(car.orientation.matrix, current);
    game::Quaternion target = s.quaternion;
    // A quaternion and its negative are the same rotation. Without bringing the target to the
    // current one's side, the step could turn the car the long way round.
    game::quaternion_same_hemisphere(current, target);
    game::Quaternion step{};
    game::quaternion_step(current, target, 750.0f / 30.0f, step);
    game::quaternion_to_matrix(step, car.orientation.matrix);
  } else {
    game::quaternion_to_matrix(s.quaternion, car.orientation.matrix);
  }
  car.orientation.refresh_fixed_point();
}

} // namespace

bool car_is_local(std::size_t car) {
  // The range test comes first so that a bad index never reaches the records. Car 0 counts
  // whatever its driven_here says, since the grid leaves that at 0 for a human driver.
  return car < game::race_car_count && (car == 0 || game::car_sim_records[car].driven_here == 1);
}

void simulation_tick(game::Runtime& app) {
  game::latch_tick_inputs(app.input);
  link_cabinet.publish_link_state();
  link_cabinet.negotiate_cabinet_id(2);
  run_simulation_tick(game::clock_ticks());
}

void run_simulation_tick(std::int64_t t) {
  steering_position = game::read_steering_position();
  // The select screens' wheel reads the shared position.
  game::steering_position = static_cast<std::int16_t>(steering_position);
  if (game::game_mode == mode_start_race || game::game_mode == mode_pre_race)
    game::apply_wheel_spring(0, 4, 11, 80);
  if (race_running_mode()) {
    // A halted race returns before the loop at the end, so pending snapshots are kept and applied
    // once the simulation runs again.
    if (game::race_simulation_running != 1) return;
    // Snapshots go in before the extrapolation so that remote cars are carried on from the newest
    // received state, not from the one before it.
    apply_link_car_snapshots();
    extrapolate_remote_cars(t);
    tick_player_car(t);
    tick_local_drones(t);
    capture_impact_peaks();
    return;
  }
  // Outside a race, waiting snapshots are dropped. Otherwise the first tick of the next race would
  // apply a state left from the last one.
  for (auto& snapshot : remote_snapshots) snapshot.pending = 0;
}

void tick_player_car(std::int64_t ticks) {
  CarSimRecord& car = game::car_sim_records[0];
  car.accelerator = pedal_missing(pedal_accelerator) ? 1.0f : game::accelerator_input;
  // The position of -2048..2048 becomes -4096..4096, which still fits 16 bits. Before the race and
  // in other modes the car keeps the steering input it had.
  if (game::game_mode == mode_race) car.steering_input = static_cast<std::int16_t>(2 * steering_position);
  tick_car(0, ticks);
}

void reset_drone_schedule() {
  // The row is the number of local computer cars, held to the last row of the table: three cars
  // use row 3.
  drone_schedule.row = static_cast<std::int16_t>(std::min<std::uint8_t>(local_drone_list.count, 7));
  drone_schedule.step = 0;
  drone_schedule.cursor = 0;
}

// Each tick steps the next few cars of the local list, as many as the row's entry for this step
// says. The cursor remembers where the last tick stopped. Once cycling, a row of 2, 1, -1 with
// three cars steps entries 0 and 1, then entry 2, then starts over.
void tick_local_drones(std::int64_t ticks) {
  const auto& row =
      game::drone_schedule_rows[static_cast<std::size_t>(std::clamp<std::int16_t>(drone_schedule.row, 0, 7))];
  // The step is advanced before it is used, so row[0] is read on the wrap below and the first tick
  // after a reset looks at row[1].
  drone_schedule.step = static_cast<std::int16_t>(drone_schedule.step + 1);
  std::int16_t n = drone_schedule.step < 5 ? row[static_cast<std::size_t>(drone_schedule.step)] : -1;
  // The end mark and the fifth step both close the cycle. The same tick goes on with row[0], so no
  // tick is lost to the wrap.
  if (n == -1) {
    drone_schedule.step = 0;
    drone_schedule.cursor = 0;
    n = row[0];
  }
  // The cursor test keeps a row that asks for more cars than the list holds from reading past its
  // end; an empty list steps nothing.
  for (std::int16_t i = 0; i < n && drone_schedule.cursor < local_drone_list.count; ++i) {
    const std::size_t c = local_drone_list.cars[static_cast<std::size_t>(drone_schedule.cursor)];
    tick_car(c, ticks);
    update_tyre_sounds(c, false);
    drone_schedule.cursor = static_cast<std::int16_t>(drone_schedule.cursor + 1);
  }
}

void tick_car(std::size_t c, std::int64_t ticks) {
  CarSimRecord& car = game::car_sim_records[c];
  // The step is set for each car from the clock, since a scheduled computer car may not have been
  // stepped in the tick before.
  game::set_car_step(car, ticks);
  // A countdown of 0 or more means the car is being reset: it glides and the dynamics stay off. At
  // 0 its state is also packed for the link, ahead of the glide.
  if (car.reset_countdown >= 0) {
    if (car.reset_countdown == 0) pack_car_link_state(c, ticks);
    glide_car_to_reset(car);
    if (c == 0 && game::game_mode == mode_race) game::update_wheel_force();
  }
  // The countdown is tested again instead of using an else, so a glide that ends the reset lets
  // the car drive in the same tick.
  if (car.reset_countdown < 0 && car.driving == 1) {
    if (c != 0) {
      game::update_drone(car);
      drive_car(car);
    } else {
      update_steering_force(car);
      drive_car(car);
      if (game::game_mode == mode_race) game::update_wheel_force();
    }
    if (car_state_due(c, static_cast<std::int32_t>(game::millisecond_clock.load())))
      pack_car_link_state(c, ticks);
  }
}

void apply_link_car_snapshots() {
  for (const std::size_t k : game::active_race_slots()) {
    CarSimRecord& car = game::car_sim_records[k];
    RemoteCarSnapshot& remote = remote_snapshots[k];
    // Car 0 and the cars stepped here are skipped, as a snapshot would overwrite the state their
    // own dynamics produce.
    if (k == 0 || car.driven_here == 1 || remote.pending != 1) continue;
    const game::LinkSnapshot& s = remote.state;
    car.link_snapshot = s;
    car.position = s.position;
    car.world_velocity = s.world_velocity;
    car.angular_velocity = s.angular_velocity;
    car.suspension_travel = s.suspension_travel;
    take_snapshot_orientation(car, s);
    game::unpack_link_identity(car, s);
    car.time_scale = s.time_scale;
    // Cleared after the state has been copied, so one snapshot is applied once and the car is
    // extrapolated until the next arrives.
    remote.pending = 0;
    car.snapshot_received = 1;
    set_car_track_distance(k, remote.track_distance);
  }
  // Car 0 is handled apart because the loop below starts at 1. Odometers advance every running
  // tick, even for a computer car the schedule leaves out, which is why they use a fixed step
  // time.
  advance_odometer(game::car_sim_records[0]);
  for (std::size_t k = 1; k < game::race_car_count; ++k) {
    CarSimRecord& car = game::car_sim_records[k];
    // Remote cars don't go through drive_car here, so their speeds are derived from the received
    // state. Wheel speeds of 87 and 89 average 88 feet per second, shown as 60 mph.
    if (car.driven_here != 1) {
      car.speed = std::sqrt(game::dot(car.world_velocity, car.world_velocity));
      car.speedometer = (car.link_snapshot.wheel_speed[2] + car.link_snapshot.wheel_speed[3]) * 0.5f *
                        mph_per_foot_per_second;
    }
    advance_odometer(car);
  }
}

void restart_car(game::Runtime& app, std::int32_t kind, std::size_t c) {
  restart_car(app.simulation_mutex, kind, c);
}

// Takes the car out of driving, resets what belongs to the player or the camera, and hands over to
// start_car for the pose. The mutex is locked further down, so the caller must not already hold
// it.
void restart_car(std::mutex& mutex, std::int32_t kind, std::size_t c) {
  CarSimRecord& car = game::car_sim_records[c];
  if (kind == 2) {
    apply_car_model(c);
    // The car is lifted out of the fire.
    set_crash_sounds(c, false);
  }
  // With driving at 0, tick_car won't run the dynamics on the car while it is being moved;
  // enable_car_controls turns it on again.
  car.driving = 0;
  if (c == 0) {
    steering_position = 0;
    // The largest 16-bit value. For kind 0 the block below puts 6000 back, and for other kinds the
    // next sync_cars_frame does.
    player_crash_limit = 0x7FFF;
    car.steer_angle = 0.0f;
  }
  // A restart of a car that isn't on screen must leave the player's view alone.
  if (c == game::viewed_car) {
    camera_view = saved_view;
    game::reset_camera_state(kind != 0);
  }
  if (kind == 0) {
    steering_position = 0;
    player_crash_limit = 6000;
  }
  // Without this a halted race would stay halted, as run_simulation_tick returns early unless the
  // value is 1.
  game::race_simulation_running = 1;
  start_car(mutex, kind, c);
}

void start_car(game::Runtime& app, std::int32_t kind, std::size_t c) {
  start_car(app.simulation_mutex, kind, c);
}

void start_car(std::mutex& mutex, std::int32_t kind, std::size_t c) {
  CarSimRecord& car = game::car_sim_records[c];
  if (kind == 0) {
    car.start_position_code = race_slot_table[c].grid_position;
    place_car_on_grid(car);
  } else {
    // Away from the grid the code comes from the car's index, so car 2 gets 10, and
    // place_car_on_grid is not called.
    car.start_position_code = static_cast<std::int16_t>(c + 8);
  }
  set_up_car_pose(mutex, car);
  CarRaceRecord& race = game::car_race_records[c];
  race.restart_request = 0;
  race.crash_time = 0;
}

void stop_car_controls(std::size_t c) {
  game::car_sim_records[c].driving = 0;
  // Car 0 is the one whose ticks drive the wheel force. Once it stops driving those updates end,
  // so the last force would stay on the wheel.
  if (c == 0) game::zero_wheel_force();
}

// Copies the controls into the record the dynamics read. Cars other than 0 get fixed values. For
// car 0 the order matters: pedals first, then the transmission option, then the reverse button,
// each able to override what came before.
void latch_car_controls(CarSimRecord& car) {
  if (car.car_index != 0) {
    car.automatic_input = 1;
    car.clutch_input = 0;
    car.brake_input = 0;
    // Without a limit of their own every touch would crash them: they take the race's.
    car.crash_limit_input = 6000;
    return;
  }
  std::int32_t clutch = pedal_missing(pedal_clutch) ? 0 : game::clutch_fixed;
  const std::int32_t released = shift_release_time.load();
  // For 665 ms after a shift release the clutch fades from 1024 to the pedal's own value. At 333
  // ms the weight is 0.5, so a pedal at 200 gives 512 + 100 = 612. A release time of 0 means there
  // is nothing to fade.
  if (released != 0) {
    const auto elapsed = static_cast<std::int32_t>(game::millisecond_clock.load()) - released;
    if (elapsed >= 0 && elapsed <= 665) {
      const float e = static_cast<float>(elapsed) / 666.0f;
      clutch = std::clamp(static_cast<std::int32_t>((1.0f - e) * 1024.0f + static_cast<float>(clutch) * e), 0,
                          4096);
    }
  }
  car.clutch_input = static_cast<std::int16_t>(clutch);
  const std::uint8_t automatic = automatic_transmission_option.load();
  car.automatic_input = automatic;
  // The automatic discards the clutch worked out above, fade included.
  if (automatic != 0) {
    car.gear_input = 4;
    car.clutch_input = 0;
  } else {
    const std::uint8_t gear = game::selected_gear.load();
    // The selected gear is an unsigned byte, so reverse arrives as 255 and becomes -1.
    car.gear_input = gear == 255 ? -1 : gear;
  }
  car.brake_input = pedal_missing(pedal_brake) ? 0 : game::brake_fixed;
  const InputManager* input = game_input.load();
  const std::uint32_t reverse_bit = 1u << static_cast<unsigned>(GameAction::gear_reverse);
  // Holding reverse at 40 mph or more brakes fully, and the gear goes in once the car is slower.
  // It stands after the transmission choice so that it works with the automatic too.
  if (input != nullptr && (input->actions_held.load() & reverse_bit) != 0) {
    if (car.speedometer < 40.0f) {
      car.gear_input = -1;
    } else {
      car.brake_input = 4096;
    }
  }
  car.crash_limit_input = player_crash_limit;
}

void enable_car_controls(std::size_t c) {
  // The controls are latched before driving is set, so that the first driven tick doesn't run on
  // old inputs.
  latch_car_controls(game::car_sim_records[c]);
  game::car_sim_records[c].driving = 1;
}

namespace {

// Whether row k takes part, and its slot kind (1 any car but a human's, 2 a human's).
bool row_active(std::size_t k) {
  const std::uint8_t d = race_slot_table[k].driver;
  // Bit k of linked_cabinets makes row k active whatever its driver code. Without that bit, codes
  // 0 to 7 are active and a human's or an empty row is not.
  return (linked_cabinets >> k & 1) != 0 || d < driver_human;
}

// Sorts the active cars by slot kind, and also lists the computer cars stepped here for the
// schedule. It reads slot_kind and driven_here, so both must be set before the call.
void build_car_lists() {
  game::human_car_list = {};
  game::drone_car_list = {};
  local_drone_list = {};
  for (const std::size_t k : game::active_race_slots()) {
    const CarSimRecord& car = game::car_sim_records[k];
    const auto c = static_cast<std::int16_t>(k);
    game::RaceCarList& list = car.slot_kind == 2 ? game::human_car_list : game::drone_car_list;
    list.cars[static_cast<std::size_t>(list.count++)] = c;
    if (car.slot_kind != 2 && car.driven_here == 1)
      local_drone_list.cars[local_drone_list.count++] = static_cast<std::uint8_t>(c);
  }
  game::human_car_count = game::human_car_list.count;
}

std::size_t race_track() {
  return static_cast<std::size_t>(std::clamp<std::int32_t>(game::current_track, 0, 7));
}

} // namespace

std::uint8_t& race_difficulty() { return game::track_difficulty[race_track()]; }
std::uint8_t& race_laps() { return game::track_laps[race_track()]; }

void build_race_grid() {
  game::car_count = 0;
  // Difficulty and laps start high so that the minimum below can only lower them to the humans'
  // choices.
  race_difficulty() = 7;
  race_laps() = 99;
  human_cars_present = 0;
  for (std::size_t k = 0; k < game::race_car_count; ++k) {
    CarSimRecord& car = game::car_sim_records[k];
    const std::uint8_t d = race_slot_table[k].driver;
    car.driven_here = d == driver_local_drone ? 1 : 0;
    car.slot_kind = 0;
    car.active = row_active(k) ? 1 : 0;
    if (car.active == 0) continue;
    game::car_race_records[k].race_position = race_slot_table[k].grid_position;
    // Written to the next free record rather than to record k, so the numbers are packed: with
    // rows 0, 2 and 5 active, records 0, 1 and 2 get 0, 2 and 5.
    game::car_sim_records[game::car_count].car_number = static_cast<std::int16_t>(k);
    ++game::car_count;
    car.slot_kind = d < driver_human ? 1 : 2;
    if (d >= driver_human && d != driver_empty) {
      race_difficulty() =
          std::min(race_difficulty(), linked_choice_difficulty(static_cast<std::size_t>(d - driver_human)));
      race_laps() = std::min(race_laps(), linked_choice_laps(static_cast<std::size_t>(d - driver_human)));
      human_cars_present = 1;
    }
  }
  // A value still at 99 means no human lowered it; that and a choice of 0 both become 3 laps.
  if (race_laps() == 0 || race_laps() == 99) race_laps() = 3;
  // Comes after the default, which would otherwise turn the practice race's 0 into 3.
  if (practice_race == 1) race_laps() = 0;
  build_car_lists();
}

void reset_car_records() {
  game::car_count = 0;
  race_difficulty() = 7;
  human_cars_present = 0;
  for (auto& car : game::car_sim_records) car = CarSimRecord{};
  for (auto& race : game::car_race_records) race = CarRaceRecord{};
  for (std::size_t k = 0; k < game::race_car_count; ++k) {
    CarSimRecord& car = game::car_sim_records[k];
    CarRaceRecord& race = game::car_race_records[k];
    const std::uint8_t d = race_slot_table[k].driver;
    car.driven_here = d == driver_local_drone ? 1 : 0;
    race.body_node = -1;
    race.track_distance = 1.0f;
    car.solid = 1;
    race.solid_copy = 1;
    car.catch_up_factor = 1.0f;
    car.group_factor = 1.0f;
    // The grouping changes it for computer cars; at 1.0 the stuck-car check watches every car.
    car.drone_speed_factor = 1.0f;
    car.unstick_started = 0.0f;
    // Below 0 means no reset is running. A zero left here would make tick_car glide the car
    // instead of driving it.
    car.reset_countdown = -1;
    car.active = row_active(k) ? 1 : 0;
    car.car_number = static_cast<std::int16_t>(k);
    car.car_index = static_cast<std::int16_t>(k);
    race.race_position = race_slot_table[k].grid_position;
    car.tick_time = game::tick_stamp(game::clock_ticks());
    if (car.active == 0) continue;
    ++game::car_count;
    car.slot_kind = d < driver_human ? 1 : 2;
    if (d > driver_human && d != driver_empty) {
      race_difficulty() =
          std::min(race_difficulty(), linked_choice_difficulty(static_cast<std::size_t>(d - driver_human)));
      human_cars_present = 1;
    }
    if (d == driver_local_drone && k != 0) {
      car.car_choice = static_cast<std::int16_t>(car_model_of(k));
      car.automatic_input = 1;
      // No snapshot is ever applied to a car stepped here, so its flags are set now instead of by
      // apply_link_car_snapshots.
      car.snapshot_received = 1;
      race.snapshot_received = 1;
    }
    if (k == game::viewed_car) {
      // A negative choice counts as 0. Choice 6 gives model 2, while car_choice keeps the 6
      // outside the demo race.
      car.car_model = static_cast<std::int16_t>(std::max<std::int16_t>(game::chosen_car, 0) % 4);
      car.car_choice = game::demo_race != 0 ? static_cast<std::int16_t>(car_model_of(k))
                                            : std::max<std::int16_t>(game::chosen_car, 0);
      car.snapshot_received = 1;
      race.snapshot_received = 1;
    }
  }
  build_car_lists();
  // Must follow the list build, as the schedule row is taken from the new count of local cars.
  reset_drone_schedule();
}

void sync_cars_frame(game::Runtime& app) { sync_cars_frame(app.simulation_mutex, game_input.load()); }

void sync_cars_frame(std::mutex& mutex, const InputManager* input) {
  // The frame's car sync: every write into the cars (released resets, the latched controls, the
  // flashes the camera steps), the HUD's gauge copies and the race records the frame draws from.
  game::SimulationLock lock(mutex);
  release_reset_cars();
  // Ends the raised limit of a restart. It has to precede the latch, which copies the value into
  // car 0.
  player_crash_limit = 6000;
  latch_car_controls(game::car_sim_records[0]);
  const CarSimRecord& viewed = game::car_sim_records[game::viewed_car];
  hud_tachometer = viewed.tachometer;
  // 2.56 is 1.6 squared, so the root of the result is 1.6 times the speed: a speed of 100 gives
  // 25600, the square of 160.
  hud_speed_squared = static_cast<std::int32_t>(game::dot(viewed.velocity, viewed.velocity) * 2.56f);
  publish_car_states();
  update_view_buttons(input);
}

void publish_car_states() {
  // The poses are brought to the frame's clock before they are published, so the frame doesn't
  // draw cars where the last tick left them.
  extrapolate_frame_poses(game::clock_ticks());
  for (const std::size_t c : game::active_race_slots())
    game::publish_car_state(static_cast<std::uint16_t>(c));
}

} // namespace tvl::neov
