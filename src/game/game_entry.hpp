// The one way the shared game runtime reaches a game: a table of the game's entry points and of
// the few hooks the runtime calls into it, filled by each game's own code (cgm/game_entry.cpp,
// neov/game_entry.cpp), so that nothing here includes either game.
#pragma once

#include <cstdint>

#include "game/vec3.hpp"

namespace tvl::game {

class Runtime;
struct CarSimRecord;

// The game ids of active_game.
inline constexpr std::uint8_t older_game_id = 1;
inline constexpr std::uint8_t newer_game_id = 2;

// The track distance of a position no track knows.
inline constexpr float off_track_distance = -1e9f;

// A hook a game leaves out does nothing (and answers as a game without that feature would).
struct GameEntry {
  // Boots the game on the main thread: clocks reset, clock thread started, game state reset.
  void (*boot)(Runtime& app) = [](Runtime&) {};
  // The per-frame step on the main thread, under the simulation mutex the application holds
  // (see game/simulation_thread.hpp).
  void (*tick_frame)(Runtime& app) = [](Runtime&) {};
  // One fixed-rate tick on the simulation thread, under the simulation mutex.
  void (*simulation_tick)(Runtime& app) = [](Runtime&) {};
  // Lets go of what the game holds of the application (textures streamed for its screens) when
  // the game is left or the frame loop ends; the game may boot again later.
  void (*leave)() = [] {};

  // Points the car's four cached road grid nodes at the current road block.
  void (*reset_road_wheel_cache)(CarSimRecord& car) = [](CarSimRecord&) {};
  // Stops one car's tyre and surface sounds; for car 0 also the impact sounds.
  void (*stop_car_sounds)(std::int32_t car_index) = [](std::int32_t) {};
  // Moves the car's lap-progress follower on and counts its laps (once per frame).
  void (*advance_car_path_progress)(std::uint16_t car) = [](std::uint16_t) {};
  // Sends car slot `car`, found stuck by the stuck-car check, back onto the track (the older game
  // from its crash point, the newer game from a respawn point at its position).
  void (*reset_stuck_car)(std::uint16_t car) = [](std::uint16_t) {};
  // The pause menu's "Quit Race": ends the race the game is running.
  void (*quit_race)() = [] {};
  // Lays the HUD out for a window of the given pixel size and the HUD position bias; writes
  // the layout values of game/screen_layout.hpp and render/view_state.hpp.
  void (*update_hud_layout)(std::int32_t width, std::int32_t height,
                            float hud_position_bias) = [](std::int32_t, std::int32_t, float) {};
  // Recomputes the HUD anchors derived from the layout.
  void (*update_hud_anchors)() = [] {};
  // Whether the track runs mirrored (steering reads the other way round).
  bool (*is_track_mirrored)() = [] { return false; };
  // Distance of a world position along the current track; off_track_distance when unknown.
  float (*track_distance_at)(Vec3 position) = [](Vec3) { return off_track_distance; };
  // Whether the viewer faces forward along the track.
  bool (*is_view_facing_forward)() = [] { return true; };
  // Plays one of the game's own sound calls (the shared race-start countdown's sounds).
  void (*play_sound_call)(std::uint16_t call) = [](std::uint16_t) {};
  // Restarts the game's own race notices with the shared lead notice at a race's start.
  void (*restart_race_notices)() = [] {};
};

// The table of game 2 (the newer game) for 2, of game 1 (the older game) for any other id.
const GameEntry& game_entry(std::uint8_t game);

} // namespace tvl::game

// Defined by each game's own code.
namespace tvl::cgm {
extern const game::GameEntry entry_table;
}
namespace tvl::neov {
extern const game::GameEntry entry_table;
}
