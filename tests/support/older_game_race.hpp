// The older game's race as a player starts it, through the car select's own screens by the
// controls alone, on the game runner's clock.
#pragma once

namespace tvl::test {

class GameRunner;

// From the attract sequence: the abort button joins, the track stands as offered, the accelerator
// chooses the car and then the transmission, which starts the race's load behind the loading
// screen; on through the grid's countdown until the race runs (game mode 8). Null when the race
// runs, else the step it did not reach.
const char* reach_older_race(GameRunner& runner);

} // namespace tvl::test
