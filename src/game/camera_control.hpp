// The game camera both games share: the camera matrix and view, field of view, screen mapping,
// the camera modes that follow the viewed car, car body placement and the selection-room path.
#pragma once

#include <array>
#include <cstdint>

#include "game/vec3.hpp"

namespace tvl::game {

// Values of camera_mode.
enum CameraMode : std::uint8_t {
  camera_bumper = 1,
  camera_sway = 2,
  camera_chase = 3,
  camera_chase_smoothed = 4,
  camera_orbit = 5,
  camera_trackside = 6,
  camera_swoop = 7,
  camera_chase_fixed = 8,
  camera_flyby = 9,
  camera_chase_fixed_backwards = 10,
};

struct ChaseState {
  float distance = 16.0f;
  float height = 6.0f;
  // The previous forward velocity component and the start of a hold (ms, 0 = none).
  float previous_g = 0.0f;
  std::int32_t hold_start = 0;
  // When the view button went down (ms, 0 = none); the games' camera step owns it.
  std::int32_t view_button_time = 0;
  bool just_set = false;
  // Smoothing of the chase camera.
  std::uint32_t last_clock = 0;
  float direction_blend = 0.0f;
  float up_blend = 0.0f;
  Vec3 back{};
  Vec3 up{};
  // 1 - speed / 80, left by chase_offset (0 above 80).
  float nearness = 0.0f;
  float blend = 0.0f;
};

struct SwoopState {
  std::int16_t steps = -1;
  Vec3 position{};
  Vec3 delta{};
  bool second_leg = false;
};

struct FlybyState {
  std::int32_t node = 0;
  std::int16_t steps = 0;
  Vec3 position{};
  Vec3 delta{};
};

struct CameraPathState {
  std::int16_t current_key = 0;
  std::int16_t next_key = 0;
  std::int16_t steps = 0;
  float fraction = 0.0f;
  float progress = 0.0f;
  bool restart = false;
};

struct CameraPathKey {
  Vec3 position;
  Vec3 target;
};

inline constexpr std::array<CameraPathKey, 3> camera_path_keys{{
    {{14.14f, 9.14f, 17.46f}, {16.78f, 9.59f, 22.03f}},
    {{-37.87f, 16.5f, -22.15f}, {0.58f, -13.7f, 0.53f}},
    {{-16.36f, 10.92f, 14.93f}, {-37.8f, 1.86f, 24.07f}},
}};

// Main thread only, within the frame step; the renderer reads the camera matrix after it.
extern float stored_fov;
extern std::uint8_t camera_mode;
extern std::uint8_t last_chase_mode;
extern std::int32_t airborne_wheels;
extern float airborne_level;
extern Vec3 camera_position;
extern Matrix3 camera_orientation;
extern ChaseState chase;
extern Vec2 lateral_sway;
extern float vertical_sway;
// The viewed car's force extremes as the last publish took them (take_force_extremes): the
// publish holds the simulation mutex, the sway camera then reads this copy.
extern Vec3 sway_force;
// A vertical jolt of the viewed car's wheels on rough ground, kept by the car effects.
extern float road_shake;
extern SwoopState swoop;
extern FlybyState flyby;
extern Vec3 trackside_point;
extern CameraPathState camera_path;

void set_camera(Vec3 position, const Matrix3& orientation);
void reset_camera_view();
// Unless `keep`, the base goes back to (0, 2.2, 0) with no turn; the sway always clears.
void reset_camera_state(bool keep);
void build_view_matrix();
// Every frame from the main loop: the view follows the camera once one has been set.
void update_view_from_camera();

// Horizontal and vertical angles for the window of a stored 4:3 horizontal angle h.
void fov_angles(float& horizontal, float& vertical, float h);
void set_camera_fov_degrees(float degrees);
// After a window change: re-applies the stored angle for the new size.
void refresh_camera_fov();
std::int16_t arcade_frames_to_display_frames(float n);

struct ScreenPoint {
  Vec3 camera_space{};
  float depth = 0.0f;
  std::int16_t x = 0;
  std::int16_t y = 0;
};
ScreenPoint project_to_screen(Vec3 world);

// Rows: side, up, direction; the side stays horizontal unless the direction is nearly vertical.
Matrix3 camera_basis_from_direction(Vec3 direction);

void set_chase_camera_defaults();
void enter_camera_swoop();
void start_camera_swoop();
void start_camera_flyby();
void place_trackside_camera();

Vec3 chase_offset(float distance, float height);
void update_camera_sway();
void update_camera_chase();
void update_camera_chase_smoothed();
void update_camera_orbit();
void update_camera_trackside();
void update_camera_swoop();
void update_camera_chase_fixed();
void update_camera_flyby();
void blend_camera_towards(Vec3 offset);

void place_viewed_car_body();
void place_other_car_bodies();

void step_camera_path();
// The path's keys and steps back at 0, as a select screen that starts anew leaves them.
void reset_camera_path_keys();

} // namespace tvl::game
