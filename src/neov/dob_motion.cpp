// The motion profile of spinning and sliding dynamic objects.
#include "neov/dob_motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tvl::neov {

namespace {

constexpr double degrees = std::numbers::pi / 180.0;
constexpr double feet_per_second_per_mph = 1.4666666666666666;

// Truncated toward zero and held inside the 32-bit range (NaN gives 0), so that a speed of 0 gives
// an endless pass instead of undefined behaviour.
std::int32_t ticks_of(double value) {
  if (std::isnan(value)) return 0;
  const double v = std::trunc(value);
  return std::int32_t(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                 double(std::numeric_limits<std::int32_t>::max())));
}

std::uint32_t minus_ticks(std::uint32_t t, double by) {
  return std::uint32_t(std::clamp(double(t) - by, 0.0, double(std::numeric_limits<std::uint32_t>::max())));
}

} // namespace

DobMotionUnits spin_units() {
  return {degrees / dob_ticks_per_second, degrees, degrees / dob_ticks_per_second / dob_ticks_per_second};
}

DobMotionUnits follow_units() {
  return {feet_per_second_per_mph / dob_ticks_per_second, 1.0,
          feet_per_second_per_mph / dob_ticks_per_second / dob_ticks_per_second};
}

void DobMotion::build(double speed_per_tick, double distance_units, double acceleration_per_tick2) {
  const bool backward_start = speed_per_tick < 0.0;
  float v = std::fabs(float(speed_per_tick));
  const float d = float(distance_units);
  const float a = float(acceleration_per_tick2);
  distance = d;
  acceleration = a;
  elapsed = 0;
  if (a > 0.0f) {
    // The products in double: a large acceleration times a large distance, or a large speed
    // squared, leaves a float's range although what is worked out from them fits.
    v = std::min(v, float(std::sqrt(double(a) * double(d))));
    acceleration_distance = float(double(v) * double(v) / (2.0 * double(a)));
    acceleration_ticks = ticks_of(v / a);
    pass_ticks = ticks_of((d - 2.0f * acceleration_distance) / v);
    // A pass with no length at all would make advance() cycle through its phases for ever.
    if (acceleration_ticks <= 0 && pass_ticks <= 0) pass_ticks = 1;
    state = backward_start ? accelerate_back : accelerate_out;
  } else {
    acceleration_distance = 0.0f;
    acceleration_ticks = 0;
    pass_ticks = std::max(ticks_of(d / v), 1);
    state = backward_start ? backward : forward;
  }
  speed = v;
}

void DobMotion::split(std::int32_t count, double pause_seconds) {
  segment_count = count;
  // A pause below zero would end each pass early or, past the pass's length, make the period
  // negative: it counts as no pause.
  pause_ticks = float(std::max(ticks_of(pause_seconds * dob_ticks_per_second), 0));
  segment = 1;
  if (count > 1) {
    pass_ticks = std::max(pass_ticks / count, 1);
    distance /= float(count);
    if (state == backward) segment = count;
  }
}

std::int32_t DobMotion::phase_length() const {
  switch (state) {
    case forward:
    case backward:
    case cruise_out:
    case cruise_back: return pass_ticks;
    default: return acceleration_ticks;
  }
}

float DobMotion::rate() const {
  const float t = float(elapsed);
  switch (state) {
    case forward: return elapsed <= std::uint32_t(std::max(pass_ticks, 0)) ? speed : 0.0f;
    case backward: return elapsed <= std::uint32_t(std::max(pass_ticks, 0)) ? -speed : 0.0f;
    case accelerate_out: return acceleration * t;
    case cruise_out: return speed;
    case decelerate_out: return speed - acceleration * t;
    case accelerate_back: return -acceleration * t;
    case cruise_back: return -speed;
    case decelerate_back: return acceleration * t - speed;
    default: return 0.0f;
  }
}

void DobMotion::reverse() {
  static constexpr std::int32_t reversed[8] = {backward,    forward,         decelerate_back,
                                               cruise_back, accelerate_back, decelerate_out,
                                               cruise_out,  accelerate_out};
  if (!has_state()) return;
  elapsed = minus_ticks(std::uint32_t(std::max(phase_length(), 0)), double(elapsed));
  state = reversed[state];
}

