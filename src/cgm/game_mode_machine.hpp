// The older game's mode machine on the main thread: the game-wide state set at game start, the
// per-frame dispatch on the game mode, and the race's start and end sequences.
#pragma once

#include <cstdint>

namespace tvl::game {
class Runtime;
}

namespace tvl::cgm {

// Values of game::game_mode in the older game.
enum GameMode : std::uint16_t {
  attract = 0,
  car_select = 4,
  linked_car_select = 6,
  race = 8,
  race_over = 9,
  race_over_wait = 10,
  race_done = 11,
  load_race = 12,
  start_race = 13,
  pre_race = 14,
};

// The id of the background load of the coming race's asset groups (-1 none); main thread.
extern std::int32_t race_asset_request;
// Set when the coming race's road or asset groups could not be read, so that its loading wait
// goes back to attract mode instead of starting a race without them; main thread.
extern bool race_assets_failed;

void start_game(game::Runtime& app);
// Throws std::runtime_error "Invalid game mode" for a mode outside GameMode.
void run_frame(game::Runtime& app);
bool load_and_start_race(game::Runtime& app, bool with_hud);
// An attract demo race loads as load_and_start_race does, its asset groups read on the upload
// thread so that no frame waits for them: queue_demo_race_load reads the road and paths and
// queues the groups (false when the road or paths cannot be read); poll_demo_race_load, each
// frame after, sets the race up once they are in.
enum class DemoRaceLoadState { loading, failed, started };
bool queue_demo_race_load(game::Runtime& app, bool with_hud);
DemoRaceLoadState poll_demo_race_load(game::Runtime& app);
bool demo_race_loading();
// A demo race left before its groups came in: they are freed when they come.
void abandon_demo_race_load(game::Runtime& app);
// At the boot: an earlier game's load was dropped with the game switch.
void forget_demo_race_load();
void setup_race(game::Runtime& app, bool with_hud);
// The solo race after its loading screen; a race whose data cannot be set up returns to attract.
void start_solo_race(game::Runtime& app);
// A race whose data could not be set up goes back to attract mode without a loading screen.
void abandon_race_start(game::Runtime& app);
void load_race_assets(game::Runtime& app);
void end_demo_race(game::Runtime& app);
void update_race_frame(game::Runtime& app);
void handle_race_buttons(game::Runtime& app);
void update_car_objects();
void enter_race_over(game::Runtime& app);
void wait_race_over(game::Runtime& app);
void leave_race(game::Runtime& app);
// The pause menu's "Quit Race": ends a race that no other human drives in.
void quit_race();

} // namespace tvl::cgm
