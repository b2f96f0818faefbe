// The steering model: the wheel's position smoothed by a constant-velocity Kalman filter, the
// forces the games ask of the wheel turned into the force-feedback level, and the functions that
// read menu choices from the wheel.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tvl::game {

// A constant-velocity Kalman filter of the wheel position; 2 x 2 matrices row by row.
struct SteeringEstimator {
  float q = 1000.0f;
  float r = 0.0005f;
  std::array<float, 2> h{1.0f, 0.0f};
  std::array<float, 4> f{1.0f, 0.0f, 0.0f, 1.0f};
  std::array<float, 4> f_transposed{1.0f, 0.0f, 0.0f, 1.0f};
  std::array<float, 4> process_noise{};
  std::array<float, 4> covariance{1.0f, 0.0f, 0.0f, 1.0f};
  // (position, velocity).
  std::array<float, 2> x{};
  // The last innovation variance.
  float s = 0.0f;
  float dt = 0.0f;

  SteeringEstimator() = default;
  SteeringEstimator(float time_step, const std::array<float, 4>& initial_covariance);
  // Stores a changed step in F and its transpose and recomputes the process noise.
  void set_time_step(float time_step);
};

// A second-order low-pass filter (1 Hz Butterworth at the tick rate).
struct LowPassFilter {
  double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  bool enabled = false;
};

inline constexpr LowPassFilter cgm_damping_filter{0.00024135904904198073, 0.00048271809808396145,
                                                  0.00024135904904198073, -1.9555782403150352,
                                                  0.9565436765112032};
inline constexpr LowPassFilter neov_damping_filter{0.0001551484234756991, 0.0003102968469513982,
                                                   0.0001551484234756991, -1.9644605802052322,
                                                   0.965081173899135};

// The estimator, filter and force state below belong to the simulation thread inside its ticks;
// the boot-time resets run on the main thread while it is stopped.
extern SteeringEstimator steering_estimator;
extern LowPassFilter wheel_damping_filter;
extern float steering_velocity;
// dt x 2 x velocity.
extern float steering_damping_term;
extern std::int64_t steering_skip_count;
extern float wheel_force_lowpass;
extern float wheel_centre;
// 0, or 32 around the centre latched at a race start.
extern float wheel_dead_band;
extern float wheel_damping_gain;
// The steering force the car physics asks for, and whether the wheel is to be spring-centred;
// written by the car physics each tick.
extern float wheel_force_target;
extern std::uint8_t wheel_centring;
// The race's force-feedback strength 0..2, an index into wheel_force_gains.
extern std::uint8_t force_level_option;

// Written by the simulation thread's ticks, read by the menu functions in the games' frame code.
extern std::atomic<std::int16_t> steering_position;
extern std::atomic<float> steering_velocity_lowpass;

// Zero force, cleared state, the active game's filter and a fresh estimator.
void reset_steering_model();
void predict_steering(float dt);
void correct_steering(float dt, std::int16_t measurement, bool present);
// The steering position -2048..2048 for this tick.
std::int32_t read_steering_position();
// The damping filter's next output (its input while disabled).
double filter_wheel_damping(double x);
// force_feedback_level := clamp(force / 127, -1, 1); returns the level.
float set_wheel_force(float force);
void zero_wheel_force();
void reset_wheel_force_state();
// The current position becomes the spring centre with a dead band of 32; returns the position.
std::int32_t latch_wheel_centre();
// A spring toward target with damping from the velocity low-pass, clamped to +-limit.
void apply_wheel_spring(std::int32_t target, std::int32_t shift, std::int32_t damping_shift,
                        std::int32_t limit);
// The race's wheel force for this tick.
void update_wheel_force();

// Menu functions (frame code) on the steering position.
// A choice 0..n-1 over the range 2048 / r either side, with half a choice of hysteresis.
std::int32_t wheel_choice(std::int32_t n, std::int32_t r);
// Phase 0 starts a settling period, 1 continues, 2 stops it; kicks and detent springs on the wheel.
void wheel_select_with_detents(std::int32_t phase, std::int32_t n, std::int32_t limit, std::int32_t r);
float wheel_fraction(std::int32_t n);
std::int32_t wheel_index(std::int32_t n);
std::int32_t wheel_quarter();
std::int32_t wheel_slot(std::int32_t n);

} // namespace tvl::game
