// The newer game's race HUD on the generated data, drawn by the program: the race timer's lead-in
// cell shows nothing, so no time looks cut at its left; and the first frame drawn after the window
// is resized is drawn at the new size. Screenshots of the track select's button row, the timer
// and the frames after resizes to 16:9 and to 5:4.
#include "app/application.hpp"
#include "game/race_state.hpp"
#include "neov/entry_phases.hpp"
#include "neov/hud_text.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/screenshot_picture.hpp"

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tvl::test {
namespace {

// A quad sink with the program's fonts that keeps what is drawn into it.
class QuadsOf : public ScreenQuadSink {
public:
  explicit QuadsOf(const ScreenQuadSink& fonts_from) : fonts_from_(fonts_from) {}
  const std::vector<BitmapFont>& fonts() const override { return fonts_from_.fonts(); }
  void push_quad(const ScreenQuad& quad) override { quads.push_back(quad); }
  std::vector<ScreenQuad> quads;

private:
  const ScreenQuadSink& fonts_from_;
};

// A guest's track select, with the row of cabinet buttons under the wheel.
void show_select_buttons(GameRunner& runner) {
  const TickInput guest{.steering = -0.6f};
  runner.run_ticks(40, [&](std::uint64_t) { return guest; });
  runner.run_ticks(8, [&](std::uint64_t) { return TickInput{.steering = -0.6f, .accelerator = 1.0f}; });
  runner.run_ticks(40, [&](std::uint64_t) { return guest; });
  ASSERT_EQ(neov::entry_phase, neov::phase_track);
  runner.draw_frame("newer-hud-select-buttons");
}

TEST(NewerGameHudLayout, TheRaceTimerLeadsWithNothingAndAResizedWindowsFirstFrameHasTheNewSize) {
  GameRunner runner({.game = 2});
  ASSERT_NO_FATAL_FAILURE(start_first_track_race(runner, [&] { show_select_buttons(runner); }));
  runner.run_ticks(300, [](std::uint64_t) { return TickInput{.accelerator = 0.5f}; });
  const Picture shot = read_picture(runner.draw_frame("newer-hud-timer"));
  ASSERT_EQ(shot.image->width, 640u);
  // The timer's lead-in cell where the race HUD draws it (the virtual screen is the window here,
  // y upwards), against the sky just left of it.
  QuadsOf cell(runner.app().quad_batcher);
  neov::text_pen(cell, neov::font_seven_segment, 0, 18.75f, 455.0f, 0xFFFFFFFFu, 0.4f, 0.4f).draw("?");
  ASSERT_EQ(cell.quads.size(), 1u);
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
  for (const ScreenVertex& v : cell.quads[0].vertices) {
    left = std::min(left, v.x);
    right = std::max(right, v.x);
    bottom = std::min(bottom, v.y);
    top = std::max(top, v.y);
  }
  ASSERT_GT(right - left, 0.5f);
  std::vector<std::string> lit;
  for (int y = static_cast<int>(480.0f - top) + 1; y < static_cast<int>(480.0f - bottom); ++y) {
    const int sky = shot.luminance(std::max(0, static_cast<int>(left) - 3), y);
    for (int x = static_cast<int>(left) + 1; x < static_cast<int>(right); ++x)
      if (shot.luminance(x, y) > sky + 30 && lit.size() < 5) lit.push_back(fmt::format("({}, {})", x, y));
  }
  EXPECT_EQ(lit, std::vector<std::string>{}) << "the lead-in cell spans x " << left << " to " << right;

  // The window made wide: once its new size is known, the next frame drawn is drawn at it.
  SDL_SetWindowSize(runner.app().window.sdl_window, 960, 540);
  for (int n = 0; n < 100 && runner.app().window.pixel_size.w != 960; ++n) runner.run_ticks(4);
  ASSERT_EQ(runner.app().window.pixel_size.w, 960);
  ASSERT_EQ(runner.app().window.pixel_size.h, 540);
  const Picture wide = read_picture(runner.draw_frame("newer-hud-after-resize"));
  EXPECT_EQ(wide.image->width, 960u);
  EXPECT_EQ(wide.image->height, 540u);
  // A 5:4 window: the HUD spans its whole width, the labels beside the map on it.
  SDL_SetWindowSize(runner.app().window.sdl_window, 1280, 1024);
  for (int n = 0; n < 100 && runner.app().window.pixel_size.w != 1280; ++n) runner.run_ticks(4);
  ASSERT_EQ(runner.app().window.pixel_size.h, 1024);
  const Picture five_four = read_picture(runner.draw_frame("newer-hud-five-four"));
  EXPECT_EQ(five_four.image->width, 1280u);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
