// The newer game's computer-car set-up and its minimap next-lap flag.
#include "neov/drone_setup.hpp"

#include "game/drone_control.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"

namespace tvl::neov {

void (*set_map_checkpoint_marker)(float x, float z, bool shown) = [](float, float, bool) {};

namespace {
std::int16_t marked_checkpoint = 0;
}

// The newer game's tracks are never raced mirrored through their path data.
void setup_drone_paths() { game::setup_drone_paths(false); }

void update_map_lap_marker(std::int32_t phase, std::int32_t value) {
  if (value == -1) value = game::race_route.laps;
  if (phase == 0) {
    marked_checkpoint = std::int16_t(value);
  } else if (phase == 2) {
    const game::CheckpointTrack& t = game::race_checkpoints;
    if (t.checkpoints && marked_checkpoint >= 0 && marked_checkpoint < t.count) {
      const game::CheckpointRecord& c = t.checkpoints[std::size_t(marked_checkpoint)];
      set_map_checkpoint_marker(c.position.x, c.position.z, value >= 2 || game::demo_race != 0);
    }
    game::lap_marker_number = std::int16_t(value);
  }
}

} // namespace tvl::neov
