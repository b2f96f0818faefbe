// A boot of the newer game puts back the state each area left as a new process has it: the link,
// the select screens, the track progress and route, the scene's events, the effects, the cheats,
// the race's finish, splits, name tags and map, the race's HUD, camera, gauges, keypad, messages,
// car models, sounds and collision world, the attract and the entry screens.
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_voice.hpp"
#include "neov/attract_clips.hpp"
#include "neov/attract_steps.hpp"
#include "neov/attract_tables.hpp"
#include "neov/attract_texts.hpp"
#include "neov/car_dynamics.hpp"
#include "neov/car_models.hpp"
#include "neov/car_placement.hpp"
#include "neov/car_sounds.hpp"
#include "neov/car_ticks.hpp"
#include "neov/collision_world.hpp"
#include "neov/dob_spawn.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_panels.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_record.hpp"
#include "neov/hud_text.hpp"
#include "neov/impact_sounds.hpp"
#include "neov/keypad.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_gauges.hpp"
#include "neov/race_hud.hpp"
#include "neov/race_keypad.hpp"
#include "neov/race_messages.hpp"
#include "neov/race_state.hpp"
#include "neov/reference_paths.hpp"
#include "neov/select_requests.hpp"
#include "neov/sound_zones.hpp"
#include "neov/surface_voices.hpp"
#include "neov/track_fog.hpp"
#include "neov/car_link_state.hpp"
#include "neov/cheats.hpp"
#include "neov/crash_effects.hpp"
#include "neov/dob_scene.hpp"
#include "neov/effect_events.hpp"
#include "neov/game_boot.hpp"
#include "neov/link_lobby.hpp"
#include "neov/link_slots.hpp"
#include "neov/minimap.hpp"
#include "neov/name_tags.hpp"
#include "neov/race_finish.hpp"
#include "neov/route_markers.hpp"
#include "neov/section_distances.hpp"
#include "neov/split_timing.hpp"
#include "neov/race_seams.hpp"
#include "neov/select_wheel.hpp"
#include "neov/track_progress.hpp"
#include "neov/track_select.hpp"

#include <gtest/gtest.h>

