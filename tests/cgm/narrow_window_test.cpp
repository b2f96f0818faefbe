// The older game's attract screens on a 5:4 window (1280 x 1024), narrower than the 4:3 its
// layout is made for: the version screen's lines and the best-times rows stay whole on the
// window. Screenshots of both.
#include "cgm/attract_state.hpp"
#include "game/render_state.hpp"
#include "render/overlay_image.hpp"
#include "support/game_runner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

namespace tvl::test {
namespace {

// Every overlay image drawn with a size of its own lies within the window's width, but for the
// blank margin of a glyph's cell: rank 10's "1" stands 3 units left of the inset, which is left of
// the edge on any window over 640 pixels high, its digit still whole.
void expect_within_width(float width, const char* screen) {
  std::vector<OverlayImage> images;
  game::list_overlay_images(images);
  int sized = 0;
  for (const OverlayImage& i : images) {
    if (!i.drawn || i.width <= 0.0f) continue;
    ++sized;
    const float margin = i.width / 8.0f;
    EXPECT_GE(i.x, -margin) << screen;
    EXPECT_LE(i.x + i.width, width + margin) << screen;
  }
  EXPECT_GT(sized, 10) << screen << ": its printed glyphs";
}

TEST(CgmNarrowWindow, TheVersionScreenAndTheBestTimesStayWholeAtFiveByFour) {
  GameRunner runner({.game = 1, .width = 1280, .height = 1024});
  const auto run_until = [&](const std::function<bool()>& done, std::uint64_t limit) {
    for (std::uint64_t n = 0; n < limit && !done(); n += 20) runner.run_ticks(20);
    return done();
  };
  ASSERT_TRUE(run_until([] { return cgm::shown_attract_step >= 0; }, 2000));
  // The radio button held starts the cycle over with every step; a short press ends a step.
  runner.press_key(SDL_SCANCODE_M);
  runner.run_ticks(440);
  runner.release_key(SDL_SCANCODE_M);
  ASSERT_TRUE(run_until([] { return cgm::shown_attract_step == 6; }, 200));
  // Step 11 lists a track's best times, step 24 is the version screen.
  for (const int wanted : {11, 24}) {
    while (cgm::shown_attract_step != wanted) {
      const int step = cgm::shown_attract_step;
      ASSERT_LT(step, wanted);
      runner.press_key(SDL_SCANCODE_M);
      runner.run_ticks(8);
      runner.release_key(SDL_SCANCODE_M);
      ASSERT_TRUE(run_until([step] { return cgm::shown_attract_step != step; }, 3000));
    }
    // Long enough for the rows to fly in.
    runner.run_ticks(200);
    runner.draw_frame(fmt::format("cgm-five-four-step-{}", wanted));
    expect_within_width(1280.0f, wanted == 11 ? "best times" : "version screen");
  }
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
