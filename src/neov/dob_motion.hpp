// The motion profile of spinning and sliding dynamic objects: constant-speed passes that repeat,
// or accelerated out-and-back passes, with optional segments and pauses.
#pragma once

#include <cstdint>

namespace tvl::neov {

// Units of one tick of game::clock_ticks: 100000 a second.
inline constexpr double dob_ticks_per_second = 100000.0;

// Speed, distance and acceleration as a token gives them, and the factors that turn them into
// per-tick values (radians or feet).
struct DobMotionUnits {
  double speed_per_tick;
  double distance;
  double acceleration_per_tick2;
};
// Spin: degrees per second, degrees, degrees per second squared.
DobMotionUnits spin_units();
// Follow: miles per hour, feet, miles per hour per second.
DobMotionUnits follow_units();

struct DobMotion {
  enum State : std::int32_t {
    forward = 0,
    backward = 1,
    accelerate_out = 2,
    cruise_out = 3,
    decelerate_out = 4,
    accelerate_back = 5,
    cruise_back = 6,
    decelerate_back = 7,
  };

  float speed = 0.0f;
  float distance = 0.0f;
  float acceleration_distance = 0.0f;
  float acceleration = 0.0f;
  // Ticks into the current phase.
  std::uint32_t elapsed = 0;
  std::int32_t acceleration_ticks = 0;
  // Pass ticks of a constant-speed profile, cruise ticks of an accelerated one.
  std::int32_t pass_ticks = 0;
  std::int32_t state = forward;
  // 0: no segments.
  std::int32_t segment_count = 0;
  float pause_ticks = 0.0f;
  std::int32_t segment = 0;

  // A constant-speed profile of (speed, distance) in per-tick units, backward for a negative
  // speed; with an acceleration above 0 an accelerated one. The caller has checked distance > 0.
  void build(double speed_per_tick, double distance_units, double acceleration_per_tick2);
  // The "segment" token: splits each pass into `count` parts with a pause between them.
  void split(std::int32_t count, double pause_seconds);

  struct Step {
    float value = 0.0f;
    // Passes completed during the step (each plays the end sound).
    std::uint32_t passes_ended = 0;
  };
  // Advances by `ticks` and returns the motion value (angle or distance). A pass that ends while
  // `once` is set stops the motion there and clears `running`.
  Step advance(std::uint32_t ticks, std::uint8_t once, std::uint8_t& running);

  bool has_state() const { return state >= forward && state <= decelerate_back; }
  // Turns the direction round where the motion stands.
  void reverse();
  // The motion value's change per tick where the motion stands.
  float rate() const;
  // How long the current phase lasts.
  std::int32_t phase_length() const;
};

} // namespace tvl::neov
