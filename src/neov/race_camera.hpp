// The race camera of the newer game: the view the three view buttons choose (at random in a demo
// race), the time spent in each driving view for the race result, the camera base that follows the
// viewed car and the camera step each view runs.
#pragma once

#include <array>
#include <cstdint>

namespace tvl {
class InputManager;
}

namespace tvl::neov {

enum RaceView : std::uint8_t {
  view_in_car = 1,
  view_car_mounted = 2,
  view_chase = 3,
  view_bumper = 4,
  view_crash = 5,
  view_orbit = 6,
  view_trackside = 7,
  view_race_start = 8,
  view_flyby = 9,
  view_backward_chase = 10,
  view_other_chase = 11,
};

// Main thread (race frame and car sync).
extern std::uint8_t camera_view;
// The view to return to after a crash.
extern std::uint8_t saved_view;
// When the current driving view started (ms, 0 not counting) and the ms spent in views 1..3.
extern std::int32_t view_started_ms;
extern std::array<std::int32_t, 3> view_time_ms;
// The chase camera's distance and height.
extern float chase_distance;
extern float chase_height;
// The demo race's next camera change (ms) and the last accepted view-button event (ms).
extern std::int32_t demo_camera_change_ms;
extern std::int32_t view_flag_event_ms;
// The time view 3's button went down while held (0 none).
extern std::int32_t view3_hold_ms;

// Views 1 to 4.
bool is_driving_view(std::int32_t view);
bool set_camera_view(std::int32_t view);
void account_view_time();
void set_chase_view();
void start_race_camera();
void reset_view_times();
void set_view_button_flags(std::uint32_t event);
// The pressed view actions of the frame (bits 5..7 of the action word) and the held ones.
void update_view_buttons(const InputManager* input);
void update_view_buttons(std::uint32_t pressed, std::uint32_t held);
void update_race_camera();
std::int32_t most_used_view();
void update_bumper_view();

} // namespace tvl::neov
