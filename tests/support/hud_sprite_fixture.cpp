// The HUD sprite tests' asset group and layout.
#include "support/hud_sprite_fixture.hpp"

#include <fstream>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader_registry.hpp"
#include "cgm/hud_layout.hpp"
#include "game/digit_font.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/render_state.hpp"
#include "render/view_state.hpp"
#include "support/asset_rom_writer.hpp"

namespace tvl::test {

// Builds a small asset group of HUD textures with known sizes, writes it to the fixture's folder
// and loads it through the asset store, so that sprite tests run without real game data. The
// constructor prepares configuration and store, and SetUp then loads the group before it resolves
// the digit fonts. Much of the state is global to the game, so TearDown clears what a test leaves
// for the next one.
std::vector<HudTexture> hud_textures() {
  std::vector<HudTexture> t = {
      {"SHEET", 256, 128},
      {"HALFSIZE", 16, 8, 1},
      {"FONT1", 256, 64},
      {"FONT1YEL", 256, 64},
      {"FONT1RED", 256, 64},
      {"FONT3", 256, 64},
      {"PANEL02", 64, 64},
      {"HUDARROW", 16, 16},
      {"WHEEL", 256, 64},
      {"PEDAL", 256, 64},
      {"TURNCHOOSE", 64, 16},
      {"JTURNCHOOSE", 64, 16},
      {"PRESSSELECT", 64, 16},
      {"JPRESSSELECT", 64, 16},
      {"XLNTDRIVER1", 128, 32},
      {"JXLNTDRIVER1", 128, 32},
      {"XLNTDRIVER2", 128, 32},
      {"TRACKNAME4", 256, 128},
      {"COUNTDOWN3", 32, 64},
      {"NARROW", 16, 16},
      {"TRAFFIC", 64, 64},
      {"TMAPDOT", 64, 16},
      {"FLAG", 128, 16},
      {"MARKERS", 128, 16},
      {"WRONGWAYTEXT", 128, 32},
      {"A", 4, 4},
      {"B", 4, 4},
      {"C", 4, 4},
  };
  // Digit sheets hold ten cells of each font's size (texture sides are powers of two).
  const std::uint16_t sheets[10][2] = {{256, 32}, {128, 32},  {128, 16},  {128, 32}, {128, 16},
                                       {128, 32}, {256, 128}, {256, 128}, {256, 64}, {256, 64}};
  for (int i = 0; i < 10; ++i) {
    if (i == 3) continue; // DIGIT3 is missing from the group.
    // The row index is the font number, so the skipped font still has its row: DIGIT6 gets 256 x
    // 128.
    t.push_back({"DIGIT" + std::to_string(i), sheets[i][0], sheets[i][1]});
  }
  for (int i = 1; i <= 11; ++i) t.push_back({"HSICON" + std::to_string(i), 16, 8});
  t.push_back({"HSICON12", 32, 16});
  return t;
}

HudSpriteTest::HudSpriteTest() {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // configuration is built from it.
  std::ofstream(dir_.path() / "tarnvale.toml") << "[display]\n";
  config_ = std::make_unique<Config>(dir_.path() / "tarnvale.toml", false);
  config_->set_asset_folder(dir_.path());
  store_ = std::make_unique<AssetStore>(config_.get());
}

HudSpriteTest::~HudSpriteTest() { AssetStore::clear_instance(); }

void HudSpriteTest::SetUp() {
  active_game = 0;
  unload_all_asset_groups(app_);
  RomGroup group;
  group.mode = 2;
  for (const HudTexture& h : hud_textures()) {
    RomTexture t;
    t.name = h.name;
    t.width = h.width;
    t.height = h.height;
    t.byte3 = h.byte3;
    t.format = 10;
    // Two bytes per texel: SHEET, at 256 x 128, takes 65,536 bytes.
    t.texels.assign(std::size_t(h.width) * h.height * 2, 0xFF);
    group.textures.push_back(std::move(t));
  }
  write_group(dir_.path(), "HUDTEST", group);
  // A failed load leaves SetUp here and GoogleTest skips the test body, but TearDown still runs.
  ASSERT_EQ(load_asset_group("HUDTEST", false), 0);
  // HUD scale 1: one window unit per texel.
  set_hud_window(640.0f, 384.0f);
  game::init_digit_fonts();
  // Comes after the load, since the fonts' textures are found in the loaded group.
  game::DigitFont::resolve_textures();
  game::display_frames_per_arcade_frame = 1.0;
  game::arcade_frames_per_display_frame = 1.0;
}

void HudSpriteTest::TearDown() {
  game::clear_hud_text();
  game::current_text_cursor.reset();
  game::join_prompt_sprites.reset();
  game::clear_overlay_images();
  unload_all_asset_groups(app_);
  app_.descriptor_reset_frames = 0;
}

// A name outside the loaded group, such as DIGIT3, gives no_asset.
AssetHandle HudSpriteTest::handle_of(const std::string& name) {
  const DecodedTexture* t = find_texture(name, 0);
  return t != nullptr ? t->handle : no_asset;
}

// Scale follows height alone, and the 512-unit area is centred across the width. At 1280 x 768 the
// scale is 2, the area 1024 wide and its left edge 128; a window narrower than the area gives a
// negative left edge.
void set_hud_window(float width, float height) {
  game::hud_scale_x = game::hud_scale_y = height / 384.0f;
  game::hud_area_width = 512.0f * game::hud_scale_x;
  game::hud_area_left = (width - game::hud_area_width) / 2.0f;
  game::screen_centre_x = width / 2.0f;
  game::screen_centre_y = height / 2.0f;
  game::screen_size = {width, height};
  game::hud_screen_height = height;
}

} // namespace tvl::test
