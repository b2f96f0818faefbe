// A whole newer-game race through the program at the keyboard: booted on the generated data set
// into the shell's main menu, "Start" under "Drive the Future..." chosen with the arrow keys and
// Space, the attract mode left with the pedal key, a player of the generated players file signs
// in on the keypad keys, chooses the first track, a car and the automatic with the steer keys, the
// race loads, counts down, is driven round its lap with the arrow keys against seven computer
// cars, its checkpoints extending
// the countdown, finishes with its lap split, shows its results (its fast time offering the
// options) and returns to the attract mode;
// the result reaches the profile and the fast-time tables, saved and read back as at the next
// start; the race, grid to finish, hashes as stored. The glass panes past the start line, the
// track's translucent scenery, are drawn far to near along the track. Screenshots of the menu,
// the sign-in, the grid, mid-race and the results.
#include "app/application.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "assets/object_loader_registry.hpp"
#include "core/app_globals.hpp"
#include "game/camera_base.hpp"
#include "game/draw_list_registry.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/race_route.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "neov/attract_steps.hpp"
#include "neov/car_ticks.hpp"
#include "neov/car_models.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/players_file.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_hud.hpp"
#include "neov/score_tables.hpp"
#include "neov/select_requests.hpp"
#include "neov/select_wheel.hpp"
#include "neov/split_timing.hpp"
#include "neov/track_progress.hpp"
#include "support/arrow_key_driver.hpp"
#include "support/game_runner.hpp"
#include "support/keyboard_player.hpp"
#include "support/newer_game_attract.hpp"
#include "support/race_state_hash.hpp"
#include "support/replay_check.hpp"
#include "support/ring_drive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tvl::test {
namespace {

// The generated first track, taken at about 95 mph (139 ft/s): a lap inside the race time with
// the computer cars to pass on the way.
constexpr float race_pace_mph = 95.0f;

class NewerGameRace : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2, .start_in_shell = true, .scripted_wheel = false}};
  std::vector<std::uint16_t> modes_;
  ArrowKeyDriver keys_{runner_, game_data::track_shape(2, 0), race_pace_mph};
  KeyboardPlayer player_{runner_};
  const InputScript drive_round_the_ring = [this](std::uint64_t tick) { return keys_(tick); };

  // The race hashed every 500 ticks from its first tick in the race mode until it leaves it.
  ReplayHashes race_hashes_;
  std::uint64_t race_ticks_ = 0;

  // Drawn frames, which the shell's interface needs to see the keys; the pointer lies still, so
  // the menu follows the keyboard's focus.
  void drawn_frames(int n) {
    for (int i = 0; i < n; ++i) {
      runner_.app().ui->ui_context().last_mouse_motion_ms = 0.0;
      runner_.draw_frame();
    }
  }
  void press_in_menu(SDL_Scancode key) {
    runner_.press_key(key);
    drawn_frames(2);
    runner_.release_key(key);
    drawn_frames(2);
  }
  const MainMenuWindow* menu() {
    return dynamic_cast<const MainMenuWindow*>(runner_.app().ui->slot(MainMenu).window.get());
  }

  void SetUp() override {
    runner_.set_after_tick([this](std::uint64_t) {
      if (modes_.empty() || modes_.back() != game::game_mode) modes_.push_back(game::game_mode);
      if (game::game_mode == neov::mode_race && ++race_ticks_ % replay_hash_interval == 0)
        race_hashes_.hashes.push_back(race_state_hash());
    });
  }
};

