// HUD sprites drawn on the software driver: a screen built from a table with a fly-in, a sprite
// sheet cycling its cells and the countdown pop-up, stepped frame by frame with the fade to black
// of the quad batcher, read back per pixel at two window sizes.
#include <array>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "cgm/hud_layout.hpp"
#include "game/game_clock.hpp"
#include "game/hud_sprite.hpp"
#include "game/popup_sprite.hpp"
#include "game/random_numbers.hpp"
#include "game/render_state.hpp"
#include "quad_rig.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {
namespace {

using test::QuadRig;
using test::RomGroup;
using test::RomTexture;
using test::solid_rom_texture;

using Rgb = std::array<int, 3>;

constexpr Rgb black{0, 0, 0};
constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 255, 0};
constexpr Rgb blue{0, 0, 255};
constexpr Rgb white{255, 255, 255};

bool near_rgb(std::array<std::uint8_t, 4> a, Rgb b) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int{a[std::size_t(i)]} - b[std::size_t(i)]) > 3) return false;
  }
  return true;
}

#define EXPECT_SPRITE_PIXEL(rig, x, y, rgb)                                                                  \
  do {                                                                                                       \
    const auto p_ = (rig).pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));               \
    EXPECT_TRUE(near_rgb(p_, rgb)) << "at " << (x) << "," << (y) << ": " << int(p_[0]) << "," << int(p_[1])  \
                                   << "," << int(p_[2]);                                                     \
  } while (0)

// Cells 0-3 of a 64 x 16 sheet: red, green, blue, white.
RomTexture sheet_texture() {
  RomTexture t = solid_rom_texture("SHEET", 64, 16, 0);
  const std::uint16_t cells[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 64; ++x) {
      const std::size_t at = 2 * std::size_t(y * 64 + x);
      t.texels[at] = static_cast<std::uint8_t>(cells[x / 16] & 0xFF);
      t.texels[at + 1] = static_cast<std::uint8_t>(cells[x / 16] >> 8);
    }
  }
  return t;
}

// Shows cell (frame / 4) % 4 of the sheet.
struct CellCycle : game::HudSpriteBehaviour {
  int frame = 0;
  bool update(game::HudSprite& sprite) override {
    sprite.set_cell((frame++ / 4) % 4, 16, 16);
    return true;
  }
};

struct FlyIn : game::FlyInBehaviour {
  bool update(game::HudSprite& sprite) override {
    step(sprite);
    return true;
  }
};

class HudSpriteDrawing : public testing::Test {
protected:
  void SetUp() override { errors_before = validation_error_count(); }
  void TearDown() override {
    game::clear_overlay_images();
    EXPECT_EQ(validation_error_count(), errors_before) << "validation errors reported";
  }
  std::uint64_t errors_before = 0;
};

