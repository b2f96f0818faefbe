// HUD sprites without a GPU: draw-state refresh, sheet cells, texture selection, screens built
// from tables, the overlay list's per-frame update, the fly-in and the countdown pop-up.
#include <array>
#include <cmath>
#include <stdexcept>

#include "assets/object_loader_registry.hpp"
#include "game/game_clock.hpp"
#include "game/hud_sprite.hpp"
#include "game/hud_text.hpp"
#include "game/popup_sprite.hpp"
#include "game/random_numbers.hpp"
#include "game/render_state.hpp"
#include "support/hud_sprite_fixture.hpp"
#include "support/log_capture.hpp"

namespace tvl {
namespace {

using game::HudSprite;
using game::HudSpriteDesc;

class HudSprites : public test::HudSpriteTest {};

using Rect = std::array<float, 4>;

void expect_rect(const HudSprite& s, Rect r) {
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(s.draw.rect[i], r[i], 1e-6f) << "lane " << i;
}

TEST_F(HudSprites, RefreshCopiesFieldsFlipsYAndNormalisesTheTextureRectangle) {
  const auto sprite = game::add_overlay_image("SHEET", 10, 100);
  ASSERT_EQ(game::overlay_images.size(), 1u);
  EXPECT_EQ(sprite->handle, handle_of("SHEET"));
  EXPECT_EQ(sprite->draw.handle, sprite->handle);
  EXPECT_EQ(sprite->draw.priority, 0x7fff) << "the constructor's refresh replaces the initial priority";
  EXPECT_FLOAT_EQ(sprite->draw.x, 10.0f);
  EXPECT_FLOAT_EQ(sprite->draw.y, 384.0f - 100.0f);
  EXPECT_FLOAT_EQ(sprite->draw.width, -1.0f);
  expect_rect(*sprite, {0.0f, 1.0f, 0.0f, 1.0f});

  // 256 x 128: rows from the bottom over 127, columns over 255.
  sprite->tex_top = 127.0f;
  sprite->tex_bottom = 0.0f;
  sprite->tex_left = 51.0f;
  sprite->tex_right = -1.0f;
  sprite->mirrored = 1;
  sprite->priority = -2;
  sprite->update_draw_state();
  expect_rect(*sprite, {0.0f, 1.0f, 0.2f, 1.0f});
  EXPECT_EQ(sprite->draw.flags, 2);
  EXPECT_EQ(sprite->draw.priority, -2);
  // Clearing the mirror keeps bits 0 and 2 only.
  sprite->draw.flags = 0xff;
  sprite->mirrored = 0;
  sprite->update_draw_state();
  EXPECT_EQ(sprite->draw.flags, 5);

  // Hidden 2 locks hidden, transparency and depth; a negative depth keeps the last one.
  sprite->hidden = 1;
  sprite->transparency = 40;
  sprite->depth = 0.25f;
  sprite->update_draw_state();
  EXPECT_EQ(sprite->draw.hidden, 1);
  sprite->depth = -1.0f;
  sprite->update_draw_state();
  EXPECT_FLOAT_EQ(sprite->draw.depth, 0.25f);
  sprite->draw.hidden = 2;
  sprite->hidden = 0;
  sprite->transparency = 99;
  sprite->update_draw_state();
  EXPECT_EQ(sprite->draw.hidden, 2);
  EXPECT_EQ(sprite->draw.transparency, 40);

  // A texture stored at half size (16 x 8, shown 32 x 16) normalises by its shown size.
  const auto half = game::add_overlay_image("HALFSIZE", 0, 0);
  half->tex_left = 31.0f;
  half->tex_top = 15.0f;
  half->update_draw_state();
  expect_rect(*half, {0.0f, 1.0f, 1.0f, 1.0f});
}

TEST_F(HudSprites, MissingTexturesLeaveTheHandleEmptyWithoutALoaderLookup) {
  test::LogCapture log;
  // Listed with handle 0 (the first texture of loader 0), as the list does for any missing name.
  auto listed = game::add_overlay_image("NOSUCH", 0, 0);
  EXPECT_EQ(listed->handle, 0u);
  EXPECT_EQ(log.count("Was unable to find texture \"NOSUCH\" in any loaded texture loader"), 1u);

  // With no texture in loader 0 to stand in, the sprite has none instead of a handle naming nothing.
  game::clear_overlay_images();
  listed.reset();
  unload_all_asset_groups(app_);
  std::shared_ptr<HudSprite> bare;
  ASSERT_NO_THROW(bare = game::add_overlay_image("NOSUCH", 0, 0));
  EXPECT_EQ(bare->handle, no_asset);
  EXPECT_EQ(bare->set_cell(1, 8, 8), 0);
  ASSERT_EQ(load_asset_group("HUDTEST", false), 0);

  const auto sprite = game::add_overlay_image("SHEET", 5, 5);
  sprite->width = 30.0f;
  sprite->tex_left = 10.0f;
  sprite->transparency = 7;
  sprite->update_draw_state();
  const Rect before = sprite->draw.rect;
  // No loader -1 is looked up: the refresh keeps the rectangle and the sprite is not drawn.
  EXPECT_NO_THROW(sprite->set_texture("NOSUCH", false));
  EXPECT_EQ(sprite->handle, no_asset);
  EXPECT_EQ(sprite->draw.handle, no_asset);
  EXPECT_EQ(sprite->texture_name, "NOSUCH");
  EXPECT_FLOAT_EQ(sprite->width, -1.0f);
  EXPECT_EQ(sprite->transparency, 0);
  EXPECT_FLOAT_EQ(sprite->tex_left, -1.0f);
  EXPECT_EQ(sprite->draw.rect, before);
  EXPECT_NO_THROW(sprite->update_draw_state());
  EXPECT_EQ(sprite->set_cell(1, 8, 8), 0);

  // With keep_geometry the lookup is strict and nothing else changes.
  sprite->width = 12.0f;
  try {
    sprite->set_texture("NOSUCH", true);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to find texture \"NOSUCH\" in any loaded texture loader");
  }
  sprite->set_texture("SHEET", true);
  EXPECT_EQ(sprite->handle, handle_of("SHEET"));
  EXPECT_FLOAT_EQ(sprite->width, 12.0f);

