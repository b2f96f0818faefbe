// On a wide window the newer game's attract screens that stand alone (its movie clips and the join
// screen) fill the 4:3 area in the middle, and the bars beside it are black, as beside the older
// game's screens and the track select: at the first boot and after a demo race or a player's race
// alike, never the boot's grey nor the last race's scene standing still there. Screenshots of each.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "game/race_state.hpp"
#include "neov/attract_steps.hpp"
#include "neov/demo_race.hpp"
#include "neov/game_modes.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/screenshot_picture.hpp"
#include "support/ui_items.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tvl::test {
namespace {

constexpr int width = 960;
constexpr int height = 540;
// Beside the 720-wide 4:3 area in the middle.
constexpr int bar_width = (width - height * 4 / 3) / 2;

// An interlude clip, an information clip and the join screen.
constexpr std::array<std::uint8_t, 3> own_screens = {16, 5, neov::idle_attract_step};

class WideWindowSideBars : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2, .width = width, .height = height}};

  void frames(int n) { runner_.run_ticks(4 * static_cast<std::uint64_t>(n)); }

  // The step's screen shown for a few frames and drawn; the pixels of its side bars that are not
  // black, the first few named.
  std::vector<std::string> lit_side_bars(std::uint8_t step, const std::string& when) {
    neov::attract_step = step;
    game::set_countdown(20000);
    frames(6);
    EXPECT_EQ(neov::attract_state.shown_step, step);
    const Picture shot = read_picture(runner_.draw_frame(fmt::format("wide-newer-step-{}-{}", step, when)));
    EXPECT_EQ(shot.image->width, unsigned{width});
    std::vector<std::string> lit;
    int count = 0;
    for (int y = 0; y < height; ++y)
      for (const int x0 : {0, width - bar_width})
        for (int x = x0; x < x0 + bar_width; ++x)
          if (shot.rgb(x, y) != 0 && count++ < 3)
            lit.push_back(fmt::format("({}, {}): {:06x}", x, y, shot.rgb(x, y)));
    return lit;
  }

  void run_demo_race() {
    neov::attract_step = 13;
    game::set_countdown(30000);
    ASSERT_TRUE(runner_.run_until(
        [] { return game::race_simulation_running == 1 && !neov::demo_race_loading(); }, 2000));
    frames(60);
  }
};

TEST_F(WideWindowSideBars, TheNewerAttractsOwnScreensHaveBlackBarsAtTheBootAndAfterRaces) {
  ASSERT_TRUE(run_until_cabinet_numbered(runner_));
  frames(4);
  for (const std::uint8_t step : own_screens) {
    SCOPED_TRACE(int(step));
    EXPECT_EQ(lit_side_bars(step, "at-boot"), std::vector<std::string>{}) << "not the boot's grey";
  }
  for (const std::uint8_t step : own_screens) {
    SCOPED_TRACE(int(step));
    ASSERT_NO_FATAL_FAILURE(run_demo_race());
    EXPECT_EQ(lit_side_bars(step, "after-a-demo-race"), std::vector<std::string>{}) << "not the demo race";
  }

  // The player's race, left from the pause menu once it runs.
  ASSERT_NO_FATAL_FAILURE(start_first_track_race(runner_));
  runner_.run_ticks(100, [](std::uint64_t) { return TickInput{.accelerator = 1.0f}; });
  runner_.press_key(SDL_SCANCODE_P);
  runner_.draw_frame();
  runner_.release_key(SDL_SCANCODE_P);
  runner_.draw_frame();
  ASSERT_TRUE(runner_.app().ui->slot(PauseMenu).open);
  press_item(item_id(item_id(window_id("##Menu"), 1), "Quit Race"));
  runner_.draw_frame();
  runner_.draw_frame();
  ASSERT_TRUE(runner_.run_until([] { return game::game_mode == neov::mode_attract; }, 8000));
  EXPECT_EQ(lit_side_bars(own_screens[0], "after-a-race"), std::vector<std::string>{})
      << "not the player's race";
  // The pause menu over the clip.
  runner_.press_key(SDL_SCANCODE_P);
  runner_.draw_frame();
  runner_.release_key(SDL_SCANCODE_P);
  runner_.draw_frame();
  ASSERT_TRUE(runner_.app().ui->slot(PauseMenu).open);
  runner_.draw_frame("wide-newer-pause-menu-over-a-clip");
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
