// The least of the front end, car objects and link choices that a race of the newer game needs.
#include "neov/race_seams.hpp"

#include "app/application.hpp"
#include "assets/asset_handle.hpp"
#include "assets/asset_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "core/game_action.hpp"
#include "game/car_records.hpp"
#include "game/draw_list_registry.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_grouping.hpp"
#include "game/race_state.hpp"
#include "game/steering_model.hpp"
#include "input/input_manager.hpp"
#include "neov/attract_steps.hpp"
#include "neov/car_ticks.hpp"
#include "neov/demo_race.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/select_wheel.hpp"
#include "neov/track_progress.hpp"
#include "neov/world_objects.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <optional>

namespace tvl::neov {

SelectState select_state{};

namespace {

bool start_requested = false;
std::optional<std::int32_t> track_requested;
std::optional<bool> transmission_requested;

} // namespace

void request_player_start() { start_requested = true; }
void request_track(std::int32_t track) { track_requested = track; }
void request_transmission(bool automatic) { transmission_requested = automatic; }

bool take_player_start_request() {
  const bool requested = start_requested;
  start_requested = false;
  return requested;
}

std::optional<std::int32_t> take_track_request() {
  std::optional<std::int32_t> request = track_requested;
  track_requested.reset();
  return request;
}

bool sign_in_skip_requested() { return track_requested.has_value(); }
bool transmission_request_pending() { return transmission_requested.has_value(); }

std::optional<bool> take_transmission_request() {
  std::optional<bool> request = transmission_requested;
  transmission_requested.reset();
  return request;
}

void run_link_join(Application& app) {
  // The select screens mark a race of this cabinet alone as not linked; this stand-in does it
  // for them, so the wait passes on its first frame.
  link_cabinet.set_unlinked_race();
  // The race flags the select screens chose: catch-up (which the slot assignment applies) and
  // computer cars (a race with them records no ghost).
  const bool drones = select_state.no_drones == 0 && select_state.drone_count > 0;
  const auto flags = static_cast<std::uint16_t>(
      (link_cabinet.state_flags(0) & ~(race_flag_catch_up | race_flag_drones)) |
      (game::catch_up_enabled != 0 ? race_flag_catch_up : 0) | (drones ? race_flag_drones : 0));
  link_cabinet.set_state_u16(0, link_state_flags, flags);
  if (!link_cabinet.run_link_join(app.input.actions_held.load(), app.input.actions_pressed.load())) return;
  // A race alone keeps the select screen's number of computer cars.
  assign_solo_race_slots(select_state.no_drones != 0 ? 0 : select_state.drone_count);
  game::game_mode = mode_load_race;
  load_race_assets(app);
}

void assign_solo_race_slots(std::uint8_t drones) {
  drones = std::min<std::uint8_t>(drones, 7);
  // Only this cabinet takes part, as cabinet 0.
  linked_cabinets = 1;
  for (std::size_t k = 0; k < game::race_car_count; ++k) {
    race_slot_table[k].grid_position = static_cast<std::uint8_t>(k);
    race_slot_table[k].driver = k == 0 ? driver_human : k <= drones ? driver_local_drone : driver_empty;
  }
}

std::uint8_t linked_choice_difficulty(std::size_t) {
  return track_difficulty_options[1][static_cast<std::size_t>(std::clamp(game::current_track, 0, 6))];
}

std::uint8_t linked_choice_laps(std::size_t) {
  return track_laps_options[1][static_cast<std::size_t>(std::clamp(game::current_track, 0, 6))];
}

void place_car_at_path_start(game::CarSimRecord& car) {
  const auto c = static_cast<std::size_t>(std::clamp<int>(car.car_index, 0, 7));
  game::drone_followers[c].pending_node = 2;
  game::car_race_records[c].path_follower.node = 0;
}

bool car_is_racing(std::size_t car) { return game::car_is_racing(car); }

} // namespace tvl::neov
