// The steering model: position estimate, wheel forces and menu choices from the wheel.
#include "game/steering_model.hpp"
#include "game/boot_reset.hpp"

#include "core/app_globals.hpp"
#include "input/force_feedback.hpp"
#include "game/game_clock.hpp"
#include "game/game_entry.hpp"
#include "game/tick_inputs.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::game {

// Turns the steering input into a wheel position, a force-feedback level and menu choices. Each
// tick, read_steering_position scales the input to counts, runs the estimator's predict and
// correct steps, and leaves a velocity, its low-pass and a damping term behind. update_wheel_force
// then builds the wheel's force from those values, the steering_position atomic and the force the
// car physics asks for. The menu functions read only the atomics, and keep their own hysteresis
// and detent state between calls. Forces leave through set_wheel_force, and reset_steering_model
// must run after active_game is set, because tick length and filter depend on it.
SteeringEstimator steering_estimator;
LowPassFilter wheel_damping_filter;
float steering_velocity = 0.0f;
float steering_damping_term = 0.0f;
std::int64_t steering_skip_count = 0;
float wheel_force_lowpass = 0.0f;
float wheel_centre = 0.0f;
float wheel_dead_band = 0.0f;
float wheel_damping_gain = 4.0f;
float wheel_force_target = 0.0f;
std::uint8_t wheel_centring = 0;
std::uint8_t force_level_option = 1;
const BootValues force_level_boot_values{shared_boot_resets(), force_level_option};
std::atomic<std::int16_t> steering_position{0};
std::atomic<float> steering_velocity_lowpass{0.0f};

namespace {

constexpr std::array<float, 4> identity2{1.0f, 0.0f, 0.0f, 1.0f};

// Menu state of the frame code (main thread only).
std::int32_t last_half_step = 0;
std::uint32_t detent_start_ms = 0;
bool detent_settling = false;
std::int32_t detent_last_choice = 0;
// Calls since the choice last changed: 2 and 3 each give one call of zero force, and 4 returns to
// 0, where the detent spring acts again.
std::int16_t detent_pause = 0;

bool newer_game() { return active_game.load() == 2; }

float tick_seconds() { return newer_game() ? 0.004f : 0.005f; }

std::array<float, 4> multiply2(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
          a[2] * b[1] + a[3] * b[3]};
}

// Nearest integer, halves away from zero.
std::int32_t round_half_away(double value) { return static_cast<std::int32_t>(std::lround(value)); }

// Pushes against the current motion. The low-pass settles at 8 times a steady velocity, so 160
// counts per second read as 1280 and kick with -20; the bound of 40 is reached at 2560.
void kick_wheel() {
  set_wheel_force(std::clamp(steering_velocity_lowpass.load() * -0.015625f, -40.0f, 40.0f));
}

} // namespace

SteeringEstimator::SteeringEstimator(float time_step, const std::array<float, 4>& initial_covariance)
    : covariance(initial_covariance) {
  set_time_step(time_step);
}

void SteeringEstimator::set_time_step(float time_step) {
  // Predict and correct both call this each tick, so an unchanged step must cost nothing. The step
  // starts at 0, so the constructor's call with a real step gets past this line and fills the
  // matrices.
  if (time_step == dt) return;
  dt = time_step;
  f[1] = time_step;
  f_transposed[2] = time_step;
  const float t2 = time_step * time_step;
  const float t3 = t2 * time_step;
  const float t4 = t3 * time_step;
  // The covariance that a random acceleration of variance q adds over one step: position and
  // velocity errors are correlated, hence the two equal middle terms.
  process_noise = {q * t4 / 4.0f, q * t3 / 2.0f, q * t3 / 2.0f, q * t2};
}

