// The shared per-tick car update of both games.
#include "game/car_dynamics.hpp"

#include "game/boot_reset.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/shared_math.hpp"
#include "game/surface_query.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

// Advances one car by one tick, with CarRules choosing between the two games' formulas.
// set_car_step measures the time step and apply_car_controls turns inputs into steering, pedals
// and gear. Ground contacts and tyre forces are gathered by sum_forces and sum_torques, turned
// into accelerations, then integrated into velocity, position and orientation. Velocities and
// forces are kept in body axes, positions in world axes. The remaining functions derive crash
// state, gauges and steering feel from the result, move a car through a reset, and pack its state
// into the link snapshot.
bool time_out_coasting = false;
std::uint8_t race_ended = 0;
std::atomic<bool> crash_immunity = false;
std::atomic<bool> physics_effect = false;
std::atomic<bool> no_auto_reset = false;
std::atomic<bool> hold_race_timer = false;
// Scales down gravity for car 0 in sum_forces while all its wheels are off the ground.
float latched_clutch_pedal = 0.0f;

std::array<CarSendCounters, race_car_count> car_send_counters{};

const BootValues car_dynamics_boot_values{shared_boot_resets(), time_out_coasting,    race_ended,
                                          crash_immunity,       physics_effect,       no_auto_reset,
                                          hold_race_timer,      latched_clutch_pedal, car_send_counters};

