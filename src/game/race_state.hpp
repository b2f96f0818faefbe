// Race-state words both games share: the game mode and the count of human-driven cars.
#pragma once

#include <cstdint>

namespace tvl::game {

// Front-end and race state machine word of both games (8 = a race is running).
// Changed by game code under the simulation mutex.
extern std::uint16_t game_mode;
// Human-driven cars in the current race (more than one in a linked race).
extern std::int32_t human_car_count;

// The pause menu's "Quit Race": ends the running race of the active game when it may.
void quit_race();

} // namespace tvl::game
