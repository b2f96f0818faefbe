// The newer game's race camera views.
#include "neov/race_camera.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_base.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "input/input_manager.hpp"
#include "neov/car_placement.hpp"

#include <algorithm>

namespace tvl::neov {

using game::Matrix3;
using game::Vec3;

std::uint8_t camera_view = view_chase;
std::uint8_t saved_view = view_chase;
// 0 means that no view is being timed.
std::int32_t view_started_ms = 0;
// Indexed by view number minus one; only views 1 to 3 are totalled.
std::array<std::int32_t, 3> view_time_ms{};
float chase_distance = 14.0f;
float chase_height = 5.0f;
std::int32_t demo_camera_change_ms = 0;
std::int32_t view_flag_event_ms = 0;
std::int32_t view3_hold_ms = 0;
const game::BootValues race_camera_boot_values{
    boot_resets(), camera_view,           saved_view,         view_started_ms, view_time_ms, chase_distance,
    chase_height,  demo_camera_change_ms, view_flag_event_ms, view3_hold_ms};

namespace {

// Bits 20 and 21 together hold the button number 1 to 3, and bit 0 marks a press that did not
// change the view. All three are cleared before a new event is set.
constexpr std::uint32_t view_flag_bits = 0x300001u;
constexpr std::uint32_t event_view_1 = 0x100000u;
constexpr std::uint32_t event_view_2 = 0x200000u;
constexpr std::uint32_t event_view_3 = 0x300000u;

// Lights one view lamp and puts the other two out.
void light_view_lamp(std::int32_t lamp) {
  std::int32_t previous = 0;
  // The clearing call must come first; the other way round it would put out the lamp just lit.
  game::change_lamps(previous, ~(game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3));
  game::change_lamps(previous, lamp);
}

// Starts the camera one unit above the base position. update_view_buttons calls this before
// update_race_camera refreshes that base, so it is the one left by the previous step.
void place_chase_camera() {
  game::chase.distance = chase_distance;
  game::chase.height = chase_height;
  game::chase.just_set = true;
  game::camera_position = game::camera_base_position + Vec3{0.0f, 1.0f, 0.0f};
}

// In a demo race a timer presses the buttons: which one, or which other view to show.
std::uint32_t demo_buttons() {
  const std::int32_t now = game::now_ms();
  // The longest wait set below is 3000 + 2000 = 5000 ms, so a time further ahead than that means
  // the clock was set back. The timer is then due at once instead of stalling.
  if (now < demo_camera_change_ms - 5000) demo_camera_change_ms = now;
  if (now < demo_camera_change_ms) return 0;
  // Set before the switch, because two of the cases lengthen this wait by 2000 ms.
  demo_camera_change_ms = now + 3000;
  switch (game::random_uniform(11)) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4:
      set_camera_view(view_orbit);
      demo_camera_change_ms += 2000;
      return 0;
    case 5:
      // Run first for its chase distance and height, which are larger in a demo race; the next
      // call then replaces the view it chose.
      set_chase_view();
      set_camera_view(view_flyby);
      return 0;
    case 6:
      set_camera_view(view_backward_chase);
      game::start_camera_flyby();
      return 0;
    case 7:
      set_chase_view();
      set_camera_view(view_other_chase);
      // update_view_buttons ignores button 3 in a demo race while this view is shown, so the view
      // just set stays.
      return 4;
    default:
      set_camera_view(view_trackside);
      game::place_trackside_camera();
      demo_camera_change_ms += 2000;
      return 0;
  }
}

} // namespace

bool is_driving_view(std::int32_t view) { return view >= 1 && view <= 4; }

bool set_camera_view(std::int32_t view) {
  // Must run before camera_view changes, so that the elapsed time goes to the view being left.
  account_view_time();
  const bool driving = is_driving_view(view);
  // Accounting has just zeroed the start time, so a view that is not a driving view leaves the
  // clock stopped.
  if (driving) view_started_ms = game::now_ms();
  camera_view = static_cast<std::uint8_t>(view);
  return driving;
}

void account_view_time() {
  if (view_started_ms != 0 && camera_view >= 1 && camera_view <= 3) {
    view_time_ms[camera_view - 1u] += game::now_ms() - view_started_ms;
  }
  // Cleared so that a second call does not add the same stretch again.
  view_started_ms = 0;
}

