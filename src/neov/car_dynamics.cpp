// The newer game's twin of the car physics.
#include "neov/car_dynamics.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "cgm/race_state.hpp"
#include "game/car_collisions.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_setup.hpp"
#include "game/game_clock.hpp"
#include "game/tyre_model.hpp"
#include "game/race_state.hpp"
#include "neov/car_ticks.hpp"
#include "neov/collision_world.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/effect_events.hpp"
#include "neov/force_elements.hpp"
#include "neov/race_state.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

using game::CarRules;
using game::CarSimRecord;
using game::Vec3;

// Runs the newer game's car simulation on a CarSimRecord, mixing shared game steps, called with
// the newer rules, with its own tyre frames, drivetrain and default tuning. drive_car takes one
// car through a step: controls, crash checks, drivetrain, then step_car_physics for contacts,
// forces and motion. The drivetrain comes before the contacts and tyre forces are renewed, so it
// works with those left by the previous step. reset_car_dynamics and settle_reset_car put a car
// back at its reset point. shift_release_time is atomic and feeds only the clutch ramp.
std::atomic<std::int32_t> shift_release_time{0};
const game::BootValues car_dynamics_boot_values{boot_resets(), shift_release_time};

namespace {

constexpr CarRules rules = CarRules::newer;

void write_tuning_defaults(CarSimRecord& car) {
  car.rear_force_blend = 0.0f;
  car.mass_factor = 1.5f;
  car.accel_factor = 1.0f;
  car.gear_ratio_factor = 1.2f;
  car.shift_speed_factor = 1.0f;
  // Two factors for each axle: wheel_pair_forces takes the first pair for the front wheels and the
  // second for the rear.
  car.tyre_grip_factor = {1.0f, 1.0f, 1.4f, 1.0f};
  car.torque_factor = 1.0f;
  car.clutch_factor = 1.3f;
  car.element_gain_base = 1.0f;
  car.torque_damping = 0.0f;
  car.hang_factor = 0.0f;
  car.element_drag_base = 0.0f;
  car.yaw_assist = 0.0f;
  car.surface_drag_base = 0.0f;
}

// Opposes the wheel's rotation.
float against(float wheel_speed, float torque) { return wheel_speed >= 0.0f ? -torque : torque; }

} // namespace

void run_wheel_probes(std::size_t) {}
void clear_wheel_probes(CarSimRecord& car) { car.wheel_probe = {}; }

void apply_car_controls(CarSimRecord& car) {
  // Moving the shifter early in the countdown at speed takes the player out of the automatic.
  const bool manual_override =
      transmission_choice_enabled[0] == 1 && transmission_choice_enabled[1] == 1 && car.car_number == 0 &&
      car.automatic_input != 0 && game::countdown_elapsed() <= 7999 && gear_changed() &&
      game::shifter_type.load() == game::shifter_h_pattern && car.speedometer > 30.0f;
  // The choice is held in three places, and all are cleared before the shared controls step, so
  // that it already runs with the manual gearbox.
  if (manual_override) {
    car.automatic_input = 0;
    cgm::automatic_transmission = 0;
    // The option the frame latches into car 0 each frame: left at automatic it would undo this.
    automatic_transmission_option = 0;
  }
  game::apply_car_controls(car, rules);
}
void update_steering_force(CarSimRecord& car) { game::update_steering_force_values(car); }
void check_car_crash(CarSimRecord& car) { game::check_car_crash(car, rules); }
void collide_with_other_cars(CarSimRecord& car) { game::collide_with_other_cars(car, rules); }
void glide_car_to_reset(CarSimRecord& car) { game::glide_car_to_reset(car, rules); }

void update_wheel_contacts(CarSimRecord& car) {
  // A negative car index becomes 0 here, as the cast would otherwise turn it into a huge one.
  run_wheel_probes(static_cast<std::size_t>(std::max<int>(car.car_index, 0)));
  set_collision_objects_active(car.car_index);
  game::update_ground_contacts(car, rules);
  collide_with_other_cars(car);
}

void update_tyre_frame(CarSimRecord& car, std::size_t w, float steer_angle) {
  const auto& g = car.wheel_contact[w].fixed;
  const auto& o = car.orientation.fixed;
  // Turns the contact's third column, the ground normal, into the car's axes. Both factors hold
  // 1.0 as 16384, so the division brings the product back to that scale.
  const auto along = [&g, &o](int col) {
    return static_cast<std::int16_t>(
        (std::int32_t{g[2]} * o[col] + std::int32_t{g[5]} * o[3 + col] + std::int32_t{g[8]} * o[6 + col]) /
        16384);
  };
  const game::Fixed3 n{along(0), along(1), along(2)};
  // Radians to a 16-bit angle, where a full turn is 65536: 0.1 becomes 1043.
  const auto a = static_cast<std::int16_t>(game::truncate_i32(steer_angle * 10430.378f));
  const game::Fixed3 side{static_cast<std::int16_t>(-game::fixed_sin(a)), game::fixed_cos(a), 0};
  // On flat ground with no steering, c0 is the car's x axis and c1 its y axis. The side vector may
  // lean out of the ground plane, so c1 is rebuilt from n and c0 to keep the three axes
  // perpendicular.
  const game::Fixed3 c0 = game::cross_fixed(side, n);
  const game::Fixed3 c1 = game::cross_fixed(n, c0);
  game::Orientation& tyre = car.tyre_frame[w];
  tyre.fixed = {c0[0], c1[0], n[0], c0[1], c1[1], n[1], c0[2], c1[2], n[2]};
  // The float matrix has to follow the fixed one before the slip below and the drivetrain's load
  // split use it.
  tyre.refresh_float();
  // The wheel's own velocity: the body's, plus what its spin adds at the wheel, less the motion of
  // the surface beneath. It is worked out in the car's axes, then turned into the tyre's.
  const Vec3 v = car.velocity + game::cross(car.angular_velocity, car.wheel_offset[w]) -
                 game::to_body(car.orientation.matrix, car.surface_velocity[w]);
  car.tyre_slip[w] = game::to_body(tyre.matrix, v);
}

