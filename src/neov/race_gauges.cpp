// The odometers, the coin counter and the labelled count.
#include "neov/race_gauges.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/object_loader_registry.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/dob_scene.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/hud_text.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_profile.hpp"
#include "neov/player_table.hpp"
#include "neov/record_globals.hpp"
#include "neov/select_wheel.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvl::neov {

// Draws the race HUD's counters and keeps the coin's spin between frames. draw_odometers feeds
// draw_odometer, which splits a reading with odometer_digits and scrolls the digits that are about
// to turn over. draw_coin_counter first advances coin_spin through step_coin_spin and then hands
// the angle to draw_spinning_coin, which also keeps its two texture handles in the same structure.
// The step depends on the clock of the previous call, so it belongs in every frame that shows the
// counter.
CoinSpin coin_spin{};
const game::BootValues race_gauges_boot_values{boot_resets(), coin_spin};

namespace {

// Layout units of one odometer digit.
constexpr float digit_cell = 8.05f;
constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
// Rad/ms² the coin slows down by, and what one found coin adds to its speed (rad/ms).
constexpr float coin_slowing = 6.2831855e-6f;
// Two turns a second, and the top speed is four such kicks. The slowing takes off one turn a
// second each second, so a single kick lasts 2000 ms and covers exactly two turns.
constexpr float coin_kick = 0.012566371f;
constexpr float coin_top_speed = 0.050265484f;

HudText odometer_pen(ScreenQuadSink& batcher, float x, float y) {
  HudText t = text_pen(batcher, font_odometer, 2, x, y, white, 0.7f, 0.7f);
  t.quad_flags = hud_middle_flags;
  return t;
}

// Scrolls the pen's glyphs by a number of cells down the font's sheet.
void scroll(HudText& t, float cells) {
  // The row call sets the offset that the next line scales, so it has to come first. A fraction
  // leaves the pen between two glyphs.
  t.set_glyph_row(1);
  t.glyph_v_offset *= cells;
}

void draw_maybe_shadowed(HudText& t, float shadow_offset, const std::string& text) {
  if (shadow_offset != 0.0f) {
    t.draw_shadowed(shadow_offset, text);
  } else {
    t.draw(text);
  }
}

} // namespace

// Pads the number with zeros and cuts it at the last digit that is not 9. 1299 in five digits
// gives still "01" and rolling "299"; 999 in three digits leaves still empty. A number too long
// for its field widens the reading instead of losing digits.
OdometerDigits odometer_digits(std::int32_t whole, std::int32_t digits, bool tenths) {
  const std::int32_t e = tenths ? 1 : 0;
  const std::string text = fmt::format("{0:0{1}}", whole, std::max(digits - e, 1));
  const auto n = static_cast<std::int32_t>(text.size());
  std::size_t start = text.size() - 1;
  while (start > 0 && text[start] == '9') --start;
  return {text.substr(0, start), text.substr(start), n > digits - e ? e + n : digits};
}

void draw_odometers(ScreenQuadSink& batcher) {
  const float f = game::car_race_records[game::viewed_car & 7].trip_miles;
  // Without a profile the upper odometer counts from 0 and shows the trip alone.
  const std::int32_t mileage = current_profile != nullptr ? current_profile->mileage : 0;
  draw_odometer(batcher, f, mileage, 343.0f, 5, false);
  draw_odometer(batcher, f, 0, 370.0f, 4, true);
}

void draw_odometer(ScreenQuadSink& batcher, float distance, std::int32_t base, float y, std::int32_t digits,
                   bool tenths) {
  const float whole = std::trunc(distance);
  const float frac = distance - whole;
  const float e = tenths ? 1.0f : 0.0f;
  const float d = static_cast<float>(digits);
  if (tenths) {
    HudText strip = odometer_pen(batcher, (d * 0.5f * digit_cell + 250.0f) * 1.25f, y * 1.25f);
    // The tenths strip turns continuously: a fraction of 0.37 scrolls it 3.7 cells.
    scroll(strip, frac * 10.0f);
    strip.draw("g");
  }
  const OdometerDigits parts = odometer_digits(base + static_cast<std::int32_t>(whole), digits, tenths);
  // The reading is centred on layout x 250, so five digits end at 270.125. The factor 1.25 turns
  // layout units into screen units.
  const float right = static_cast<float>(parts.width) * 0.5f * digit_cell + 250.0f;
  HudText rolling = odometer_pen(batcher, (right - digit_cell * e) * 1.25f, y * 1.25f);
  // The last digit, and every '9' carrying into it, turn over in the last tenth of a unit.
  scroll(rolling, frac > 0.9f ? (frac - 0.9f) * 10.0f : 0.0f);
  rolling.draw(parts.rolling);
  if (parts.still.empty()) return;
  // Starts left of the rolling digits and, if shown, the tenths cell.
  HudText still = odometer_pen(
      batcher, (right - digit_cell * (static_cast<float>(parts.rolling.size()) + e)) * 1.25f, y * 1.25f);
  still.draw(parts.still);
}

