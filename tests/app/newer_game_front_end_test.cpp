// The newer game's front end through the program on the generated data set and players file:
// keypad sign-in by full and partial number and by the remembered "7", name entry on the keypad
// and with the wheel, a new player, a guest; the wheel choosing track, car, paint, options and
// transmission, through the link wait and the race load into a race on them, and the same with the
// keyboard alone; the texts in another language after the General page's Apply, and every
// language's whole text table as the pen prints it. Screenshots of every phase.
#include "app/application.hpp"
#include "assets/asset_loader.hpp"
#include "core/config.hpp"
#include "core/game_action.hpp"
#include "game/camera_control.hpp"
#include "game/game_clock.hpp"
#include "game/loading_screen_timer.hpp"
#include "game/live_settings.hpp"
#include "game/race_grouping.hpp"
#include "game/race_state.hpp"
#include "game/scene_lighting.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "game/version_text.hpp"
#include "game/car_records.hpp"
#include "neov/attract_steps.hpp"
#include "neov/attract_tables.hpp"
#include "neov/attract_texts.hpp"
#include "neov/car_models.hpp"
#include "neov/car_ticks.hpp"
#include "neov/record_globals.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/hud_text.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_finish.hpp"
#include "neov/select_prompts.hpp"
#include "neov/select_requests.hpp"
#include "neov/select_wheel.hpp"
#include "render/movie_clip.hpp"
#include "render/quad_batcher.hpp"
#include "render/screen_quad.hpp"
#include "settings/general_settings_page.hpp"
#include "support/eventually.hpp"
#include "support/game_runner.hpp"
#include "support/keyboard_player.hpp"
#include "support/newer_game_attract.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <tuple>