void predict_steering(float dt) {
  SteeringEstimator& e = steering_estimator;
  e.set_time_step(dt);
  // The right side is complete before the assignment, so both rows use the old state: position
  // advances by velocity times dt and velocity stays.
  e.x = {e.f[0] * e.x[0] + e.f[1] * e.x[1], e.f[2] * e.x[0] + e.f[3] * e.x[1]};
  const std::array<float, 4> p = multiply2(multiply2(e.f, e.covariance), e.f_transposed);
  // The process noise widens the covariance on each prediction, so ticks without a measurement
  // make the next one count for more.
  for (std::size_t i = 0; i < 4; ++i) e.covariance[i] = p[i] + e.process_noise[i];
}

void correct_steering(float dt, std::int16_t measurement, bool present) {
  SteeringEstimator& e = steering_estimator;
  e.set_time_step(dt);
  if (!present) return;
  const std::array<float, 4> p = e.covariance;
  // Only the position is measured, so the innovation variance is a single number and no matrix
  // inverse is needed. With p[0] = 1 and r = 0.0005, k0 is about 0.9995: the estimate moves almost
  // fully onto the measurement.
  e.s = p[0] + e.r;
  const float innovation = static_cast<float>(measurement) - e.x[0];
  const float k0 = p[0] / e.s;
  const float k1 = p[2] / e.s;
  e.x = {e.x[0] + k0 * innovation, e.x[1] + k1 * innovation};
  e.covariance = {(1.0f - k0) * p[0], (1.0f - k0) * p[1], p[2] - k1 * p[0], p[3] - k1 * p[1]};
}

std::int32_t read_steering_position() {
  const float dt = tick_seconds();
  const auto z = static_cast<std::int16_t>(round_half_away(steering_input * 2048.0));
  bool present = true;
  bool skipping = false;
  if (steering_changed) {
    predict_steering(dt);
    steering_skip_count = 0;
  } else {
    const float previous_velocity = steering_estimator.x[1];
    predict_steering(dt);
    if (std::fabs(previous_velocity) > 0.5f) {
      // A device that reports rarely repeats its value: the estimate carries the wheel on.
      if (++steering_skip_count > 5) {
        steering_skip_count = 0;
      } else {
        present = false;
      }
      // Also set on that sixth tick, so the result still comes from the estimate and does not jump
      // back to the raw reading.
      skipping = true;
    } else {
      // Near rest a repeated value is believed: it goes into the correction and holds the estimate
      // in place.
      steering_skip_count = 0;
    }
  }
  correct_steering(dt, z, present);

  steering_velocity = steering_estimator.x[1];
  // A leaky sum, not an average: the new velocity enters at full weight, so a steady v settles at
  // 8v. The divisors in kick_wheel and apply_wheel_spring act on that larger scale.
  steering_velocity_lowpass.store(0.875f * steering_velocity_lowpass.load() + steering_velocity);
  steering_damping_term = dt * steering_velocity * 2.0f;

  std::int32_t result = z;
  if (skipping && steering_not_gamepad)
    result = std::clamp(round_half_away(steering_estimator.x[0]), -2048, 2048);
  if (newer_game() && game_entry(newer_game_id).is_track_mirrored()) result = -result;
  return result;
}

double filter_wheel_damping(double x) {
  LowPassFilter& f = wheel_damping_filter;
  if (!f.enabled) return x;
  const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
  // The older samples must move before the newer ones are overwritten, or both slots would hold
  // the same value. While the filter is disabled this history stands still.
  f.x2 = f.x1;
  f.x1 = x;
  f.y2 = f.y1;
  f.y1 = y;
  return y;
}

float set_wheel_force(float force) {
  const auto level = static_cast<float>(std::clamp(force * 0.007874015748031496, -1.0, 1.0));
  force_feedback_level.store(level, std::memory_order_relaxed);
  return level;
}

void zero_wheel_force() { set_wheel_force(0.0f); }

void reset_steering_model() {
  set_wheel_force(0.0f);
  steering_velocity = 0.0f;
  steering_damping_term = 0.0f;
  steering_velocity_lowpass.store(0.0f);
  wheel_force_target = 0.0f;
  wheel_force_lowpass = 0.0f;
  steering_skip_count = 0;
  wheel_damping_filter = newer_game() ? neov_damping_filter : cgm_damping_filter;
  // The two coefficient tables leave enabled at its default of false, so without this line the
  // filter would hand its input straight through.
  wheel_damping_filter.enabled = true;
  steering_estimator = SteeringEstimator(tick_seconds(), identity2);
}