TEST_F(NewerGameRace, StartedFromTheMenuSignedInDrivenFinishedAndBackToTheAttractMode) {
  drawn_frames(4);
  ASSERT_EQ(active_game.load(), 0);
  ASSERT_NE(menu(), nullptr);
  // The first arrow lands on the past's "Start"; the arrows walk right into the future's column.
  for (int i = 0; i < 6 && menu()->blend_value() < 0.9f; ++i) {
    press_in_menu(SDL_SCANCODE_RIGHT);
    drawn_frames(20);
  }
  ASSERT_GT(menu()->blend_value(), 0.9f) << "the future's column has the focus";
  runner_.draw_frame("newer-race-main-menu");
  press_in_menu(SDL_SCANCODE_SPACE);
  drawn_frames(2);
  ASSERT_EQ(active_game.load(), 2) << "Start under \"Drive the Future...\" started the newer game";
  player_.frames(10);
  EXPECT_EQ(game::game_mode, neov::mode_attract);
  ASSERT_TRUE(run_until_cabinet_numbered(runner_));
  // One lap, so the run stays short.
  neov::track_laps_options[1][0] = 1;

  // The pedal key leaves the attract mode; the front end starts signed out and the player signs in
  // with the number keys and Return on its first screen.
  player_.tap(SDL_SCANCODE_UP);
  ASSERT_EQ(game::game_mode, neov::mode_track_select);
  ASSERT_EQ(neov::entry_phase, neov::phase_sign_in);
  EXPECT_FALSE(neov::is_player_signed_in());
  player_.type("5550100000#");
  ASSERT_TRUE(neov::is_player_signed_in());
  neov::PlayerProfile* player = neov::current_profile;
  EXPECT_EQ(player->name_text(), "TESTER");
  const std::uint32_t races_before = player->races;
  player_.frames(2);
  ASSERT_EQ(neov::entry_phase, neov::phase_track);
  player_.step_to(0);
  runner_.draw_frame("newer-race-signed-in");
  player_.tap(SDL_SCANCODE_SPACE);
  ASSERT_EQ(game::game_mode, neov::mode_car_select);
  player_.frames(1);
  ASSERT_EQ(neov::entry_phase, neov::phase_car);
  player_.tap(SDL_SCANCODE_SPACE);
  player_.frames(1);
  ASSERT_EQ(neov::entry_phase, neov::phase_transmission);
  player_.step_to(0);
  player_.tap(SDL_SCANCODE_SPACE);
  EXPECT_EQ(neov::select_choices.transmission, 1) << "automatic";
  // The race's assets load on the upload thread in wall time: give it that while the test clock
  // stands, then run on.
  ASSERT_TRUE(runner_.run_until_loaded([] { return game::game_mode == neov::mode_load_race; },
                                       [] { return game::game_mode == neov::mode_pre_race; }, 40000));
  EXPECT_EQ(game::car_count, 8);
  EXPECT_EQ(game::current_track, 0);
  runner_.run_ticks(100);
  // Every car wears its own model and livery: its body comes from its own car set, and the
  // computer cars' sets differ from one another.
  std::set<std::int32_t> banks;
  for (std::size_t c = 0; c < 8; ++c) {
    const std::int32_t body = game::car_race_records[c].body_node;
    ASSERT_GE(body, 0) << c;
    EXPECT_GE(neov::car_texture_bank[c], 0) << c;
    EXPECT_EQ(asset_handle_loader(game::object_tree.node(body).model), neov::car_texture_bank[c]) << c;
    banks.insert(neov::car_texture_bank[c]);
  }
  EXPECT_EQ(banks.size(), 8u);
  runner_.draw_frame("newer-race-grid");
  // The glass panes past the start line are translucent scenery: the frame drew them from the
  // track-ordered list, the farthest ahead of the camera first, so each nearer pane blends over
  // the ones behind it.
  {
    std::array<ObjectDrawEntry, game::DrawListRegistry::track_ordered_capacity> drawn{};
    const std::int32_t count = game::draw_list_registry.collect_track_ordered(drawn);
    const float viewer = neov::track_distance_at(game::camera_base_position);
    std::vector<std::string> panes;
    std::vector<float> ahead;
    for (std::int32_t i = 0; i < count; ++i) {
      const game::ObjectNode& node = game::object_tree.node(drawn[static_cast<std::size_t>(i)].object);
      const std::string& name = get_model_by_handle(node.model)->name;
      if (!name.starts_with("GLASS")) continue;
      panes.push_back(name);
      const float key = game::draw_list_registry.track_ordered(node.draw_list_slot).key;
      ahead.push_back(std::fmod(key - viewer + neov::lap_length(), neov::lap_length()));
    }
    EXPECT_EQ(panes, (std::vector<std::string>{"GLASS3", "GLASS2", "GLASS1"}));
    EXPECT_TRUE(std::is_sorted(ahead.rbegin(), ahead.rend())) << "far to near";
  }

  ASSERT_TRUE(runner_.run_until([] { return game::game_mode == neov::mode_race; }, 2000));
  const std::uint32_t race_time_length = game::countdown_length_ms;
  // Cars on the grid stand on the track, not beyond it.
  EXPECT_NE(neov::track_distance_at(game::car_race_records[0].position), neov::off_track_distance);
  runner_.run_ticks(2500, drive_round_the_ring);
  EXPECT_GT(neov::car_progress[0].distance, 300.0f) << "the player's car drove on along the track";
  EXPECT_GT(neov::car_progress[1].distance, 300.0f) << "the computer cars drove too";
  // The start swoop has handed over to the chase camera, which looks at the player's car from
  // behind and above.
  EXPECT_EQ(neov::camera_view, neov::view_chase);
  const game::ScreenPoint in_view = game::project_to_screen(game::car_race_records[0].position);
  EXPECT_GT(in_view.camera_space.z, 5.0f);
  EXPECT_LT(std::abs(in_view.camera_space.x), 3.0f);
  EXPECT_LT(std::abs(in_view.camera_space.y), 3.0f);
  EXPECT_GT(game::camera_position.y, game::car_race_records[0].position.y + 3.0f)
      << "the camera sits above the car";
  // The HUD's place display counts the cars ahead of the player along the track.
  std::int32_t ahead = 0;
  for (std::size_t c = 1; c < 8; ++c)
    ahead += neov::car_progress[c].distance > neov::car_progress[0].distance ? 1 : 0;
  EXPECT_EQ(neov::player_race_place(), ahead);
  EXPECT_EQ(neov::race_field_size(), 8);
  EXPECT_EQ(neov::shown_speed(game::car_race_records[0].speedometer),
            static_cast<std::int32_t>(game::car_race_records[0].speedometer));
  runner_.draw_frame("newer-race-mid-race");
  ASSERT_TRUE(
      runner_.run_until([] { return neov::split_points.player_position > 0; }, 10000, drive_round_the_ring));
  EXPECT_GT(game::countdown_length_ms, race_time_length) << "a passed checkpoint extends the race time";
  // The split pop-up shows the running time since the start at the first split point.
  EXPECT_FALSE(neov::split_display.time_text.empty());
  EXPECT_EQ(neov::split_display.split_flag, 0);

  ASSERT_TRUE(
      runner_.run_until([] { return game::game_mode == neov::mode_results; }, 60000, drive_round_the_ring));
  const std::int32_t race_time = game::car_race_records[0].race_time_ms;
  // One lap of the road at the pace from a standing start.
  const float steady_lap_ms =
      game_data::track_shape(2, 0).road_length() / (race_pace_mph * 5280.0f / 3600.0f) * 1000.0f;
  EXPECT_GT(race_time, static_cast<std::int32_t>(0.9f * steady_lap_ms)) << "the player finished the lap";
  EXPECT_LT(race_time, static_cast<std::int32_t>(1.4f * steady_lap_ms));
  EXPECT_EQ(neov::race_result.race_time, race_time);
  // The cabinet's link state tells the others the player's time in its race slot.
  EXPECT_EQ(neov::link_cabinet.state_u32(0, neov::link_state_finish_times),
            static_cast<std::uint32_t>(race_time) << 3);
  ASSERT_EQ(neov::split_count(), 1) << "one lap, one split";
  EXPECT_EQ(neov::race_split_time(0), race_time);
  EXPECT_EQ(neov::race_result.first_split, race_time);
  EXPECT_EQ(neov::race_result.best_split, race_time);
  EXPECT_EQ(game::lap_marker_number, 0) << "the last lap announced";
  // The computer cars past the finish have their times, the others none yet (the player, at the
  // pace, may well have beaten them all round the first track's bends).
  for (std::size_t c = 1; c < 8; ++c) {
    const std::int32_t t = game::car_race_records[c].race_time_ms;
    EXPECT_EQ(t != 0, neov::car_progress[c].distance > neov::final_distance) << c;
    // Race times from the start, not from the pre-race countdown's carried time.
    if (t != 0) EXPECT_GT(t, static_cast<std::int32_t>(0.5f * steady_lap_ms)) << c;
  }
  EXPECT_GT(neov::race_result.race_miles + neov::race_result.total_miles, -1);
  // The results list the finishers by time: the player's place, name and time, and the
  // computer cars as drones.
  const std::int32_t place = neov::list_finish_order();
  std::int32_t faster = 0;
  for (std::size_t c = 1; c < 8; ++c) {
    const std::int32_t t = game::car_race_records[c].race_time_ms;
    faster += t != 0 && t < race_time ? 1 : 0;
  }
  EXPECT_EQ(place, faster + 1);
  EXPECT_EQ(neov::race_slot_name(0), player->name_text());
  EXPECT_EQ(neov::race_slot_name(1), "Drone");
  // The time ranks among the track's fast times: the message points the player at the options.
  EXPECT_TRUE(
      neov::qualifies_for_options(0, race_time, neov::race_laps(), neov::select_choices.driving_level));
  runner_.draw_frame("newer-race-results");
  EXPECT_EQ(neov::player_finishing_place, place) << "the results screen keeps the player's place";
  keys_.release_all();
  // The whole race, grid to finish, hashes as stored.
  EXPECT_GT(race_hashes_.hashes.size(), 10u);
  EXPECT_TRUE(matches_stored_replay("newer-whole-race", race_hashes_));

  ASSERT_TRUE(runner_.run_until([] { return game::game_mode == neov::mode_attract; }, 3000));
  // The attract mode goes on with the raced track's screen, over a demo race on that track.
  runner_.run_ticks(10);
  EXPECT_EQ(neov::attract_step, 17);
  EXPECT_EQ(neov::attract_state.shown_step, 17);
  EXPECT_EQ(game::demo_race, 1);
  EXPECT_EQ(game::current_track, 0);
  EXPECT_EQ(game::car_sim_records[0].active, 0) << "the player's race was left";
  const std::vector<std::uint16_t> expected{
      neov::mode_attract,  neov::mode_track_select, neov::mode_car_select, neov::mode_load_race,
      neov::mode_pre_race, neov::mode_race,         neov::mode_results,    neov::mode_attract};
  // Modes that last one frame (link join, start race, race over) pass between two ticks.
  std::vector<std::uint16_t> seen;
  for (const std::uint16_t m : modes_) {
    if (m != neov::mode_link_join && m != neov::mode_start_race && m != neov::mode_race_over)
      seen.push_back(m);
  }
  EXPECT_EQ(seen, expected);

  // The profile took the race; saved at the results and read back as the next start would.
  EXPECT_EQ(player->races, races_before + 1);
  EXPECT_EQ(player->best_times[0][0].value, race_time);
  const neov::SplitTimes splits =
      neov::unpack_split_record(static_cast<std::uint32_t>(player->best_splits[0][0].value), 0);
  EXPECT_EQ(splits.first, race_time);
  EXPECT_EQ(splits.best, race_time);
  EXPECT_EQ(player->last_race[0], neov::race_result.descriptor);
  const neov::PlayerProfile saved = *player;
  neov::reload_records_on_next_use();
  neov::current_profile = &neov::player_table.guest;
  neov::load_players_file();
  const neov::PlayerProfile* read = neov::find_player_by_phone(neov::make_phone_key("5550100000"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::memcmp(read, &saved, sizeof saved), 0);
  neov::load_scores_file();
  EXPECT_EQ(neov::score_tables.tracks[0][0].race[0].value, race_time);
  // The next player's front end starts without the last race's place.
  neov::request_player_start();
  runner_.run_ticks(8);
  ASSERT_EQ(game::game_mode, neov::mode_track_select);
  EXPECT_EQ(neov::player_finishing_place, 0);
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
