// The scene block as a frame fills it.
#include <gtest/gtest.h>

#include "render/scene_uniforms.hpp"

namespace tvl {
namespace {

// Builds scene blocks with make_scene_uniforms from a camera, a view, lighting values and a window
// size, and checks the derived fields. The lighting values are changed between calls, so each
// block shows what one change does to the fog fields, the flags and the aspect correction. No GPU
// is needed, since the block is plain data that is compared field by field.
TEST(SceneUniforms, FogPartZeroUnlessFogIsOn) {
  RenderCamera camera(1.0f);
  camera.set_perspective(0.6f, 1.0f, 1.0f, 100.0f);
  ViewState view;
  view.ambient_level = 0.3f;
  SceneLightingValues lighting;
  lighting.light_direction = {0.0f, -1.0f, 0.0f};
  lighting.fog_color = {0.5f, 0.25f, 0.125f};
  // Colour and levels are set while fog is still off, so the zeros expected below come from the
  // switch and not from empty input.
  lighting.fog_table.fill(0.75f);

  SceneUniforms off = make_scene_uniforms(camera, view, lighting, 1280, 720, 0.95f, false);
  EXPECT_EQ(off.projection, camera.projection);
  EXPECT_FLOAT_EQ(off.one_minus_ambient, 0.7f);
  EXPECT_EQ(off.light_direction[1], -1.0f);
  EXPECT_EQ(off.window_size[0], 1280.0f);
  EXPECT_EQ(off.window_size[1], 720.0f);
  // (4/3) / (1280/720) = 1.3333 / 1.7778 = 0.75.
  EXPECT_FLOAT_EQ(off.aspect_correction, 0.75f);
  EXPECT_FLOAT_EQ(off.hud_position_bias, 0.95f);
  EXPECT_EQ(off.flags, 0u);
  EXPECT_EQ(off.fog_color, (std::array<float, 3>{}));
  EXPECT_EQ(off.fog_table, (std::array<float, 64>{}));

  lighting.fog_enabled = true;
  SceneUniforms on = make_scene_uniforms(camera, view, lighting, 1024, 768, 0.95f, true);
  EXPECT_EQ(on.flags, scene_flag_fog | scene_flag_mirrored);
  EXPECT_FLOAT_EQ(on.aspect_correction, 1.0f);
  EXPECT_EQ(on.fog_color, lighting.fog_color);
  EXPECT_EQ(on.fog_table, lighting.fog_table);

  // Default lighting has fog off, so mirroring must set its flag without the fog one.
  SceneUniforms mirrored = make_scene_uniforms(camera, view, SceneLightingValues{}, 640, 480, 0.0f, true);
  EXPECT_EQ(mirrored.flags, scene_flag_mirrored);
}

// Fog on with every level 0 is marked so, and only then: one level above 0 anywhere clears it.
TEST(SceneUniforms, FogOfZeroLevelsIsMarked) {
  const RenderCamera camera(1.0f);
  SceneLightingValues lighting;
  lighting.fog_enabled = true;
  // Captures lighting by reference, so each call sees the levels and the switch as they stand at
  // that moment.
  const auto flags = [&] {
    return make_scene_uniforms(camera, ViewState{}, lighting, 640, 480, 0.0f, false).flags;
  };
  EXPECT_EQ(flags(), scene_flag_fog | scene_flag_fog_levels_zero);
  // The first and last of the 64 levels: a scan that stops short at either end would miss one.
  for (const std::size_t i : {std::size_t{0}, std::size_t{63}}) {
    lighting.fog_table.fill(0.0f);
    lighting.fog_table[i] = 1.0f / 255.0f;
    EXPECT_EQ(flags(), scene_flag_fog) << "level " << i;
  }
  lighting.fog_enabled = false;
  lighting.fog_table.fill(0.0f);
  EXPECT_EQ(flags(), 0u);
}

// A window narrower than 4:3 (5:4) draws the virtual screen across its whole width, not wider
// than itself with both sides cut off.
TEST(SceneUniforms, ANarrowWindowKeepsTheVirtualScreensSidesOnIt) {
  const RenderCamera camera(1.0f);
  // 1280 x 1024 would give 1.3333 / 1.25 = 1.067, and 1024 x 1024 would give 1.333; both are held
  // at 1.
  const struct {
    std::int32_t w, h;
    float correction;
  } cases[] = {{1280, 1024, 1.0f}, {1024, 1024, 1.0f}, {1024, 768, 1.0f}, {1280, 720, 0.75f}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(make_scene_uniforms(camera, ViewState{}, SceneLightingValues{}, c.w, c.h, 0.95f, false)
                        .aspect_correction,
                    c.correction)
        << c.w << " x " << c.h;
}

} // namespace
} // namespace tvl