void set_chase_view() {
  saved_view = view_chase;
  set_camera_view(view_chase);
  // A demo race is watched from further back and higher up than a played one.
  chase_distance = game::demo_race != 0 ? 30.0f : 14.0f;
  chase_height = game::demo_race != 0 ? 18.0f : 5.0f;
  game::chase.back = {};
  game::chase.up = {};
  game::chase.direction_blend = 0.0f;
  game::chase.up_blend = 0.0f;
  game::chase.distance = chase_distance;
  game::chase.height = chase_height;
  game::chase.just_set = true;
}

void start_race_camera() {
  // Sets the chase values and the saved view first, so that they are ready when the opening swoop
  // ends.
  set_chase_view();
  set_camera_view(view_race_start);
  // update_race_camera takes any other mode as the end of the swoop and would switch to the chase
  // view at once.
  game::camera_mode = game::camera_swoop;
  game::start_camera_swoop();
}

void reset_view_times() {
  view_time_ms = {};
  // Cleared before the camera restarts; otherwise the view change would add the old view's elapsed
  // time to the fresh totals.
  view_started_ms = 0;
  start_race_camera();
}

void set_view_button_flags(std::uint32_t event) {
  if (event != 0) {
    // An event within 500 ms of the last accepted one is dropped and the flags stay as they were.
    // Event 0 skips this test, so clearing is never delayed.
    if (view_flag_event_ms != 0 && game::now_ms() - view_flag_event_ms < 500) return;
    view_flag_event_ms = game::now_ms();
  }
  std::uint32_t& flags = game::car_race_records[0].flags;
  flags &= ~view_flag_bits;
  // In a demo race the old flags are still cleared, but the timer's presses are not recorded.
  if (game::demo_race == 0) flags |= event;
}

void update_view_buttons(const InputManager* input) {
  // Without an input manager nothing counts as pressed or held, and the camera is still updated.
  const std::uint32_t pressed = input != nullptr ? input->actions_pressed.load() : 0;
  const std::uint32_t held = input != nullptr ? input->actions_held.load() : 0;
  update_view_buttons(pressed, held);
}

void update_view_buttons(std::uint32_t pressed, std::uint32_t held) {
  std::uint32_t buttons = 0;
  if (game::demo_race != 0) {
    buttons = demo_buttons();
  } else {
    if ((pressed & action_bit(GameAction::view1)) != 0) buttons |= 1;
    if ((pressed & action_bit(GameAction::view2)) != 0) buttons |= 2;
    if ((pressed & action_bit(GameAction::view3)) != 0) buttons |= 4;
  }
  const std::uint32_t view_held =
      action_bit(GameAction::view1) | action_bit(GameAction::view2) | action_bit(GameAction::view3);
  // Runs before this step's presses are handled, so an event set below lasts at least until the
  // next call.
  if ((held & view_held) == 0) set_view_button_flags(0);

  if (camera_view == view_crash) {
    // During the crash view the buttons only raise their events; the view does not change.
    if ((buttons & 1) != 0) set_view_button_flags(event_view_1 + 1);
    if ((buttons & 2) != 0) set_view_button_flags(event_view_2 + 1);
    if ((buttons & 4) != 0) set_view_button_flags(event_view_3 + 1);
  } else if ((held & action_bit(GameAction::radio)) == 0) {
    // Reached only while the radio button is up. The three tests are not exclusive: with several
    // buttons pressed, the view of the last one stays.
    if ((buttons & 1) != 0) {
      if (camera_view == view_in_car) {
        set_view_button_flags(event_view_1 + 1);
      } else {
        set_camera_view(view_in_car);
        set_view_button_flags(event_view_1);
        light_view_lamp(game::lamp_view_1);
      }
    }
    if ((buttons & 2) != 0) {
      if (camera_view == view_car_mounted) {
        set_view_button_flags(event_view_2 + 1);
      } else {
        set_camera_view(view_car_mounted);
        set_view_button_flags(event_view_2);
        light_view_lamp(game::lamp_view_2);
        // Sway left from an earlier use of this view must not carry over into the new one.
        game::lateral_sway = {};
        game::vertical_sway = 0.0f;
      }
    }
    if ((buttons & 4) != 0) {
      if (camera_view == view_chase) {
        set_view_button_flags(event_view_3 + 1);
      } else if (!(game::demo_race != 0 && camera_view == view_other_chase)) {
        set_camera_view(view_chase);
        set_view_button_flags(event_view_3);
        light_view_lamp(game::lamp_view_3);
        // Restores the normal values, since a demo race may have left 30 and 18 here.
        chase_distance = 14.0f;
        chase_height = 5.0f;
        place_chase_camera();
      }
    }
    if ((held & action_bit(GameAction::view3)) != 0) {
      // Keeps the time at which the hold began; later steps must not overwrite it, and release
      // sets it back to 0.
      if (view3_hold_ms == 0) view3_hold_ms = game::now_ms();
    } else {
      view3_hold_ms = 0;
    }
  }
  update_race_camera();
}

