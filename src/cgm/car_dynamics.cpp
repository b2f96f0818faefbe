// The older game's twin of the car physics.
#include "cgm/car_dynamics.hpp"

#include "cgm/road_surface.hpp"
#include "game/car_collisions.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_setup.hpp"
#include "game/road_data.hpp"
#include "game/shared_math.hpp"
#include "game/surface_query.hpp"
#include "game/tyre_model.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

using game::CarRules;
using game::CarSimRecord;
using game::Vec3;

namespace {

// Runs the driving tick of one car by mixing shared physics steps, called with the older rule set,
// with its own tyre, assist, engine and drivetrain steps. drive_car fixes the order: controls and
// crash tests, drivetrain, then step_car_physics for contacts, forces, torques and motion, and
// last the gauges. The steps pass their results on through fields of the CarSimRecord, so moving
// one can make it read values from the previous tick. settle_reset_car is a shorter path without
// engine or tyre forces, and the closing functions decide when a car's state is sent and fill its
// snapshot.
constexpr CarRules rules = CarRules::older;
// Assist yaw torque factor by car model.
constexpr std::array<float, 4> assist_factor{1200.0f, 600.0f, 100.0f, 0.0f};

// The older game drives on its road once a road block is current, until then on the stand-in.
const game::SurfaceQuery* ground() {
  // Chosen anew on each call, so contacts move to the road on the first update after a block
  // becomes current.
  return game::current_road_block != nullptr ? &road_surface : game::surface_query;
}

} // namespace

void apply_car_controls(CarSimRecord& car) { game::apply_car_controls(car, rules); }
void check_car_crash(CarSimRecord& car) { game::check_car_crash(car, rules); }
void collide_with_other_cars(CarSimRecord& car) { game::collide_with_other_cars(car, rules); }
void glide_car_to_reset(CarSimRecord& car) { game::glide_car_to_reset(car, rules); }

void update_wheel_contacts(CarSimRecord& car) {
  game::update_ground_contacts(car, rules, ground());
  collide_with_other_cars(car);
}

