// The older game's best-times, name-entry and prompt behaviours, built from screen tables and
// stepped frame by frame through the overlay list.
#include <algorithm>
#include <string>
#include <tuple>

#include "cgm/attract_screens.hpp"
#include "cgm/best_times_behaviours.hpp"
#include "cgm/best_times_table.hpp"
#include "cgm/car_select.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/name_entry_wheel.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "sound_board_spy.hpp"
#include "support/hud_sprite_fixture.hpp"

namespace tvl {
namespace {

using game::HudSprite;
using game::HudSpriteDesc;
using game::make_behaviour;

// Gives each test the same starting globals, so a sprite's behaviour depends on what the test
// itself sets. A test builds sprites from descriptor rows or prints text with a behaviour
// attached, sets the clock, the countdown or the wheel by hand, runs frames and then reads the
// sprite fields. The resets follow the base class's SetUp, and TearDown puts language and mode
// back before the base class takes its own state down.
class BestTimesBehaviours : public test::HudSpriteTest {
protected:
  void SetUp() override {
    test::HudSpriteTest::SetUp();
    game::millisecond_clock = 100000;
    game::set_countdown_skipped(0);
    game::text_language = 0;
    game::game_mode = 0;
    game::current_track = 0;
    game::chosen_car = -1;
    game::car_choice_confirmed = game::linked_choice_confirmed = 0;
    cgm::name_entry_wheel = {};
    cgm::best_times_table = {};
  }
  void TearDown() override {
    game::text_language = 0;
    game::game_mode = 0;
    test::HudSpriteTest::TearDown();
  }
  // Time does not pass here: the clock and the countdown keep the values the test gave them,
  // however many updates run.
  static void frames(int n) {
    for (int i = 0; i < n; ++i) game::update_overlay_images();
  }
  // Makes a one-row table, so the returned list head is the sprite itself. Tests with several
  // sprites build their own table and follow next.
  static std::shared_ptr<HudSprite> build(const HudSpriteDesc& d) {
    const HudSpriteDesc table[] = {d};
    return game::build_hud_sprites(table);
  }
};

TEST_F(BestTimesBehaviours, TitlesSlideInSlowingAndSwitchOnceToTheJapanesePicture) {
  game::text_language = 4;
  const auto title = build({"XLNTDRIVER1", 0, 20, 0, 1, &make_behaviour<cgm::SlideInTitleBehaviour>});
  ASSERT_TRUE(title);
  EXPECT_EQ(title->texture_name, "JXLNTDRIVER1");
  EXPECT_EQ(title->handle, handle_of("JXLNTDRIVER1"));
  // The table's param 1 has gained 0x10 by the time the sprite is built. The name is checked again
  // after the frames below, to show that no second J is put in front.
  EXPECT_EQ(title->param, 0x11);
  // HUD area 64..576: starts 576 to the left of its place (16 + 64, plus 242 for param 1).
  EXPECT_EQ(title->state, 576);
  // This works out at -254, so the title begins off the left of the HUD area.
  EXPECT_FLOAT_EQ(title->x, 16.0f + 64.0f - 576.0f + 242.0f);
  // Speed 1, then 1.4, 1.8: the offset falls by the speed and truncates.
  const std::int64_t offsets[] = {575, 573, 571, 568};
  // Each step subtracts from the truncated value: 576 - 1 = 575, 575 - 1.4 = 573.6 gives 573, 573
  // - 1.8 = 571.2 gives 571, and 571 - 2.2 = 568.8 gives 568. Keeping the fraction between frames
  // would give other numbers.
  for (std::int64_t expected : offsets) {
    frames(1);
    EXPECT_EQ(title->state, expected);
  }
  EXPECT_EQ(title->texture_name, "JXLNTDRIVER1") << "switched once";
  // Far more frames than the slide needs. The resting offset is checked as a range and then for
  // standing still, since the truncated steps need not end on exactly 0.
  frames(200);
  const std::int64_t arrived = title->state;
  EXPECT_GE(arrived, 0);
  EXPECT_LT(arrived, 40);
  frames(3);
  EXPECT_EQ(title->state, arrived);
  EXPECT_FLOAT_EQ(title->draw.x, 16.0f + 64.0f - float(arrived) + 242.0f);
}

// No frame is run in this test: these behaviours do their work while the sprites are built and
// then detach, which leaves the behaviour pointer empty.
TEST_F(BestTimesBehaviours, OneShotBehavioursSetTheirSpriteAndGo) {
  game::current_track = 3;
  // The icon's param 0x10 makes it show the chosen car. Icon names count from 1, so car 11 shows
  // HSICON12.
  game::chosen_car = 11;
  const HudSpriteDesc table[] = {{"TRACKNAME4", 0, 0, 0, 0, &make_behaviour<cgm::TrackNameLabelBehaviour>},
                                 {"DIGIT8", 0, 0, 0, 0x8d, &make_behaviour<cgm::FixedDigitBehaviour>},
                                 {"PANEL02", 0, 0, 0, 0, &make_behaviour<cgm::PanelCropBehaviour>},
                                 {"HSICON1", 0, 0, 0, 0x10, &make_behaviour<cgm::BestTimesIconBehaviour>}};
  const auto head = game::build_hud_sprites(table);
  ASSERT_TRUE(head);
  const HudSprite& label = *head;
  const HudSprite& digit = *head->next;
  const HudSprite& panel = *head->next->next;
  const HudSprite& icon = *head->next->next->next;
  for (const HudSprite* s : {&label, &digit, &panel, &icon}) EXPECT_FALSE(s->behaviour);
  // Track 3's name: row 3 of 16-texel rows on a 128-texel sheet.
  EXPECT_FLOAT_EQ(label.tex_top, 79.0f);
  EXPECT_FLOAT_EQ(label.width, 256.0f);
  // Param 13 shows 3 with DIGIT8's 24-texel cells.
  EXPECT_FLOAT_EQ(digit.tex_left, 72.0f);
  // Bits 4 to 7 of state hold the digit shown, here 3, which gives 0x30. The mask keeps the other
  // bits out of the comparison.
  EXPECT_EQ(digit.state & 0xf0, 0x30);
  EXPECT_FLOAT_EQ(panel.height, 43.0f);
  // The chosen car's icon (HSICON12, 32 x 16) at double size.
  EXPECT_EQ(icon.texture_name, "HSICON12");
  EXPECT_FLOAT_EQ(icon.width, 64.0f);
  EXPECT_FLOAT_EQ(icon.height, 32.0f);
  // Losing its behaviour does not take a sprite off the overlay list, so the four are still drawn.
  EXPECT_EQ(game::overlay_images.size(), 4u);
}

TEST_F(BestTimesBehaviours, BestTimesRowsFlyInWithTheirCarIconAndMirror) {
  game::current_track = 2;
  cgm::best_times_table[2][4].mirrored = 1;
  // The picture does not use the whole number: 0x25 is reduced to 5, which gives HSICON6, while
  // the low half of the param keeps the full 0x25. The row is the icon's param 4, on the current
  // track 2.
  cgm::best_times_table[2][4].car_model = 0x25;
  // Not needed by the icon. The text glyph further down reads it, and it still stands at 1000
  // after the frames in between.
  game::set_countdown_remaining(1000);
  const auto icon = build({"HSICON1", 300, 100, 0, 4, &make_behaviour<cgm::BestTimesIconBehaviour>});
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->texture_name, "HSICON6");
  EXPECT_EQ(icon->mirrored, 1);
  EXPECT_EQ(icon->param & 0xffffffff, 0x25);
  // The upper half of the param carries the start position, with x in its lowest 16 bits. The cast
  // drops the bits above x and keeps its sign, as a start may lie left of 0.
  const auto start_x = std::int16_t(icon->param >> 32);
  // Later frames fly in from the start attach chose towards (300, 100).
  frames(1);
  EXPECT_FLOAT_EQ(icon->x, float(start_x));
  // The first frame left the icon on its start position. These are more than enough for it to
  // arrive, and it must then stop on the exact place from the table.
  frames(400);
  EXPECT_FLOAT_EQ(icon->x, 300.0f);
  EXPECT_FLOAT_EQ(icon->y, 100.0f);

