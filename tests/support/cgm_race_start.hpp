// An older-game race started as the car select starts one once the race's cars are agreed: the
// loading screen queues the race assets, the loader thread reads them, game mode 12 hands their
// banks to the race cars and sets the race up when the loading screen has had its time.
#pragma once

#include <functional>

namespace tvl {
class Application;
}

namespace tvl::test {

class GameRunner;

// The race entries a lone cabinet's car select leaves for a solo race on game::current_track in
// game::chosen_car: entry 0 the player's, with the track's configured difficulty and laps and
// the markers option, no other car. A test adds computer cars to the entries before the start.
void set_solo_race_entries(Application& app);

// Starts the race of the race entries as the car select does, then runs `step` (a display
// frame's worth of the game: its ticks and its frame) until the race stands on its grid (game
// mode 14) or the start has gone back to attract mode; before each step the loader thread
// finishes what it was given, as a player's wait behind the loading screen would let it. True
// when the race stands on its grid.
bool start_race_from_car_select(Application& app, const std::function<void()>& step);
// The same on the game runner's clock.
bool start_race_from_car_select(GameRunner& runner);

} // namespace tvl::test
