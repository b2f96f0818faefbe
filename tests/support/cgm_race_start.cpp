// The older game's race start through the car select's own steps.
#include "support/cgm_race_start.hpp"

#include "app/application.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/race_state.hpp"
#include "core/config.hpp"
#include "game/race_state.hpp"
#include "support/game_runner.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace tvl::test {

namespace {

// Far past the loading screen's 2700 ms, at a tick or a frame a step.
constexpr int step_limit = 4000;

} // namespace

void set_solo_race_entries(Application& app) {
  const auto track = static_cast<std::size_t>(std::clamp(game::current_track, 0, 6));
  const TrackSettings& settings = app.config->cgm_gameplay.tracks[track];
  if (game::chosen_car < 0 || game::chosen_car > 11) game::chosen_car = 0;
  game::race_entries = {};
  for (game::RaceEntry& e : game::race_entries) e.simulating_cabinet = 8;
  game::RaceEntry& player = game::race_entries[0];
  player.track = static_cast<std::uint8_t>(track);
  player.car_model = static_cast<std::uint8_t>(game::chosen_car);
  player.flags = game::race_entry_human;
  player.difficulty = static_cast<std::uint8_t>(std::min<int>(settings.difficulty, 7));
  player.laps = static_cast<std::uint8_t>(std::clamp<int>(settings.laps, 1, 99));
  player.markers = cgm::own_markers_option;
  game::solo_race = 1;
}

bool start_race_from_car_select(Application& app, const std::function<void()>& step) {
  // The car select starts the load once the link layer has applied the agreed start to the race
  // entries: the test's entries stand for it, and no start data arriving during the load may
  // replace them.
  cgm::start_applied = 1;
  cgm::start_race_load(app);
  for (int n = 0; n < step_limit && game::game_mode == cgm::load_race; ++n) {
    settle_asset_loads(app);
    step();
  }
  return game::game_mode == cgm::pre_race;
}

bool start_race_from_car_select(GameRunner& runner) {
  // A tick a step, so that no second frame runs on once the race stands on its grid.
  return start_race_from_car_select(runner.app(), [&runner] { runner.run_ticks(1); });
}

} // namespace tvl::test
