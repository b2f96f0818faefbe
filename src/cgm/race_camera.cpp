// The older game's race camera.
#include "cgm/race_camera.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/car_reset.hpp"
#include "cgm/race_state.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_base.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "input/input_manager.hpp"

namespace tvl::cgm {

using game::Vec3;

// Turns view buttons, or a timed random draw in a demo race, into a camera mode and then places
// the camera for it. select_camera_mode reduces both sources to the same three requests, applies
// at most one along with its lamps, and ends by calling update_camera. There the viewed car's
// position and orientation become the shared camera base, one branch per mode derives the final
// camera, and set_camera receives it. The base has to be written before those branches run,
// because they build on it.
std::int32_t demo_camera_next = 0;
std::int32_t view3_held_since = 0;
std::uint8_t view3_newly_held = 0;
const game::BootValues race_camera_boot_values{boot_resets(), demo_camera_next, view3_held_since,
                                               view3_newly_held};

namespace {

struct ViewRequests {
  bool view1 = false;
  bool view2 = false;
  bool view3 = false;
};

void set_lamps(std::int32_t on, std::int32_t off) {
  std::int32_t previous = 0;
  game::change_lamps(previous, ~off);
  game::change_lamps(previous, on);
}

ViewRequests pick_demo_view() {
  ViewRequests r;
  const std::int32_t now = game::now_ms();
  // A swoop cancels a hold that still lies in the future: with the time at 0, the check below
  // passes once the clock reads 3001 or more.
  if (game::camera_mode == game::camera_swoop && demo_camera_next > now) demo_camera_next = 0;
  if (now - demo_camera_next < 3001) return r;
  const auto pick = static_cast<std::int32_t>(game::random_float(11.0f));
  // The draw is cut to a whole number, and a value without its own case, such as 0 or 8, gives a
  // trackside shot.
  switch (pick) {
    case 1: r.view1 = true; break;
    case 2: r.view2 = true; break;
    case 3: r.view3 = true; break;
    case 4: game::camera_mode = game::camera_orbit; break;
    case 5:
      game::set_chase_camera_defaults();
      game::camera_mode = game::camera_chase_fixed;
      // The extra view 3 request brings the lamp and chase distances with it; select_camera_mode
      // sees the fixed mode and leaves it in place.
      r.view3 = true;
      break;
    case 6:
      game::camera_mode = game::camera_flyby;
      game::start_camera_flyby();
      break;
    case 7:
      game::set_chase_camera_defaults();
      game::camera_mode = game::camera_chase_fixed_backwards;
      r.view3 = true;
      break;
    default:
      game::camera_mode = game::camera_trackside;
      game::place_trackside_camera();
      break;
  }
  // Orbit and trackside shots hold for at least five seconds.
  const bool long_shot =
      game::camera_mode == game::camera_orbit || game::camera_mode == game::camera_trackside;
  // The gate above needs 3001 ms since this time, so storing now + 2000 holds a shot for 5001 ms
  // and storing now holds it for 3001 ms.
  demo_camera_next = long_shot ? now + 2000 : now;
  return r;
}

} // namespace

void select_camera_mode(const InputManager& input) {
  ViewRequests r;
  if (game::demo_race != 0) {
    r = pick_demo_view();
  } else {
    const std::uint32_t pressed = input.actions_pressed.load();
    r.view1 = (pressed & action_bit(GameAction::view1)) != 0;
    r.view2 = (pressed & action_bit(GameAction::view2)) != 0;
    r.view3 = (pressed & action_bit(GameAction::view3)) != 0;
  }
  // The smoothed chase ignores view requests and freezes the view 3 hold state, but the camera is
  // still updated below.
  if (game::camera_mode != game::camera_chase_smoothed) {
    if (r.view1 && game::camera_mode != game::camera_bumper) {
      game::camera_mode = game::camera_bumper;
      set_lamps(game::lamp_view_1, game::lamp_view_2 | game::lamp_view_3);
    } else if (r.view2 && game::camera_mode != game::camera_sway) {
      game::camera_mode = game::camera_sway;
      set_lamps(game::lamp_view_2, game::lamp_view_1 | game::lamp_view_3);
      // Sway left from an earlier use of this view is cleared so that it starts level.
      game::lateral_sway = {};
      game::vertical_sway = 0.0f;
    } else if (r.view3 && game::camera_mode != game::camera_chase) {
      const bool demo_fixed =
          game::demo_race != 0 && (game::camera_mode == game::camera_chase_fixed ||
                                   game::camera_mode == game::camera_chase_fixed_backwards);
      if (!demo_fixed) game::camera_mode = game::camera_chase;
      set_lamps(game::lamp_view_3, game::lamp_view_1 | game::lamp_view_2);
      game::camera_base_position = game::car_race_records[0].position + Vec3{0.0f, 1.0f, 0.0f};
      game::chase.distance = 16.0f;
      game::chase.height = 6.0f;
    }
    if ((input.actions_held.load() & action_bit(GameAction::view3)) != 0) {
      // Zero means not held, so the time is stamped once per press and later held frames keep it.
      if (view3_held_since == 0) {
        view3_held_since = game::now_ms();
        view3_newly_held = 1;
      }
    } else {
      view3_held_since = 0;
    }
  }
  update_camera();
}

void update_camera() {
  if (game::camera_mode < game::camera_bumper || game::camera_mode > game::camera_chase_fixed_backwards) {
    game::camera_mode = game::camera_chase;
  }
  // This relies on the order of the mode values: modes above camera_chase leave the remembered
  // view untouched. The range check must come first so that an invalid mode is never remembered.
  if (game::camera_mode <= game::camera_chase) remembered_camera_mode = game::camera_mode;
  const bool in_car = game::camera_mode == game::camera_bumper || game::camera_mode == game::camera_sway;
  const game::CarRaceRecord& car = game::car_race_records[game::viewed_car % game::car_slot_count];
  const game::CarSimRecord& sim = game::car_sim_records[game::viewed_car % game::car_slot_count];
  const Vec3 up = game::matrix_column(car.orientation, 1);
  Vec3 base = car.position;
  // A car landing hard on three or four wheels shakes the view.
  std::int32_t compressed = 0;
  float sum = 0.0f;
  for (const float c : sim.suspension_compression) {
    if (c > 0.0f) {
      ++compressed;
      sum += c;
    }
  }
  // Only compressed wheels enter the average. Compressions of 0.7, 0.8, 0.9 and 0 average 0.8,
  // which lifts the base by 0.3 along the car's up axis, or by 0.45 in the in-car views.
  if (compressed >= 3) {
    const float average = sum / static_cast<float>(compressed);
    if (average > 0.5f) base = base + up * ((average - 0.5f) * (in_car ? 1.5f : 1.0f));
  }
  game::camera_base_position = base;
  game::camera_base_orientation = game::transpose(car.orientation);
  update_respawn_blink();
  refresh_viewed_car_model();
  switch (game::camera_mode) {
    case game::camera_bumper:
      game::camera_position = base + game::matrix_column(car.orientation, 2) * 3.906f + up * 1.172f;
      game::camera_orientation = game::camera_base_orientation;
      game::place_viewed_car_body();
      break;
    case game::camera_sway:
      game::update_camera_sway();
      game::camera_position = game::camera_base_position;
      game::camera_orientation = game::camera_base_orientation;
      break;
    case game::camera_chase: game::update_camera_chase(); break;
    case game::camera_chase_smoothed: game::update_camera_chase_smoothed(); break;
    case game::camera_orbit: game::update_camera_orbit(); break;
    case game::camera_trackside: game::update_camera_trackside(); break;
    case game::camera_swoop: game::update_camera_swoop(); break;
    case game::camera_flyby: game::update_camera_flyby(); break;
    // Both fixed chase modes, forwards and backwards, end up here.
    default: game::update_camera_chase_fixed(); break;
  }
  game::set_camera(game::camera_position, game::camera_orientation);
  // Read after the mode branch, so the listener gets this update's final camera position.
  if (game::demo_race != 0) sound_listener_position = game::camera_position;
  game::place_other_car_bodies();
}

} // namespace tvl::cgm
