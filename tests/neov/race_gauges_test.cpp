// The odometers' rolling digits and the coin counter's spin.
#include "game/live_settings.hpp"
#include "neov/hud_text.hpp"
#include "neov/race_gauges.hpp"
#include "neov/race_hud.hpp"
#include "neov/race_messages.hpp"
#include "render/screen_quad.hpp"
#include "support/quad_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tvl::neov {
namespace {

// A digit rolls when it is the last one, or when it and the digits after it up to the last are
// nines about to carry, together with the digit they carry into. So 19 rolls as "19" behind a
// still "0", while 12 rolls its 2 alone. The width counts the tenths' place: 12 in four places is
// padded to "012", and 1234, too long for the three whole places, widens the row to five.
TEST(Odometers, TheLastDigitAndTheNinesCarryingIntoItRollTogether) {
  const struct {
    std::int32_t whole, digits;
    bool tenths;
    const char* still;
    const char* rolling;
    std::int32_t width;
  } cases[] = {
      {12, 4, true, "01", "2", 4},    {19, 4, true, "0", "19", 4},   {999, 4, true, "", "999", 4},
      {1234, 4, true, "123", "4", 5}, {7, 5, false, "0000", "7", 5}, {199999, 5, false, "", "199999", 6},
      {0, 5, false, "0000", "0", 5},
  };
  for (const auto& c : cases) {
    const OdometerDigits d = odometer_digits(c.whole, c.digits, c.tenths);
    EXPECT_EQ(d.still, c.still) << c.whole;
    EXPECT_EQ(d.rolling, c.rolling) << c.whole;
    EXPECT_EQ(d.width, c.width) << c.whole;
  }
}

// The speed is in radians per millisecond, so the expected numbers are turns a second times 2 pi /
// 1000. Time is passed in, which lets the test choose the gap between draws.
TEST(CoinCounter, FoundCoinsSpinItFasterUpToATopSpeedAndAPauseStopsIt) {
  coin_spin = {};
  std::int64_t t = 100000;
  step_coin_spin(0, t);
  EXPECT_EQ(coin_spin.speed, 0.0f) << "first drawn after a long pause";
  // Three coins a millisecond apart add about two turns a second apiece: 6 * 2 pi / 1000 = 0.0377.
  // The tolerance leaves room for the slight slowing between the steps.
  for (std::int32_t count = 1; count <= 3; ++count) step_coin_spin(count, ++t);
  EXPECT_NEAR(coin_spin.speed, 0.0377f, 1e-4f);
  EXPECT_GT(coin_spin.angle, 0.0f);
  // The fourth coin already reaches eight turns a second, 8 * 2 pi / 1000 = 0.0503, so the fifth
  // and sixth must add nothing.
  for (std::int32_t count = 4; count <= 6; ++count) step_coin_spin(count, ++t);
  EXPECT_NEAR(coin_spin.speed, 0.0503f, 1e-4f) << "capped at eight turns a second";
  const float fast = coin_spin.speed;
  step_coin_spin(6, t + 500);
  EXPECT_LT(coin_spin.speed, fast) << "slows down without new coins";
  // The gap counts from the previous step at t + 500, so it is 1500 ms here. That is past the
  // one-second limit, and the angle goes back to zero along with the speed.
  step_coin_spin(6, t + 2000);
  EXPECT_EQ(coin_spin.speed, 0.0f) << "a second unseen stops it";
  EXPECT_EQ(coin_spin.angle, 0.0f);
  coin_spin = {};
}

TEST(Gauges, TheTachometersLitEndIsSlantedAndFollowsTheMirror) {
  const auto saved = hud_textures;
  hud_textures[hud_texture_tach_off] = make_asset_handle(3, 1);
  hud_textures[hud_texture_tach_on] = make_asset_handle(3, 2);
  hud_shift_x = 0.0f;
  // Zero and a negative value draw the unlit frame alone. 20000 expects the same lit end as 10000,
  // so the lit part stops at its last segment however high the value.
  const struct {
    std::int32_t value;
    std::uint8_t mirror;
    std::size_t quads;
  } cases[] = {{0, 0, 1}, {-500, 0, 1}, {10000, 0, 2}, {20000, 0, 2}, {10000, 1, 2}};
  for (const auto& c : cases) {
    tvl::test::QuadList quads;
    screen_mirror_flag = c.mirror;
    draw_tachometer(quads, c.value);
    // A fatal check, because the lines below index the quads.
    ASSERT_EQ(quads.quads.size(), c.quads) << c.value;
    // Layout units are 1.25 pixels wide, and the mirror measures them from the right edge of the
    // 640 pixel screen: 275 lands at 343.75, or at 296.25 when mirrored.
    const auto x = [&](float layout) { return c.mirror != 0 ? 640.0f - layout * 1.25f : layout * 1.25f; };
    const ScreenQuad& frame = quads.quads[0];
    EXPECT_FLOAT_EQ(frame.vertices[0].x, x(275.0f));
    EXPECT_FLOAT_EQ(frame.vertices[2].x, x(403.0f));
    EXPECT_FLOAT_EQ(frame.vertices[2].u, 256.0f);
    EXPECT_FLOAT_EQ(frame.vertices[1].v, 31.9375f);
    if (c.quads < 2) continue;
    // 21 segments: the top right corner after the last, the bottom one 13.6 units further.
    const ScreenQuad& lit = quads.quads[1];
    EXPECT_EQ(lit.texture, hud_textures[hud_texture_tach_on]);
    EXPECT_FLOAT_EQ(lit.vertices[2].x, x(392.0f)) << c.value;
    EXPECT_FLOAT_EQ(lit.vertices[3].x, x(405.6f)) << c.value;
    // The texture runs at two texels a layout unit, 256 over the frame's 128. The lit end must
    // keep that scale or its picture would slide against the frame: (392 - 275) * 2 = 234 and
    // (405.6 - 275) * 2 = 261.2, the second lying past the frame's own 256.
    EXPECT_FLOAT_EQ(lit.vertices[2].u, 234.0f);
    EXPECT_NEAR(lit.vertices[3].u, 261.2f, 1e-3f);
  }
  screen_mirror_flag = 0;
  hud_textures = saved;
}

TEST(Gauges, TheSpeedUnitStandsBesideTheDigits) {
  const auto saved = hud_textures;
  hud_textures[hud_texture_mph] = make_asset_handle(3, 3);
  hud_textures[hud_texture_kph] = make_asset_handle(3, 4);
  hud_shift_x = 0.0f;
  for (const std::uint8_t metric : {0, 1}) {
    game::metric_units = metric;
    // This list is given no glyphs, and the single quad expected below is the unit's.
    tvl::test::QuadList quads;
    draw_speedometer(quads, 65.9f);
    ASSERT_EQ(quads.quads.size(), 1u);
    const ScreenQuad& unit = quads.quads[0];
    EXPECT_EQ(unit.texture, hud_textures[metric != 0 ? hud_texture_kph : hud_texture_mph]);
    EXPECT_FLOAT_EQ(unit.vertices[0].x, 344.0f);
    EXPECT_FLOAT_EQ(unit.vertices[2].x, 376.0f);
    EXPECT_FLOAT_EQ(unit.vertices[0].y, 450.0f);
    EXPECT_FLOAT_EQ(unit.vertices[1].y, 440.0f);
    EXPECT_FLOAT_EQ(unit.vertices[3].u, 256.0f);
    EXPECT_FLOAT_EQ(unit.vertices[3].v, 64.0f);
  }
  game::metric_units = 0;
  hud_textures = saved;
}

// Reversing shows the speed with its minus sign, as the digits' format gives it.
TEST(Gauges, TheSpeedometerShowsTheSignWhenReversing) {
  game::metric_units = 0;
  hud_shift_x = 0.0f;
  // The glyphs' texture columns tell the characters apart.
  const auto shown = [](auto draw) {
    tvl::test::QuadList quads("-0123456789", 7);
    draw(quads);
    std::string s;
    // Glyph columns are 16 texels wide, so the smaller u divided by 16 is the character's index:
    // '-' starts at 0, and '6' at 112 gives 7. Adding a half rounds before the cast cuts off the
    // fraction. The font check leaves out the unit's quad.
    for (const ScreenQuad& q : quads.quads)
      if (q.texture == tvl::test::QuadList::font_handle(font_seven_segment))
        s += "-0123456789"[static_cast<std::size_t>(std::min(q.vertices[0].u, q.vertices[2].u) / 16.0f +
                                                    0.5f)];
    return s;
  };
  // The fraction is cut towards zero and the sign takes one of the three places, so -5.7 reads
  // "-05" and not "-06" or "-005".
  const struct {
    float speed;
    const char* text;
  } cases[] = {{65.9f, "065"}, {-5.7f, "-05"}, {-12.0f, "-12"}, {0.0f, "000"}};
  for (const auto& c : cases)
    EXPECT_EQ(shown([&](tvl::test::QuadList& q) { draw_speedometer(q, c.speed); }), c.text) << c.speed;
}

} // namespace
} // namespace tvl::neov
