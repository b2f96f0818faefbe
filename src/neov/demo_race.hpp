// The attract mode's demo races: seven computer cars race a track while nobody plays, the camera
// following one car after another; the first demo picks its track at random, later ones go track
// by track. Main thread only.
#pragma once

#include <cstdint>

namespace tvl::game {
class Runtime;
}

namespace tvl::neov {

// Above the last track: the demo race takes the track after the previous demo's.
inline constexpr std::int32_t next_demo_track = 7;

struct DemoRaceState {
  // The track of the last demo race, -1 before the first (the first track is random).
  std::int32_t last_track = -1;
  std::uint8_t first_track_drawn = 0;
  // A demo whose world could not be set up is not tried again every frame of its attract step;
  // entering or leaving a step, and the game boot, clear it.
  std::uint8_t failed = 0;
};
extern DemoRaceState demo_race_state;

// On: starts the demo race on the track (above 6: the track after the last one) when none is
// started yet, then runs one race frame; false when its set-up failed. Off: ends the demo race.
bool run_demo_race(game::Runtime& app, bool on, bool with_sound, std::int32_t track);
// The demo race's cars, track and camera: car 0 empty, cars 1..7 computer cars on the grid, the
// camera on the next computer car.
void set_up_demo_race(std::int32_t track);

} // namespace tvl::neov
