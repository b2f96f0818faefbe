// The keypad plate, the wheel and pedal prompts and the option icons of the select screens.
#include "neov/select_prompts.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/game_clock.hpp"
#include "game/hud_sprite.hpp"
#include "game/race_state.hpp"
#include "neov/action_bits.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/hud_text.hpp"
#include "neov/keypad.hpp"
#include "neov/player_table.hpp"
#include "neov/select_wheel.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tvl::neov {

// Slides, animates and draws the select screens' small panels into a quad sink, keeping what lasts
// from frame to frame in select_prompt_state. update_phone_plate moves the plate's position and
// hands it through draw_phone_plate_at to draw_phone_plate. draw_select_prompts chooses between
// the turning-wheel prompt and the option icons, and whenever icons take the prompt's place it
// resets the prompt's animation. The slides advance by frame time, while the wheel and pedal
// pictures advance by the game clock through step_prompt_animation.
SelectPromptState select_prompt_state{};
// Latched to 1 by draw_option_icons as soon as an option differs from the defaults or the panel
// slides in; that function does not set it back.
std::uint8_t options_panel_shown = 0;
const game::BootValues select_prompts_boot_values{boot_resets(), select_prompt_state, options_panel_shown};

namespace {

// Twelve key bits, 19 to 30, of the pressed word.
constexpr std::uint32_t keypad_keys = 0x7FF80000u;

bool text_entry_phase() { return entry_phase == phase_name || entry_phase == phase_phone; }

// Two consecutive text ids make up the caption: first_id on the upper line at 72.5 and the next id
// 25 units below it.
void draw_prompt_texts(ScreenQuadSink& batcher, std::int32_t alignment, float x, std::int32_t first_id) {
  for (const auto& [id, y] : {std::pair{first_id, 72.5f}, std::pair{first_id + 1, 47.5f}}) {
    HudText t = text_pen(batcher, font_verdana, alignment, x, y, white, 0.8f, 0.8f);
    t.shadow_colour = 0xFF553333u;
    t.shadow_offset = 1.5f;
    t.draw_text_id_shadowed(4.0f, id);
  }
}

} // namespace

// The counter times the steps and total is the position shown. Step n waits until more than n * 33
// - 8 ms have passed since start, so the first comes at once, the second after 25 ms. A call makes
// at most one step, so late frames catch up over the following calls. With floor -1 the total runs
// 0 to 19 and back, holding each end for two steps.
void step_prompt_animation(PromptAnimation& a, std::int32_t clock, std::int32_t floor) {
  // A start of 0 asks for a fresh run. The ten-second limit does the same after a long time
  // undrawn, when the old start would leave hundreds of steps due.
  if (a.start == 0 || clock - a.start >= 10001) a = {clock, 0, 0, false};
  if (clock - a.start <= a.counter * 33 - 8) return;
  ++a.counter;
  a.total += a.falling ? -1 : 1;
  if (!a.falling && a.total >= 20) {
    a.falling = true;
    a.total = 19;
  } else if (a.falling && a.total <= floor) {
    // Restarting the counter and start at each turn upward keeps the elapsed time small, so a
    // running animation does not reach the ten-second restart.
    a.falling = false;
    a.total = floor + 1;
    a.counter = 0;
    a.start = clock;
  }
}

void update_phone_plate(ScreenQuadSink& batcher, std::uint32_t pressed) {
  SelectPromptState& s = select_prompt_state;
  // Noted before the sign-in return below, so a key pressed during sign-in can still bring the
  // plate in afterwards.
  if ((pressed & keypad_keys) != 0) s.last_key_time = game::now_ms();
  if (entry_phase == phase_sign_in) return;
  // 0.165 of the way for each unit of frame time, so an unscaled full slide takes seven calls.
  const float step = game::scale_by_frame_time(0.165f);
  const std::uint16_t mode = game::game_mode;
  // The plate comes in for a guest who touched the keypad within the last 45 seconds. It gives way
  // to the text entry phases and slides out again when any of the conditions ends.
  const bool slide_in = s.last_key_time != 0 && mode >= mode_track_select && mode <= mode_car_select &&
                        game::now_ms() - s.last_key_time < 45000 && !is_player_signed_in() &&
                        !text_entry_phase();
  s.phone_plate = std::clamp(s.phone_plate + (slide_in ? step : -step), 0.0f, 1.0f);
  draw_phone_plate_at(batcher, s.phone_plate);
}