  // A handle whose loader is not registered is an error of the caller.
  sprite->handle = make_asset_handle(7, 0);
  EXPECT_THROW(sprite->update_draw_state(), std::runtime_error);
}

TEST_F(HudSprites, SheetCellsCountRowsFromTheTopAndMirrorWithinTheRow) {
  struct Case {
    int n, cw, ch;
    std::uint8_t mirrored;
    float top, bottom, left, right;
  };
  // SHEET is 256 x 128.
  const Case cases[] = {
      {5, 64, 64, 0, 63, 0, 64, 127},     {5, 64, 64, 1, 63, 0, 128, 191},   {0, 64, 64, 0, 127, 64, 0, 63},
      {3, 100, 16, 0, 111, 96, 100, 199}, {3, 100, 16, 1, 111, 96, 56, 155},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.n << " of " << c.cw << " mirrored " << int(c.mirrored));
    const auto sprite = game::add_overlay_image("SHEET", 0, 0);
    sprite->mirrored = c.mirrored;
    ASSERT_EQ(sprite->set_cell(c.n, c.cw, c.ch), 1);
    EXPECT_FLOAT_EQ(sprite->tex_top, c.top);
    EXPECT_FLOAT_EQ(sprite->tex_bottom, c.bottom);
    EXPECT_FLOAT_EQ(sprite->tex_left, c.left);
    EXPECT_FLOAT_EQ(sprite->tex_right, c.right);
    EXPECT_FLOAT_EQ(sprite->width, float(c.cw));
    EXPECT_FLOAT_EQ(sprite->height, float(c.ch));
  }
  // Cell 5 of 64: rect {1 - 63/127, 1, 64/255, 127/255}.
  const auto sprite = game::add_overlay_image("SHEET", 0, 0);
  sprite->set_cell(5, 64, 64);
  expect_rect(*sprite, {1.0f - 63.0f / 127.0f, 1.0f, 64.0f / 255.0f, 127.0f / 255.0f});
  // A sheet narrower than one cell changes nothing.
  const auto narrow = game::add_overlay_image("NARROW", 0, 0);
  EXPECT_EQ(narrow->set_cell(0, 32, 8), 0);
  EXPECT_FLOAT_EQ(narrow->width, -1.0f);
  EXPECT_FLOAT_EQ(narrow->tex_top, -1.0f);
}

