// The attract mode's demo races.
#include "neov/demo_race.hpp"

#include "game/boot_reset.hpp"
#include "game/runtime.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/link_node_address.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "neov/attract_steps.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_boot.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"

#include <spdlog/spdlog.h>

namespace tvl::neov {

DemoRaceState demo_race_state{};

const game::BootValues demo_race_boot_values{boot_resets(), demo_race_state};

namespace {

constexpr std::int32_t track_count = 7;
// The link state's race flags of a demo: computer cars only.
constexpr std::uint16_t demo_race_flags = 2;
// Beyond this the tick clock's 32-bit stamps would wrap during a long attract.
constexpr std::int64_t clock_reset_ticks = 50000000;

bool fail_demo_race() {
  spdlog::warn("Attract: the demo race on track {} could not be set up", game::current_track + 1);
  demo_race_state.failed = 1;
  attract_state.demo_started = 0;
  game::demo_race = 0;
  return false;
}

} // namespace

void set_up_demo_race(std::int32_t track) {
  if (demo_race_state.first_track_drawn == 0) {
    demo_race_state.first_track_drawn = 1;
    demo_race_state.last_track = static_cast<std::int32_t>(game::random_uniform(track_count)) - 1;
  }
  if (track < 0 || track >= track_count) track = (demo_race_state.last_track + 1) % track_count;
  demo_race_state.last_track = track;
  game::current_track = track;
  linked_cabinets = 0;
  link_cabinet.set_state_u16(0, link_state_flags, demo_race_flags);
  // Car 0 has no driver (no cabinet takes part); the others are computer cars stepped here.
  race_slot_table[0] = {0, driver_human};
  for (std::size_t k = 1; k < race_slot_table.size(); ++k)
    race_slot_table[k] = {static_cast<std::uint8_t>(k - 1), driver_local_drone};
  // The camera follows the next computer car, never the empty car 0.
  const std::uint16_t viewed = game::viewed_car;
  game::viewed_car = static_cast<std::uint16_t>((viewed & 7) == 7 ? (viewed + 2) % 8 : (viewed + 1) % 8);
  automatic_transmission_option = 1;
  game::solo_race = 1;
  game::set_link_node_address(cabinet_id);
}

bool run_demo_race(game::Runtime& app, bool on, bool with_sound, std::int32_t track) {
  if (!on) {
    attract_state.demo_started = 0;
    if (demo_race_loading()) {
      // Its groups never came in: there is no race to abort.
      abandon_demo_race_load(app);
    } else if (game::demo_race != 0) {
      abort_demo_race(app);
    }
    game::demo_race = 0;
    return true;
  }
  if (attract_state.demo_started == 0) {
    if (demo_race_state.failed != 0) return false;
    attract_state.demo_started = 1;
    game::demo_race = 1;
    set_up_demo_race(track);
    if (game::clock_ticks() > clock_reset_ticks) game::set_clock_tick_offset(0);
    game::demo_race_sounds = with_sound && attract_sounds_enabled != 0 ? 1 : 0;
    if (!queue_demo_race_load(app)) return fail_demo_race();
  }
  if (demo_race_loading()) {
    // The race starts its frames once its groups are in.
    switch (poll_demo_race_load(app)) {
      case DemoRaceLoadState::loading: return true;
      case DemoRaceLoadState::failed: return fail_demo_race();
      case DemoRaceLoadState::started: break;
    }
    race_ran = 1;
    sync_cars_frame(app);
    update_pre_race_cars();
    game::reset_race_notice_timers();
  }
  run_race_frame(app);
  return true;
}

} // namespace tvl::neov
