// The shared tyre model and suspension force of one wheel.
#include "game/tyre_model.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

// Works out the normal and tyre forces of one wheel and advances its spin by one car.dt.
// suspension_tyre_forces turns travel and slip velocity into a load, passes it to tyre_forces, and
// rotates the result through the wheel's tyre_frame. The wheel's speed and lateral deflection
// carry over in WheelState, so each call for a wheel moves it one step further in time.
// begin_tyre_step has to run before the wheels, since it may clear their travel.
float slip_ratio(Vec3 slip) {
  const float sx = slip.x, sy = slip.y;
  // The factor 0.0025 is 1/400, so both formulas agree at a speed of 400.
  if (sx >= 400.0f || sx <= -400.0f) return sy * 0.0025f;
  if (sx > 0.0f) return sy / sx;
  // The minus sign divides by the size of sx, so the ratio keeps the sign of sy when rolling
  // backwards: sx -10 and sy 2 give 0.2.
  if (sx < 0.0f) return -sy / sx;
  return sy;
}

namespace {

// L times the unit vector opposite to (a, b); (fallback, 0) for a zero vector.
TyreForce sliding_force(float limit, float a, float b, float fallback) {
  const float length = std::sqrt(a * a + b * b);
  if (length == 0.0f) return {fallback, 0.0f};
  return {-a / length * limit, -b / length * limit};
}

} // namespace

TyreForce tyre_forces(const CarSimRecord& car, Vec3 s, float load, float b, const TyreParams& tyre,
                      WheelState& w) {
  const float r = tyre.radius, mu = tyre.friction, k = tyre.lateral_stiffness, c = tyre.lateral_damping;
  const float dt = car.dt, inv_i = w.inv_inertia;
  // The regime is built up as a sum: 10 or 30 if the wheel was just brought to rolling speed, 3 to
  // 9 for the force case, and 100 or 200 for the lateral method. 117 is thus 10 + 7 + 100. The
  // values 20 and 40 stand alone for a wheel still sliding.
  w.regime = 0;
  const float h = s.x / r;
  const float limit = mu * load;
  const float grip_torque = limit * r;

  // A wheel turning faster or slower than it rolls is first brought toward rolling by friction.
  if (w.wheel_speed > h) {
    w.friction_torque = grip_torque;
    w.wheel_speed += (b - grip_torque) * inv_i * dt;
    // Still above rolling speed after the step means full sliding, with the force set against the
    // slip. Otherwise friction would have carried the wheel past rolling within this step, so its
    // speed is set to h and the rolling cases below decide the force.
    if (w.wheel_speed > h) {
      w.regime = 20;
      return sliding_force(limit, s.x - w.wheel_speed * r, s.y, limit);
    }
    w.wheel_speed = h;
    w.regime = 10;
  } else if (w.wheel_speed < h) {
    w.friction_torque = -grip_torque;
    w.wheel_speed += (b + grip_torque) * inv_i * dt;
    if (w.wheel_speed < h) {
      w.regime = 40;
      return sliding_force(limit, s.x - w.wheel_speed * r, s.y, -limit);
    }
    w.wheel_speed = h;
    w.regime = 30;
  }

  w.friction_torque = 0.0f;
  // Without load only the applied torque changes the spin. Returning here also keeps a zero load
  // out of the divisions below.
  if (load <= 0.0f) {
    w.regime += 3;
    w.wheel_speed += b * inv_i * dt;
    return {};
  }
  const float m = car.mass;
  const float q = b * (m * r) / (1.0f / inv_i + m * r);
  // When the torque to be passed to the ground reaches the grip limit, the force stays at that
  // limit, the rest of the torque spins the wheel and nothing is left for cornering.
  if (q >= grip_torque) {
    w.regime += 4;
    w.friction_torque = grip_torque;
    w.wheel_speed += (b - grip_torque) * inv_i * dt;
    return {limit, 0.0f};
  }
  if (q <= -grip_torque) {
    w.regime += 5;
    w.friction_torque = -grip_torque;
    w.wheel_speed += (b + grip_torque) * inv_i * dt;
    return {-limit, 0.0f};
  }

  float fx = 0.0f, u = mu, a = w.curve_a, bb = w.curve_b, v = w.slide_slope;
  if (q != 0.0f) {
    // What friction the longitudinal force leaves for cornering reshapes the lateral curve.
    fx = q / r;
    const float ratio = fx / load;
    // The root is real because the two returns above leave the size of fx below mu * load. With mu
    // 1.0 and a ratio of 0.6, 0.8 remains for cornering.
    u = std::sqrt(mu * mu - ratio * ratio);
    // These coefficients make d * t - a * t² + bb * t³ level off at exactly u when t reaches v:
    // the terms there are 3u - 3u + u. Changing one of the three alone breaks the join with the
    // sliding case.
    a = w.curve_d * w.curve_d / (3.0f * u);
    bb = w.curve_d * w.curve_d * w.curve_d / (27.0f * u * u);
    v = 3.0f * u / w.curve_d;
  }
  const float t = slip_ratio(s);
  const float cap = u * load;
  const float d = w.curve_d;
  float fy = 0.0f;
  const bool positive = t >= 0.0f;
  if (positive ? t >= v : t <= -v) {
    // Beyond the peak the tyre slides; its deflection state carries the force.
    w.lateral_state -= dt * s.y;
    fy = w.lateral_state * k - s.y * c;
    // Positive slip gives a negative force. When the force is capped, the deflection is set to
    // match it, so it does not go on growing while the tyre slides.
    if (positive && fy < -cap) {
      fy = -cap;
      w.lateral_state = -cap / k;
    } else if (!positive && fy > cap) {
      fy = cap;
      w.lateral_state = cap / k;
    }
    w.regime += positive ? 6 : 8;
    w.friction_torque = fx * r;
    w.wheel_speed += (b - fx * r) * inv_i * dt;
    return {fx, fy};
  }
  w.regime += positive ? 7 : 9;
  const float at = positive ? -a * t : a * t;
  const float g = std::fabs(s.x * k / ((d + at + bb * t * t) * load));
  // The deflection closes in on its steady value at rate g. A step that would cover half the way
  // or more, such as dt 0.01 with g 60, takes the curve's value directly, because a plain Euler
  // step becomes coarse there and overshoots once dt * g passes 1.
  if (dt * g >= 0.5f) {
    fy = positive ? -load * (d * t - a * t * t + bb * t * t * t)
                  : -load * (d * t + a * t * t + bb * t * t * t);
    w.lateral_state = fy / k;
    w.regime += 200;
  } else {
    const float j = -g * w.lateral_state - s.y;
    w.lateral_state += dt * j;
    fy = w.lateral_state * k + j * c;
    w.regime += 100;
  }
  return {fx, fy};
}