TEST_F(HudSprites, TextureChoicesChangeOnlyWhenTheirKeyChanges) {
  test::LogCapture log;
  const auto sprite = game::add_overlay_image("A", 0, 0);
  sprite->choose_texture_variant(0x101, "B", "C");
  EXPECT_EQ(sprite->texture_name, "B");
  EXPECT_EQ(sprite->state, 1);
  sprite->width = 33.0f;
  sprite->choose_texture_variant(0x201, "C", "C");
  EXPECT_EQ(sprite->texture_name, "B") << "the same low byte changes nothing";
  EXPECT_FLOAT_EQ(sprite->width, 33.0f);
  sprite->choose_texture_variant(0, "B", "C");
  EXPECT_EQ(sprite->texture_name, "C");

  const std::string_view names[] = {"A", "B", "C", "HSICON1", "HSICON2", "HSICON3", "HSICON4", "HSICON5"};
  sprite->select_texture_from_list(9, names, 8);
  EXPECT_EQ(sprite->texture_name, "HSICON5");
  EXPECT_EQ(sprite->param, 9);
  sprite->set_texture("A", false);
  sprite->select_texture_from_list(9, names, 8);
  EXPECT_EQ(sprite->texture_name, "A") << "the remembered index changes nothing";

  for (const auto& [index, name] :
       {std::pair{0, "HSICON1"}, {11, "HSICON12"}, {30, "HSICON12"}, {-1, "HSICON1"}}) {
    sprite->select_best_times_icon(index);
    EXPECT_EQ(sprite->texture_name, name);
    EXPECT_EQ(sprite->param, index);
    EXPECT_EQ(sprite->handle, handle_of(name));
  }
  EXPECT_EQ(log.count("Was unable"), 0u);

  // set_hidden refreshes only on a change.
  EXPECT_TRUE(sprite->set_hidden(1));
  EXPECT_EQ(sprite->draw.hidden, 1);
  sprite->x = 77.0f;
  EXPECT_TRUE(sprite->set_hidden(1));
  EXPECT_FLOAT_EQ(sprite->draw.x, 0.0f);
  EXPECT_FALSE(sprite->set_hidden(0));
  EXPECT_FLOAT_EQ(sprite->draw.x, 77.0f);

  // Panels show all but their bottom 22 rows.
  sprite->set_texture("PANEL02", false);
  sprite->crop_panel(64, 64);
  EXPECT_FLOAT_EQ(sprite->width, 65.0f);
  EXPECT_FLOAT_EQ(sprite->height, 43.0f);
  EXPECT_FLOAT_EQ(sprite->tex_top, 42.0f);
  EXPECT_FLOAT_EQ(sprite->tex_bottom, 1.0f);
  EXPECT_FLOAT_EQ(sprite->tex_right, 65.0f);
}

// Counts its updates; the update numbered fail_at fails.
struct CountingBehaviour : game::HudSpriteBehaviour {
  static inline int attached = 0;
  static inline int updates = 0;
  static inline int fail_at = -1;
  void attach(HudSprite&) override { ++attached; }
  bool update(HudSprite& sprite) override {
    sprite.state = updates;
    return updates++ != fail_at;
  }
};

TEST_F(HudSprites, ScreensStopAtAFailedFirstUpdateAndLeaveAsOneChain) {
  CountingBehaviour::attached = CountingBehaviour::updates = 0;
  CountingBehaviour::fail_at = 2;
  const game::HudSpriteFactory factory = &game::make_behaviour<CountingBehaviour>;
  const HudSpriteDesc table[] = {{"A", 1, 2, 10, 0x31, factory},
                                 {"B", 3, 4, 0, -1, nullptr},
                                 {"C", 5, 6, 0, 7, factory},
                                 {"SHEET", 7, 8, 0, 8, factory},
                                 {"A", 9, 9, 0, 9, factory}};
  // The second sprite has no behaviour and stays; the fourth's update fails, the fifth is never built.
  const auto head = game::build_hud_sprites(table);
  ASSERT_TRUE(head);
  EXPECT_EQ(CountingBehaviour::attached, 3);
  EXPECT_EQ(head->texture_name, "A");
  EXPECT_EQ(head->transparency, 10);
  EXPECT_EQ(head->draw.transparency, 10);
  EXPECT_EQ(head->param, 0x31);
  ASSERT_TRUE(head->next);
  EXPECT_EQ(head->next->param, -1) << "no factory, no param";
  ASSERT_TRUE(head->next->next);
  EXPECT_EQ(head->next->next->texture_name, "C");
  EXPECT_FALSE(head->next->next->next);
  EXPECT_EQ(game::overlay_images.size(), 3u);

  // Per frame: behaviours update, a failing one leaves the list, sprites without one stay.
  CountingBehaviour::fail_at = 3;
  game::update_overlay_images();
  EXPECT_EQ(game::overlay_images.size(), 2u);
  EXPECT_EQ(game::overlay_images.front(), head->next) << "the head's update failed";
  EXPECT_EQ(head->next->next->state, 4);

  // Removing the head of a listed chain removes every sprite of the chain.
  game::append_overlay_image(head);
  const auto other = game::add_overlay_image("B", 0, 0);
  game::remove_overlay_image(head);
  ASSERT_EQ(game::overlay_images.size(), 1u);
  EXPECT_EQ(game::overlay_images.front(), other);

  // Nothing built: an empty range, or a first sprite whose update fails.
  EXPECT_FALSE(game::build_hud_sprites({}));
  CountingBehaviour::fail_at = CountingBehaviour::updates;
  EXPECT_FALSE(game::build_hud_sprites(std::span(table).first(1)));
  EXPECT_EQ(game::overlay_images.size(), 1u);

  // The join prompt chain follows the last sprite of a chain.
  CountingBehaviour::fail_at = -1;
  const auto chain = game::build_hud_sprites(std::span(table).first(3));
  game::join_prompt_sprites = other;
  chain->append_join_prompt();
  EXPECT_EQ(chain->next->next->next, other);
}

