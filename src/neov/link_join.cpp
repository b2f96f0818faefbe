// The link wait's frame: the wait screen's clip and wheel spring, the entry overlay, then the link's
// own decisions; the frame that assigns the race slots starts the race load.
#include "neov/link_join.hpp"

#include "game/runtime.hpp"
#include "audio/neov/sound_calls.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/steering_model.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/select_wheel.hpp"
#include "render/movie_clip.hpp"

namespace tvl::neov {

namespace {

// Every cabinet of the link takes part in the race.
constexpr std::uint8_t all_cabinets = 0xFF;
constexpr SoundCall full_link_sound = 4126;

} // namespace

void run_link_join(game::Runtime& app) {
  if (link_join_clip) link_join_clip->advance(game::now_ms());
  game::apply_wheel_spring(0, 4, 11, 80);
  const FrontEndInput in = read_front_end_input();
  poll_keypad_login(in.pressed);
  load_profile_track_stats();
  remember_track_choice();
  // The wait keeps the select screens' lamps and option buttons: the driving level on the clutch,
  // and with radio held the computer cars, catch-up and wheel force, until the slots are assigned.
  update_select_buttons(in);
  if (!link_cabinet.run_link_join(app.input.actions_held.load(), app.input.actions_pressed.load())) return;
  set_sign_in_sound(false);
  if (linked_cabinets == all_cabinets) play_sound_call(full_link_sound);
  select_choices.linked_race = linked_cabinets != 1 ? 1 : 0;
  game::zero_wheel_force();
  game::game_mode = mode_load_race;
  begin_race_load(app, true);
}

} // namespace tvl::neov