  // Text glyphs with param bit 7 pulse with the countdown (period 1024 ms).
  game::select_text_font(1, true);
  game::print_hud_text(game::text_at(10), 10, "AB", 0x80, &make_behaviour<cgm::BestTimesTextBehaviour>, -1);
  const auto glyph = game::hud_text_sprites.sprites[0];
  frames(1);
  // 1000 has bit 9 (512) set, so the value is 500 & 0xff = 244. Below, 300 has it clear, so 150 is
  // inverted to 105. The result wraps to eight bits in both cases.
  EXPECT_EQ(glyph->transparency, 500 & 0xff) << "bit 9 set: r / 2";
  game::set_countdown_remaining(300);
  frames(1);
  EXPECT_EQ(glyph->transparency, ~150 & 0xff) << "bit 9 clear: inverted";
}

TEST_F(BestTimesBehaviours, NameEntryArrowsBlinkHideAtTheEndsAndGrowWhileTurning) {
  cgm::NameEntryWheel& wheel = cgm::name_entry_wheel;
  // The window 5..13 leaves glyphs on both sides of the 41, numbered 0 to 40, so neither arrow is
  // hidden for being at an end.
  wheel.first_visible = 5;
  wheel.last_visible = 13;
  const HudSpriteDesc table[] = {{"HUDARROW", 0, 0, 0, 1, &make_behaviour<cgm::NameEntryArrowBehaviour>},
                                 {"HUDARROW", 0, 0, 0, 3, &make_behaviour<cgm::NameEntryArrowBehaviour>}};
  const auto left = game::build_hud_sprites(table);
  const auto right = left->next;
  EXPECT_EQ(left->mirrored, 1);
  EXPECT_EQ(right->mirrored, 0);
  EXPECT_FLOAT_EQ(left->height, 16.0f);
  EXPECT_EQ(left->transparency, 128);

  // The height is compared just when the left arrow is shown, so the 32 in the row that hides it
  // is not checked.
  struct Case {
    std::int64_t clock;
    std::uint8_t turning_left, turning_right;
    std::int16_t first, last;
    std::uint8_t left_hidden, right_hidden;
    float left_height;
  };
  // Blinking affects the arrow of the side being turned to: with bit 8 set, a left turn hides the
  // left arrow and a right turn the right one. A window starting at 0 hides the left arrow and one
  // ending at 40 the right, even with the wheel at rest.
  const Case cases[] = {
      {0x000, 1, 0, 5, 13, 0, 0, 32.0f}, // turning left: the left arrow doubles
      {0x100, 1, 0, 5, 13, 1, 0, 32.0f}, // and blinks on the clock's bit 8
      {0x100, 0, 1, 5, 13, 0, 1, 16.0f}, {0x000, 0, 0, 0, 13, 1, 0, 16.0f}, // at the list's ends
      {0x000, 0, 0, 5, 40, 0, 1, 16.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "clock " << c.clock << " first " << c.first << " last " << c.last);
    game::millisecond_clock = c.clock;
    wheel.turning_left = c.turning_left;
    wheel.turning_right = c.turning_right;
    wheel.first_visible = c.first;
    wheel.last_visible = c.last;
    frames(1);
    EXPECT_EQ(left->hidden, c.left_hidden);
    EXPECT_EQ(right->hidden, c.right_hidden);
    if (c.left_hidden == 0) {
      EXPECT_FLOAT_EQ(left->height, c.left_height);
      // An arrow at double size also changes from transparency 128 to 0, and goes back to 128 when
      // its side stops turning.
      EXPECT_EQ(left->transparency, c.left_height > 16.0f ? 0 : 128);
    }
  }
}

TEST_F(BestTimesBehaviours, NameEntryGlyphWheelScrollsHighlightsAndHides) {
  cgm::NameEntryWheel& wheel = cgm::name_entry_wheel;
  wheel.cursor = 3;
  wheel.first_visible = 0;
  wheel.last_visible = 8;
  game::select_text_font(1, true);
  game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 2.0f;
  const std::string glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.!?{}";
  ASSERT_EQ(glyphs.size(), 41u);
  // One print per glyph, with its index as the param. This makes pool[i] glyph i, which the checks
  // below rely on.
  for (int i = 0; i < 41; ++i) {
    game::print_hud_text(game::text_at(0), 150, glyphs.substr(std::size_t(i), 1), i,
                         &make_behaviour<cgm::NameEntryGlyphBehaviour>, 0);
  }
  const auto& pool = game::hud_text_sprites.sprites;
  ASSERT_EQ(pool.size(), 41u);
  // The first frame puts the glyphs straight on their places without easing: glyph 0 at 192, glyph
  // 3 at 288 and glyph 8 at 448.
  frames(1);
  // Centre of glyphs 0..8 is -4: glyph i at (i - 4) x 32 + 320.
  for (int i : {0, 3, 8}) EXPECT_FLOAT_EQ(pool[std::size_t(i)]->x, float((i - 4) * 32 + 320)) << i;
  EXPECT_EQ(pool[9]->hidden, 1);
  EXPECT_EQ(pool[3]->texture_name, "FONT1YEL");
  // The selected glyph differs from its neighbours in three ways: the yellow font, state 0x300
  // instead of 0x200, and twice the height.
  EXPECT_EQ(pool[3]->state, 0x300);
  EXPECT_FLOAT_EQ(pool[3]->height, 64.0f);
  EXPECT_EQ(pool[2]->texture_name, "FONT1");
  EXPECT_EQ(pool[2]->state, 0x200);
  EXPECT_FLOAT_EQ(pool[2]->height, 32.0f);

  // The window moves one glyph right: glyph 0 eases towards its place 32 units left, 8 then 10
  // units a frame, and the others follow its step.
  wheel.first_visible = 1;
  // The centre is now glyph 5, so glyph 0 belongs at (0 - 5) x 32 + 320 = 160 and has to travel
  // there from 192.
  wheel.last_visible = 9;
  wheel.cursor = 4;
  frames(1);
  // Glyph 0 goes from 192 to 184 and then to 174. Glyph 5 takes the same step, from 352 to 344.
  // Glyph 0 sets the pace even though it has left the window, so a hidden glyph must still be
  // moved.
  EXPECT_EQ(wheel.scroll_step, -8);
  EXPECT_FLOAT_EQ(pool[0]->x, 184.0f);
  EXPECT_FLOAT_EQ(pool[5]->x, 344.0f);
  frames(1);
  EXPECT_EQ(wheel.scroll_step, -10);
  // The previous step is kept unsigned, so -10 is held as 65526 and has to be cast before it is
  // compared.
  EXPECT_EQ(wheel.previous_step, std::uint16_t(-10));
  EXPECT_FLOAT_EQ(pool[0]->x, 174.0f);
  // Glyph 0 is outside the window: hidden, its texture untouched; 9 shows; the highlight moved.
  EXPECT_EQ(pool[0]->hidden, 1);
  EXPECT_EQ(pool[9]->hidden, 0);
  EXPECT_EQ(pool[4]->texture_name, "FONT1YEL");
  EXPECT_EQ(pool[3]->texture_name, "FONT1");
  // While the wheel turns nothing is selected.
  wheel.turning_right = 1;
  // The cursor still points at glyph 4, yet turning alone takes the highlight away.
  frames(1);
  EXPECT_EQ(pool[4]->texture_name, "FONT1");
  EXPECT_EQ(pool[4]->state, 0x200);
}

TEST_F(BestTimesBehaviours, PromptsAnimateOnTheCountdownUntilTheChoiceIsConfirmed) {
  // The order matters, because the sprites are found by following next. For the digits, param bit
  // 0 separates the tens (0x2060) from the units (0x2061).
  const HudSpriteDesc table[] = {
      {"WHEEL", 0, 0, 0, 0, &make_behaviour<cgm::WheelPromptBehaviour>},
      {"PEDAL", 0, 0, 0, 0, &make_behaviour<cgm::PedalPromptBehaviour>},
      {"PRESSSELECT", 0, 0, 0, 1, &make_behaviour<cgm::ChoosePromptBehaviour>},
      {"TURNCHOOSE", 0, 0, 0, 0, &make_behaviour<cgm::ChoosePromptBehaviour>},
      {"DIGIT6", 0, 0, 0, 0x2060, &make_behaviour<cgm::PromptCountdownDigitBehaviour>},
      {"DIGIT6", 0, 0, 0, 0x2061, &make_behaviour<cgm::PromptCountdownDigitBehaviour>},
  };
  game::set_countdown_remaining(12345);
  const auto wheel = game::build_hud_sprites(table);
  ASSERT_TRUE(wheel);
  const auto pedal = wheel->next, press = pedal->next, turn = press->next, tens = turn->next,
             units = tens->next;
  ASSERT_TRUE(units);

  // Wheel and pedal frames 0 1 2 3 2 1 0 0 0 0, 128 ms each, on 64-texel cells.
  struct Frame {
    std::int32_t remaining;
    float cell_left;
  };
  // The frame is the remaining time / 128, modulo 10, looked up in that sequence. 3 gives frame 3
  // at 192, 5 gives frame 1 at 64, 8 gives frame 0, and 12 wraps to 2, which gives frame 2 at 128.
  for (const Frame& f :
       {Frame{3 * 128, 192}, Frame{5 * 128 + 5, 64}, Frame{8 * 128, 0}, Frame{12 * 128, 128}}) {
    game::set_countdown_remaining(f.remaining);
    frames(1);
    EXPECT_FLOAT_EQ(wheel->tex_left, f.cell_left) << f.remaining;
    EXPECT_FLOAT_EQ(pedal->tex_left, f.cell_left) << f.remaining;
  }
  EXPECT_EQ(press->texture_name, "PRESSSELECT");
  // Uses the loop's last countdown value: 1536 >> 2 = 384, which wraps to 128.
  EXPECT_EQ(press->transparency, (12 * 128 >> 2) & 0xff);
  EXPECT_EQ(turn->texture_name, "TURNCHOOSE");
  game::text_language = 4;
  // The language is changed after the sprites were built, so these prompts must look at it while
  // they run.
  frames(1);
  EXPECT_EQ(press->texture_name, "JPRESSSELECT");
  EXPECT_EQ(turn->texture_name, "JTURNCHOOSE");

  // The countdown's seconds: tens and units; hidden below 250 ms and blinking below 6 s.
  struct Count {
    std::int32_t remaining;
    std::uint8_t hidden;
    std::int64_t tens, units;
  };
  // The -1 entries belong to hidden rows, where the digits are not compared. Seconds round down:
  // 12345 shows 12 and 4800 shows 04.
  for (const Count& c : {Count{12345, 0, 1, 2}, Count{7000, 0, 0, 7}, Count{5400, 1, -1, -1},
                         Count{4800, 0, 0, 4}, Count{200, 1, -1, -1}}) {
    SCOPED_TRACE(c.remaining);
    game::set_countdown_remaining(c.remaining);
    frames(1);
    EXPECT_EQ(tens->hidden, c.hidden);
    EXPECT_EQ(units->hidden, c.hidden);
    if (c.hidden == 0) {
      EXPECT_EQ((tens->state >> 4) & 0xf, c.tens);
      EXPECT_EQ((units->state >> 4) & 0xf, c.units);
      // Cells are 32 texels wide, eight to a row, so a 2 starts at 64 and a 7 at 224.
      EXPECT_FLOAT_EQ(units->tex_left, float(32 * (c.units % 8)));
    }
  }

  // A confirmed choice hides the animated prompts; the countdown digits stay.
  game::set_countdown_remaining(9000);
  // Mode 4 follows the car choice and mode 6 the linked one, while mode 5 ignores both. The third
  // row shows the prompts again after the second hid them, so hiding is decided anew each frame.
  // At 9000 ms the digits are clear of their blinking range.
  for (const auto& [mode, car, linked, hidden] :
       {std::tuple{4, 1, 0, 1}, std::tuple{6, 0, 1, 1}, std::tuple{6, 1, 0, 0}, std::tuple{5, 1, 1, 0}}) {
    game::game_mode = static_cast<std::uint16_t>(mode);
    game::car_choice_confirmed = static_cast<std::uint8_t>(car);
    game::linked_choice_confirmed = static_cast<std::uint8_t>(linked);
    frames(1);
    for (const auto& s : {wheel, pedal, press, turn}) EXPECT_EQ(s->hidden, hidden) << "mode " << mode;
    EXPECT_EQ(units->hidden, 0);
  }
  // Hidden prompts stay on the list, which is what lets them come back.
  EXPECT_EQ(game::overlay_images.size(), 6u);
}

// With nobody left to join, the join prompt hides, and the attract music a track prompt stopped
// ends with it: every sound stops, once.
TEST_F(BestTimesBehaviours, TheHiddenJoinPromptEndsATrackPromptsSilence) {
  test::SoundBoardSpy spy;
  // An empty cabinet table is what leaves nobody to join.
  cgm::cabinet_table = {};
  const auto join = build({"JOINNOW", 0, 0, 0, 0, &make_behaviour<cgm::JoinNowBehaviour>});
  ASSERT_TRUE(join);
  cgm::music_stopped_for_prompt = 1;
  // Discards whatever was sent while the prompt was built, so the next take holds the commands of
  // a single frame.
  spy.take();
  frames(1);
  EXPECT_NE(join->hidden, 0);
  EXPECT_EQ(cgm::music_stopped_for_prompt, 0);
  const std::vector<test::BoardCommand> sent = spy.take();
  EXPECT_NE(std::find(sent.begin(), sent.end(), test::board_command(0x8000)), sent.end());
  // The flag was cleared along with the stop command, so a prompt that stays hidden sends nothing
  // more.
  frames(1);
  EXPECT_TRUE(spy.take().empty());
}

} // namespace
} // namespace tvl