void begin_tyre_step(CarSimRecord& car) {
  if (car.sim_time <= car.dt) {
    car.tyre_force = {};
    car.suspension_travel = {};
  }
  // This stores the latest time at which all surface kinds were 6, not a duration.
  if (std::all_of(car.surface_kind.begin(), car.surface_kind.end(), [](auto k) { return k == 6; })) {
    car.airborne_time = car.sim_time;
  }
}

void suspension_tyre_forces(CarSimRecord& car, std::size_t w, std::size_t p, float lateral_grip,
                            float longitudinal_grip) {
  const float d = car.suspension_travel[w];
  const float roll = d > 0.0f && car.suspension_travel[p] > 0.0f
                         ? (d - car.suspension_travel[p]) * car.anti_roll_rate[0]
                         : 0.0f;
  const float vn = car.tyre_slip[w].z;
  const float damping = vn > 0.0f ? car.bump_damping[w] : car.rebound_damping[w];
  // A negative h pushes the wheel against the ground. A positive one would pull, so it leaves both
  // load and normal at zero.
  const float h = d <= 0.0f ? 0.0f : damping * vn + d * car.spring_rate[w] + roll;
  float load = 0.0f, normal = 0.0f;
  if (h <= 0.0f) {
    // Only the load given to the tyre model is capped at the car's weight; the normal force is
    // not. With weight 10000 and h -12000, load is 10000 and normal stays -12000.
    load = std::fmin(car.weight, -h);
    normal = h;
  }
  WheelState& wheel = car.wheel[w];
  TyreForce f = tyre_forces(car, car.tyre_slip[w], load, car.wheel_torque[w], *car.tyre_params[w], wheel);
  // The grip factors act after the tyre model has run, so they change the force on the car but not
  // the spin or deflection already stepped.
  f.lateral *= lateral_grip;
  f.longitudinal *= longitudinal_grip;
  car.tyre_force[w] = multiply(car.tyre_frame[w].matrix, Vec3{f.longitudinal, f.lateral, normal});
  wheel.lateral_force = f.lateral;
  wheel.longitudinal_force = f.longitudinal;
}

} // namespace tvl::game