void step_coin_spin(std::int32_t count, std::int64_t clock) {
  CoinSpin& s = coin_spin;
  const std::int64_t before = s.last_clock;
  s.last_clock = clock;
  if (clock - before >= 1001) {
    // Not drawn for over a second: the coin starts still.
    s.speed = 0.0f;
    s.angle = 0.0f;
    s.duration = 0.0f;
    s.last_count = count;
  } else if (count != s.last_count) {
    s.last_count = count;
    // A kick adds to what is left of the spin. The frame of the kick already slows the coin as
    // well, so the speed can end slightly below 0, and the max removes that.
    s.speed = std::min(std::max(s.speed, 0.0f) + coin_kick, coin_top_speed);
    s.spin_start = clock;
    s.duration = s.speed / coin_slowing;
  }
  if (static_cast<float>(clock - s.spin_start) < s.duration) {
    const auto dt = static_cast<float>(clock - before);
    const float a = -coin_slowing * dt;
    // Uniform slowing integrated over the frame, using the speed from before it. At one kick's
    // speed, 16 ms turn the coin 0.2011 - 0.0008 = 0.2003 rad.
    s.angle += dt * (a / 2.0f) + s.speed * dt;
    s.speed += a;
    while (s.angle > two_pi) s.angle -= two_pi;
  } else {
    // The spin is over: the coin rests with its front showing.
    s.angle = 0.0f;
  }
}

void draw_coin_counter(ScreenQuadSink& batcher, std::int64_t clock) {
  if (select_choices.qualifying != 0 || linked_cabinets != 1 || !is_player_signed_in()) return;
  step_coin_spin(coins_collected, clock);
  draw_spinning_coin(batcher, coins_collected, 614.0f, 470.0f, 8.0f, coin_spin.angle, 0.0f, 0xFF000000u,
                     true);
}

void draw_spinning_coin(ScreenQuadSink& batcher, std::int32_t number, float x, float y, float size,
                        float angle, float shadow_offset, std::uint32_t alpha, bool layered) {
  CoinSpin& s = coin_spin;
  const std::int64_t now = game::millisecond_clock.load();
  // Handles are looked up again after a second, and on every call while either is missing. A
  // failed lookup drops the old handle, so no stale texture is drawn.
  if (s.front == no_asset || s.back == no_asset || now - s.looked_up_at > 1000) {
    if (find_texture_handle("GOLDCOIN64_O", &s.front) == nullptr) s.front = no_asset;
    if (find_texture_handle("GOLDCOIN64_R", &s.back) == nullptr) s.back = no_asset;
    s.looked_up_at = now;
  }
  const float turn = std::fabs(angle);
  const bool back = turn > std::numbers::pi_v<float> / 2.0f && turn < 3.0f * std::numbers::pi_v<float> / 2.0f;
  const AssetHandle texture = back ? s.back : s.front;
  // The cosine narrows the coin as it turns: size 8 gives 4 at 1 rad and -3 at 2 rad, where the
  // back texture is in use. An angle of exactly 0 keeps the size unrounded.
  const float half_width = angle == 0.0f ? size : std::trunc(size * std::cos(angle));
  const float cx = std::round(x - size);
  const float cy = std::round(y);
  const auto flags = static_cast<std::int16_t>(layered ? hud_right_edge_flags : 0);
  if (texture != no_asset) {
    if (shadow_offset != 0.0f) {
      ScreenQuad shadow;
      make_centered_quad(shadow, texture, cx + shadow_offset + hud_shift_x, cy - shadow_offset, half_width,
                         size, 127.5f, 127.5f, 127.5f, 127.5f, 0x7F000000u, flags);
      batcher.push_quad(shadow);
    }
    ScreenQuad coin;
    make_centered_quad(coin, texture, cx + hud_shift_x, cy, half_width, size, 127.5f, 127.5f, 127.5f, 127.5f,
                       alpha | 0xFFFFFFu, flags);
    batcher.push_quad(coin);
  }
  const float factor = size <= 7.0f ? 0.7f : 0.8f;
  // At x 614 and size 8 the coin spans 598 to 614 and the number is placed at 596, two units clear
  // of it.
  HudText t = text_pen(batcher, font_12x12, 2, x - 2.0f * size - 2.0f, y + 1.0f,
                       (alpha & 0xFF000000u) | 0xB0CCu, factor, factor);
  t.quad_flags = static_cast<std::uint16_t>(flags);
  draw_maybe_shadowed(t, shadow_offset, fmt::format("{:d}", number));
}

void draw_labelled_number(ScreenQuadSink& batcher, std::int32_t number, float x, float y, float shadow_offset,
                          std::uint32_t colour) {
  HudText label = text_pen(batcher, font_flag, 2, x, y, colour, 0.5f, 0.5f);
  draw_maybe_shadowed(label, shadow_offset, "H");
  HudText count = text_pen(batcher, font_12x12, 2, x - 10.0f, y, colour, 0.7f, 0.7f);
  draw_maybe_shadowed(count, shadow_offset, fmt::format("{:d}", number));
}

} // namespace tvl::neov
