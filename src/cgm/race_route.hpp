// The older game's race route: checkpoints snapped to the road, the laps and time bonuses of the
// race, the route steps, checkpoint passing, race positions, the minimap's next-lap flag and the
// recording of finishes.
#pragma once

#include "game/drone_control.hpp"
#include "game/race_route.hpp"

#include <cstdint>

namespace tvl::cgm {

using game::CheckpointRecord;
using game::final_lap_notice;
using game::lap_marker_number;
using game::RouteRecord;

// Calls into screens, sounds and the link layer that the route code makes; each does nothing
// until the part of the game that owns it installs it.
struct RaceRouteHooks {
  // The minimap flag at world (x, z) in the given mode.
  void (*set_map_checkpoint_marker)(float x, float z, std::uint8_t mode) = [](float, float, std::uint8_t) {};
  void (*show_race_over_screen)(bool show) = [](bool) {};
  void (*play_race_music)(std::int32_t song) = [](std::int32_t) {};
  // The player's checkpoint time on the race HUD: the race time (ms) at which the car crossed it.
  void (*show_checkpoint_time)(std::int32_t race_time) = [](std::int32_t) {};
  // The track's finish banners switch to the "FINISH" texture.
  void (*show_finish_banners)() = [] {};
  // An item message of the given type: `count` {kind, value} pairs.
  void (*send_link_items)(std::int32_t type, const std::int32_t (*items)[2],
                          std::int32_t count) = [](std::int32_t, const std::int32_t (*)[2], std::int32_t) {};
};
// Installed by the game's start-up on the main thread.
extern RaceRouteHooks race_route_hooks;

// Race-frame state (main thread).
// The clock value 3000 ms after the last time bonus (the race HUD's bonus notice).
extern std::uint32_t bonus_until;
// The next checkpoint whose bonus is due and the lap it is due on.
extern std::int16_t bonus_checkpoint;
extern std::int16_t bonus_lap;
// The route step a demo race's cars start from, -1 none yet; and the checkpoint it lies after.
extern std::int16_t demo_start_node;
extern std::int16_t demo_start_checkpoint;

// Race set-up, in this order, after the track's road and paths are loaded.
void setup_track_route();
void setup_race_route(bool explorer);

// Per frame in a race (game mode 8).
void update_race_progress();
void pass_checkpoint(std::uint16_t car);
void award_checkpoint_bonus();
void update_map_lap_marker(std::int32_t phase, std::int32_t value);
// Records car's finish at `time` (ms), or with `end` set ends the race.
void finish_car_race(std::uint16_t car, std::uint32_t time, bool end);
void extend_race_time(bool flag);
std::int16_t pick_demo_start_node();

} // namespace tvl::cgm
