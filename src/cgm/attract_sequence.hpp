// The older game's attract sequence: 31 steps of best-times tables, slideshows, title and
// version screens and demo races, and the start of a game from any of them.
#pragma once

#include <array>
#include <cstdint>

#include "cgm/attract_state.hpp"

namespace tvl::game {
class Runtime;
}

namespace tvl::cgm {

// What a step shows.
enum class AttractScreen : std::uint8_t {
  name_entry,
  best_times,
  slideshow,
  title,
  version_line,
  demo_race_with_hud,
  version,
  none,
  loading,
  join,
};

// What runs every frame while a step is up.
enum class AttractWork : std::uint8_t { idle, entering_name, racing, playing, playing_looped };

struct AttractStepDesc {
  std::uint16_t seconds = 0;
  AttractScreen screen = AttractScreen::none;
  // The track of a best-times table, the number of a slideshow.
  std::int8_t argument = 0;
  AttractWork work = AttractWork::idle;
};

inline constexpr std::int32_t attract_step_count = 31;
extern const std::array<AttractStepDesc, attract_step_count> attract_steps;

// Main thread.
extern std::int32_t shown_attract_step;
extern std::uint8_t attract_cycle;
extern std::uint32_t radio_pressed_at;
extern std::uint8_t demo_race_running;
extern std::int64_t name_entry_left_at;

void reset_attract();
void run_attract(game::Runtime& app);
void switch_attract_screen(game::Runtime& app, std::int32_t step, bool enter);
// Starts a demo race on the track (-1 the next demo track) unless one runs, then runs its
// frame; false when it cannot be loaded. With enter clear, ends it.
bool run_demo_race(game::Runtime& app, bool enter, bool with_sound, std::int16_t track);
void update_attract_wheel_force();
bool linked_cabinet_joining();
bool attract_start_pressed(const game::Runtime& app);
// The step after `step` in the cycle whose counter is `cycle` (counting a wrap into the cycle),
// with the random draw of the slideshow-4 step given.
std::int32_t next_attract_step(std::int32_t step, std::uint8_t& cycle, float (*draw)(float));

} // namespace tvl::cgm