namespace tvl::test {
namespace {

std::uint32_t keypad_bit(char ch) {
  switch (ch) {
    case '*': return action_bit(GameAction::keypad_star);
    case '#': return action_bit(GameAction::keypad_hash);
    case '0': return action_bit(GameAction::keypad_0);
    default: return action_bit(GameAction::keypad_1) << (ch - '1');
  }
}

// The steering that rests the wheel in the middle of choice i of n.
float steering_for(std::int32_t i, std::int32_t n) {
  const float position = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 3768.32f - 1884.16f;
  return position / 2048.0f;
}

// The race loads in wall time on the upload thread: steps frame by frame, waiting a little for
// that thread while it loads, until the race stands on its grid. A slow machine only slows the
// steps; the run fails, saying where it stood, once neither the game's mode and entry phase nor
// the upload thread's loads have moved in two minutes the program had to run, or once the game
// gave up the race for the attract mode.
template <class Step>
void step_until_grid(GameRunner& runner, Step&& step) {
  const AssetLoader& loader = runner.app().asset_loader;
  const auto where = [&loader] {
    return std::tuple(game::game_mode, neov::entry_phase, loader.settled_requests(), loader.busy());
  };
  test::StallWatch watch(std::chrono::minutes(2));
  auto seen = where();
  for (std::uint64_t steps = 1; game::game_mode != neov::mode_pre_race; ++steps) {
    if (game::game_mode == neov::mode_load_race) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    step();
    if (const auto at = where(); at != seen) {
      seen = at;
      watch.moved();
    }
    const bool gave_up = game::game_mode == neov::mode_attract;
    if (game::game_mode == neov::mode_pre_race || (!gave_up && !watch.stalled())) continue;
    const auto [mode, phase, settled, busy] = where();
    ADD_FAILURE() << "The race never reached its grid: "
                  << (gave_up ? "the game went back to the attract mode" : watch.describe()) << " after "
                  << steps << " steps, in game mode " << mode << ", entry phase " << phase << ", with "
                  << settled << " loads settled and "
                  << (busy ? "the upload thread busy" : "the upload thread idle");
    return;
  }
}

// Every text of the shown language as the pen draws it from the table, in two columns of `rows`
// to a sheet, each after its id, over a darkened screen.
void list_texts(QuadBatcher& batcher, std::size_t first, std::size_t rows) {
  ScreenQuad shade;
  make_solid_quad(shade, 320.0f, 240.0f, 320.0f, 240.0f, 0x000000u, 235, 235, 0);
  batcher.push_quad(shade);
  const float row_height = 460.0f / static_cast<float>(rows);
  for (std::size_t k = 0; k < 2 * rows && first + k < neov::text_id_count; ++k) {
    const auto id = static_cast<std::int32_t>(first + k);
    const float x = k < rows ? 8.0f : 328.0f;
    const float y = 470.0f - row_height * (static_cast<float>(k % rows) + 0.5f);
    neov::text_pen(batcher, neov::font_medium, 0, x, y, 0xFF00FFFFu, 0.5f, 0.8f)
        .draw(fmt::format("{:d}", id));
    neov::text_pen(batcher, neov::font_medium, 0, x + 36.0f, y, 0xFFFFFFFFu, 0.5f, 0.8f).draw_text_id(id);
  }
}

class NewerGameFrontEnd : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2}};
  TickInput held_;

  // Display frames with the controls held (four ticks each).
  void frames(int n, const TickInput& input) {
    runner_.run_ticks(4 * static_cast<std::uint64_t>(n), [input](std::uint64_t) { return input; });
  }
  void frames(int n) { frames(n, held_); }
  // A button pressed for two frames and let go for two.
  void press(std::uint32_t actions) {
    TickInput down = held_;
    down.actions |= actions;
    frames(2, down);
    frames(2);
  }
  void type(std::string_view keys) {
    for (const char ch : keys) press(keypad_bit(ch));
  }
  void accelerate() {
    TickInput down = held_;
    down.accelerator = 1.0f;
    frames(2, down);
    frames(2);
  }
  void steer_to(std::int32_t i, std::int32_t n) {
    held_.steering = steering_for(i, n);
    frames(4);
    // The wheel's response curve is not linear: the hand corrects until the pointer rests in the
    // middle of the choice.
    const float middle = static_cast<float>(i) + 0.5f;
    for (int f = 0; f < 400; ++f) {
      if (std::abs(neov::select_wheel.position - middle) < 0.2f) {
        frames(6);
        if (std::abs(neov::select_wheel.position - middle) < 0.2f) break;
      }
      held_.steering += neov::select_wheel.position < middle ? 0.003f : -0.003f;
      frames(1);
    }
    EXPECT_EQ(neov::select_wheel.index, i) << "of " << n;
  }
  void start_front_end() {
    ASSERT_TRUE(run_until_cabinet_numbered(runner_));
    // Where an earlier select screen left its camera path.
    game::camera_path.current_key = 2;
    game::camera_path.next_key = 2;
    game::camera_path.steps = 5;
    neov::request_player_start();
    frames(2);
    ASSERT_EQ(game::game_mode, neov::mode_track_select);
    ASSERT_EQ(neov::entry_phase, neov::phase_sign_in);
    EXPECT_EQ(game::camera_path.current_key, 0);
    EXPECT_EQ(game::camera_path.next_key, 0);
    EXPECT_EQ(game::camera_path.steps, 0);
  }
  void shot(const std::string& name) { runner_.draw_frame("newer-front-end-" + name); }
};

