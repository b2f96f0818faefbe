// The newer game's spine: the game start after the boot, and the per-frame machine over the game
// mode that takes the cabinet from the attract mode through track and car selection, the race load
// and the start countdown into the race, and back through race over and results to the attract
// mode; with the race set-up and reset, leaving a race, and the screen asset sets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tvl::game {
class Runtime;
}

namespace tvl {
class InputManager;
struct AssetLoadResult;
} // namespace tvl

namespace tvl::neov {

enum class GameMode : std::uint16_t {
  Attract = 0,
  TrackSelect = 4,
  CarSelect = 6,
  Race = 8,
  RaceOver = 9,
  Results = 10,
  LoadRace = 12,
  StartRace = 13,
  PreRace = 14,
  LinkJoin = 16,
};
inline constexpr std::uint16_t mode_attract = 0;
inline constexpr std::uint16_t mode_track_select = 4;
inline constexpr std::uint16_t mode_car_select = 6;
inline constexpr std::uint16_t mode_race = 8;
inline constexpr std::uint16_t mode_race_over = 9;
inline constexpr std::uint16_t mode_results = 10;
inline constexpr std::uint16_t mode_load_race = 12;
inline constexpr std::uint16_t mode_start_race = 13;
inline constexpr std::uint16_t mode_pre_race = 14;
inline constexpr std::uint16_t mode_link_join = 16;

// Main thread state of the machine.
extern std::uint8_t first_frame_seen;
// A race was set up and not yet left.
extern std::uint8_t race_ran;
extern std::uint8_t explorer_race;
extern std::uint8_t mirror_request;
extern std::uint8_t music_enabled;
extern std::uint8_t race_over_music;
extern std::int32_t race_asset_request;
extern std::uint8_t pending_attract_step;
extern std::uint8_t attract_step;
extern std::int32_t start_countdown_count;
extern std::uint8_t screen_asset_set;
// The HUD assets are held for the results.
extern std::uint8_t hold_hud_assets;
// [0] the settings' copy, [1] the working copy the select screens may change; per track 0..6.
extern std::array<std::array<std::uint8_t, 7>, 2> track_difficulty_options;
extern std::array<std::array<std::uint8_t, 7>, 2> track_laps_options;
// The race time of a solo race without computer cars, and of an explorer race (ms).
inline constexpr std::int32_t solo_race_time_ms = 999000;
inline constexpr std::int32_t explorer_race_time_ms = 1000000000;
// The remaining race time the held-timer cheat keeps (ms).
inline constexpr std::int32_t held_race_time_ms = 60000;
// The keypad code that toggles the mirrored track during a race.
inline constexpr std::int32_t mirror_keypad_code = 369;
// The keypad's latched code (-1 none), set by the keypad.
extern std::int32_t keypad_code;

void start_game(game::Runtime& app);
void run_frame(game::Runtime& app);
void run_race_frame(game::Runtime& app);
void run_race_frame(std::mutex& simulation_mutex, const InputManager* input);
void handle_race_buttons(game::Runtime& app, std::uint32_t pressed);
void handle_race_buttons(std::uint32_t pressed);
// Mode 14's frame: the car sync, the start countdown, the cars' objects on the grid, the race
// buttons and the car sounds.
void run_pre_race_frame(std::mutex& simulation_mutex, const InputManager* input, std::uint32_t pressed);
// The player's engine, and the viewed car's impacts and scrapes, from what the ticks since the
// last frame left behind: every frame of modes 14 and 8 and of a demo race, on the thread that
// sends every other sound command, under the simulation mutex.
void update_car_sounds();
void check_mirror_code();

// Without the track files, the progress and reference paths' files are left for the caller to read.
void set_up_race(game::Runtime& app, bool with_track_files = true);
// The camera view a race starts in: a signed-in player's stored view of the track (in car, car
// mounted or chase), the chase view for a guest.
std::int32_t race_start_view();
// Whether the race shows the track's collectable items: only to a signed-in player racing alone,
// not in practice and not in a demo race.
bool track_items_shown();
void reset_race(game::Runtime& app, bool with_overlays);
bool prepare_race_world(game::Runtime& app, bool with_overlays);
bool set_up_demo_or_fallback_race(game::Runtime& app, bool with_overlays);
// An attract demo race set up as set_up_demo_or_fallback_race does without overlays, its asset
// groups and the track's and cars' data files read on the upload thread so that no frame reads or
// waits for them: queue_demo_race_load sets the race up but for its files, clears the last
// race's world and queues the groups and files (false when the set-up fails);
// poll_demo_race_load, each frame after, once they are in, reads the progress, reference paths,
// road and paths from the files, installs the groups, builds the world and resets the race.
enum class DemoRaceLoadState { loading, failed, started };
bool queue_demo_race_load(game::Runtime& app);
DemoRaceLoadState poll_demo_race_load(game::Runtime& app);
bool demo_race_loading();
// A demo race left before its groups came in: they are freed when they come.
void abandon_demo_race_load(game::Runtime& app);
// At the boot: an earlier game's load was dropped with the game switch.
void forget_demo_race_load();
// A player's race: load_race_assets sets it up but for its files and queues its groups with the
// track's and cars' files, as a demo race's are; start_race_from_select, in the frame they are
// in, sets it up from them in the same order, installs the groups, ends the loading screen and
// takes the race to its grid, or back to the attract mode when a file is refused. Without a
// result the readers open the files themselves.
void load_race_assets(game::Runtime& app);
void start_race_from_select(game::Runtime& app, std::unique_ptr<AssetLoadResult> result);
bool load_track_world(game::Runtime& app, std::int32_t track, bool with_overlays);
// The track's road data and computer-car paths; false (logged) when a file is refused.
bool load_track_road_data(game::Runtime& app, std::int32_t track);
// The track's worlds, dynamic objects and collision; false (logged) when a file is refused.
bool build_track_world(game::Runtime& app, std::int32_t track);
void leave_race();
void abort_demo_race(game::Runtime& app);
// A race whose set-up failed: the race left and the cabinet back in the attract mode.
void leave_race_set_up();

// Mode entries the front end calls.
void enter_track_select(game::Runtime& app);
void advance_start_countdown();
void update_pre_race_cars();

std::string format_language_asset_group(std::string_view name, std::int32_t language);
std::int32_t load_asset_set(std::string_view name);
bool select_screen_assets(std::int32_t set);
void prepare_mode_assets(game::Runtime& app, std::int32_t phase);

} // namespace tvl::neov
