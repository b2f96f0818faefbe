// The shared drivetrain steps of both games.
#include "game/drivetrain.hpp"

#include "game/fixed_point_math.hpp"

#include <algorithm>

namespace tvl::game {

namespace {

// Carries one car's record through shifting, the engine torque lookup and the clutch. auto_shift
// picks the gear, update_gear_ratio turns it into total_ratio, and update_clutch_and_engine uses
// that ratio with engine_torque, so both must be current before it runs; apply_part_gear_cut has
// to lower the torque before that too. Speeds are in radians per second, and rpm serves the table
// lookups. The newer rules multiply in factors from the car's record.
constexpr float rad_per_s_to_rpm = 9.549296585513721f;
// This and the constants below are radians per second: 100 rpm / 9.5493 = 10.472.
constexpr float rpm_100 = 10.471975511965976f;
constexpr float rpm_1000 = 104.71976f;
constexpr float rpm_1500 = 157.07963267948966f;
constexpr float rpm_3000 = 314.1592653589793f;

} // namespace

std::int32_t lerp_int(std::int16_t a, std::int16_t b, std::int32_t t, std::int32_t n) {
  if (n == 0) return a;
  // Truncates towards zero: from 10 to 20 at 5 of 14, 50 / 14 gives 3 and the result is 13; from
  // 20 to 10 it is 17.
  return a + (std::int32_t{b} - a) * t / n;
}

std::int32_t torque_table_lookup(std::int32_t rpm_step, std::int32_t rpm, std::int32_t throttle,
                                 const EngineTorqueTable& table) {
  if (rpm_step <= 0) return table[0][0];
  std::int32_t column = 0, h = 0;
  if (rpm >= 0) {
    const std::int32_t n = rpm / rpm_step;
    // Column 10 is the last that has a right-hand neighbour. With a step of 500, 5750 rpm gives n
    // = 11, so column 10 with h = 499, which is the whole of column 11's value.
    column = std::min(n, 10);
    h = n <= 10 ? rpm % rpm_step : rpm_step - 1;
  }
  // The values for a throttle of 126 or more, the same as 125 gives; a throttle of 100 gives row 7
  // and f = 2.
  std::int32_t row = 8, f = 13;
  if (throttle < 0) {
    row = 0;
    f = 0;
  } else if (throttle < 126) {
    row = throttle / 14;
    f = throttle % 14;
  }
  const auto r = static_cast<std::size_t>(row);
  const auto c = static_cast<std::size_t>(column);
  const std::int32_t low = lerp_int(table[r][c], table[r][c + 1], h, rpm_step - 1);
  const std::int32_t high = lerp_int(table[r + 1][c], table[r + 1][c + 1], h, rpm_step - 1);
  return lerp_int(static_cast<std::int16_t>(low), static_cast<std::int16_t>(high), f, 14);
}

std::int32_t engine_rpm(const CarSimRecord& car) { return truncate_i32(car.engine_speed * rad_per_s_to_rpm); }

std::int32_t engine_throttle(const CarSimRecord& car) {
  return car.crashed != 0 ? 0 : truncate_i32(car.accelerator * 128.0f);
}

std::int16_t choose_start_gear(const CarSimRecord& car, float up_speed, CarRules rules) {
  if (car.gear_count < 2) return 1;
  const float factor = rules == CarRules::newer ? car.gear_ratio_factor : 1.0f;
  // Finds the lowest gear that keeps the engine below up_speed at the present wheel speed. The
  // index is g + 1 because the ratios begin with reverse and neutral.
  for (std::int16_t g = 1; g < car.gear_count && g < 5; ++g) {
    const float ratio = car.gear_ratios[static_cast<std::size_t>(g + 1)];
    if (up_speed > ratio * car.final_drive * factor * car.rear_wheel_speed) return g;
  }
  return car.gear_count;
}

void shift_up(CarSimRecord& car) {
  if (car.gear < car.gear_count && car.sim_time > car.shift_lockout_until) {
    // Both shift functions share this one-second lockout, so auto_shift cannot shift up and
    // straight down again in one call.
    car.shift_lockout_until = car.sim_time + 1.0f;
    ++car.gear;
  }
}

void shift_down(CarSimRecord& car) {
  if (car.gear >= 2 && car.sim_time > car.shift_lockout_until) {
    car.shift_lockout_until = car.sim_time + 1.0f;
    --car.gear;
  }
}

void auto_shift(CarSimRecord& car, CarRules rules) {
  const std::int16_t s = car.selected_gear;
  if (s == -1 || s == 0) {
    car.gear = s;
    return;
  }
  // A lighter throttle shifts earlier, down to three quarters of the shift speeds.
  const float e = (car.accelerator + 3.0f) * 0.25f;
  const float factor = rules == CarRules::newer ? car.shift_speed_factor : 1.0f;
  const float up = car.shift_up_speed * e * factor;
  const float down = car.shift_down_speed * e * factor;
  // Out of neutral or reverse the gear is chosen from the wheel speed at once, instead of climbing
  // from first at one shift a second.
  if (car.gear == -1 || car.gear == 0) car.gear = choose_start_gear(car, up, rules);
  if (up < car.engine_speed) shift_up(car);
  if (down > car.engine_speed) shift_down(car);
}

void update_gear_ratio(CarSimRecord& car, CarRules rules) {
  // Gears -6..-2 pass the control check but have no ratio of their own: they drive as reverse.
  const auto index = static_cast<std::size_t>(std::clamp<int>(car.gear, -1, 4) + 1);
  car.gear_ratio = car.gear_ratios[index];
  if (rules == CarRules::newer) car.gear_ratio *= car.gear_ratio_factor;
  car.total_ratio = car.gear_ratio * car.final_drive;
}

void apply_part_gear_cut(CarSimRecord& car) {
  if (car.automatic != 0 && car.gear != car.gear_count) car.engine_torque *= 0.925f;
}

void update_clutch_and_engine(CarSimRecord& car, CarRules rules, float lock_factor) {
  const float te = car.engine_torque, k = car.inv_engine_inertia, b = car.total_ratio;
  const float iw = car.driveline_inv_inertia, dt = car.dt;
  float we = car.engine_speed;
  if (rules == CarRules::newer && we < rpm_1000) we = rpm_1000;

  // In neutral nothing crosses the clutch: the engine turns freely on its own torque and the
  // wheels carry only the driveline's inertia.
  if (car.gear == 0) {
    car.drive_torque = 0.0f;
    car.clutch_torque = 0.0f;
    car.clutch_input_speed = we;
    car.engine_speed = we + te * k * dt;
    car.drive_inv_inertia = iw;
    return;
  }
  // The wheel speed as seen on the engine's side of the gearbox; the clutch slips while it differs
  // from the engine speed.
  const float wd = car.rear_wheel_speed * b;
  car.clutch_input_speed = wd;

  float t = 0.0f;
  const float capacity = car.clutch_capacity;
  if (car.automatic == 0) {
    const float c = car.clutch;
    // The pedal at 0 passes the full capacity, at 0.4 half of it, and from 0.8 on nothing.
    t = c < 0.0f ? capacity : c <= 0.8f ? (0.8f - c) * 1.25f * capacity : 0.0f;
  } else if (we < wd - rpm_100) {
    t = capacity;
  } else {
    const float x = we - 0.25f * wd;
    // Capacity rises in a straight line from 1500 to 3000 rpm, the factor being 1 / 157.08. With
    // the wheels at rest, 2250 rpm gives half.
    t = x < rpm_1500 ? 0.0f : x > rpm_3000 ? capacity : capacity * (x - rpm_1500) * 0.006366197723675813f;
  }
  if (rules == CarRules::newer) t *= car.clutch_factor;
  t = std::max(0.0f, t);

  // Inverse inertia at the wheels with the engine coupled: the engine's own inertia, 1 / k, counts
  // b squared times.
  const float locked_inertia = 1.0f / (b * b / k + 1.0f / iw);
  const auto slip = [&](float torque, float inv_inertia) {
    car.drive_inv_inertia = inv_inertia;
    car.drive_torque = b * torque;
  };
  bool lock = false;
  // The engine is ahead, so the clutch slows it and drives the wheels. If it is still ahead after
  // the step the clutch slips on; if it has dropped past the wheels, the clutch locks unless the
  // engine's drag exceeds what it can hold.
  if (we > wd) {
    car.clutch_torque = t;
    const float w1 = we + (te - t) * k * dt;
    car.engine_speed = w1;
    if (wd <= w1) {
      slip(t, locked_inertia);
    } else if (-t > te) {
      car.clutch_torque = -t;
      car.engine_speed = w1 + (t + te) * k * dt;
      slip(-t, iw);
    } else {
      lock = true;
    }
  } else {
    // The mirror case, with the engine behind or level: the clutch pulls the engine up and brakes
    // the wheels.
    car.clutch_torque = -t;
    const float w1 = we + (t + te) * k * dt;
    car.engine_speed = w1;
    if (w1 <= wd) {
      slip(-t, locked_inertia);
    } else if (te > t) {
      car.clutch_torque = t;
      car.engine_speed = w1 + (te - t) * k * dt;
      slip(t, iw);
    } else {
      lock = true;
    }
  }
  if (lock) {
    // Locked, the engine takes the wheels' speed exactly, replacing the overshoot computed above.
    car.engine_speed = wd;
    car.clutch_torque = te * lock_factor;
    slip(car.clutch_torque, locked_inertia);
  }
}

} // namespace tvl::game