void update_tyre_frame(CarSimRecord& car, std::size_t w, float steer_angle) {
  // In these fixed-point matrices 16384 stands for 1.0, so this is the identity: a wheel pointing
  // straight ahead.
  game::FixedMatrix3 frame{16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  if (steer_angle != 0.0f) {
    const std::int16_t a = game::radians_to_fixed_angle(steer_angle);
    const std::int16_t s = game::fixed_sin(a), c = game::fixed_cos(a);
    frame = {c, static_cast<std::int16_t>(-s), 0, s, c, 0, 0, 0, 16384};
  }
  // Only the ground's pitch along the car turns the frame.
  const auto& g = car.wheel_contact[w].fixed;
  const auto& o = car.orientation.fixed;
  // Dot product of the contact matrix's third column with one column of the car's orientation; the
  // division brings the product back to the 16384 scale. A level car on level ground gives 0 for
  // column 0 and 16384 for column 2. Column 1 is never asked for, which is how sideways tilt is
  // left out.
  const auto along = [&g, &o](int col) {
    return (std::int32_t{g[2]} * o[col] + std::int32_t{g[5]} * o[3 + col] + std::int32_t{g[8]} * o[6 + col]) /
           16384;
  };
  const auto [nx, nz] = game::normalise_fixed_2d(along(0), along(2));
  game::rotate_fixed_columns(static_cast<std::int16_t>(nx), static_cast<std::int16_t>(nz), frame);
  game::Orientation& tyre = car.tyre_frame[w];
  tyre.fixed = frame;
  // The slip below is worked out with the float matrix, so it must be refreshed from the fixed one
  // first.
  tyre.refresh_float();
  // The wheel's own velocity: that of the body plus what the body's rotation adds at the wheel's
  // offset.
  const Vec3 v = car.velocity + game::cross(car.angular_velocity, car.wheel_offset[w]);
  car.tyre_slip[w] = game::to_body(tyre.matrix, v);
}

void wheel_forces(CarSimRecord& car, std::size_t w, std::size_t p) {
  game::suspension_tyre_forces(car, w, p, 1.0f, 1.0f);
}

void compute_tyre_forces(CarSimRecord& car) {
  game::begin_tyre_step(car);
  // Only wheels 0 and 1 steer; the rear pair gets a zero angle and skips the steering rotation.
  for (std::size_t w = 0; w < 4; ++w) update_tyre_frame(car, w, w < 2 ? car.steer_angle : 0.0f);
  wheel_forces(car, 0, 1);
  wheel_forces(car, 1, 0);
  // The accelerator eases front-wheel braking.
  for (std::size_t w = 0; w < 2; ++w) {
    // A negative x force is braking. At accelerator 0.75 a force of -1000 shrinks to -250, and at
    // full accelerator it vanishes; forward force is untouched.
    if (car.tyre_force[w].x < 0.0f) car.tyre_force[w].x *= 1.0f - car.accelerator;
  }
  wheel_forces(car, 2, 3);
  wheel_forces(car, 3, 2);
  const float vx = car.velocity.x;
  const float drag = car.drag_coefficient * vx * vx + car.rolling_drag;
  // The speed-dependent part opposes the motion, while the 30 pulls backwards in both cases. With
  // a coefficient of 0.5 and rolling drag of 100, vx 20 gives -330 and vx -20 gives 270.
  car.drag_force = {vx > 0.0f ? -(drag + 30.0f) : drag - 30.0f, 0.0f, 0.0f};
  if (car.surface_kind[2] == 1 && car.surface_kind[3] == 1) car.drag_force.x += -10.0f * vx;
}

void update_tyre_forces(CarSimRecord& car) {
  compute_tyre_forces(car);
  game::sum_forces(car, rules);
}

void update_assist_torque(CarSimRecord& car) {
  // Cleared first so that the early returns below leave no torque from the previous tick.
  car.assist_torque = {};
  const Vec3 v = car.velocity;
  const bool nose_blocked = car.corner_force[0].x < 0.0f || car.corner_force[1].x < 0.0f;
  // A car that is upright, slow and rolling back with its nose pushed against something gets a
  // fixed yaw torque that turns it free. Its sign follows the steering, and zero steering counts
  // as negative.
  if (car.speed < 5.0f && v.x < 0.0f && car.orientation.matrix[8] > 0.0f && nose_blocked) {
    car.assist_torque.z = car.steer_angle > 0.0f ? 90000.0f : -90000.0f;
    return;
  }
  // True when yaw rate and sideways velocity have opposite signs; if either is zero there is no
  // slide to correct.
  const bool sliding_out = car.angular_velocity.z * v.y < 0.0f;
  if (car.driven_here == 1) {
    car.assist_torque.z = sliding_out ? v.y * 100.0f : 0.0f;
    return;
  }
  if (!sliding_out) return;
  // The mask keeps the index within the four factors, so model 6 uses entry 2, which is 100.
  const float b = assist_factor[static_cast<std::size_t>(car.car_model & 3)];
  // d is 0 when the car moves straight ahead and grows as it points away from its path. Below a
  // speed of 0.1 it is forced to 0 to avoid dividing by almost nothing.
  const float d = car.speed < 0.1f ? 0.0f : 1.0f - v.x / car.speed;
  const float e = d * d * d * d;
  // The accelerator blends between d to the fourth power and d itself. For d = 0.5 the weight is
  // 0.0625 with the pedal up and 0.5 with it fully down.
  const float g = b * car.speed * ((d - e) * car.accelerator + e);
  car.assist_torque.z = v.y > 0.0f ? g : -g;
}

std::int32_t engine_torque_lookup(const CarSimRecord& car, std::int32_t rpm, std::int32_t throttle,
                                  const game::EngineTorqueTable& table) {
  const std::int32_t idle = table[0][0];
  const bool engine_on = car.engine_switches[0] != 0;
  const bool idle_hold = car.engine_switches[1] != 0;
  // Without idle hold the engine resists in proportion to its speed: 250 rpm with an idle entry of
  // 40 gives -20. At 500 this meets the -idle of a switched-off engine.
  if (rpm >= 0 && rpm < 500) return idle_hold ? idle : -(rpm * idle) / 500;
  if (rpm < -1000) return 70;
  // Covers -1000 to -1 rpm, linear in the row's last-used entry: -500 rpm with an entry of 60
  // gives -30, plus the idle torque while idle hold is on.
  if (rpm < 0) return rpm * table[0][11] / 1000 + (idle_hold ? idle : 0);
  if (!engine_on) return -idle;
  if (rpm < 1000 && idle_hold) return idle;
  return game::torque_table_lookup(car.rpm_step, rpm, throttle, table);
}

void compute_engine_torque(CarSimRecord& car) {
  const std::int32_t rpm = game::engine_rpm(car);
  const std::int32_t throttle = game::engine_throttle(car);
  // Loose ground at speed takes the flatter second table.
  if (car.surface_kind[2] == 1 && car.surface_kind[3] == 1 && car.speed > 40.0f) {
    car.engine_torque = static_cast<float>(engine_torque_lookup(car, rpm, throttle, *car.second_table)) *
                        car.gear_torque_factor[3];
  } else {
    // First and second gear have their own factor; every other gear value shares the third.
    const std::size_t column = car.gear == 1 ? 0 : car.gear == 2 ? 1 : 2;
    car.engine_torque = static_cast<float>(engine_torque_lookup(car, rpm, throttle, *car.torque_table)) *
                        car.gear_torque_factor[column];
  }
  game::apply_part_gear_cut(car);
}

void update_drivetrain(CarSimRecord& car) {
  // Shifting comes first so that the torque and ratio below use the gear just chosen.
  if (car.automatic != 0) game::auto_shift(car, rules);
  compute_engine_torque(car);
  game::update_gear_ratio(car, rules);
  car.rear_wheel_speed = (car.wheel[2].wheel_speed + car.wheel[3].wheel_speed) * 0.5f;
  game::update_clutch_and_engine(car, rules, 1.0f);

  const float drive = car.drive_torque;
  const float z2 = car.tyre_force[2].z, z3 = car.tyre_force[3].z;
  // Load on a tyre is a negative z force. Under 500 in total, or with load splitting off, the
  // torque is halved; this also keeps the divisor in the last branch away from zero.
  if (car.load_split_drive == 0 || z2 + z3 > -500.0f) {
    car.wheel_torque[2] += drive * 0.5f;
    car.wheel_torque[3] += drive * 0.5f;
  } else if (z2 >= 0.0f) {
    car.wheel_torque[2] = 0.0f;
    car.wheel_torque[3] = drive;
  } else if (z3 >= 0.0f) {
    car.wheel_torque[2] = drive;
    car.wheel_torque[3] = 0.0f;
  } else {
    // Shares the torque by load: with 1000 of drive and loads of -2000 and -3000, the wheels get
    // 400 and 600.
    car.wheel_torque[2] = drive * z2 / (z2 + z3);
    car.wheel_torque[3] = drive * z3 / (z2 + z3);
  }
  car.wheel[2].inv_inertia = 2.0f * car.drive_inv_inertia;
  car.wheel[3].inv_inertia = 2.0f * car.drive_inv_inertia;
}

void step_car_physics(CarSimRecord& car) {
  update_wheel_contacts(car);
  update_tyre_forces(car);
  update_assist_torque(car);
  game::sum_torques(car, rules);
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
  game::update_steering_force_values(car);
  game::update_gauge_values(car);
  // A manual gearbox labouring below 600 rpm with the accelerator down starts the stall sound.
  if (car.automatic == 0 && car.accelerator > 0.5f && std::abs(car.tachometer) < 600) {
    if (car.idle_state == 0) car.idle_state = 1;
  } else if (car.idle_state != 0) {
    car.idle_state = 3;
  }
  game::update_force_extremes(car);
}

void settle_reset_car(CarSimRecord& car) {
  game::reset_car_dynamics(car);
  game::update_ground_contacts(car, rules, ground());
  collide_with_other_cars(car);
  game::integrate_body(car);
  game::update_gauge_values(car);
}

bool car_state_send_due(std::size_t slot, std::int32_t now_ms) {
  const CarSimRecord& car = game::car_sim_records[slot];
  game::CarSendCounters& counters = game::car_send_counters[slot];
  // A car still counting down to its reset is not sent, but the skip is counted.
  if (car.reset_countdown > 0) return game::count_send_decision(counters, false, now_ms);
  bool due = car.reset_countdown == 0;
  if (!due) {
    const Vec3 d = car.render_position - car.position;
    // With a negative countdown, the car is sent after more than 200 ms or once it is 0.25 units
    // from its drawn position; 0.0625 is that distance squared, which saves a root.
    due = now_ms - counters.last_send_ms > 200 || game::dot(d, d) >= 0.0625f;
  }
  return game::count_send_decision(counters, due, now_ms);
}

void pack_car_snapshot(std::size_t slot, std::int64_t clock_ticks) {
  CarSimRecord& car = game::car_sim_records[slot];
  game::pack_link_snapshot(car, clock_ticks);
  // The older game draws a car as it was last sent.
  car.render_orientation = car.orientation.matrix;
  // The link layer (messages to the linked cabinets) sends it; a solo race keeps it here.
}

} // namespace tvl::cgm