TEST_F(HudSpriteDrawing, ScreenFlyInSheetCellsAndCountdownAtTwoWindowSizes) {
  for (const auto& [width, height] : {std::pair{320, 240}, std::pair{640, 480}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    QuadRig rig(width, height);
    RomGroup g;
    g.mode = 2;
    g.textures.push_back(solid_rom_texture("FONT_8X8", 8, 8, 0));
    g.textures.push_back(sheet_texture());
    g.textures.push_back(solid_rom_texture("TITLE", 32, 16, 0x07E0));
    g.textures.push_back(solid_rom_texture("FLY", 16, 16, 0xF800));
    g.textures.push_back(solid_rom_texture("COUNTDOWN3", 16, 32, 0x001F));
    ASSERT_EQ(rig.add_group("HUDDRAW", g), 0);
    for (int i = 0; i < 5; ++i) rig.prepare(make_asset_handle(0, i));
    cgm::compute_hud_layout(width, height, 1.0f);
    game::display_frames_per_arcade_frame = 1.0;
    game::arcade_frames_per_display_frame = 1.0;
    game::seed_random(5);
    const float s = game::hud_scale_x, left = game::hud_area_left;
    ASSERT_FLOAT_EQ(s, float(height) / 384.0f);

    const auto at = [&](float x, float y) { return std::array<float, 2>{left + x * s, y * s}; };
    const auto title = at(20, 20), cell = at(100, 40), fly = at(200, 100);
    const game::HudSpriteDesc screen[] = {
        {"TITLE", std::int32_t(title[0]), std::int32_t(title[1]), 0, 0, nullptr},
        {"SHEET", std::int32_t(cell[0]), std::int32_t(cell[1]), 0, 0, &game::make_behaviour<CellCycle>},
        {"FLY", std::int32_t(fly[0]), std::int32_t(fly[1]), 0, 0, &game::make_behaviour<FlyIn>},
    };
    const auto head = game::build_hud_sprites(screen);
    ASSERT_TRUE(head && head->next && head->next->next);
    // A sprite whose texture is missing is listed without a handle and never drawn.
    const auto missing = game::add_overlay_image("TITLE", std::int32_t(left), 0);
    missing->set_texture("NOSUCH", false);
    ASSERT_EQ(missing->handle, no_asset);

    game::real_time_ms = 5000.0;
    game::PopupSprite popup("COUNTDOWN3", std::int32_t(game::screen_centre_x - 32 * s),
                            std::int32_t(game::screen_centre_y - 64 * s), std::int32_t(64 * s),
                            std::int32_t(128 * s));
    const auto popup_centre = std::array<float, 2>{game::screen_centre_x, game::screen_centre_y};

    // Pixel centres of each sprite's place (sizes are texels times the HUD scale).
    const auto centre = [&](std::array<float, 2> p, float w, float h) {
      return std::array<std::uint32_t, 2>{std::uint32_t(p[0] + w * s / 2), std::uint32_t(p[1] + h * s / 2)};
    };
    const auto title_px = centre(title, 32, 16), cell_px = centre(cell, 16, 16), fly_px = centre(fly, 16, 16);
    const auto popup_px =
        std::array<std::uint32_t, 2>{std::uint32_t(popup_centre[0]), std::uint32_t(popup_centre[1])};
    const Rgb cell_colours[4] = {red, green, blue, white};

    bool popup_running = true;
    for (int frame = 0; frame < 60; ++frame) {
      SCOPED_TRACE(testing::Message() << "frame " << frame);
      // 30 displayed frames a second: the pop-up advances 1.5 ticks a frame.
      if (frame > 0) {
        game::real_time_ms = 5000.0 + frame * 1000.0 / 30.0;
        game::update_overlay_images();
      }
      const int ticks = popup.ticks;
      if (popup_running) popup_running = popup.update();
      const bool fade = frame == 59;
      ASSERT_TRUE(rig.frame([&] {
        if (fade) rig.quads.draw_fade_to_black(0.5f);
      }));
      rig.context.device.waitIdle();

      EXPECT_SPRITE_PIXEL(rig, title_px[0], title_px[1], fade ? (Rgb{0, 128, 0}) : green);
      if (!fade) EXPECT_SPRITE_PIXEL(rig, cell_px[0], cell_px[1], cell_colours[(frame / 4) % 4]);
      if (frame == 0) EXPECT_SPRITE_PIXEL(rig, fly_px[0], fly_px[1], black);
      if (frame == 6)
        rig.save(("hud_sprites_" + std::to_string(width) + "x" + std::to_string(height) + ".png").c_str());
      // Frame 6 is tick 9: the pop-up shows and the fly-in is a third of the way from its start.
      // Full size and shown while holding on a tick whose bit 2 is clear, gone after 52 ticks.
      if (ticks >= 5 && ticks < 50 && ((ticks >> 2) & 1) == 0)
        EXPECT_SPRITE_PIXEL(rig, popup_px[0], popup_px[1], blue);
      if (ticks >= 6 && ticks < 50 && ((ticks >> 2) & 1) == 1)
        EXPECT_SPRITE_PIXEL(rig, popup_px[0], popup_px[1], black);
      if (!popup_running) EXPECT_SPRITE_PIXEL(rig, popup_px[0], popup_px[1], black);
    }
    EXPECT_FALSE(popup_running);
    EXPECT_FALSE(popup.sprite);
    // After 58 steps the fly-in sits within a fraction of a unit of its place.
    EXPECT_NEAR(head->next->next->x, std::int32_t(fly[0]), 0.5f);
    EXPECT_SPRITE_PIXEL(rig, fly_px[0], fly_px[1], (Rgb{128, 0, 0}));
    EXPECT_EQ(rig.quads.batches().size(), 1u) << "the fade is one quad";

    // No fade at level 0 or below; from 1 up the window is opaque black.
    ASSERT_TRUE(rig.frame([&] {
      rig.quads.draw_fade_to_black(0.0f);
      rig.quads.draw_fade_to_black(-1.0f);
      EXPECT_TRUE(rig.quads.quads().empty());
      rig.quads.draw_fade_to_black(2.5f);
      ASSERT_EQ(rig.quads.quads().size(), 1u);
      EXPECT_EQ(rig.quads.quads()[0].vertices[0].color, 0xff000000u);
      EXPECT_EQ(rig.quads.quads()[0].flags, quad_window_pixels);
    }));
    rig.context.device.waitIdle();
    EXPECT_SPRITE_PIXEL(rig, title_px[0], title_px[1], black);
    EXPECT_SPRITE_PIXEL(rig, fly_px[0], fly_px[1], black);
    game::clear_overlay_images();
  }
}

} // namespace
} // namespace tvl