TEST_F(NewerGameFrontEnd, PlayersSignInWithTheKeypadAndEnterTheirNames) {
  start_front_end();
  EXPECT_FALSE(neov::is_player_signed_in()) << "the front end starts signed out";
  EXPECT_EQ(neov::select_choices.transmission, 1);
  EXPECT_EQ(neov::paint_counters[4], 1);
  shot("sign-in-choice");

  // The full number signs TESTER in and settles the sign-in choice.
  type("5550100000#");
  ASSERT_TRUE(neov::is_player_signed_in());
  EXPECT_EQ(neov::current_profile->name_text(), "TESTER");
  EXPECT_EQ(neov::sign_in_method(), neov::SignInMethod::ExactPhone);
  frames(2);
  EXPECT_EQ(neov::entry_phase, neov::phase_track);
  shot("track-select-signed-in");

  // '*' signs out; four digits that end one number only sign DRIVER in.
  type("*");
  EXPECT_FALSE(neov::is_player_signed_in());
  type("0001#");
  ASSERT_TRUE(neov::is_player_signed_in());
  EXPECT_EQ(neov::current_profile->name_text(), "DRIVER");
  EXPECT_EQ(neov::sign_in_method(), neov::SignInMethod::UniqueSuffix);

  // A partial number must type the whole number before the name may change.
  press(action_bit(GameAction::view2));
  EXPECT_EQ(neov::entry_phase, neov::phase_phone);
  type("555010");
  shot("phone-entry");
  type("0001#");
  ASSERT_EQ(neov::entry_phase, neov::phase_name);
  EXPECT_EQ(neov::current_profile->name_text(), "DRIVER");
  // '*' with a name clears it; then "ACE" by multi-tap: one tap of 2, three of 2, two of 3.
  type("*");
  EXPECT_EQ(neov::current_profile->name_text(), "");
  type("2");
  frames(50);
  type("222");
  frames(50);
  type("33");
  shot("name-entry");
  frames(50);
  type("#");
  EXPECT_EQ(neov::entry_phase, neov::phase_track);
  ASSERT_NE(neov::find_player_by_phone(neov::make_phone_key("5550100001")), nullptr);
  EXPECT_EQ(neov::find_player_by_phone(neov::make_phone_key("5550100001"))->name_text(), "ACE");

  // An unknown number opens a new account and its name entry, where the wheel spells a name.
  type("*");
  type("2125550123#");
  ASSERT_EQ(neov::entry_phase, neov::phase_name);
  EXPECT_EQ(neov::sign_in_method(), neov::SignInMethod::NewProfile);
  EXPECT_EQ(neov::current_profile->phone_text(), "2125550123");
  for (const std::int32_t letter : {25, 14, 4}) { // Z O E
    steer_to(letter, 29);
    accelerate();
  }
  shot("new-player-name");
  steer_to(28, 29); // END
  accelerate();
  EXPECT_EQ(neov::entry_phase, neov::phase_track);
  EXPECT_EQ(neov::current_profile->name_text(), "ZOE");

  // "7" alone signs the remembered player in again and never leads to name entry.
  type("*");
  type("7#");
  ASSERT_TRUE(neov::is_player_signed_in());
  EXPECT_EQ(neov::sign_in_method(), neov::SignInMethod::Remembered);
  EXPECT_EQ(neov::current_profile->name_text(), "ZOE");
  EXPECT_EQ(neov::entry_phase, neov::phase_track);
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

TEST_F(NewerGameFrontEnd, TheLastPlayerIsOfferedAgainOnlyWithinAMinuteOfAttractMode) {
  runner_.app().config->neov_gameplay.remember_last_player_profile = 0;
  start_front_end();
  type("5550100000#");
  ASSERT_TRUE(neov::is_player_signed_in());
  frames(2);
  // The race ends: its result is recorded and the results give way to the attract mode.
  neov::record_race_result();
  neov::run_results(true);
  ASSERT_EQ(game::game_mode, neov::mode_attract);
  frames(61000 / 16);
  neov::request_player_start();
  frames(2);
  ASSERT_EQ(neov::entry_phase, neov::phase_sign_in);
  EXPECT_EQ(neov::select_wheel.choice_count, 2) << "guest or phone entry only";
  shot("sign-in-after-a-minute");
}

TEST_F(NewerGameFrontEnd, PhoneEntryTimesOutAndAnEmptyNumberGoesBack) {
  start_front_end();
  // The last choice is phone entry (the second of two, or the third when a remembered player
  // is offered); with nothing typed its 90 s run out and it goes back.
  const std::int32_t n = neov::select_wheel.choice_count;
  steer_to(n - 1, n);
  accelerate();
  ASSERT_EQ(neov::entry_phase, neov::phase_phone);
  const std::int32_t remaining = game::countdown_remaining();
  EXPECT_GT(remaining, 85000);
  frames(remaining / 16 + 4);
  EXPECT_EQ(neov::entry_phase, neov::phase_track);
  EXPECT_FALSE(neov::is_player_signed_in());
}

TEST_F(NewerGameFrontEnd, TheWheelChoosesTrackCarOptionsAndTransmissionForTheRace) {
  start_front_end();
  // A guest: choice 0 of the sign-in choice. The pedal confirms it; abort, the other confirm
  // button, confirms the rest.
  steer_to(0, 2);
  shot("guest-choice");
  accelerate();
  ASSERT_EQ(neov::entry_phase, neov::phase_track);
  EXPECT_FALSE(neov::is_player_signed_in());

  steer_to(2, 7);
  EXPECT_EQ(neov::select_wheel.index, 2);
  shot("track-choice");
  press(action_bit(GameAction::abort));
  ASSERT_EQ(game::game_mode, neov::mode_car_select);
  frames(1);
  EXPECT_EQ(neov::entry_phase, neov::phase_car);

  steer_to(3, 10);
  EXPECT_EQ(neov::select_wheel.index, 3);
  const std::uint8_t paint = neov::paint_counters[3];
  press(action_bit(GameAction::view1));
  EXPECT_NE(neov::paint_counters[3], paint) << "view1 steps the paints";
  // The turntable turns the wheel car in its new paint: the clip plays that picture's movie.
  frames(4);
  const std::int32_t code = neov::select_item_sprite(3, neov::paint_counters[3]);
  ASSERT_NE(neov::car_clip, nullptr);
  EXPECT_EQ(neov::car_clip->row, movie_clip_rows[static_cast<std::size_t>(7 + (code - 88) / 6)]);
  EXPECT_EQ(neov::car_clip->current_frame / 180, (code - 88) % 6);
  press(action_bit(GameAction::view3));
  EXPECT_EQ(neov::select_choices.driving_level, 1);
  // With radio held, view2 switches the computer cars off and view3 steps the wheel force.
  const std::uint8_t force = game::force_level_option;
  held_.actions = action_bit(GameAction::radio);
  frames(2);
  press(action_bit(GameAction::view2) | action_bit(GameAction::view3));
  held_.actions = 0;
  frames(2);
  EXPECT_EQ(neov::select_choices.no_drones, 1);
  EXPECT_EQ(game::force_level_option, (force + 1) % 3);
  shot("car-choice");
  press(action_bit(GameAction::abort));
  frames(1);
  ASSERT_EQ(neov::entry_phase, neov::phase_transmission);
  EXPECT_EQ(game::chosen_car, 3);

  // As when another cabinet was still choosing at the track's confirm: the race is not this
  // cabinet's alone, so the link wait looks for the others before it assigns the race slots.
  neov::link_cabinet.set_state_u16(
      0, neov::link_state_flags,
      static_cast<std::uint16_t>(neov::link_cabinet.state_flags(0) & ~neov::race_flag_unlinked));
  steer_to(1, 2);
  shot("transmission-choice");
  press(action_bit(GameAction::abort));
  EXPECT_EQ(neov::select_choices.transmission, 0) << "manual";
  ASSERT_EQ(game::game_mode, neov::mode_link_join);
  EXPECT_EQ(neov::entry_phase, neov::phase_link_wait);
  // Nobody else turns up: within the wait's last 500 ms, radio held with view2 puts the computer
  // cars back into the race.
  held_.actions = action_bit(GameAction::radio);
  frames(1);
  press(action_bit(GameAction::view2));
  held_.actions = 0;
  frames(1);
  ASSERT_EQ(game::game_mode, neov::mode_link_join);
  EXPECT_EQ(neov::select_choices.no_drones, 0);
  shot("link-wait");
  bool loading_screen = false;
  step_until_grid(runner_, [&] {
    frames(1);
    if (game::game_mode == neov::mode_load_race) loading_screen |= game::loading_screen_timer_running();
  });
  ASSERT_EQ(game::game_mode, neov::mode_pre_race);
  EXPECT_TRUE(loading_screen) << "the race load runs behind a loading screen";
  EXPECT_FALSE(game::loading_screen_timer_running()) << "and ends it as the race starts";
  EXPECT_EQ(neov::select_choices.linked_race, 0);
  EXPECT_EQ(game::solo_race, 1);
  EXPECT_EQ(game::current_track, 2);
  EXPECT_EQ(neov::car_model_of(0), 3);
  EXPECT_EQ(neov::automatic_transmission_option, 0);
  EXPECT_EQ(game::car_count, 8) << "seven computer cars";
  // Alone with computer cars, the player starts from the back of the grid.
  EXPECT_EQ(neov::race_slot_table[0].grid_position, 7);
  EXPECT_EQ(neov::race_slot_table[7].grid_position, 0);
  frames(20);
  shot("race-start");
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

// Every track select starts from the default race options, whatever was there before (a new
// process has catch-up off and an empty options word; an earlier race leaves its assignment and
// transmission in the word, and may leave any option): catch-up on, computer cars on, the normal
// wheel force. A guest, who has no stored choices, keeps them: the car select shows the wheel
// prompt, not the icons of changed options, and the race runs with catch-up.
TEST_F(NewerGameFrontEnd, AGuestRacesWithTheDefaultOptions) {
  game::catch_up_enabled = 0;
  game::force_level_option = 2;
  neov::drones_enabled = 0;
  constexpr std::uint16_t assigned = 0x10, manual = 0x400;
  neov::set_options_word(assigned | manual);
  start_front_end();
  steer_to(0, 2);
  accelerate();
  ASSERT_EQ(neov::entry_phase, neov::phase_track);
  ASSERT_FALSE(neov::is_player_signed_in());
  steer_to(0, 7);
  press(action_bit(GameAction::abort));
  ASSERT_EQ(game::game_mode, neov::mode_car_select);
  frames(4);
  ASSERT_EQ(neov::entry_phase, neov::phase_car);
  EXPECT_EQ(game::catch_up_enabled, 1);
  EXPECT_EQ(neov::drones_enabled, 1);
  EXPECT_EQ(game::force_level_option, 1);
  const std::uint16_t word = neov::options_word();
  EXPECT_EQ(word & (neov::option_catch_up | neov::option_drones),
            neov::option_catch_up | neov::option_drones);
  EXPECT_EQ(word & 0x300u, 0x100u) << "the normal wheel force";
  EXPECT_EQ(word & (assigned | manual), 0) << "nothing of the last race";
  EXPECT_EQ(neov::options_panel_shown, 0) << "no option icons";
  shot("guest-default-options");
  press(action_bit(GameAction::abort));
  frames(1);
  ASSERT_EQ(neov::entry_phase, neov::phase_transmission);
  press(action_bit(GameAction::abort));
  step_until_grid(runner_, [&] { frames(1); });
  ASSERT_EQ(game::game_mode, neov::mode_pre_race);
  EXPECT_EQ(game::catch_up_enabled, 1) << "the race runs with catch-up";
  EXPECT_EQ(game::car_count, 8) << "seven computer cars";
}

TEST_F(NewerGameFrontEnd, TheGeneralPagesLanguageChangesTheTexts) {
  start_front_end();
  GeneralSettingsPage page(nullptr, runner_.app().config.get(), nullptr);
  struct Case {
    Language language;
    const char* name;
  };
  const Case cases[] = {{Language::french, "french"},     {Language::german, "german"},
                        {Language::italian, "italian"},   {Language::spanish, "spanish"},
                        {Language::japanese, "japanese"}, {Language::english, "english"}};
  for (const Case& c : cases) {
    page.load();
    page.working.language = c.language;
    page.commit();
    page.apply();
    EXPECT_EQ(game::text_language.load(), static_cast<std::uint8_t>(c.language));
    if (c.language == Language::japanese) {
      // The pictures of a language's texts come with its select screens, loaded when the front
      // end starts.
      neov::prepare_mode_assets(runner_.app(), 2);
      frames(2);
      EXPECT_NE(neov::hud_picture_slots[52].handle, static_cast<AssetHandle>(-1))
          << "\"Turn wheel\" as a picture";
    }
    // Japanese shows its texts as pictures, so none of them is a string.
    const std::string_view text = c.language == Language::japanese
                                      ? ""
                                      : neov::text_table(static_cast<std::uint8_t>(c.language))[52].text;
    EXPECT_EQ(neov::localised_text(52), text);
    shot(std::string("sign-in-") + c.name);
    // The whole table of the language, as the pen prints it.
    // Japanese pictures stand taller than text lines.
    const std::size_t rows = c.language == Language::japanese ? 15 : 20;
    const auto sheets = [&](const std::string& name) {
      for (std::size_t first = 0; first < neov::text_id_count; first += 2 * rows) {
        runner_.draw_frame(fmt::format("newer-front-end-texts-{}-{:d}", name, first / (2 * rows)),
                           [&] { list_texts(runner_.app().quad_batcher, first, rows); });
      }
    };
    sheets(c.name);
    if (c.language == Language::japanese) {
      // The attract screens bind the other pictures; the select screens' are then not drawn.
      ASSERT_TRUE(neov::select_screen_assets(2));
      EXPECT_NE(neov::hud_picture_slots[14].handle, static_cast<AssetHandle>(-1)) << "\"Miles\" as a picture";
      sheets("japanese-attract");
    }
  }
  EXPECT_EQ(neov::localised_text(52), "Turn wheel");
}

TEST_F(NewerGameFrontEnd, TheAttractModeShowsItsTextsTablesAndJoinBanner) {
  // The tables follow the current track from the first one they see in this game.
  neov::best_times_page = {};
  ASSERT_TRUE(run_until_cabinet_numbered(runner_));
  const auto show_step = [&](std::uint8_t step, std::uint32_t countdown_ms) {
    neov::attract_step = step;
    game::set_countdown(countdown_ms);
    frames(2);
    ASSERT_EQ(neov::attract_state.shown_step, step);
    // A screen over a demo race shows once the race's groups are in.
    if (neov::demo_race_loading()) frames(1);
    ASSERT_FALSE(neov::demo_race_loading());
  };
  // The version screen's text over a demo race in the distance fog.
  show_step(neov::version_attract_step, 20000);
  EXPECT_EQ(game::demo_race, 1);
  EXPECT_EQ(game::fog_mode, game::fog_mode_distance);
  EXPECT_EQ(game::version_text_block.state, 0) << "readable while the version screen shows it";
  EXPECT_EQ(game::version_text_line(0), "TARNVALE ARCADE PLAYER");
  frames(30);
  shot("attract-version");
  show_step(neov::free_game_attract_step, 20000);
  EXPECT_EQ(game::demo_race, 0) << "the version step's race ends with it";
  EXPECT_EQ(game::version_text_block.state, 1) << "masked again";
  shot("attract-free-game-targets");

  // The attract's demo races select the high-score screens, whose pictures the driver titles and
  // the join banner show.
  ASSERT_TRUE(neov::select_screen_assets(2));
  // The second track's screen lists the generated results over a demo race on that track; the
  // latest result blinks in its place.
  show_step(19, 20000);
  EXPECT_EQ(game::demo_race, 1);
  EXPECT_EQ(neov::demo_track_step.started, 1);
  EXPECT_EQ(game::current_track, 1);
  EXPECT_EQ(neov::shown_table_track, 1);
  EXPECT_EQ(neov::shown_table_column, 0);
  EXPECT_EQ(neov::best_times_row_count(neov::score_tables.tracks[1][0].race), 10);
  frames(40);
  shot("attract-best-times");
  // The clutch shows the remembered player's verification codes and keeps the screen up.
  neov::remembered_profile = neov::player_profile_at(0);
  held_.clutch = 1.0f;
  frames(3);
  EXPECT_GT(game::countdown_remaining(), 50000);
  shot("attract-best-times-codes");
  held_.clutch = 0.0f;
  // View 2 turns to the linked tables, view 3 to the next track.
  press(action_bit(GameAction::view2));
  EXPECT_EQ(neov::shown_table_column, 1);
  press(action_bit(GameAction::view3));
  EXPECT_EQ(neov::shown_table_track, 2);
  EXPECT_EQ(neov::shown_table_column, 1) << "the kind chosen stays";
  // No linked race was run on it: every row is a "_" with the blank time's separators.
  EXPECT_EQ(neov::score_tables.tracks[2][1].race[0].value, 0);
  frames(2);
  shot("attract-best-times-empty");

  neov::remembered_profile = nullptr;
  show_step(neov::join_attract_step, 12500);
  shot("attract-join-now");
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

// A player without a wheel: the keyboard alone, through SDL's queue as the shell receives it.
class NewerGameKeyboard : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2, .scripted_wheel = false}};
  KeyboardPlayer keys_{runner_};

  void frames(int n) { keys_.frames(n); }
  void tap(SDL_Scancode key) { keys_.tap(key); }
  void type(std::string_view keys) { keys_.type(keys); }
  void step_to(std::int32_t choice) { keys_.step_to(choice); }
  void shot(const std::string& name) { runner_.draw_frame("newer-keyboard-" + name); }
};

