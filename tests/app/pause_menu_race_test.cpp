// The pause menu opened on the newer game's grid during the start countdown: the grid belongs to
// the race, so the menu offers "Back" and "Quit Race" there as on the road (its last button no
// longer turns from "Quit Game" into "Quit Race" under the pointer as the race starts), and "Quit
// Race" ends the race and leaves the program running. The menu is kept as a screenshot.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "game/popup_sprite.hpp"
#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/select_requests.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ui_items.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tvl::test {
namespace {

// Opens the pause menu with the pause key, keeps it as a screenshot, then presses "Quit Game" and
// "Quit Race" in turn as they would be if drawn: only the one the menu shows may act.
void quit_from_the_grid(GameRunner& runner, const std::string& screenshot) {
  runner.press_key(SDL_SCANCODE_P);
  runner.draw_frame();
  runner.release_key(SDL_SCANCODE_P);
  runner.draw_frame();
  ASSERT_TRUE(runner.app().ui->slot(PauseMenu).open);
  runner.draw_frame(screenshot);
  const ImGuiID menu = item_id(window_id("##Menu"), 1);
  press_item(item_id(menu, "Quit Game"));
  runner.draw_frame();
  runner.draw_frame();
  EXPECT_TRUE(runner.running()) << "\"Quit Game\" is not offered on the grid";
  press_item(item_id(menu, "Quit Race"));
  runner.draw_frame();
  runner.draw_frame();
  EXPECT_TRUE(runner.running());
  EXPECT_FALSE(runner.app().ui->slot(PauseMenu).open);
}

TEST(PauseMenuOnTheGrid, NewerGameQuitsTheRaceDuringTheStartCountdown) {
  GameRunner runner({.game = 2});
  ASSERT_TRUE(run_until_cabinet_numbered(runner));
  neov::request_player_start();
  runner.run_ticks(8);
  neov::request_track(0);
  neov::request_transmission(true);
  ASSERT_TRUE(runner.run_until_loaded([] { return game::game_mode == neov::mode_load_race; },
                                      [] { return game::game_mode == neov::mode_pre_race; }, 40000));
  // Into the last seconds, where the count shows.
  runner.run_ticks(400);
  ASSERT_EQ(game::game_mode, neov::mode_pre_race);
  ASSERT_GT(game::start_count, 0);
  quit_from_the_grid(runner, "neov-pause-menu-in-the-start-countdown");
  EXPECT_NE(game::game_mode, neov::mode_pre_race);
  runner.run_ticks(100);
  EXPECT_NE(game::game_mode, neov::mode_race) << "the quit race does not start after all";
  runner.draw_frame("neov-race-quit-from-the-grid");
  EXPECT_TRUE(runner.run_until([] { return game::game_mode == neov::mode_attract; }, 8000));
  EXPECT_TRUE(runner.running());
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