// p is the other wheel of the same axle; axle is the index of that axle's first grip factor, 0 or
// 2.
void wheel_pair_forces(CarSimRecord& car, std::size_t w, std::size_t p) {
  const std::size_t axle = w < 2 ? 0 : 2;
  game::suspension_tyre_forces(car, w, p, car.tyre_grip_factor[axle], car.tyre_grip_factor[axle + 1]);
}

void compute_tyre_forces(CarSimRecord& car) {
  game::begin_tyre_step(car);
  // The frames of all four wheels are ready before the first force call, because each call takes a
  // wheel together with its partner. Only the front wheels steer.
  for (std::size_t w = 0; w < 4; ++w) update_tyre_frame(car, w, w < 2 ? car.steer_angle : 0.0f);
  wheel_pair_forces(car, 0, 1);
  wheel_pair_forces(car, 1, 0);
  wheel_pair_forces(car, 2, 3);
  wheel_pair_forces(car, 3, 2);
  float drag = car.surface_drag_base;
  for (const auto kind : car.surface_kind) {
    // Added for each wheel on surface kind 1, so two such wheels put 20 on top of the base.
    if (kind == 1) drag += 10.0f;
  }
  set_surface_drag(car.car_number, drag);
}

void update_tyre_forces(CarSimRecord& car) {
  compute_tyre_forces(car);
  game::sum_forces(car, rules);
}

void unstick_car(CarSimRecord& car) {
  const auto now = static_cast<float>(game::millisecond_clock.load());
  // A start time of 0 means no push is under way. A push is left alone for 250 ms, then the
  // velocity along x is zeroed, which also fails the test below, so no new push starts in the same
  // call.
  if (car.unstick_started != 0.0f) {
    if (now - car.unstick_started <= 250.0f) return;
    car.velocity.x = 0.0f;
    car.unstick_started = 0.0f;
  }
  const bool nose_blocked = car.corner_force[0].x < 0.0f || car.corner_force[1].x < 0.0f;
  // The matrix test wants the car's z axis within 60 degrees of the world's, which leaves out a
  // car on its side or roof.
  if ((car.flags & 0x10u) == 0 && car.speed < 5.0f && car.velocity.x < 0.0f &&
      car.orientation.matrix[8] > 0.5f && nose_blocked) {
    car.unstick_started = now;
    car.angular_velocity.z += car.steer_angle > 0.0f ? 5.0f : -5.0f;
    car.velocity.x += -50.0f;
  }
}

float engine_torque_lookup(std::int32_t rpm_step, float torque_factor, std::int32_t rpm,
                           std::int32_t throttle, const game::EngineTorqueTable& table) {
  return static_cast<float>(game::torque_table_lookup(rpm_step, rpm, throttle, table)) * torque_factor;
}

void compute_engine_torque(CarSimRecord& car) {
  car.engine_torque = engine_torque_lookup(car.rpm_step, car.torque_factor, game::engine_rpm(car),
                                           game::engine_throttle(car), *car.torque_table);
  // Must follow the lookup, which overwrites engine_torque.
  game::apply_part_gear_cut(car);
}

// Rises from 0 to 1 over 1333 ms after the release: 400 ms gives 0.3. A release time of 0 means
// there is none, and the clutch gets its full factor.
float clutch_launch_factor() {
  const std::int32_t released = shift_release_time.load();
  if (released == 0) return 1.0f;
  const double since = static_cast<double>(game::millisecond_clock.load() - released);
  return static_cast<float>(std::clamp(since / 1333.3333333333333, 0.0, 1.0));
}

