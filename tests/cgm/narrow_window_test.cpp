// The older game's attract screens on a 5:4 window (1280 x 1024), narrower than the 4:3 its
// layout is made for: the version screen's lines and the best-times rows stay whole on the
// window, in its 4:3 area centred on its height. Screenshots of both. And a window resized under an attract
// screen: the slideshow's picture and the press-start prompt move to their places on the new window.
#include "app/application.hpp"
#include "cgm/attract_screens.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/best_times_screens.hpp"
#include "game/hud_text.hpp"
#include "game/screen_layout.hpp"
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
// the edge on any window over 640 pixels high, its digit still whole. And within the 4:3 area's
// height, centred on the window's: nothing in the 32-pixel bands above and below it.
void expect_within_the_area(float width, float height, const char* screen) {
  std::vector<OverlayImage> images;
  game::list_overlay_images(images);
  const float band = (height - width * 0.75f) / 2.0f;
  int sized = 0;
  for (const OverlayImage& i : images) {
    if (!i.drawn || i.width <= 0.0f) continue;
    ++sized;
    const float margin = i.width / 8.0f;
    EXPECT_GE(i.x, -margin) << screen;
    EXPECT_LE(i.x + i.width, width + margin) << screen;
    // The image's y is its top edge, counted up from the window's bottom.
    EXPECT_GE(height - i.y, band - 1.0f) << screen << ": an image in the band above";
    EXPECT_LE(height - i.y + i.height, height - band + 1.0f) << screen << ": an image in the band below";
  }
  EXPECT_GT(sized, 10) << screen << ": its printed glyphs";
}

TEST(CgmNarrowWindow, TheVersionScreenAndTheBestTimesStayWholeAndCentredAtFiveByFour) {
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
    expect_within_the_area(1280.0f, 1024.0f, wanted == 11 ? "best times" : "version screen");
    if (wanted == 11) {
      // The title heads the centred area, below the band, not at the window's top edge.
      const game::HudSprite* title = cgm::best_times_sprites.get();
      while (title != nullptr && title->texture_name != "XLNTDRIVER1") title = title->next.get();
      ASSERT_NE(title, nullptr);
      EXPECT_NEAR(title->y, 32.0f, 1.0f);
    }
  }
  EXPECT_EQ(runner.validation_errors(), 0u);
}

TEST(CgmResizedWindow, TheSlideshowAndThePressStartPromptMoveToTheirPlacesOnTheNewWindow) {
  GameRunner runner({.game = 1});
  for (int n = 0; n < 100 && cgm::shown_attract_step < 0; ++n) runner.run_ticks(20);
  runner.run_ticks(100);
  ASSERT_TRUE(game::join_prompt_sprites);
  const game::HudSprite& prompt = *game::join_prompt_sprites;
  ASSERT_EQ(prompt.texture_name, "START");
  SDL_SetWindowSize(runner.app().window.sdl_window, 960, 540);
  for (int n = 0; n < 100 && runner.app().window.pixel_size.w != 960; ++n) runner.run_ticks(4);
  ASSERT_EQ(runner.app().window.pixel_size.h, 540);
  // Past the show's next picture.
  runner.run_ticks(40);
  runner.draw_frame("cgm-attract-after-resize");
  ASSERT_EQ(game::join_prompt_sprites.get(), &prompt)
      << "the same screen, its prompt placed before the resize";
  const game::ScreenLayout& l = game::screen_layout;
  EXPECT_FLOAT_EQ(prompt.x, l.centre_x - 55.0f * l.scale_x);
  EXPECT_FLOAT_EQ(prompt.y, l.inset_bottom - 85.0f * l.scale_y);
  // The boot's first step is a slideshow: its picture covers the new window's 4:3 area.
  ASSERT_TRUE(cgm::current_slideshow);
  const game::HudSprite& picture = *cgm::current_slideshow->sprite;
  EXPECT_NEAR(picture.x, l.left, 1.0f);
  EXPECT_NEAR(picture.y, l.top, 1.0f);
  EXPECT_FLOAT_EQ(picture.width, 512.0f * l.scale_x);
  EXPECT_FLOAT_EQ(picture.height, 540.0f);
  EXPECT_EQ(runner.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