void draw_phone_plate_at(ScreenQuadSink& batcher, float position) {
  // The centre moves from x 680 to 580 while the plate fades in, so at 1 it spans 530 to 630.
  // Position 0 is fully transparent and is not drawn.
  if (position != 0.0f) draw_phone_plate(batcher, 680.0f - 100.0f * position, 395.0f, 1.0f, position);
}

void draw_phone_plate(ScreenQuadSink& batcher, float x, float y, float s, float opacity) {
  const std::uint32_t colour =
      opacity < 1.0f ? with_alpha(white, static_cast<std::uint32_t>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f))
                     : white;
  // The edges are cut to whole units before the centre and half sizes are derived from them; at
  // scale 1 the plate is 100 wide and 170 high.
  const float left = std::trunc(x - 50.0f * s), right = std::trunc(x + 50.0f * s);
  const float bottom = std::trunc(y - 85.0f * s), top = std::trunc(y + 85.0f * s);
  const AssetHandle plate = front_end_texture(fe::keypad);
  if (plate != 0) {
    ScreenQuad q;
    make_centered_quad(q, plate, (left + right) * 0.5f + hud_shift_x, (bottom + top) * 0.5f,
                       (right - left) * 0.5f, (top - bottom) * 0.5f, 63.75f, 127.5f, 63.75f, 127.5f, colour,
                       0);
    batcher.push_quad(q);
  }
  char phone[11]{};
  const std::int32_t length = format_phone_for_display(phone, true);
  // Padding to ten characters keeps the text the same length while digits are typed. The clamp
  // keeps the view inside the buffer whatever length comes back.
  const std::string shown =
      fmt::format("{:<10}", std::string_view(phone, static_cast<std::size_t>(std::clamp(length, 0, 10))));
  // The subtraction empties the two colour bytes on either side of the middle one and keeps the
  // alpha, so the number fades with the plate. It needs both bytes full, as in white, or it would
  // borrow from their neighbours.
  HudText t = text_pen(batcher, font_phone, 1, x, y - 64.0f * s, colour - 0x00FF00FFu, 0.88f * s, 0.5f * s);
  t.draw(shown);
}

void draw_wheel_prompt(ScreenQuadSink& batcher) {
  PromptAnimation& a = select_prompt_state.wheel;
  step_prompt_animation(a, game::now_ms(), -1);
  // Two totals share a picture, so 0 to 19 give frames 0 to 9. Floor -1 turns the total back to 0
  // before it gets here, so no lower clamp is needed.
  const auto frame = static_cast<std::size_t>(std::min(a.total, 19) / 2);
  push_centred(batcher, front_end_texture(fe::wheel_ani + frame), 72.0f, 60.0f, 40.0f, 40.0f, 127.5f, white);
  draw_prompt_texts(batcher, 0, 112.5f, 52);
}

void draw_pedal_prompt(ScreenQuadSink& batcher) {
  PromptAnimation& a = select_prompt_state.pedal;
  // Floor -33 lets the total run far below zero, where the clamp below holds frame 0: the pedal
  // rests for about two seconds between presses.
  step_prompt_animation(a, game::now_ms(), -33);
  const auto frame = static_cast<std::size_t>(std::clamp(a.total, 0, 19) / 2);
  push_centred(batcher, front_end_texture(fe::pedal + frame), 587.0f, 60.0f, 40.0f, 40.0f, 127.5f, white);
  draw_prompt_texts(batcher, 2, 540.0f, 50);
}