void update_race_camera() {
  // A view number outside 1 to 10 falls back to the chase view.
  if (camera_view == 0 || camera_view > 10) camera_view = view_chase;
  // Remembers driving views only, so a crash or demo view does not replace the last one driven
  // with.
  if (is_driving_view(camera_view)) saved_view = camera_view;
  const game::CarRaceRecord& race = game::car_race_records[game::viewed_car];
  const game::CarSimRecord& car = game::car_sim_records[game::viewed_car];
  game::camera_base_position = race.position;
  // After the transpose, row 1 is the car's up axis and row 2 its forward axis, as read below.
  game::camera_base_orientation = game::transpose(race.orientation);
  const Vec3 up = game::matrix_row(game::camera_base_orientation, 1);
  const Vec3 forward = game::matrix_row(game::camera_base_orientation, 2);

  float sum = 0.0f;
  int positive = 0;
  for (const float c : car.suspension_compression) {
    if (c > 0.0f) {
      sum += c;
      ++positive;
    }
  }
  // With fewer than three compressed springs the camera is not lifted. The average covers only the
  // compressed ones.
  if (positive >= 3) {
    const float average = sum / static_cast<float>(positive);
    if (average > 0.5f) {
      // Only the part above 0.5 lifts the camera. An average of 0.9 gives 0.4, or 0.4 * 1.5 = 0.6
      // in views 1 and 2.
      const float lift = (average - 0.5f) * (camera_view == 1 || camera_view == 2 ? 1.5f : 1.0f);
      game::camera_base_position = game::camera_base_position + up * lift;
    }
  }

  update_car_flashes();

  // Tells where the result is: true when a camera step leaves it in camera_position and
  // camera_orientation, false when the base position and orientation are used directly.
  bool from_step = true;
  switch (camera_view) {
    case view_in_car:
      game::camera_base_position = game::camera_base_position + forward * 3.906f + up * 1.172f;
      from_step = false;
      break;
    case view_car_mounted:
      game::update_camera_sway();
      from_step = false;
      break;
    case view_bumper:
      update_bumper_view();
      from_step = false;
      break;
    case view_chase:
      game::camera_mode = game::camera_chase;
      game::update_camera_chase();
      break;
    case view_crash: game::update_camera_chase_smoothed(); break;
    case view_orbit: game::update_camera_orbit(); break;
    case view_trackside: game::update_camera_trackside(); break;
    case view_race_start:
      game::update_camera_swoop();
      // The swoop hands over to the chase camera by itself: the view follows.
      if (game::camera_mode != game::camera_swoop) camera_view = view_chase;
      break;
    case view_backward_chase:
      game::camera_mode = game::camera_chase_fixed_backwards;
      game::update_camera_flyby();
      break;
    default:
      // The views without a case of their own, such as the flyby and the other chase view, share
      // this fixed chase.
      game::camera_mode = game::camera_chase_fixed;
      game::update_camera_chase_fixed();
      break;
  }
  if (from_step) {
    // Copied back so that the base holds the final camera for every view before set_camera takes
    // it.
    game::camera_base_position = game::camera_position;
    game::camera_base_orientation = game::camera_orientation;
  }
  game::set_camera(game::camera_base_position, game::camera_base_orientation);
  game::place_other_car_bodies();
}

std::int32_t most_used_view() {
  // Adds the stretch still running and stops the clock; timing resumes with the next change to a
  // driving view.
  account_view_time();
  const auto& t = view_time_ms;
  // A view must beat both others outright, so a tie for the lead gives 3: times of 4000, 4000 and
  // 1000 ms return 3, not 1 or 2.
  if (t[0] > t[1] && t[0] > t[2]) return 1;
  if (t[1] > t[0] && t[1] > t[2]) return 2;
  return 3;
}

// Moves the base on from where it stands, so update_race_camera must have set it to the car first,
// suspension lift included.
void update_bumper_view() {
  // Low on the nose of the car, looking ahead.
  const Vec3 up = game::matrix_row(game::camera_base_orientation, 1);
  const Vec3 forward = game::matrix_row(game::camera_base_orientation, 2);
  game::camera_base_position = game::camera_base_position + forward * 6.5f + up * 0.6f;
}

} // namespace tvl::neov