struct FlyIn : game::FlyInBehaviour {
  bool update(HudSprite& sprite) override {
    step(sprite);
    return true;
  }
};

TEST_F(HudSprites, FlyInStartsOffScreenAndSettlesOnItsPlace) {
  game::seed_random(11);
  const HudSpriteDesc table[] = {{"A", 200, 150, 0, 0x45, &game::make_behaviour<FlyIn>}};
  const auto sprite = game::build_hud_sprites(table);
  auto& fly = static_cast<FlyIn&>(*sprite->behaviour);
  EXPECT_FLOAT_EQ(fly.initial, 65535.0f);
  EXPECT_EQ(sprite->param & 0xffffffff, 0x45) << "the low half of param is kept";
  EXPECT_EQ(sprite->state & 0xffffffff, 150 << 16 | 200);
  EXPECT_EQ(sprite->state >> 32, 1);
  const auto start_x = std::int16_t(sprite->param >> 32), start_y = std::int16_t(sprite->param >> 48);
  EXPECT_GE(start_x, -641);
  EXPECT_LE(start_x, 1279);
  EXPECT_GE(start_y, -641);

  // The first update (during building) put the sprite at the start: factor 1.
  EXPECT_FLOAT_EQ(sprite->x, float(start_x));
  EXPECT_FLOAT_EQ(sprite->y, float(start_y));
  EXPECT_FLOAT_EQ(fly.factor, 65535.0f * 0.84765625f);
  // Frame n sits at target + 0.84765625^n of the way back.
  for (int n = 1; n <= 3; ++n) game::update_overlay_images();
  const double k = std::pow(0.84765625, 3);
  EXPECT_NEAR(sprite->x, 200.0 + k * (start_x - 200.0), 1e-2);
  EXPECT_NEAR(sprite->draw.y, 384.0 - (150.0 + k * (start_y - 150.0)), 1e-2);

  // The factor shrinks to nothing (a subnormal factor counts as 0); then the sprite stays at its
  // target.
  int frames = 0;
  while ((sprite->state & (std::int64_t{1} << 33)) == 0 && frames < 2000) {
    game::update_overlay_images();
    ++frames;
  }
  EXPECT_LT(frames, 2000);
  EXPECT_FLOAT_EQ(sprite->x, 200.0f);
  EXPECT_FLOAT_EQ(sprite->y, 150.0f);
  sprite->x = 3.0f;
  game::update_overlay_images();
  EXPECT_FLOAT_EQ(sprite->x, 3.0f) << "an arrived sprite is left alone";
}

TEST_F(HudSprites, PopUpGrowsHoldsBlinkingShrinksAndGoes) {
  game::real_time_ms = 1000.0;
  game::PopupSprite popup("COUNTDOWN3", 100, 50, 40, 80);
  ASSERT_TRUE(popup.sprite);
  ASSERT_EQ(game::overlay_images.size(), 1u);
  const auto sprite = popup.sprite;
  struct Step {
    int tick;
    float width;
    std::uint8_t hidden;
  };
  // 45 ticks a second: tick t is reached at t / 0.045 ms.
  const Step steps[] = {{0, 0, 0},   {2, 16, 0},  {5, 40, 0},  {6, 40, 1},  {8, 40, 0},
                        {12, 40, 1}, {16, 40, 0}, {49, 40, 0}, {50, 40, 0}, {51, 20, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "tick " << s.tick);
    popup.ticks = s.tick;
    game::real_time_ms = 1000.0 + s.tick / 0.045;
    EXPECT_TRUE(popup.update());
    EXPECT_FLOAT_EQ(sprite->width, s.width);
    EXPECT_FLOAT_EQ(sprite->height, 2.0f * s.width);
    EXPECT_EQ(sprite->hidden, s.hidden);
    // Centred on the full-size rectangle.
    EXPECT_FLOAT_EQ(sprite->x, 100.0f + (40.0f - s.width) / 2.0f);
    EXPECT_FLOAT_EQ(sprite->y, 50.0f + (80.0f - 2.0f * s.width) / 2.0f);
    EXPECT_EQ(popup.ticks, s.tick);
  }
  // Once the count reaches 52 the sprite is gone.
  game::real_time_ms = 1000.0 + 52 / 0.045;
  EXPECT_FALSE(popup.update());
  EXPECT_FALSE(popup.sprite);
  EXPECT_TRUE(game::overlay_images.empty());
  popup.remove();
}

} // namespace
} // namespace tvl