namespace {

constexpr std::uint16_t mode_pre_race = 14;
// The shortest step the clock gives a car.
constexpr float shortest_step = 0.001f;
constexpr std::uint32_t flag_reset_glide = 0x8;
// Bump direction by the mask of bumped wheels, 512 units a turn.
constexpr std::array<std::int16_t, 16> bump_directions{0,   64, 448, 0,   192, 128, 0,   64,
                                                       320, 0,  384, 448, 256, 192, 320, 0};

// Crash immunity covers car 0 only; the other cars can crash whatever its setting.
bool may_crash(const CarSimRecord& car) { return !(car.car_index == 0 && crash_immunity); }

// A finished or coasting car brakes at a rate independent of the tick length.
float blend_brake(float brake, double base, float dt) {
  // The unbraked share shrinks by base for every 0.005 s, and powers multiply, so splitting the
  // time into more ticks changes nothing. From no brake, one second at base 0.99 reaches about
  // 0.87, and at 0.999 about 0.18.
  return static_cast<float>(1.0 - std::pow(base, double{dt} * 200.0) * (1.0 - double{brake}));
}

// A sign that softens at low speed, so brake torque does not flip at full strength around
// standstill: 5 gives 0.5 and 1 gives 0.2. It never returns 0; a speed of exactly 0 gives -0.2.
float soft_sign(float s) {
  if (s >= 10.0f) return 1.0f;
  if (s >= 2.0f) return s / 10.0f;
  if (s > 0.0f) return 0.2f;
  if (s > -2.0f) return -0.2f;
  if (s > -10.0f) return s / 10.0f;
  return -1.0f;
}

Vec3 min_each(Vec3 a, Vec3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
Vec3 max_each(Vec3 a, Vec3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }

} // namespace

void set_car_step(CarSimRecord& car, std::int64_t clock_ticks) {
  const double elapsed = static_cast<double>(ticks_since(car.tick_time, clock_ticks)) * 0.00001;
  // Clock ticks are hundred-thousandths of a second. A gap over 0.1 s is cut to 0.1 and the rest
  // is lost, since tick_time moves on to now regardless.
  const float step_dt = static_cast<float>(std::clamp(elapsed, 0.001, 0.1));
  car.tick_time = tick_stamp(clock_ticks);
  // Only wheel 0's level counts, as the last update_ground_contacts left it. Level 3 makes the car
  // run about 1.2 times as fast before the other two factors.
  car.time_scale = (1.0f + 0.06667f * static_cast<float>(car.time_scale_level[0])) * car.catch_up_factor *
                   car.group_factor;
  // Factors a race set-up has not written yet (0) or a broken one would stop the car or fill it
  // with NaN; the car then runs unscaled.
  if (!(car.time_scale > 0.0f) || !std::isfinite(car.time_scale)) car.time_scale = 1.0f;
  car.step = step_dt * car.time_scale;
}

void apply_car_controls(CarSimRecord& car, CarRules rules) {
  // A step that never went through set_car_step must not reach the integration as 0 or NaN.
  car.dt = car.step > 0.0f && std::isfinite(car.step) ? car.step : shortest_step;
  car.inv_dt = 1.0f / car.dt;
  const float scale = 1.0f / 4096.0f;
  if (rules == CarRules::newer) {
    // The newer rules treat input times limit as a slope: full input 4096 with a limit of 0.5
    // gives atan(0.5), about 0.464, where the older rules give 0.5.
    car.steer_angle = static_cast<float>(std::atan(double{static_cast<float>(car.steering_input)} *
                                                   double{car.max_steer_angle} * (1.0 / 4096.0)));
  } else {
    car.steer_angle = static_cast<float>(car.steering_input) * scale * car.max_steer_angle;
  }
  car.clutch = static_cast<float>(car.clutch_input) * scale;

  // An index outside the table is clamped so the record lookup stays in bounds.
  const auto slot = static_cast<std::size_t>(std::clamp<int>(car.car_index, 0, car_slot_count - 1));
  if (car_race_records[slot].finished == 1) {
    // Starts from the brake value of the previous tick, so the brake builds up gradually instead
    // of jumping.
    car.brake = blend_brake(car.brake, 0.99, car.dt);
    car.clutch = 1.0f;
    car.accelerator = 0.0f;
  } else if (time_out_coasting || race_ended == 1) {
    car.brake = blend_brake(car.brake, 0.999, car.dt);
    car.clutch = 1.0f;
    car.accelerator = 0.0f;
  } else {
    car.brake = static_cast<float>(car.brake_input) * scale;
  }
  // The blend above only approaches 1, so this snap is what completes it. It also makes a pedal
  // input of 4056 or more out of 4096 full braking.
  if (car.brake > 0.99f) car.brake = 1.0f;

  car.automatic = car.automatic_input;
  // With the automatic on, gear is left alone here, while selected_gear still follows the input.
  if (car.automatic == 0) car.gear = car.gear_input;
  car.selected_gear = car.gear_input;
  if (rules == CarRules::older) car.engine_switches = car.engine_switch_input;

  if (game_mode == mode_pre_race) {
    car.gear = 0;
    car.selected_gear = 0;
    car.clutch = 1.0f;
    car.brake = 1.0f;
  } else if (car.gear < -6 || car.gear > 4) {
    car.gear = 0;
  }
  car.crash_force_limit = std::int32_t{car.crash_limit_input} * 100;

  if (rules == CarRules::older) {
    for (std::size_t w = 0; w < 4; ++w) {
      // Assigned, not added, so any other torque for the wheel has to be added after this. The
      // sign opposes the wheel's rotation.
      car.wheel_torque[w] = -car.brake_capacity[w] * car.brake * soft_sign(car.wheel[w].wheel_speed);
    }
  }
}

// Has to run after apply_car_controls, which writes steering, clutch and brake afresh each tick.
// The newer rules hold brake and clutch fully on during a crash, the older ones release both.
void apply_crash_override(CarSimRecord& car, CarRules rules) {
  if (car.crashed == 0) return;
  const float held = rules == CarRules::newer ? 1.0f : 0.0f;
  car.steer_angle = 0.0f;
  car.brake = held;
  car.clutch = held;
  car.accelerator = 0.0f;
}

// Each test can only set crashed, never clear it, and each asks may_crash first. It reads
// force_sum, so sum_forces must have run for the tick.
void check_car_crash(CarSimRecord& car, CarRules rules) {
  const bool newer = rules == CarRules::newer;
  const bool may = may_crash(car);
  const double velocity_sum = double{car.velocity.x} + car.velocity.y + car.velocity.z;
  if (std::fabs(velocity_sum) > (newer ? 600.0 : 400.0) && may) car.crashed = 1;

  // Weight of the new force in a running average: a step of 0.005 s gives 0.25, and from 0.01 s on
  // it stays at 0.5. A single short spike is thereby damped before it meets the limit.
  const float a = std::fmin(0.5f, car.dt * 50.0f);
  const Vec3 f = car.force_sum;
  const float force = newer ? length(f) : f.x + f.y + f.z;
  car.crash_force_filtered = force * a + (1.0f - a) * car.crash_force_filtered;
  if (std::fabs(double{car.crash_force_filtered}) > double(car.crash_force_limit) && may) {
    car.crashed = 1;
    // Cleared so that the spike behind this crash does not trip the limit again on the next tick.
    car.crash_force_filtered = 0.0f;
  }
  const Vec3 cf = car.collision_force;
  // With physics_effect on, car contact alone is enough to crash, however light.
  if (physics_effect && cf.x + cf.y + cf.z != 0.0f && may) {
    car.crashed = 1;
    car.crash_force_filtered = 0.0f;
  }

  // A new bump is worked out only when bump_level_heard has caught up with the last one, so a
  // pending bump is not overwritten.
  if (car.car_index == 0 && car.bump_level == car.bump_level_heard) {
    std::int32_t level = 0;
    unsigned mask = 0;
    for (unsigned w = 0; w < 4; ++w) {
      const float c = car.suspension_compression[w];
      if (c > 1.8f) {
        mask |= 1u << w;
        level = 3;
        break;
      }
      // A wheel joins the mask only when it raises the level. Compressions of 1.0 and then 1.4 set
      // both bits and end at level 2; in the reverse order only the first wheel counts.
      if (c > 1.3f && level < 2) {
        mask |= 1u << w;
        level = 2;
      } else if (c > 0.9f && level == 0) {
        mask |= 1u << w;
        level = 1;
      }
    }
    car.bump_level = level;
    car.bump_direction = bump_directions[mask];
  }

  if (std::fabs(car.angular_velocity.z) > 10.0f && may) car.crashed = 1;

  car.upside_down = 0;
  const Matrix3& ground = car.wheel_contact[0].matrix;
  const Matrix3& m = car.orientation.matrix;
  // Cosine of the angle between the car's vertical axis and that of the ground under wheel 0;
  // below -0.7071 the car is tilted by more than 135 degrees.
  const float facing = ground[2] * m[2] + ground[5] * m[5] + ground[8] * m[8];
  // Kind 6 is what update_ground_contacts stores for a wheel off the ground.
  const bool all_down =
      std::none_of(car.surface_kind.begin(), car.surface_kind.end(), [](auto k) { return k == 6; });
  if (facing < -0.7071f && all_down) {
    if (may) car.crashed = 1;
    car.upside_down = 1;
    if (newer) {
      // Writes 1 into the two-bit field at bits 22 and 23, whatever it held.
      car.flags = (car.flags & ~0xC00000u) | 0x400000u;
    } else {
      car.flags |= 0xC0u;
    }
  }

  const auto& t = car.suspension_travel;
  const auto& cf4 = car.corner_force;
  const bool roof_pair = (cf4[0].z != 0.0f && cf4[3].z != 0.0f) || (cf4[1].z != 0.0f && cf4[2].z != 0.0f);
  // A negative sum means the wheels hang free on balance while a pair of body corners carries
  // load. Above a speed of 100 the car is marked upside down but does not crash yet.
  if (t[0] + t[1] + t[2] + t[3] < 0.0f && roof_pair) {
    if (car.speed < 100.0f && may) car.crashed = 1;
    car.upside_down = 1;
    // The older game counts roof landings in bits 22 and 23.
    if (!newer && (car.flags & 0x800000u) == 0) car.flags += 0x400000u;
  }
}

// The ground queries use these points, so they must be refreshed whenever position, orientation or
// compression changes; integrate_body does so at its end.
void update_wheel_and_corner_points(CarSimRecord& car, bool with_travel) {
  const Matrix3& m = car.orientation.matrix;
  for (std::size_t w = 0; w < 4; ++w) {
    Vec3 hub = car.wheel_offset[w];
    // Compression moves the hub up into the body, towards smaller z.
    if (with_travel) hub.z -= car.suspension_compression[w];
    car.wheel_world_position[w] = car.position + multiply(m, hub);
    car.corner_world_position[w] = car.position + multiply(m, car.body_corner[w]);
  }
}

void update_ground_contacts(CarSimRecord& car, CarRules rules) {
  update_ground_contacts(car, rules, surface_query);
}

// Clears the contact forces, so a car-to-car force counts only if it is written after this call
// and before sum_forces. With no query, corners get no force and wheels are taken to be 3 units
// clear of the ground.
void update_ground_contacts(CarSimRecord& car, CarRules rules, const SurfaceQuery* ground_query) {
  const bool newer = rules == CarRules::newer;
  const Matrix3& m = car.orientation.matrix;
  car.collision_force = {};
  car.corner_force = {};
  car.surface_velocity = {};
  std::array<std::int32_t, 4> corner_kind{6, 6, 6, 6};
  for (std::size_t k = 0; k < 4; ++k) {
    // Velocity of the corner itself, including the part that comes from the car's rotation; it is
    // turned into world axes for the query.
    const Vec3 body_velocity = car.velocity + cross(car.angular_velocity, car.body_corner[k]);
    if (ground_query == nullptr) continue;
    const CornerGround ground =
        ground_query->corner(car, k, car.corner_world_position[k], multiply(m, body_velocity));
    car.corner_force[k] = ground.force;
    corner_kind[k] = ground.kind;
  }
  for (std::size_t w = 0; w < 4; ++w) {
    WheelGround ground;
    ground.depth = -3.0f;
    if (ground_query != nullptr) ground = ground_query->wheel(car, w, car.wheel_world_position[w]);
    car.wheel_contact[w] = ground.frame;
    car.wheel_contact[w].refresh_fixed_point();
    car.surface_kind[w] = ground.kind;
    car.surface_code[w] = ground.code;
    car.time_scale_level[w] = ground.time_scale_level;
    car.road_words[w] = ground.road_word;
    car.road_words[w + 4] = ground.route_word;
    if (newer) car.surface_velocity[w] = ground.surface_velocity;
    // The wheel point already includes the old compression, so depth is only the change. A
    // compression of 0.5 and a depth of 0.1 give a travel of 0.6.
    const float travel = car.suspension_compression[w] + ground.depth;
    const float old_extension = car.suspension_extension[w];
    car.suspension_extension[w] = -travel;
    car.suspension_travel[w] = std::clamp(travel, -3.0f, 3.0f);
    car.suspension_compression[w] = std::fmax(0.0f, car.suspension_travel[w]);
    if (car.suspension_travel[w] < 0.0f) {
      car.surface_code[w] = 6;
      // Overrides the kind the query gave, so a wheel hanging above a deadly surface does not
      // trigger the check below.
      car.surface_kind[w] = 6;
    }
    // Negative while the spring is being squeezed: an extension going from -0.5 to -0.6 in 0.005 s
    // gives -20. The clamp keeps a sudden step in the ground from producing a huge rate.
    car.suspension_rate[w] =
        std::clamp((car.suspension_extension[w] - old_extension) * car.inv_dt, -40.0f, 40.0f);
  }
  // Surface kind 3 under a wheel or body corner crashes the car with code 2, unless it has already
  // crashed or a reset is in progress.
  if (newer && car.crashed == 0 && car.reset_countdown < 0 && may_crash(car)) {
    const auto deadly = [](std::int32_t kind) { return kind == 3; };
    if (std::any_of(car.surface_kind.begin(), car.surface_kind.end(), deadly) ||
        std::any_of(corner_kind.begin(), corner_kind.end(), deadly)) {
      car.crashed = 2;
    }
  }
}

// Must run before sum_torques, because a locked rear axle rewrites the rear tyre forces in place
// and the torques have to use the shared values.
void sum_forces(CarSimRecord& car, CarRules rules) {
  car.gravity_body = to_body(car.orientation.matrix, car.gravity_force);
  const bool airborne =
      std::all_of(car.surface_kind.begin(), car.surface_kind.end(), [](auto k) { return k == 6; });
  if (rules == CarRules::newer && car.car_index == 0 && airborne) {
    // With the pedal value at 1 and a hang_factor of 0.3, gravity drops to 70 percent and the car
    // stays in the air longer.
    car.gravity_body = car.gravity_body * (1.0f - latched_clutch_pedal * car.hang_factor);
  }
  if (car.rear_axle_locked == 1) {
    float& f2 = car.tyre_force[2].x;
    float& f3 = car.tyre_force[3].x;
    const float mean = (f2 + f3) * 0.5f;
    if (rules == CarRules::older) {
      f2 = mean;
      f3 = mean;
    } else if (mean > 0.0f) {
      const float blend = car.rear_force_blend;
      // Mixes a wheel's own force with the mean: forces of 1000 and 200 at a blend of 0.25 become
      // 700 and 500, with the same total. If the opposite wheel is off the ground, this wheel's
      // force becomes 0.
      const float new2 = car.surface_kind[3] == 6 ? 0.0f : f2 * blend + (1.0f - blend) * mean;
      const float new3 = car.surface_kind[2] == 6 ? 0.0f : f3 * blend + (1.0f - blend) * mean;
      f2 = new2;
      f3 = new3;
    }
  }
  Vec3 sum = car.gravity_body + car.collision_force;
  for (std::size_t w = 0; w < 4; ++w) sum = sum + car.tyre_force[w] + car.corner_force[w];
  if (rules == CarRules::older) sum = sum + car.drag_force;
  car.force_sum = sum;
}

void sum_torques(CarSimRecord& car, CarRules rules) {
  Vec3 torque{};
  // Cross product of offset and force with the offset's z left out, so the height at which a force
  // acts does not matter.
  const auto add = [&torque](Vec3 offset, Vec3 f) {
    torque.x += offset.y * f.z;
    torque.y -= offset.x * f.z;
    torque.z += offset.x * f.y - offset.y * f.x;
  };
  for (std::size_t w = 0; w < 4; ++w) {
    if (rules == CarRules::older || car.surface_kind[w] != 6) add(car.wheel_offset[w], car.tyre_force[w]);
    add(car.wheel_offset[w], car.corner_force[w]);
  }
  if (rules == CarRules::newer) {
    // Acts only while yaw rate and sideways velocity have opposite signs. A sideways velocity of
    // -10 with an assist of 50 adds -500 against a positive yaw rate.
    if (car.yaw_assist != 0.0f && car.angular_velocity.z * car.velocity.y < 0.0f) {
      torque.z += car.velocity.y * car.yaw_assist;
    }
  } else {
    torque = torque + car.assist_torque;
  }
  car.torque_sum = torque;
}

// accel_factor scales linear acceleration only; turning is unaffected.
void compute_accelerations(CarSimRecord& car, CarRules rules) {
  const float factor = rules == CarRules::newer ? car.accel_factor : 1.0f;
  car.linear_accel = car.force_sum * (car.inv_mass * factor);
  car.angular_accel = {car.torque_sum.x * car.inv_inertia.x, car.torque_sum.y * car.inv_inertia.y,
                       car.torque_sum.z * car.inv_inertia.z};
}

void integrate_velocities(CarSimRecord& car) {
  car.velocity = car.velocity + car.linear_accel * car.dt;
  car.speed = length(car.velocity);
  // The whole vector is scaled, so the cap at 1000 keeps the direction of travel.
  if (car.speed > 1000.0f) {
    car.velocity = car.velocity * (1000.0f / car.speed);
    car.speed = 1000.0f;
  }
  car.angular_velocity = car.angular_velocity + car.angular_accel * car.dt;
}

// The order matters: velocity goes to world axes with the old orientation and returns with the new
// one. Without that round trip, turning the body would swing the direction of travel along with
// it.
void integrate_body(CarSimRecord& car) {
  const float dt = car.dt;
  car.world_accel = multiply(car.orientation.matrix, car.linear_accel);
  car.world_velocity = multiply(car.orientation.matrix, car.velocity);
  const Vec3 move = car.world_velocity * dt;
  EulerAngles{move.x, move.y, move.z}.advance(car.position_accumulator, car.position);
  const Vec3 turn = car.angular_velocity * dt;
  EulerAngles{turn.x, turn.y, turn.z}.rotate_orientation(car.orientation);
  car.velocity = to_body(car.orientation.matrix, car.world_velocity);
  update_wheel_and_corner_points(car, true);
  car.sim_time += dt;
}

void update_gauge_values(CarSimRecord& car) {
  // A wheel without tyre parameters counts as having radius 1.
  const float r2 = car.tyre_params[2] != nullptr ? car.tyre_params[2]->radius : 1.0f;
  const float r3 = car.tyre_params[3] != nullptr ? car.tyre_params[3]->radius : 1.0f;
  car.speedometer =
      (car.wheel[2].wheel_speed * r2 + car.wheel[3].wheel_speed * r3) * 0.5f * 0.6818181818181818f;
  // Clamped before the cast, since the value must fit in 16 bits.
  car.tachometer = static_cast<std::int16_t>(
      std::clamp(truncate_i32(car.engine_speed * 9.549296585513721f * 0.9f), -32768, 32767));
}

void update_steering_force_values(CarSimRecord& car) {
  const Vec3 f0 = car.tyre_force[0], f1 = car.tyre_force[1];
  // With no vertical force on either front tyre there is nothing to feel, so torque and damping go
  // to 0 and the spring takes a fixed value.
  if (f0.z + f1.z == 0.0f) {
    car.ffb_torque = 0.0f;
    car.ffb_damping = 0.0f;
    car.ffb_spring = 32.0f;
    return;
  }
  car.ffb_torque = (f0.y + f1.y) * car.ffb_gain - (f0.x + f1.x) * car.ffb_gain * car.steer_angle;
  // After a crash and in the first half second the torque is limited and cut to 30 percent, so it
  // stays within about 1229 either way.
  if (car.crashed != 0 || car.sim_time < 0.5f)
    car.ffb_torque = std::clamp(car.ffb_torque, -4096.0f, 4096.0f) * 0.3f;
  const float vx = std::fabs(car.velocity.x);
  // Rises in a straight line to full at 88; a forward speed of 44 gives half.
  car.ffb_damping = vx < 88.0f ? vx * car.ffb_damping_full / 88.0f : car.ffb_damping_full;
  // Both front wheels at 10 give 50, which puts the spring halfway between its slow and fast
  // values.
  const float s = std::fabs((car.wheel[0].wheel_speed + car.wheel[1].wheel_speed) * 2.5f);
  car.ffb_spring = s < 100.0f ? car.ffb_spring_slow - (car.ffb_spring_slow - car.ffb_spring_fast) * s / 100.0f
                              : car.ffb_spring_fast;
}

// Only the viewed car gathers extremes, which build up over ticks until take_force_extremes
// empties them.
void update_force_extremes(CarSimRecord& car) {
  if (car.car_index != static_cast<std::int16_t>(viewed_car)) return;
  car.collision_force_max = max_each(car.collision_force_max, car.collision_force);
  car.collision_force_min = min_each(car.collision_force_min, car.collision_force);
  for (const Vec3& f : car.corner_force) {
    car.corner_force_max = max_each(car.corner_force_max, f);
    car.corner_force_min = min_each(car.corner_force_min, f);
  }
}

Vec3 take_force_extremes(CarSimRecord& car) {
  const Vec3 high{100000.0f, 100000.0f, 100000.0f};
  const auto below = [&high](Vec3 v) { return min_each(v, high); };
  const auto above = [&high](Vec3 v) { return max_each(v, high * -1.0f); };
  // Highs and lows are added, so an even shake cancels out and a one-sided push remains: a high of
  // 50000 and a low of -20000 return 0.6. Each part is limited to 100000 first.
  const Vec3 sum = below(car.corner_force_max) + above(car.corner_force_min) +
                   below(car.collision_force_max) + above(car.collision_force_min);
  // Restarting from zero means a high is never negative and a low never positive.
  car.corner_force_max = car.corner_force_min = car.collision_force_max = car.collision_force_min = {};
  return sum * 2e-5f;
}

void glide_car_to_reset(CarSimRecord& car, CarRules) {
  const bool viewed = car.car_index == static_cast<std::int16_t>(viewed_car);
  // The apex is fixed by the two end points, so it is worked out again on every tick.
  Vec3 apex{};
  interpolate_by_range(car.reset_position, car.respawn_position, 0.0f, 1500.0f, 750.0f, apex);
  // Lifts the apex by an eighth of the distance, smaller z being higher: 400 units give 50, and
  // from 800 on it stays at 100.
  apex.z -= std::fmin(100.0f, length(car.respawn_position - car.reset_position) / 8.0f);
  if (car.reset_countdown == 0) car.flags |= flag_reset_glide;
  car.reset_countdown = static_cast<std::int16_t>(car.reset_countdown + 1);
  const auto e = static_cast<std::int16_t>(millisecond_clock.load() - car.reset_started_ms);
  std::int32_t previous = 0;
  if (e > 1500) {
    // A negative countdown ends the reset; pack_link_snapshot and the deadly surface check treat 0
    // and up as still resetting.
    car.reset_countdown = -2;
    if (viewed || car.driven_here == 1) car.released = 0;
    if (viewed) change_lamps(previous, -257);
    return;
  }
  if (viewed) change_lamps(previous, 256);
  car.flags &= ~flag_crash_hold;
  // The second half moves evenly from the apex to the respawn point and leaves the orientation as
  // the first half set it.
  if (e > 749) {
    interpolate_by_range(apex, car.respawn_position, 750.0f, 1500.0f, static_cast<float>(e), car.position);
    return;
  }
  // Squaring the time gives a slow start: 375 ms yields 187.5, and the value nears 750 as the
  // first half ends, where the apex is reached.
  const float u = 2.0f * static_cast<float>(e) * static_cast<float>(e) / 1500.0f;
  interpolate_by_range(car.reset_position, apex, 0.0f, 750.0f, u, car.position);
  Quaternion q{};
  quaternion_step(car.glide_rotation_from, car.glide_rotation_to, u, q);
  quaternion_to_matrix(q, car.orientation.matrix);
  car.orientation.refresh_fixed_point();
  if (viewed) {
    const auto fade = [u](float v) {
      // Applied to the already faded velocity on each tick, so the reductions compound; small
      // remains snap to 0.
      v *= 1.0f - 2.0f * u / 1500.0f;
      return std::fabs(v) < 0.01f ? 0.0f : v;
    };
    car.world_velocity = {fade(car.world_velocity.x), fade(car.world_velocity.y), fade(car.world_velocity.z)};
  }
}

// During a reset the snapshot reports no motion and a fixed z of 200 in place of the glide.
void pack_link_snapshot(CarSimRecord& car, std::int64_t clock_ticks) {
  LinkSnapshot& s = car.link_snapshot;
  const bool resetting = car.reset_countdown >= 0;
  s.time = tick_stamp(clock_ticks);
  s.time_scale = car.time_scale;
  s.world_accel = resetting ? Vec3{} : car.world_accel;
  // The car's own step is stretched by time_scale, so its speed against the clock is too: 100 at a
  // scale of 1.2 is sent as 120.
  s.world_velocity = resetting ? Vec3{} : car.world_velocity * car.time_scale;
  s.position = car.position;
  if (resetting) s.position.z = 200.0f;
  s.angular_velocity = resetting ? Vec3{} : car.angular_velocity;
  s.orientation = car.orientation.matrix;
  matrix_to_quaternion(car.orientation.matrix, s.quaternion);
  for (std::size_t w = 0; w < 4; ++w) {
    s.suspension_extension[w] = car.suspension_extension[w];
    s.suspension_rate[w] = resetting ? 0.0f : std::fmax(-10.0f, car.suspension_rate[w]);
    s.suspension_travel[w] = car.suspension_travel[w];
    s.wheel_speed[w] = car.wheel[w].wheel_speed;
  }
  s.engine_torque = truncate_i32(car.engine_torque);
  s.tachometer = car.tachometer;
  s.steer_angle = car.steer_angle;
  std::uint32_t codes = 0;
  for (std::size_t w = 0; w < 4; ++w)
    codes = codes * 8 + (static_cast<std::uint32_t>(car.surface_code[w]) & 7u);
  // Bits 0 to 3 hold the car choice, 4 to 6 the paint, 8 solid, 9 released and 10 to 21 the
  // surface codes. solid and released are not masked, so they must be 0 or 1 or they spill into
  // the bits above.
  s.identity = codes << 10 | std::uint32_t{car.released} << 9 | std::uint32_t{car.solid} << 8 |
               (static_cast<std::uint32_t>(car.paint) & 7u) << 4 |
               (static_cast<std::uint32_t>(car.car_choice) & 15u);
  s.flags = car.flags;
}

void unpack_link_identity(CarSimRecord& car, const LinkSnapshot& snapshot) {
  const std::uint32_t word = snapshot.identity;
  // These are the bits pack_link_snapshot filled from car_choice. The paint bits are not read back
  // here.
  car.car_model = static_cast<std::int16_t>(word & 15u);
  car.solid = static_cast<std::uint8_t>(word >> 8 & 1u);
  car.released = static_cast<std::uint8_t>(word >> 9 & 1u);
  // Wheel 0 in the highest three bits, wheel 3 in the lowest.
  for (std::size_t w = 0; w < 4; ++w)
    car.surface_code[w] = static_cast<std::int16_t>(word >> (10 + 3 * (3 - w)) & 7u);
  car.flags = snapshot.flags;
}

// Hands due back unchanged, so the caller can count and branch in one expression.
bool count_send_decision(CarSendCounters& counters, bool due, std::int32_t now_ms) {
  if (due) {
    ++counters.sends;
    counters.last_send_ms = now_ms;
  } else {
    ++counters.skips;
  }
  return due;
}

// Leaves last_send_ms alone, so the time of the last send survives the reset.
void reset_race_link_state() {
  for (CarSendCounters& c : car_send_counters) {
    c.sends = 0;
    c.skips = 0;
  }
}

} // namespace tvl::game