DobMotion::Step DobMotion::advance(std::uint32_t ticks, std::uint8_t once, std::uint8_t& running) {
  Step step;
  if (ticks > 0) elapsed = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(elapsed) + ticks, UINT32_MAX));

  // Every pass and every phase takes no negative time, and a pass at least one tick, so that the
  // loop below ends whatever the fields hold.
  const std::uint32_t phase_ticks = std::uint32_t(std::max(acceleration_ticks, 0));
  const std::uint32_t cruise_ticks =
      std::uint32_t(phase_ticks == 0 ? std::max(pass_ticks, 1) : std::max(pass_ticks, 0));
  const double period =
      std::max(double(std::max(pass_ticks, 0)) + (pause_ticks > 0.0f ? pause_ticks : 0.0), 1.0);

  // A long gap (the clock jumped, the game was held) would otherwise loop once per pass: skip
  // whole cycles, which leave the state, the segment and the position as they were.
  if (!once) {
    const double cycle =
        state <= backward ? period * std::max(segment_count, 1) : 2.0 * (2.0 * phase_ticks + cruise_ticks);
    if (has_state() && cycle >= 1.0 && double(elapsed) > 4.0 * cycle)
      elapsed = minus_ticks(elapsed, std::floor(double(elapsed) / cycle - 2.0) * cycle);
  }

  for (;;) {
    const float t = float(elapsed);
    const float tc = float(pass_ticks);
    bool pass_end = false;
    switch (state) {
      case forward:
      case backward: {
        if (double(elapsed) > period) {
          elapsed = minus_ticks(elapsed, period);
          ++step.passes_ended;
          if (once) {
            elapsed = std::uint32_t(std::max(pass_ticks, 0));
            running = 0;
          }
          if (segment_count != 0) {
            if (state == forward)
              segment = segment >= segment_count ? 1 : segment + 1;
            else
              segment = segment < 2 ? segment_count : segment - 1;
          }
          continue;
        }
        const float within = std::min(tc, t);
        if (state == forward) {
          step.value = segment_count == 0 ? speed * t : speed * (tc * float(segment - 1) + within);
        } else {
          step.value = segment_count == 0 ? distance - t * speed : float(segment) * distance - speed * within;
        }
        return step;
      }
      case accelerate_out:
        if (elapsed <= phase_ticks) {
          step.value = 0.5f * acceleration * t * t;
          return step;
        }
        elapsed -= phase_ticks;
        state = cruise_out;
        break;
      case cruise_out:
        if (elapsed <= cruise_ticks) {
          step.value = speed * t + acceleration_distance;
          return step;
        }
        elapsed -= cruise_ticks;
        state = decelerate_out;
        break;
      case decelerate_out:
        if (elapsed <= phase_ticks) {
          step.value = speed * t - 0.5f * acceleration * t * t + (distance - acceleration_distance);
          return step;
        }
        elapsed -= phase_ticks;
        state = accelerate_back;
        pass_end = true;
        break;
      case accelerate_back:
        if (elapsed <= phase_ticks) {
          step.value = distance - 0.5f * acceleration * t * t;
          return step;
        }
        elapsed -= phase_ticks;
        state = cruise_back;
        break;
      case cruise_back:
        if (elapsed <= cruise_ticks) {
          step.value = distance - acceleration_distance - speed * t;
          return step;
        }
        elapsed -= cruise_ticks;
        state = decelerate_back;
        break;
      case decelerate_back:
        if (elapsed <= phase_ticks) {
          step.value = acceleration_distance + 0.5f * acceleration * t * t - speed * t;
          return step;
        }
        elapsed -= phase_ticks;
        state = accelerate_out;
        pass_end = true;
        break;
      default: return step;
    }
    if (pass_end) {
      ++step.passes_ended;
      if (once) {
        elapsed = 0;
        running = 0;
      }
    }
  }
}

} // namespace tvl::neov
