// The least of the front end, car objects and link choices that a race of the newer game needs.
#include "neov/race_seams.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/race_state.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"

#include <algorithm>

namespace tvl::neov {

SelectState select_state{};
const game::BootValues select_state_boot_values{boot_resets(), select_state};

void assign_solo_race_slots(std::uint8_t drones) {
  drones = std::min<std::uint8_t>(drones, 7);
  // Only this cabinet takes part, as cabinet 0.
  linked_cabinets = 1;
  for (std::size_t k = 0; k < game::race_car_count; ++k) {
    race_slot_table[k].grid_position = static_cast<std::uint8_t>(k);
    race_slot_table[k].driver = k == 0 ? driver_human : k <= drones ? driver_local_drone : driver_empty;
  }
}

// This cabinet's own choice is read where it is made: its slot's copy is only published from the
// first link tick on, and a race may be set up before that.
std::uint8_t linked_choice_difficulty(std::size_t link_slot) {
  if (link_slot == 0 || link_slot >= link_slots.size())
    return track_difficulty_options[1][static_cast<std::size_t>(std::clamp(game::current_track, 0, 6))];
  return link_slots[link_slot].state[link_state_option_a];
}

std::uint8_t linked_choice_laps(std::size_t link_slot) {
  if (link_slot == 0 || link_slot >= link_slots.size())
    return track_laps_options[1][static_cast<std::size_t>(std::clamp(game::current_track, 0, 6))];
  return link_slots[link_slot].state[link_state_option_b];
}

void place_car_at_path_start(game::CarSimRecord& car) {
  const auto c = static_cast<std::size_t>(std::clamp<int>(car.car_index, 0, 7));
  game::drone_followers[c].pending_node = 2;
  game::car_race_records[c].path_follower.node = 0;
}

bool car_is_racing(std::size_t car) { return game::car_is_racing(car); }

} // namespace tvl::neov
