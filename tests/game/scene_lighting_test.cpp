// Light direction and fog: step distances, ramps, flashes and what reaches the scene uniforms.
#include <gtest/gtest.h>

#include "game/scene_lighting.hpp"
#include "render/view_state.hpp"

namespace tvl::game {
namespace {

class SceneLightingTest : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    lighting = {};
    fog_levels.fill(0);
    fog_mode_request = {};
    fog_mode = fog_mode_none;
    fog_flash = {};
    camera_matrix = {};
    clear_color = {};
  }
};

TEST_F(SceneLightingTest, FogStepsDoubleEveryFourSteps) {
  const std::pair<int, float> cases[] = {{0, 1.0f}, {1, 8.0f / 7.0f}, {2, 4.0f / 3.0f}, {3, 1.6f},
                                         {4, 2.0f}, {32, 256.0f},     {35, 409.6f},     {63, 52428.8f}};
  for (const auto& [i, d] : cases) EXPECT_FLOAT_EQ(fog_step_distance(i), d) << i;
}

TEST_F(SceneLightingTest, RampLevelsColourAndUniforms) {
  set_fog_ramp(0x00FF8040u, 100.0f, 400.0f, 0.0f, 1.0f);
  for (int i = 0; i < fog_step_count; ++i) {
    const float h = fog_step_distance(i);
    if (h <= 100.0f) {
      EXPECT_EQ(fog_levels[i], 0) << i;
    }
    if (h >= 409.6f) {
      EXPECT_EQ(fog_levels[i], 255) << i;
    }
  }
  EXPECT_EQ(fog_levels[32], 132); // 132.6 truncated
  EXPECT_FLOAT_EQ(lighting.fog_table[32], 132.0f / 255.0f);
  EXPECT_FLOAT_EQ(clear_color.red, 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(clear_color.blue, 1.0f);

  const SceneLightingValues v = scene_lighting();
  EXPECT_TRUE(v.fog_enabled);
  EXPECT_FLOAT_EQ(v.fog_color[1], 0x80 / 255.0f);
  EXPECT_EQ(v.fog_table, lighting.fog_table);

  // The same packed colour again leaves the stored floats alone.
  lighting.fog_colour = {9, 9, 9};
  set_fog_colour(0x00FF8040u);
  EXPECT_EQ(lighting.fog_colour[0], 9.0f);
  set_fog_colour(0x000000FFu);
  EXPECT_EQ(lighting.fog_colour, (std::array<float, 3>{1, 0, 0}));

  // Clearing does nothing in mode 1; in any other mode it zeroes the fog and turns it off.
  clear_fog();
  EXPECT_TRUE(fog_enabled());
  fog_mode = fog_mode_track;
  clear_fog();
  EXPECT_FALSE(fog_enabled());
  EXPECT_EQ(lighting.fog_table[63], 0.0f);
  EXPECT_EQ(lighting.fog_colour, (std::array<float, 3>{0, 0, 0}));
}

TEST_F(SceneLightingTest, FlashIsWhiteOnceFogWasRequested) {
  fog_mode_request.level = 0x1C0;
  apply_fog_flash();
  EXPECT_EQ(fog_levels[0], 0);
  EXPECT_EQ(fog_levels[1], 0xC0);
  EXPECT_EQ(lighting.fog_colour[0], 0.0f);
  EXPECT_TRUE(fog_enabled());

  request_fog_mode(fog_mode_flash, 0x40);
  fog_mode = fog_mode_flash;
  apply_fog_flash();
  EXPECT_EQ(fog_levels[63], 0x40);
  EXPECT_EQ(lighting.fog_colour[2], 1.0f);
  // An unchanged flash in flash mode does no work.
  fog_levels[5] = 7;
  apply_fog_flash();
  EXPECT_EQ(fog_levels[5], 7);
}

TEST_F(SceneLightingTest, LightDirectionFixedOrInCameraAxes) {
  lighting.stored_light = {1, 2, 3};
  // Camera axes: x' = z, y' = x, z' = y.
  camera_matrix.matrix = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 5, 5, 1};
  update_light_direction();
  EXPECT_EQ(lighting.light_direction, (std::array<float, 3>{3, 1, 2}));
  set_fixed_light_direction();
  update_light_direction();
  EXPECT_EQ(lighting.light_direction, (std::array<float, 3>{0.57735f, -0.57735f, 0.57735f}));
}

} // namespace
} // namespace tvl::game