namespace tvl::test {
namespace {

// The state under test is namespace-level and lasts as long as the process, so the test runs in
// three stages: dirty the values, call the reset once, then compare each with its fresh value. A
// value written in the first stage must differ from the fresh one, or its check would pass even if
// the reset did nothing. A new global therefore needs a line on both sides of the reset.
TEST(NewerGameBootReset, PutsBackWhatAnEarlierSessionLeftInEachArea) {
  neov::link_cabinet.cabinet_id = 3;
  neov::link_cabinet.master_cabinet = 2;
  // This slot is checked indirectly: after the reset link_cabinet.present(4) must be false, so the
  // two lines have to keep the same index.
  neov::link_slots[4].time_to_live = 900;
  neov::lobby_holders.cached = true;
  game::car_send_counters[1].last_send_ms = 5000;
  neov::select_state.track = 4;
  neov::drones_enabled = 0;
  neov::track_select.sent_track = 2;
  neov::wrong_way = 1;
  neov::progress_track = 5;
  neov::scene_reset_pending = 0;
  // Taking an instance gives the reset something to drop. The assertion stops the test if none is
  // handed out, because the later null check on active_dobs would then prove nothing.
  ASSERT_NE(neov::DobInstance::acquire(), nullptr);
  neov::effect_level = 0.75f;
  // One element stands for the whole array. An index past 0 also catches a reset that restores
  // just the first entry.
  neov::car_shadow_quads[1] = 7;
  neov::burning_loop_handles[2] = 41;
  neov::cheat_notice.armed = true;
  neov::cheat_notice.text = "FAST";

  neov::new_best_time = 1;
  neov::tag_event_times[0] = 1234;
  neov::max_route_marker = 9;
  neov::lap_route_length = 800.0f;
  neov::final_distance = 700.0f;
  neov::minimap_active = 1;

  // The race's HUD, camera, gauges, keypads and messages.
  neov::finish_order[3] = 2;
  neov::player_finishing_place = 4;
  neov::race_ghost_count = 3;
  neov::clutch_hint_shown = 1;
  neov::camera_view = 0;
  neov::chase_distance = 30.0f;
  neov::view3_hold_ms = 900;
  neov::coin_spin.speed = 0.5f;
  neov::race_keypad_value = 77;
  // A lambda without captures converts to a plain function pointer, so this hook compares unequal
  // to end_race_at_once, the default that must be back afterwards.
  neov::race_keypad_hooks.end_race = [] {};
  neov::active_cheat_list.names = {"FAST"};
  neov::race_labels.label = "LAP";
  neov::keypad.edit_field = 2;
  neov::hud_shift_x = 12.0f;
  neov::hud_picture_group = 2;
  // The cars: models, ticks, driver checks, sounds, placement, collision world.
  neov::car_choices[2] = 5;
  neov::car_texture_bank[1] = 4;
  neov::car_texture_set_name[1] = "CARS/CAR2/COL1";
  neov::human_cars_present = 0;
  neov::practice_race = 1;
  neov::player_crash_limit = 100;
  neov::drone_schedule.row = 3;
  neov::remote_snapshots[2].pending = 1;
  neov::missing_pedal_flags = 3;
  neov::race_missing_pedals = 3;
  neov::clutch_tally = 12;
  neov::shift_release_time = 4000;
  neov::car_event_states[1].last_event = 5;
  neov::engine_fade_start_ms = 1234;
  neov::impact_sound_state.scrape_state = 4;
  neov::tyre_sound_states[0].active[1] = 1;
  neov::surface_voice.state = 6;
  neov::crash_restart_delay = 1000;
  neov::effect_models[3] = 17;
  neov::respawn_candidates.count = 5;
  neov::transmission_choice_enabled = {1, 1};
  // The pool is reset before an object is taken from it, so the take starts from a known state. In
  // the opposite order this call could undo the very leftover the test wants to create.
  neov::reset_world_object_pool();
  ASSERT_NE(neov::take_collision_object(), nullptr);
  neov::collision_slot_count = 6;
  neov::ghost_table.count = 2;
  // The table owns the recording through a unique_ptr, so the reset has to let go of the object as
  // well as set the count back to 0.
  neov::ghost_table.recording = std::make_unique<neov::GhostRecord>();
  // The game's modes, the attract and the entry screens.
  neov::first_frame_seen = 1;
  neov::music_enabled = 0;
  neov::keypad_code = 1234;
  neov::screen_asset_set = 2;
  neov::track_laps_options[1][4] = 9;
  neov::attract_state.position = 6;
  neov::attract_clip_state.interlude_turn = 2;
  neov::best_times_page.saved_kind = 3;
  neov::join_shown_before = 1;
  neov::demo_track_step.started = 1;
  neov::link_wait_textures_loaded = 1;
  neov::entry_phase = neov::phase_sign_in;
  neov::entry_state.saved_phase = 4;
  neov::front_end_active = 1;
  neov::overlay_last_phase = 3;
  neov::place_marquee.place = "FIRST";
  // Requests have no field to compare here. They are checked by taking them after the reset, where
  // a leftover would be handed to the first caller.
  neov::request_player_start();
  neov::request_track(3);
  neov::track_fog_position = 0.5f;
  // The sound engine's records and the zones they sound in.
  neov::attract_sounds_enabled = 1;
  neov::music_state.music_cycle = 1;
  neov::music_state.fade_level = 0.25f;
  neov::music_state.hold = 1;
  // The assertion makes sure a sound really is queued, since the later count of 0 would otherwise
  // hold without any reset.
  ASSERT_NE(neov::schedule_delayed_sound(2062, 500), nullptr);
  ASSERT_NE(neov::take_sound_zone(), nullptr);

  // Nothing runs between this call and the checks, no frame and no clock step, so they see what
  // the reset itself leaves behind.
  neov::reset_game_state();

  EXPECT_EQ(neov::finish_order[3], 0);
  EXPECT_EQ(neov::player_finishing_place, 0);
  EXPECT_EQ(neov::race_ghost_count, 0);
  EXPECT_EQ(neov::clutch_hint_shown, 0);
  EXPECT_EQ(neov::camera_view, neov::view_chase);
  // Exact float comparison is fine here because the reset value is a stored constant that a float
  // holds exactly, not the result of arithmetic.
  EXPECT_EQ(neov::chase_distance, 14.0f);
  EXPECT_EQ(neov::view3_hold_ms, 0);
  EXPECT_EQ(neov::coin_spin.speed, 0.0f);
  EXPECT_EQ(neov::race_keypad_value, 0u);
  EXPECT_EQ(neov::race_keypad_hooks.end_race, &neov::end_race_at_once);
  EXPECT_TRUE(neov::active_cheat_list.names.empty());
  EXPECT_TRUE(neov::race_labels.label.empty());
  EXPECT_EQ(neov::keypad.edit_field, -1);
  EXPECT_EQ(neov::hud_shift_x, 0.0f);
  EXPECT_EQ(neov::hud_picture_group, 0);
  EXPECT_EQ(neov::car_choices[2], 0);
  // The fresh value is -1, not 0, so clearing the array to zeros would fail here. The same goes
  // for the other fields below that expect -1.
  EXPECT_EQ(neov::car_texture_bank[1], -1);
  EXPECT_TRUE(neov::car_texture_set_name[1].empty());
  // This flag is 1 in a fresh process, which is why it was dirtied with 0. music_enabled and
  // drones_enabled work the same way.
  EXPECT_EQ(neov::human_cars_present, 1);
  EXPECT_EQ(neov::practice_race, 0);
  EXPECT_EQ(neov::player_crash_limit, 6000);
  EXPECT_EQ(neov::drone_schedule.row, 0);
  EXPECT_EQ(neov::remote_snapshots[2].pending, 0);
  EXPECT_EQ(neov::missing_pedal_flags, 0);
  EXPECT_EQ(neov::race_missing_pedals, 0);
  EXPECT_EQ(neov::clutch_tally, 0);
  EXPECT_EQ(neov::shift_release_time, 0);
  EXPECT_EQ(neov::car_event_states[1].last_event, 0u);
  EXPECT_EQ(neov::engine_fade_start_ms, 0);
  EXPECT_EQ(neov::impact_sound_state.scrape_state, 0);
  EXPECT_EQ(neov::tyre_sound_states[0].active[1], 0);
  EXPECT_EQ(neov::surface_voice.state, 0);
  EXPECT_EQ(neov::crash_restart_delay, 3500);
  EXPECT_EQ(neov::effect_models[3], AssetHandle{});
  EXPECT_EQ(neov::respawn_candidates.count, 0);
  // Both elements were set to 1 and the array comparison covers both. The outer parentheses keep
  // the comma in the template arguments from splitting the macro's argument.
  EXPECT_EQ(neov::transmission_choice_enabled, (std::array<std::uint8_t, 2>{}));
  EXPECT_EQ(neov::collision_objects.active_head, nullptr) << "no collision object outlives the boot";
  // An empty active list is not enough: the free list must have entries too, or the next take
  // would find nothing to hand out.
  EXPECT_NE(neov::collision_objects.free_head, nullptr);
  EXPECT_EQ(neov::collision_slot_count, 0);
  EXPECT_EQ(neov::ghost_table.count, 0);
  EXPECT_EQ(neov::ghost_table.recording, nullptr);
  EXPECT_EQ(neov::first_frame_seen, 0);
  EXPECT_EQ(neov::music_enabled, 1);
  EXPECT_EQ(neov::keypad_code, -1);
  EXPECT_EQ(neov::screen_asset_set, 0xFF);
  EXPECT_EQ(neov::track_laps_options[1][4], 0);
  // -1 stands just before the first entry, so the next advance lands on index 0. Left at 6, the
  // sequence would go on at index 7 instead of starting over.
  EXPECT_EQ(neov::attract_state.position, -1);
  // The interlude clips go in the order 9, 10, 11, 7, so turn 0 begins with clip 9, while a
  // leftover 2 would begin with clip 11.
  EXPECT_EQ(neov::attract_clip_state.interlude_turn, 0);
  EXPECT_EQ(neov::best_times_page.saved_kind, 0);
  EXPECT_EQ(neov::join_shown_before, 0);
  EXPECT_EQ(neov::demo_track_step.started, 0);
  EXPECT_EQ(neov::link_wait_textures_loaded, 0);
  EXPECT_EQ(neov::entry_phase, neov::phase_none);
  EXPECT_EQ(neov::entry_state.saved_phase, -1);
  EXPECT_EQ(neov::front_end_active, 0);
  EXPECT_EQ(neov::overlay_last_phase, -1);
  EXPECT_TRUE(neov::place_marquee.place.empty());
  EXPECT_FALSE(neov::take_player_start_request());
  // Taking a track request gives an optional, so "no request" stays distinct from a request for
  // track 0.
  EXPECT_FALSE(neov::take_track_request().has_value());
  EXPECT_EQ(neov::track_fog_position, 0.0f);
  EXPECT_EQ(neov::attract_sounds_enabled, 0);
  EXPECT_EQ(neov::music_state.music_cycle, 0) << "the radio's music plays at full level again";
  // The fresh level is 1, so a music record cleared to zeros would fail here; the 0.25 stands for
  // a fade broken off midway.
  EXPECT_EQ(neov::music_state.fade_level, 1.0f);
  EXPECT_EQ(neov::music_state.hold, 0);
  EXPECT_EQ(neov::pending_delayed_sounds(), 0u);
  const float anywhere[3] = {0.0f, 0.0f, 0.0f};
  EXPECT_EQ(neov::find_sound_zone(anywhere), nullptr) << "no sound zone outlives the boot";

  EXPECT_EQ(neov::link_cabinet.cabinet_id, game::no_cabinet_number);
  EXPECT_EQ(neov::link_cabinet.master_cabinet, game::no_cabinet_number);
  EXPECT_FALSE(neov::link_cabinet.present(4));
  EXPECT_FALSE(neov::lobby_holders.cached);
  // These counters live in the game namespace, unlike the other state checked here, so the reset
  // has to reach beyond neov.
  EXPECT_EQ(game::car_send_counters[1].last_send_ms, 0);
  EXPECT_EQ(neov::select_state.track, -1);
  EXPECT_EQ(neov::drones_enabled, 1);
  EXPECT_EQ(neov::track_select.sent_track, -1);
  EXPECT_EQ(neov::wrong_way, 0);
  // The fresh track is 0 here but -1 in select_state and in track_select.sent_track, so the three
  // cannot share one reset value.
  EXPECT_EQ(neov::progress_track, 0);
  EXPECT_FALSE(neov::scene_runtime_built());
  EXPECT_EQ(neov::active_dobs, nullptr);
  EXPECT_EQ(neov::effect_level, 0.0f);
  // The neighbouring effect arrays differ when fresh: shadow quads go back to -1 and burning loop
  // handles to 0.
  EXPECT_EQ(neov::car_shadow_quads[1], -1);
  EXPECT_EQ(neov::burning_loop_handles[2], 0);
  EXPECT_FALSE(neov::cheat_notice.armed);
  EXPECT_TRUE(neov::cheat_notice.text.empty());
  EXPECT_EQ(neov::new_best_time, 0);
  EXPECT_EQ(neov::tag_event_times[0], 0);
  EXPECT_EQ(neov::max_route_marker, 0);
  EXPECT_EQ(neov::lap_route_length, 0.0f);
  EXPECT_EQ(neov::final_distance, 0.0f);
  EXPECT_EQ(neov::minimap_active, 0);
}

} // namespace
} // namespace tvl::test