// With a dead band of 0 the spring in update_wheel_force works out as 0 at any position;
// latch_wheel_centre switches it on by setting 32.
void reset_wheel_force_state() {
  wheel_dead_band = 0.0f;
  wheel_damping_gain = 4.0f;
  wheel_force_target = 0.0f;
}

std::int32_t latch_wheel_centre() {
  const std::int32_t position = steering_position.load();
  wheel_centre = static_cast<float>(position);
  wheel_dead_band = 32.0f;
  wheel_damping_gain = 4.0f;
  wheel_force_target = 0.0f;
  return position;
}

void apply_wheel_spring(std::int32_t target, std::int32_t shift, std::int32_t damping_shift,
                        std::int32_t limit) {
  // Each step of shift halves the pull. For centring (target 0, shift 3), position 400 gives -50
  // before damping, within the limit of 80. The limit must not be negative, since std::clamp needs
  // ordered bounds.
  const std::int32_t pull = (target - steering_position.load()) >> shift;
  const float damping = steering_velocity_lowpass.load() / std::ldexp(1.0f, damping_shift);
  const float bound = static_cast<float>(limit);
  set_wheel_force(std::clamp(static_cast<float>(pull) - damping, -bound, bound));
}

void update_wheel_force() {
  if (wheel_centring) {
    apply_wheel_spring(0, 3, 10, 80);
    return;
  }
  // Looks a sixteenth of a second ahead along the current velocity, so the spring reacts before
  // the wheel arrives.
  const float predicted = static_cast<float>(steering_position.load()) + steering_velocity * 0.0625f;
  // Closes an eighth of the gap to the requested force per tick, which smooths jumps in the
  // request.
  wheel_force_lowpass += (wheel_force_target - wheel_force_lowpass) * 0.125f;
  const float car_force = std::clamp(wheel_force_lowpass * 0.125f, -360.0f, 360.0f);

  float spring = 0.0f;
  // Outside the band the centre is dragged along and the spring stays at the band's width, much
  // like friction. With centre 0 and band 32, a predicted 100 moves the centre to 68 and gives
  // -32; turning back to 80 then gives only -12.
  if (predicted < wheel_centre - wheel_dead_band) {
    wheel_centre = predicted + wheel_dead_band;
    spring = wheel_dead_band;
  } else if (predicted > wheel_centre + wheel_dead_band) {
    wheel_centre = predicted - wheel_dead_band;
    spring = -wheel_dead_band;
  } else {
    spring = wheel_centre - predicted;
  }
  const auto damping = static_cast<float>(filter_wheel_damping(-steering_damping_term * wheel_damping_gain));

  const float total = (car_force + spring + damping) * 0.25f;
  // The option comes from the games' menus; an out-of-range one takes the strongest level.
  const float gain = wheel_force_gains[std::min<std::size_t>(force_level_option, 2)];
  // The gain scales the force and its bound alike: at 50 percent a total of 100 becomes 50, and
  // nothing exceeds 63.5. A negative gain would put the clamp's bounds in the wrong order.
  const float limit = 127.0f * gain / 100.0f;
  set_wheel_force(std::clamp(total * gain / 100.0f, -limit, limit));
}

