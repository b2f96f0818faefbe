// The older game from its attract sequence to a race start under the game runner, on the
// keyboard's default keys: a top-ten time's name entry and the track's best-times table within
// the attract sequence, the start, the loading screen, every track and every car of the page
// reached by stepping with the arrow keys, the transmission, and the race's grid; each screen
// kept as a screenshot.
#include "app/application.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/best_times_screens.hpp"
#include "cgm/best_times_table.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/loading_screen.hpp"
#include "cgm/name_entry.hpp"
#include "cgm/race_state.hpp"
#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "support/game_data.hpp"
#include "support/game_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace tvl::test {
namespace {

TEST(CgmFrontEnd, FromTheAttractSequenceToTheRaceStartOnTheKeyboard) {
  TempDir data{"cgm-front-end-data"};
  write_game_data(data.path(), GameDataGames::cgm);
  GameRunner runner({.game = 1, .data_root = data.path()});
  const auto tap = [&](SDL_Scancode key) {
    runner.press_key(key);
    runner.run_ticks(8);
    runner.release_key(key);
    runner.run_ticks(8);
  };
  // A drawn frame leaves the shell's UI focus on, which keeps the keys from the game until the
  // shell's focus is mended: give the game its keys back after each screenshot.
  const auto shot = [&](const std::string& name) {
    runner.draw_frame(name);
    runner.app().input.set_ui_focus(0);
  };
  const auto run_until = [&](const std::function<bool()>& done, int limit) {
    for (int n = 0; n < limit && !done(); n += 20) runner.run_ticks(20);
    return done();
  };

  // The sequence stands still until the cabinet has its number, then shows its first step.
  runner.run_ticks(400);
  ASSERT_EQ(game::game_mode, cgm::attract);
  EXPECT_GE(cgm::shown_attract_step, 20);
  shot("cgm-attract-first-step");

  // A race's time that places second on the first track, as the race end leaves it: the
  // sequence asks for the name.
  for (std::size_t r = 0; r < cgm::best_times_table[0].size(); ++r)
    cgm::best_times_table[0][r].time_ms = 90000 + 1000 * static_cast<std::uint32_t>(r);
  cgm::pending_best_time = 90500;
  cgm::highlighted_track = 0;
  cgm::highlighted_rank = static_cast<std::int16_t>(cgm::find_best_time_rank(90500, 0));
  ASSERT_EQ(cgm::highlighted_rank, 1);
  cgm::name_entry_active = 1;
  cgm::attract_step = -1;
  runner.run_ticks(40);
  EXPECT_EQ(cgm::shown_attract_step, 0);
  ASSERT_TRUE(cgm::name_entry_sprites);
  shot("cgm-attract-name-entry");
  // The pedal takes the glyph under the cursor (M); abort commits the name.
  tap(SDL_SCANCODE_UP);
  EXPECT_STREQ(cgm::entered_name.data(), "M");
  tap(SDL_SCANCODE_SPACE);
  EXPECT_EQ(cgm::name_entry_active, 0);
  EXPECT_STREQ(cgm::best_times_table[0][1].name.data(), "M");
  runner.run_ticks(40);
  EXPECT_FALSE(cgm::name_entry_sprites);
  EXPECT_EQ(cgm::shown_attract_step, 1) << "the first track's table";
  ASSERT_TRUE(cgm::best_times_sprites);
  runner.run_ticks(300);
  shot("cgm-attract-best-times");

  // Abort starts a game: the loading screen, then the track select.
  tap(SDL_SCANCODE_SPACE);
  EXPECT_EQ(cgm::attract_step, 29);
  runner.run_ticks(100);
  shot("cgm-select-loading");
  ASSERT_TRUE(
      run_until([] { return game::game_mode == cgm::car_select && cgm::last_sent_track != -1; }, 2000));

  // Each arrow key press steps one track; the ends hold.
  std::set<int> tracks;
  for (int i = 0; i < 8; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(game::current_track, 0);
  for (int i = 0; i < 8; ++i) {
    tracks.insert(game::current_track);
    tap(SDL_SCANCODE_RIGHT);
  }
  EXPECT_EQ(tracks, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(game::current_track, 3);
  shot("cgm-select-track");
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(game::current_track, 0);
  // Reverse held with the pedal races alone.
  runner.press_key(SDL_SCANCODE_R);
  runner.run_ticks(8);
  tap(SDL_SCANCODE_UP);
  runner.release_key(SDL_SCANCODE_R);
  ASSERT_TRUE(run_until([] { return game::game_mode == cgm::linked_car_select; }, 400));
  EXPECT_EQ(game::solo_race, 1);

  // The car select: the arrow keys step through the page's four cars.
  runner.run_ticks(200);
  std::set<int> cars;
  for (int i = 0; i < 4; ++i) tap(SDL_SCANCODE_LEFT);
  EXPECT_EQ(cgm::car_slot, 0);
  for (int i = 0; i < 4; ++i) {
    cars.insert(cgm::car_slot);
    tap(SDL_SCANCODE_RIGHT);
  }
  EXPECT_EQ(cars, (std::set<int>{0, 1, 2, 3}));
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_LEFT);
  runner.run_ticks(200);
  shot("cgm-select-car");
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(cgm::car_chosen, 1);
  EXPECT_EQ(game::chosen_car, 0);
  // The transmission: right steps to the manual.
  runner.run_ticks(100);
  tap(SDL_SCANCODE_RIGHT);
  EXPECT_EQ(cgm::automatic_transmission, 0);
  shot("cgm-select-transmission");
  tap(SDL_SCANCODE_UP);
  EXPECT_EQ(cgm::transmission_chosen, 1);

  // The race loads behind the loading screen and starts on its grid.
  ASSERT_TRUE(run_until([] { return game::game_mode == cgm::pre_race; }, 8000));
  runner.run_ticks(100);
  shot("cgm-select-race-start");
  EXPECT_EQ(game::car_sim_records[0].automatic_input, 0);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
