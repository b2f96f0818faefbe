// What the newer game's race flow takes from outside the select screens: the slot table of a
// cabinet racing alone, the linked cabinets' choices and the start of the driven line. The linked
// parts do the least that lets a race be selected, loaded, driven and finished.
#pragma once

#include "neov/car_models.hpp"

#include <cstdint>

namespace tvl::game {
struct CarSimRecord;
}

namespace tvl::neov {

// The select screens' choices; main thread.
struct SelectState {
  // The track the select screen shows (-1 none yet) and the handling choice given to car 0.
  std::int8_t track = -1;
  std::uint8_t handling = 0;
  std::uint8_t practice = 0;
  std::uint8_t no_drones = 0;
  std::uint8_t automatic = 1;
  // The rest go into the race's descriptor, which a signed-in player's profile keeps as the
  // track's choice word: catch-up off, the transmission (1 automatic), the chosen car's paint
  // steps, the wheel's car and the wheel force level.
  std::uint8_t second_transmission_bit = 0;
  std::uint16_t car_option = 1;
  std::uint8_t option3 = 0;
  std::uint8_t option4 = 0;
  std::uint8_t option2 = 0;
  std::uint8_t track_chosen = 0;
  std::uint8_t transmission_chosen = 0;
};
extern SelectState select_state;

// The race's slot table for this cabinet alone: the player's car in row 0 at grid position 0, the
// chosen number of computer cars behind it, the other rows empty.
void assign_solo_race_slots(std::uint8_t drones);

// The choices of difficulty and laps for the current track that the cabinet in the link slot
// published (slot 0: this cabinet's own).
std::uint8_t linked_choice_difficulty(std::size_t link_slot);
std::uint8_t linked_choice_laps(std::size_t link_slot);

// Puts a car on its start position behind the start line (the driven line's start).
void place_car_at_path_start(game::CarSimRecord& car);
// The car takes part normally: not out of the race, not crashed, no reset pending, on the road.
bool car_is_racing(std::size_t car);

} // namespace tvl::neov
