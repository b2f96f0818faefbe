// What the newer game's race flow takes from outside the select screens: the requests by which
// tests and the shell drive those screens, the link wait of a cabinet racing alone, the linked
// cabinets' choices and the start of the driven line. The linked parts do the least that lets a
// race be selected, loaded, driven and finished.
#pragma once

#include "neov/car_models.hpp"

#include <cstdint>
#include <optional>

namespace tvl {
class Application;
}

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
  // Computer cars the race gets when it has any (1..7).
  std::uint8_t drone_count = 7;
  std::uint8_t automatic = 1;
  std::uint8_t second_transmission_bit = 0;
  std::uint16_t car_option = 1;
  std::uint8_t option3 = 0;
  std::uint8_t option4 = 0;
  std::uint8_t option2 = 0;
  std::uint8_t track_chosen = 0;
  std::uint8_t transmission_chosen = 0;
};
extern SelectState select_state;

// Requests the select screens answer on their next frame (tests and the shell drive them):
// a player starts in the attract mode, then confirms a track, then a transmission.
void request_player_start();
void request_track(std::int32_t track);
void request_transmission(bool automatic);

// A pending player start, taken by the attract mode.
bool take_player_start_request();
// A pending track request, taken by the track select.
std::optional<std::int32_t> take_track_request();
// A pending track request also settles the sign-in choice as a game without an account; a
// pending transmission request confirms the car and then the transmission.
bool sign_in_skip_requested();
bool transmission_request_pending();
std::optional<bool> take_transmission_request();
// The link wait of a race this cabinet runs alone: the race slots assigned, the race load started.
void run_link_join(Application& app);

// The race's slot table for this cabinet alone: the player's car in row 0 at grid position 0, the
// chosen number of computer cars behind it, the other rows empty.
void assign_solo_race_slots(std::uint8_t drones);

// The linked cabinet's choices of difficulty and laps for the current track (this cabinet's own
// while it races alone).
std::uint8_t linked_choice_difficulty(std::size_t link_slot);
std::uint8_t linked_choice_laps(std::size_t link_slot);

// Puts a car on its start position behind the start line (the driven line's start).
void place_car_at_path_start(game::CarSimRecord& car);
// The car takes part normally: not out of the race, not crashed, no reset pending, on the road.
bool car_is_racing(std::size_t car);

} // namespace tvl::neov