std::int32_t wheel_choice(std::int32_t n, std::int32_t r) {
  // A zero count or range would divide by zero: they read as one.
  const auto count = static_cast<std::uint32_t>(std::max(n, 1));
  const std::uint32_t reach = 2048u / static_cast<std::uint32_t>(std::max(r, 1));
  const std::uint32_t step = std::max(reach / count, 1u);
  const std::int32_t top = static_cast<std::int32_t>(2 * count) - 1;
  // Counts half choices from the left end of the range. With n = 4 and r = 1 a half choice is 512
  // counts, so position 0 gives 4, which is choice 2.
  const std::int32_t e = std::clamp((steering_position.load() + static_cast<std::int32_t>(reach)) /
                                        static_cast<std::int32_t>(step),
                                    0, top);
  // Holds the old value until the wheel is two half choices away: from 4, position 512 (5) changes
  // nothing and 1024 (6) selects choice 3. A value left over from a longer menu is replaced at
  // once.
  if (last_half_step > top || std::abs(e - last_half_step) >= 2) last_half_step = e;
  return last_half_step / 2;
}

void wheel_select_with_detents(std::int32_t phase, std::int32_t n, std::int32_t limit, std::int32_t r) {
  const auto now = static_cast<std::uint32_t>(millisecond_clock.load());
  if (phase == 0) {
    detent_start_ms = now;
    detent_settling = true;
  } else if (phase == 1) {
    // The unsigned difference stays right when the millisecond clock wraps.
    if (now - detent_start_ms > 2000) detent_settling = false;
  } else if (phase == 2) {
    detent_settling = false;
  }

  std::int32_t choice = wheel_choice(n, r);
  // While settling, choice 0 is reported wherever the wheel stands. This ends once the wheel
  // itself reads 0, after two seconds in phase 1, or with phase 2.
  if (detent_settling) {
    if (choice == 0) detent_settling = false;
    choice = 0;
  }

  if (choice != detent_last_choice) {
    detent_last_choice = choice;
    detent_pause = 2;
    kick_wheel();
    return;
  }
  if (detent_pause == 1) {
    kick_wheel();
    detent_pause = 2;
    return;
  }
  if (detent_pause == 2 || detent_pause == 3) {
    set_wheel_force(0.0f);
    ++detent_pause;
    return;
  }
  if (detent_pause >= 4) detent_pause = 0;
  // Spreads the detents evenly from -s to s: for n = 3 and r = 1 the targets are -2048, 0 and
  // 2048.
  const double s = 2048.0 / std::max(r, 1);
  // A single choice has its detent in the middle.
  const std::int32_t target = n > 1 ? round_half_away(2.0 * choice * s / (n - 1) - s) : 0;
  apply_wheel_spring(target, 5, 11, limit);
}

float wheel_fraction(std::int32_t n) {
  if (n <= 0) return 0.0f;
  const std::int32_t position = steering_position.load();
  const float x = position < -1884   ? 0.0f
                  : position >= 1885 ? 3768.32f
                                     : static_cast<float>(position) + 1884.16f;
  // Stopping just short of n lets wheel_index truncate to n - 1 at the right end. For n = 5,
  // position 0 gives 2.5 and the far right 4.99.
  return std::clamp(x * static_cast<float>(n) / 3768.32f, 0.0f, static_cast<float>(n) - 0.01f);
}

std::int32_t wheel_index(std::int32_t n) { return static_cast<std::int32_t>(wheel_fraction(n)); }

std::int32_t wheel_quarter() {
  const std::int32_t position = steering_position.load();
  // Position 2048 would otherwise come out as a fifth quarter, 4.
  if (position >= 2048) return 3;
  return std::max(0, (position + 2048) / 512) / 2;
}

std::int32_t wheel_slot(std::int32_t n) {
  const std::int32_t position = steering_position.load();
  const std::int32_t x = position < -1884 ? 0 : position >= 1885 ? 3768 : position + 1884;
  // Beyond 1884 choices the width would be 0: every slot then reads as the first.
  const std::int32_t width = n > 0 ? 3768 / (2 * n) : 0;
  if (width == 0) return 0;
  // Counts half slots in whole numbers. For n = 5 the width is 376, so position 0 gives 5, slot 2;
  // the right end gives 10, which the check below brings back to slot 4.
  const std::int32_t h = x / width;
  if (h < 0) return 0;
  if (h >= 2 * n) return n - 1;
  return h / 2;
}

} // namespace tvl::game
