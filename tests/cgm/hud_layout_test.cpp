// The older game's HUD layout against its formulas for a few window sizes.
#include "cgm/hud_layout.hpp"
#include "render/view_state.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include <spdlog/spdlog.h>

#include <sstream>

namespace tvl::cgm {
namespace {

class HudLayout : public ::testing::Test {
protected:
  test::LogCapture log_{"%l %v"};
};

// An area spanning the window's height h but for a band of `band` pixels above it and one below.
void expect_edges(const game::ScreenLayout& l, float left, float right, float h, float band = 0) {
  EXPECT_FLOAT_EQ(l.left, left);
  EXPECT_FLOAT_EQ(l.right, right);
  EXPECT_FLOAT_EQ(l.inset_left, left + 5);
  EXPECT_FLOAT_EQ(l.inset_right, right - 10);
  EXPECT_FLOAT_EQ(l.inset_top, band + 5);
  EXPECT_FLOAT_EQ(l.inset_bottom, h - band - 10);
  EXPECT_FLOAT_EQ(l.top, band);
  EXPECT_FLOAT_EQ(l.bottom, h - band);
  EXPECT_FLOAT_EQ(l.height, h - 2 * band);
  EXPECT_FLOAT_EQ(l.centre_y, h / 2);
}

TEST_F(HudLayout, WideWindowWorkedExample) {
  update_hud_layout(1920, 1080, 0.95f);
  update_hud_anchors();
  const auto& w = game::window_layout;
  expect_edges(w, 0, 1920, 1080);
  EXPECT_FLOAT_EQ(w.width, 1920);
  EXPECT_FLOAT_EQ(w.scale_x, 3.75f);
  EXPECT_FLOAT_EQ(w.scale_y, 2.8125f);
  EXPECT_FLOAT_EQ(w.centre_x, 960);
  EXPECT_FLOAT_EQ(w.centre_y, 540);

  const auto& s = game::screen_layout;
  expect_edges(s, 240, 1680, 1080);
  EXPECT_FLOAT_EQ(s.width, 1440);
  EXPECT_FLOAT_EQ(s.inset_left, 245);
  EXPECT_FLOAT_EQ(s.inset_right, 1670);
  EXPECT_FLOAT_EQ(s.scale_x, 2.8125f);
  EXPECT_FLOAT_EQ(s.scale_y, 2.8125f);
  EXPECT_FLOAT_EQ(s.centre_x, 960);

  expect_edges(hud_layout, 12, 1908, 1080);
  EXPECT_FLOAT_EQ(hud_layout.width, 1896);
  EXPECT_FLOAT_EQ(hud_layout.inset_left, 17);
  EXPECT_FLOAT_EQ(hud_layout.inset_right, 1898);
  EXPECT_FLOAT_EQ(hud_layout.scale_x, 2.8125f);

  EXPECT_NEAR(game::radar_scale.x, 0.790947f, 1e-5f);
  EXPECT_NEAR(game::radar_scale.y, -1.464844f, 1e-5f);
  EXPECT_FLOAT_EQ(game::radar_origin.x, 97.15625f);
  EXPECT_FLOAT_EQ(game::radar_origin.y, 280.625f);
  EXPECT_EQ(log_.text().find("Untested"), std::string::npos);

  // The shared sprite code's names for the same layout, and the renderer's screen size.
  EXPECT_FLOAT_EQ(game::hud_scale_x, 2.8125f);
  EXPECT_FLOAT_EQ(game::hud_scale_y, 2.8125f);
  EXPECT_FLOAT_EQ(game::hud_area_width, 1440);
  EXPECT_FLOAT_EQ(game::hud_area_left, 240);
  EXPECT_FLOAT_EQ(game::screen_centre_x, 960);
  EXPECT_FLOAT_EQ(game::screen_centre_y, 540);
  EXPECT_FLOAT_EQ(game::hud_screen_height, 1080);
  EXPECT_FLOAT_EQ(game::screen_size[0], 1920);
  EXPECT_FLOAT_EQ(game::screen_size[1], 1080);
}

TEST_F(HudLayout, FourByThreeGivesThreeEqualRecords) {
  update_hud_layout(1024, 768, 0.95f);
  for (const auto* l : {&game::window_layout, &game::screen_layout, &hud_layout}) {
    expect_edges(*l, 0, 1024, 768);
    EXPECT_FLOAT_EQ(l->width, 1024);
    EXPECT_FLOAT_EQ(l->scale_x, 2.0f);
    EXPECT_FLOAT_EQ(l->scale_y, 2.0f);
  }
}

// A 5:4 window: the 4:3 area is as wide as the window, so nothing at its sides is cut off, and
// centred on its height, 960 of its 1024 pixels, a 32-pixel band above and one below; the whole
// window's record still spans it all.
TEST_F(HudLayout, NarrowWindowWarnsAndFitsTheAreaToItsWidthCentred) {
  update_hud_layout(1280, 1024, 0.95f);
  update_hud_anchors();
  EXPECT_NE(log_.text().find("warning Untested screen aspect ratio: 1280 by 1024"), std::string::npos);
  for (const game::ScreenLayout* l : {&game::screen_layout, &hud_layout}) {
    expect_edges(*l, 0, 1280, 1024, 32);
    EXPECT_FLOAT_EQ(l->width, 1280);
    EXPECT_FLOAT_EQ(l->scale_x, 2.5f);
    EXPECT_FLOAT_EQ(l->scale_y, 2.5f);
  }
  expect_edges(game::window_layout, 0, 1280, 1024);
  // The radar follows the race HUD's area down.
  EXPECT_FLOAT_EQ(game::radar_origin.y, 37 + 98 * 2.5f);
}

TEST_F(HudLayout, BiasIsClampedBetweenScreenAndWindow) {
  for (float bias : {0.0f, -3.0f}) {
    update_hud_layout(1920, 1080, bias);
    EXPECT_FLOAT_EQ(hud_layout.left, game::screen_layout.left) << bias;
    EXPECT_FLOAT_EQ(hud_layout.right, game::screen_layout.right) << bias;
    EXPECT_FLOAT_EQ(hud_layout.width, game::screen_layout.width) << bias;
  }
  for (float bias : {1.0f, 7.5f}) {
    update_hud_layout(1920, 1080, bias);
    EXPECT_FLOAT_EQ(hud_layout.left, 0) << bias;
    EXPECT_FLOAT_EQ(hud_layout.right, 1920) << bias;
    EXPECT_FLOAT_EQ(hud_layout.scale_x, 2.8125f) << bias;
  }
}

TEST_F(HudLayout, ZeroHeightGivesZeroScalesWithoutWarning) {
  update_hud_layout(800, 0, 0.95f);
  EXPECT_FLOAT_EQ(game::screen_layout.scale_x, 0);
  EXPECT_FLOAT_EQ(game::screen_layout.scale_y, 0);
  EXPECT_FLOAT_EQ(hud_layout.scale_y, 0);
  EXPECT_EQ(log_.text().find("Untested"), std::string::npos);
}

TEST_F(HudLayout, ResetTimersSetsFirstTrackMap) {
  track_map_texture_name.fill('x');
  cd_player_until = 1234;
  update_hud_layout(1920, 1080, 0.95f);
  game::radar_origin = {};
  reset_hud_timers();
  EXPECT_STREQ(track_map_texture_name.data(), "TRACK1_1");
  for (std::size_t i = 8; i < track_map_texture_name.size(); ++i) EXPECT_EQ(track_map_texture_name[i], '\0');
  EXPECT_EQ(cd_player_until, 0u);
  EXPECT_FLOAT_EQ(game::radar_origin.x, 97.15625f);
}

} // namespace
} // namespace tvl::cgm