// A start of 0 makes the next step_prompt_animation call begin again from the first picture.
void reset_wheel_prompt() { select_prompt_state.wheel.start = 0; }

void draw_select_prompts(ScreenQuadSink& batcher, std::uint32_t held) {
  const std::uint16_t mode = game::game_mode;
  // These screens have no option icons, and the slide keeps its value while they are up.
  if (mode == mode_track_select || mode == 5 || text_entry_phase()) {
    draw_wheel_prompt(batcher);
    return;
  }
  float& slide = select_prompt_state.options_slide;
  const float step = game::scale_by_frame_time(0.165f);
  // The panel follows the radio button: it slides in while the button is held in the car select
  // and out otherwise.
  if (mode == mode_car_select && (held & radio_bit) != 0) {
    slide = std::min(slide + step, 1.0f);
  } else {
    slide = std::max(slide - step, 0.0f);
  }
  const std::uint16_t options = options_word();
  if (slide != 0.0f) {
    reset_wheel_prompt();
    draw_option_icons(batcher, 32.0f, -32.0f, slide, 1.0f, options, white);
    return;
  }
  if ((options & options_mask) == default_options) {
    draw_wheel_prompt(batcher);
  } else {
    reset_wheel_prompt();
  }
  // With the slide at 0 this draws just the icons that differ from their defaults, and nothing
  // when all are at their defaults.
  draw_option_icons(batcher, 32.0f, -32.0f, 0.0f, 1.0f, options, white);
}

void draw_option_icons(ScreenQuadSink& batcher, float x, float y, float c, float d, std::uint16_t o,
                       std::uint32_t colour) {
  const bool defaults = (o & options_mask) == default_options;
  // A panel slid in on purpose shows the options even while they are the defaults.
  if (!defaults || c > 0.0f) options_panel_shown = 1;
  if ((defaults && c == 0.0f) || options_panel_shown == 0) return;
  const bool catch_up = (o & option_catch_up) != 0;
  const bool drones = (o & option_drones) != 0;
  // Bits 8 and 9 hold the force level; a level of 3 shares the icon of level 2.
  const std::int32_t force = std::min((o >> 8) & 3, 2);
  const std::size_t icons[3] = {catch_up ? fe::catchup : fe::no_catchup, drones ? fe::drones : fe::no_drones,
                                fe::fb_light + static_cast<std::size_t>(force)};
  const bool is_default[3] = {catch_up, drones, force == 1};
  for (std::size_t i = 0; i < 3; ++i) {
    const float fi = static_cast<float>(i);
    float y0 = 0.0f, y1 = 0.0f;
    if (is_default[i]) {
      if (c == 0.0f) continue;
      // A default icon rides on the slide. With y = -32 and d = 1 it spans -64 to 0, below the
      // screen, at c = 0, and 0 to 64 at c = 1, level with the fixed icons.
      y0 = y + 64.0f * d * c - 32.0f * d;
      y1 = y + 64.0f * d * c + 32.0f * d;
    } else {
      y0 = y + 32.0f * d;
      y1 = y + 96.0f * d;
    }
    // Layout units are cut to whole numbers first and then scaled by 1.25. With x = 32 the three
    // icons start at 0, 80 and 160.
    const float x0 = std::trunc(x + 64.0f * fi * d - 32.0f * d) * 1.25f;
    const float x1 = std::trunc(x + 64.0f * fi * d + 32.0f * d) * 1.25f;
    y0 = std::trunc(y0) * 1.25f;
    y1 = std::trunc(y1) * 1.25f;
    const AssetHandle texture = front_end_texture(icons[i]);
    if (texture == 0) continue;
    ScreenQuad q;
    make_centered_quad(q, texture, (x0 + x1) * 0.5f + hud_shift_x, (y0 + y1) * 0.5f, (x1 - x0) * 0.5f,
                       (y1 - y0) * 0.5f, 127.5f, 127.5f, 127.5f, 127.5f, colour, 0);
    batcher.push_quad(q);
  }
}

} // namespace tvl::neov