TEST_F(NewerGameKeyboard, TheKeysSignInAndChooseTrackCarAndTransmissionForTheRace) {
  ASSERT_TRUE(run_until_cabinet_numbered(runner_));
  tap(SDL_SCANCODE_UP);
  ASSERT_EQ(game::game_mode, neov::mode_track_select) << "the pedal key leaves the attract mode";
  ASSERT_EQ(neov::entry_phase, neov::phase_sign_in);
  // The number keys and Return are the keypad.
  type("5550100000#");
  ASSERT_TRUE(neov::is_player_signed_in());
  EXPECT_EQ(neov::current_profile->name_text(), "TESTER");
  frames(2);
  ASSERT_EQ(neov::entry_phase, neov::phase_track);

  step_to(2);
  frames(2);
  shot("track-choice");
  tap(SDL_SCANCODE_SPACE);
  ASSERT_EQ(game::game_mode, neov::mode_car_select);
  frames(1);
  ASSERT_EQ(neov::entry_phase, neov::phase_car);
  step_to(3);
  const std::uint8_t paint = neov::paint_counters[3];
  tap(SDL_SCANCODE_F1);
  EXPECT_NE(neov::paint_counters[3], paint) << "F1 is view 1, which steps the paints";
  shot("car-choice");
  tap(SDL_SCANCODE_SPACE);
  frames(1);
  ASSERT_EQ(neov::entry_phase, neov::phase_transmission);
  step_to(1);
  shot("transmission-choice");
  // The pedal key chooses too, and is let go only while the race loads: the release must reach
  // the race, or the car leaves the grid at full throttle with no key held.
  runner_.press_key(SDL_SCANCODE_UP);
  frames(3);
  EXPECT_EQ(neov::select_choices.transmission, 0) << "manual";
  for (int i = 0; i < 200 && game::game_mode != neov::mode_load_race; ++i) frames(1);
  ASSERT_EQ(game::game_mode, neov::mode_load_race);
  runner_.release_key(SDL_SCANCODE_UP);
  step_until_grid(runner_, [&] { frames(1); });
  ASSERT_EQ(game::game_mode, neov::mode_pre_race);
  EXPECT_EQ(game::current_track, 2);
  EXPECT_EQ(neov::car_model_of(0), 3);
  EXPECT_EQ(neov::automatic_transmission_option, 0);
  frames(20);
  shot("race-start");
  ASSERT_TRUE(runner_.run_until([] { return game::game_mode == neov::mode_race; }, 4000));
  // Three seconds in, before the game would take an unmoved accelerator for a missing pedal.
  for (int i = 0; i < 200 && game::countdown_elapsed() < 3000; ++i) frames(1);
  ASSERT_GE(game::countdown_elapsed(), 3000);
  EXPECT_EQ(runner_.app().input.accelerator.load(), 0.0f);
  EXPECT_EQ(game::accelerator_input, 0.0f) << "the race's pedal is let go";
  EXPECT_EQ(game::car_sim_records[0].accelerator, 0.0f);
  shot("race-pedal-let-go");
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