void update_drivetrain(CarSimRecord& car) {
  // Shifts first, so that the torque and the gear ratio below belong to the gear now chosen.
  if (car.automatic != 0) game::auto_shift(car, rules);
  compute_engine_torque(car);
  game::update_gear_ratio(car, rules);
  car.rear_wheel_speed = (car.wheel[2].wheel_speed + car.wheel[3].wheel_speed) * 0.5f;
  game::update_clutch_and_engine(car, rules, car.car_index == 0 ? clutch_launch_factor() : 1.0f);

  // Rear drive split by load: an unloaded wheel's share is lost, not passed on.
  const float drive = car.drive_torque;
  // The tyre force along the contact normal, the third column of the tyre frame. Load is negative,
  // here and in the z values.
  const auto normal = [&car](std::size_t w) {
    const auto& m = car.tyre_frame[w].matrix;
    return game::dot(car.tyre_force[w], Vec3{m[2], m[5], m[8]});
  };
  const float c = normal(2) + normal(3);
  const float z2 = car.tyre_force[2].z, z3 = car.tyre_force[3].z;
  car.wheel_torque = {0.0f, 0.0f, drive * 0.5f, drive * 0.5f};
  // The even split stands unless the rear wheels carry at least 500 between them, which also keeps
  // the divisions below away from zero.
  if (car.load_split_drive != 0 && c <= -500.0f) {
    if (z2 >= 0.0f) {
      car.wheel_torque[2] = 0.0f;
    } else if (z3 >= 0.0f) {
      car.wheel_torque[3] = 0.0f;
    } else {
      // With z2 at -3000, z3 at -1000 and c at -4000, a drive of 400 splits into 300 and 100.
      car.wheel_torque[2] = drive * z2 / c;
      car.wheel_torque[3] = drive * z3 / c;
    }
  }

  if (car.brake > 0.0f) {
    for (std::size_t w = 0; w < 4; ++w) {
      const float share = w < 2 ? car.front_brake_share : 1.0f - car.front_brake_share;
      const game::WheelState& wheel = car.wheel[w];
      const float ws = wheel.wheel_speed, slip = car.tyre_slip[w].x, z = car.tyre_force[w].z;
      // Stays 0 for a loaded wheel whose rotation and slip disagree in direction, such as one
      // turning forwards while its slip is zero or backwards.
      float torque = 0.0f;
      if (z >= 0.0f) {
        torque = against(ws, 3000.0f * share * car.brake);
      } else if (!((ws <= 0.0f && slip > 0.0f) || (ws > 0.0f && slip <= 0.0f))) {
        // No more than stops the wheel within this tick.
        const float stop = std::fabs(ws / (wheel.inv_inertia * car.dt));
        const game::TyreParams& tyre = *car.tyre_params[w];
        // Braking is limited by grip as well: load times radius times friction, scaled by the
        // pedal and the axle's share. With ws 20, inv_inertia 0.5 and dt 0.01 the stopping limit
        // is 4000.
        torque = against(ws, std::fmin(stop, std::fabs(z) * tyre.radius * tyre.friction * car.brake * share));
      }
      // Front wheels carry no drive, so the brake torque replaces theirs; at the rear it adds to
      // the drive torque set above.
      car.wheel_torque[w] = w < 2 ? torque : car.wheel_torque[w] + torque;
    }
  }
  // Each rear wheel stands for half the driven inertia, so its inverse is doubled.
  car.wheel[2].inv_inertia = 2.0f * car.drive_inv_inertia;
  car.wheel[3].inv_inertia = 2.0f * car.drive_inv_inertia;
}

// The order matters: contacts feed the tyre forces, forces and torques are complete before they
// become accelerations, and velocities are integrated before the body moves. unstick_car changes
// velocities directly, so it too comes before the integration.
void step_car_physics(CarSimRecord& car) {
  update_wheel_contacts(car);
  update_tyre_forces(car);
  game::sum_torques(car, rules);
  apply_force_elements(car);
  unstick_car(car);
  game::compute_accelerations(car, rules);
  game::integrate_velocities(car);
  game::integrate_body(car);
}

void drive_car(CarSimRecord& car) {
  apply_car_controls(car);
  game::apply_crash_override(car, rules);
  check_car_crash(car);
  update_drivetrain(car);
  step_car_physics(car);
  game::update_gauge_values(car);
  game::update_force_extremes(car);
}

void reset_car_dynamics(CarSimRecord& car) {
  // A car with its own tuning set keeps its factors. The defaults go in before init_car_dynamics,
  // so that it starts from final values.
  if (car.tuning_set == 0) write_tuning_defaults(car);
  game::clear_car_dynamics(car);
  game::init_car_dynamics(car, car_model);
  load_default_force_elements(car);
  game::reset_car_step_values(car);
  game::place_car_at_reset_point(car);
  clear_wheel_probes(car);
  // The newer game keeps no road cursors: its contact state is the forces alone.
  game::clear_car_contact_forces(car);
  clear_car_motion(car);
  car.crashed = 0;
  car.crash_force_filtered = 0.0f;
}

void settle_reset_car(CarSimRecord& car) {
  // The record's type belongs to game, so an unqualified call would also search that namespace;
  // the prefix pins the call to the function above.
  neov::reset_car_dynamics(car);
  // Contacts are found at the new place and the body is integrated once, without controls,
  // drivetrain or tyre forces, so that the gauges are refreshed from a settled car.
  update_wheel_contacts(car);
  game::integrate_body(car);
  game::update_gauge_values(car);
}

} // namespace tvl::neov
