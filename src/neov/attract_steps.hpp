// The newer game's attract loop: numbered steps (movie clips, track and score screens, demo races)
// taken in a fixed sequence with their durations, the radio button ending a step or jumping to
// the information block, the view and abort buttons picking steps, and the entering and leaving
// of each step.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::game {
class Runtime;
}

namespace tvl::neov {

inline constexpr std::size_t attract_step_count = 40;
// Seconds per step 0..39.
extern const std::array<std::int16_t, attract_step_count> attract_step_seconds;
extern const std::array<std::uint8_t, 54> attract_sequence_a;
extern const std::array<std::uint8_t, 62> attract_sequence_b;

inline constexpr std::uint8_t no_attract_step = 255;
inline constexpr std::uint8_t idle_attract_step = 36;
inline constexpr std::uint8_t free_game_attract_step = 10;

// Main thread (the attract step itself is attract_step of the mode machine).
struct AttractState {
  std::uint8_t shown_step = no_attract_step;
  std::int16_t position = -1;
  std::uint8_t demo_started = 0;
  std::int32_t radio_pressed_at = 0;
  std::uint8_t radio_held = 0;
  // The track whose fast-time table the track screen shows.
  std::int32_t shown_track = 0;
};
extern AttractState attract_state;

// At game boot: step 14 for 8 s before the sequence's first step.
void reset_attract();
// The step after the sequence position, which moves on (B with the movies setting on).
std::uint8_t next_attract_step(bool movies);
// Track screens in turn (17, 19, 23 .. 31), then the sequence again; any other step gives 17.
std::uint8_t next_track_screen_step(std::uint8_t step, bool movies);
bool is_track_screen_step(std::uint8_t step);
bool is_demo_race_step(std::uint8_t step);
// The demo race steps, the version step and the track screens: a demo race runs behind them.
bool step_runs_demo_race(std::uint8_t step);
// False only for the free-game step while the free-game ghost is off; a track screen selects its
// track's table.
bool attract_step_available(std::uint8_t step);
// Leaving a demo race step ends its race (with an application; without one, as in tests of the
// steps alone, only the demo flag goes); entering a clip step starts its clip, leaving drops it.
void enter_attract_step(game::Runtime* app, std::uint8_t step, bool entering);
// One attract frame's steps from the held and pressed action words: the radio button, the
// step's end, the buttons that pick steps, and the change of the step shown. While idle (another
// cabinet waits for players to join) a step that ends gives way to the join step, which stays
// as long as the wait does.
void run_attract_steps(game::Runtime* app, std::uint32_t held, std::uint32_t pressed, bool movies,
                       bool idle = false);
// The step's own frame: a clip step advances its clip (the opening, closing, credits and random
// clips end their step once played, unless idle), the rest run the demo race behind them.
void run_attract_step_frame(game::Runtime* app, bool idle);
// The second step sequence needs the movies setting and an edition before Brightline.
bool attract_movies_on(bool setting);
// The attract mode's frame: the steps, a player's start into the track select, and the step's
// own frame.
void run_attract(game::Runtime& app);
// The pedal's edge or the abort button.
bool start_pressed(bool accelerator_edge, std::uint32_t pressed);

} // namespace tvl::neov
