// Drawing the entry overlay: background, wheel, clips, markers, seconds and the fade-in.
#include "neov/entry_overlay.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "input/input_manager.hpp"
#include "neov/action_bits.hpp"
#include "neov/entry_panels.hpp"
#include "neov/entry_phases.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/hud_text.hpp"
#include "neov/link_slots.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/select_prompts.hpp"
#include "neov/select_wheel.hpp"
#include "neov/player_profile.hpp"
#include "neov/record_globals.hpp"
#include "render/movie_clip.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tvl::neov {

// Builds the picture of the select screens anew each frame as a run of quads pushed into a
// batcher. draw_entry_overlay first checks game mode, front-end flag and phase, takes one clock
// reading for the frame, then has the wheel drawn, the panels and prompts after it and the short
// black fade last. The wheel's choices share a half circle from -pi/2 to pi/2, and segments,
// icons, markers and pointer work out their angles from the same choice count. Between frames only
// the two values here are kept: when the overlay came up, and which phase the track picture saw
// last.
std::int32_t overlay_start_time = 0;
std::int32_t overlay_last_phase = -1;
const game::BootValues entry_overlay_boot_values{boot_resets(), overlay_start_time, overlay_last_phase};

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Alpha is in the top byte. The table must keep eight entries, because link_slot_colour masks the
// slot with 7 to index it.
constexpr std::array<std::uint32_t, 8> marker_colours{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFF00FFu,
                                                      0xFF00FFFFu, 0xFFFFFF00u, 0xFF777777u, 0xFF0077FFu};

// Splits the half circle into n equal parts and gives the left edge of part i; i = n gives the
// right end, pi/2. With n = 4, part 1 starts at pi/4 - pi/2 = -pi/4. n must not be 0.
float choice_start(std::int32_t i, std::int32_t n) {
  return static_cast<float>(i) * pi / static_cast<float>(n) - pi / 2.0f;
}
// Half a part further than choice_start: with n = 3 the middle choice gives 1.5 * pi/3 - pi/2 = 0,
// straight up.
float choice_middle(std::int32_t i, std::int32_t n) {
  return (static_cast<float>(i) + 0.5f) * pi / static_cast<float>(n) - pi / 2.0f;
}

// Works in screen units around (320, 240). wheel_point is the same circle in layout units, so its
// results need the factor 1.25 before they match these.
WheelPoint screen_point(float angle, float radius) {
  return {320.0f + radius * std::sin(angle), 240.0f + radius * std::cos(angle)};
}

void rotated(ScreenQuadSink& batcher, AssetHandle texture, float angle, float distance, float half_width,
             float half_height, std::uint32_t colour, float texture_scale) {
  if (texture == 0) return;
  ScreenQuad q;
  make_rotated_screen_quad(q, texture, angle, distance, half_width, half_height, colour, texture_scale);
  batcher.push_quad(q);
}

// Copied with memcpy because the state is raw bytes and the offset need not be aligned for a
// 16-bit read. The caller must keep slot and offset + 2 within bounds.
std::uint16_t slot_u16(std::size_t slot, std::size_t offset) {
  std::uint16_t value = 0;
  std::memcpy(&value, link_slots[slot].state.data() + offset, sizeof value);
  return value;
}

// Clip pictures are streamed in by the clips' own stepping (the select screens show one picture
// at a time); the overlay only draws what is resident.
const MovieClip* drawable_clip(const std::unique_ptr<MovieClip>& clip) {
  // The null test has to come first, as the others read through the pointer. The clip still
  // belongs to the unique_ptr; the result is only borrowed for drawing.
  if (!clip || clip->visible == 0 || clip->current_frame < 0 || !asset_handle_valid(clip->handle))
    return nullptr;
  return clip.get();
}

void draw_clips(ScreenQuadSink& batcher) {
  if (entry_phase == phase_car) {
    if (const MovieClip* clip = drawable_clip(car_clip))
      push_texture_rect(batcher, clip->handle, 160.0f, 160.0f, 480.0f, 320.0f, 0.0f, 0.0f, 255.5f, 127.75f,
                        white);
  }
}

void draw_remembered_name(ScreenQuadSink& batcher, const OverlayControls& controls) {
  // The name belongs to the middle one of three sign-in choices, which sits at angle 0, so with
  // any other choice count there is no place for it.
  if (remembered_profile == nullptr || remembered_profile_fade(controls.held) == 0.0f ||
      select_wheel.choice_count != 3)
    return;
  const std::string_view name = remembered_profile->name_text();
  const auto length = static_cast<std::int32_t>(name.size());
  // At least 1 here, and a step of 0 below 2, keep the division by length - 1 away from zero. Five
  // letters start at -0.1625 and step by 0.325 / 4 = 0.08125, so the last one lands at +0.1625. An
  // empty name draws nothing, since the loop also stops at length.
  const std::int32_t g = std::max(length, 1);
  const float from = -static_cast<float>(g) * 0.0325f;
  const float step = g < 2 ? 0.0f : static_cast<float>(g) * 0.065f / static_cast<float>(length - 1);
  for (std::int32_t k = 0; k < g && k < length; ++k) {
    const WheelPoint p = wheel_point(from + step * static_cast<float>(k), 140.0f);
    // Each letter gets its own pen so that it can follow the arc; 1.25 turns layout units into the
    // pen's screen units.
    HudText t = text_pen(batcher, font_medium, 1, p.x * 1.25f, p.y * 1.25f, white, 0.6f, 0.6f);
    t.draw(name.substr(static_cast<std::size_t>(k), 1));
  }
}

void draw_phase_picture(ScreenQuadSink& batcher, const OverlayControls& controls, std::uint32_t clock) {
  switch (entry_phase) {
    case 1:
    case 8: return;
    case phase_sign_in:
      draw_phone_plate(batcher, 320.0f, 240.0f, std::min(1.0f, static_cast<float>(clock) * 0.004f), 1.0f);
      draw_remembered_name(batcher, controls);
      return;
    default: break;
  }
  // The first frame of a changed phase only notes the phase and leaves the picture out. The cases
  // that returned above don't update the note, so going from the track phase to sign-in and back
  // does not count as a change.
  if (entry_phase != overlay_last_phase) {
    overlay_last_phase = entry_phase;
    return;
  }
  const MovieClip* clip = drawable_clip(track_clip);
  if (clip == nullptr) return;
  // Mirroring swaps the left and right texture coordinates and leaves the rectangle alone. It
  // applies in the track phase only, though other phases can reach this drawing too.
  const bool mirrored = select_choices.mirror_request != 0 && entry_phase == phase_track;
  push_texture_rect(batcher, clip->handle, 240.0f, 160.0f, 400.0f, 320.0f, mirrored ? 255.5f : 0.0f, 0.0f,
                    mirrored ? 0.0f : 255.5f, 255.5f, white);
}

} // namespace

// A start time of 0 makes the next drawn frame take a new one, which replays the fade, and -1 is
// meant to match no phase, so the track picture waits a frame again. front_end_active is left as
// it is.
void set_entry_overlay_state(std::int32_t value) {
  if (value != 0) return;
  overlay_start_time = 0;
  overlay_last_phase = -1;
}

// Callers add digits and choice numbers to a base index. An index past the end becomes handle 0,
// which the drawing helpers skip, instead of a read beyond the table.
AssetHandle front_end_texture(std::size_t index) {
  return index < front_end_textures.size() ? front_end_textures[index] : 0;
}

// Reads the input once so that the whole frame is drawn from the same values. Without an input
// manager nothing is held and the pedal is at 0. The clamp keeps the accelerator fit for scaling
// to an alpha of 0..255.
OverlayControls overlay_controls(const InputManager* input, std::uint8_t select_background) {
  OverlayControls c;
  if (input != nullptr) {
    c.held = input->actions_held.load();
    c.accelerator = std::clamp(input->accelerator.load(), 0.0f, 1.0f);
  }
  c.select_background = select_background;
  return c;
}

void draw_entry_overlay(ScreenQuadSink& batcher, const OverlayControls& controls) {
  const std::uint16_t mode = game::game_mode;
  if (mode < mode_track_select || mode > mode_car_select) {
    // Leaving the select modes also drops the front-end flag, so coming back to them is not
    // enough: the flag must be set to 1 again before anything is drawn. The check below resets
    // only the start time.
    front_end_active = 0;
    overlay_start_time = 0;
    return;
  }
  if (front_end_active != 1 || entry_phase == phase_none) {
    overlay_start_time = 0;
    return;
  }
  const auto clock = static_cast<std::uint32_t>(game::millisecond_clock.load());
  // 0 stands for "not started", so the first frame that passes both checks fixes the start of the
  // fade.
  if (overlay_start_time == 0) overlay_start_time = static_cast<std::int32_t>(clock);
  draw_select_wheel(batcher, controls, clock);
  draw_track_select_panel(batcher, controls.held);
  draw_rules_panel(batcher, controls.held);
  draw_pin_prompt(batcher, controls.held, clock);
  draw_car_select_panel(batcher, controls.held);
  draw_select_prompts(batcher, controls.held);
  update_phone_plate(batcher, controls.held);
  draw_pedal_prompt(batcher);
  draw_player_info(batcher);
  const std::int32_t elapsed = static_cast<std::int32_t>(clock) - overlay_start_time;
  // The fade takes 50 ms: 25 ms after the start the level is 0.5 and the black quad has alpha 127;
  // at 50 ms the level is 0 and draw_overlay_fade pushes nothing.
  if (elapsed <= 50) draw_overlay_fade(batcher, 1.0f - static_cast<float>(elapsed) / 50.0f);
}

void draw_select_wheel(ScreenQuadSink& batcher, const OverlayControls& controls, std::uint32_t clock) {
  draw_select_background(batcher, controls.select_background);
  draw_select_leds(batcher, controls.select_background, clock);
  draw_countdown_digits(batcher);
  // Must run before the count is read: the copy in n, the remembered name and the pointer all
  // depend on the count that belongs to this frame's phase.
  set_choice_count_for_phase(controls.held);
  const std::int32_t n = select_wheel.choice_count;
  const std::int32_t s = select_wheel.index;
  // Phases 6 to 8 have no segments or icons. Elsewhere each segment ends at the angle where the
  // next one starts, so the ring closes without gaps.
  if (entry_phase != 6 && entry_phase != 7 && entry_phase != 8) {
    for (std::int32_t i = 0; i < n; ++i)
      draw_wheel_segment(batcher, front_end_texture(i == s ? fe::frame_glow : fe::frame), choice_start(i, n),
                         choice_start(i + 1, n));
    draw_wheel_icons(batcher, clock, n);
  }
  draw_clips(batcher);
  if (entry_phase == phase_name || entry_phase == phase_phone) {
    draw_letter_wheel(batcher, clock);
    draw_phone_prompt(batcher, clock);
  } else {
    draw_phase_picture(batcher, controls, clock);
  }
  if (entry_phase == phase_track) draw_link_markers(batcher, clock);
  draw_wheel_pointer(batcher, controls);
}

void draw_select_background(ScreenQuadSink& batcher, std::uint8_t setting) {
  // Only the first arena tile is tested. If it is missing, the track set is used even though the
  // setting asks for the arena.
  const bool arena = setting == 1 && front_end_texture(fe::arena_sel) != 0;
  draw_background_tiles(batcher, arena ? fe::arena_sel : fe::trk_sel);
}

// Takes twelve consecutive textures, row by row from the top. The rows are 256, 128, 64 and 32
// high and the columns 256, 256 and 128 wide, which adds up to 640 x 480.
void draw_background_tiles(ScreenQuadSink& batcher, std::size_t first_tile) {
  constexpr std::array<std::array<float, 2>, 4> rows{
      {{224.0f, 480.0f}, {96.0f, 224.0f}, {32.0f, 96.0f}, {0.0f, 32.0f}}};
  constexpr std::array<std::array<float, 2>, 3> columns{{{0.0f, 256.0f}, {256.0f, 512.0f}, {512.0f, 640.0f}}};
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t column = 0; column < columns.size(); ++column) {
      const float w = columns[column][1] - columns[column][0];
      const float h = rows[row][1] - rows[row][0];
      // The longer side of a tile spans 256 texture units and the shorter side its share. The
      // bottom right tile is 128 x 32, so it shows 256 x 64 units of its texture.
      const float longer = std::max(w, h);
      push_texture_rect(batcher, front_end_texture(first_tile + 3 * row + column), columns[column][0],
                        rows[row][0], columns[column][1], rows[row][1], 0.0f, 0.0f, 256.0f * w / longer,
                        256.0f * h / longer, white);
    }
  }
}

void draw_select_leds(ScreenQuadSink& batcher, std::uint8_t setting, std::uint32_t clock) {
  // The lamps go with setting 0 only; other settings that fall back to the track background get
  // none.
  if (setting != 0) return;
  if ((clock & 0x100u) != 0)
    push_centred(batcher, front_end_texture(fe::led_01), 163.0f, 448.0f, 20.0f, 20.0f, 127.5f, white);
  // The wave climbs from 0 to 63 in 1024 ms, and bit 0x400 picks its direction for the next 1024
  // ms. At 1023 ms the alpha is 63 - 63 = 0 and at 1024 ms it is 0 again, so the turn shows no
  // jump.
  const std::uint32_t wave = (clock >> 4) & 63u;
  const std::uint32_t alpha = (clock & 0x400u) != 0 ? wave : 63u - wave;
  push_centred(batcher, front_end_texture(fe::led_02), 76.0f, 410.0f, 40.0f, 40.0f, 127.5f,
               with_alpha(white, alpha));
}

void draw_countdown_digits(ScreenQuadSink& batcher) {
  const std::int32_t r = game::countdown_remaining();
  // Two digit pictures hold 99 seconds at most; a longer count shows 99 until it gets there.
  const std::int32_t seconds = std::clamp(r / 1000, 0, 99);
  const auto tens = static_cast<std::size_t>(seconds / 10);
  const auto units = static_cast<std::size_t>(seconds % 10);
  // Tens and units use different halves of a digit picture: the tens the left half, the units the
  // right half.
  push_texture_rect(batcher, front_end_texture(fe::t_digit + tens), 280.0f, 6.25f, 319.375f, 85.0f, 0.0f,
                    0.0f, 127.75f, 255.5f, white);
  push_texture_rect(batcher, front_end_texture(fe::t_digit + units), 319.375f, 6.25f, 358.75f, 85.0f, 127.75f,
                    0.0f, 255.5f, 255.5f, white);
  // The lit run begins at index 14 and the track icons at 20, which leaves lit pictures for 0 to 5
  // only. Raising this limit would draw track icons as digits.
  if (seconds < 1 || seconds > 5) return;
  const std::uint32_t lit = with_alpha(white, static_cast<std::uint32_t>(pulse_alpha(r)));
  push_texture_rect(batcher, front_end_texture(fe::t_lit + tens), 280.0f, 6.25f, 319.375f, 85.0f, 0.0f, 0.0f,
                    127.75f, 255.5f, lit);
  push_texture_rect(batcher, front_end_texture(fe::t_lit + units), 319.375f, 6.25f, 358.75f, 85.0f, 127.75f,
                    0.0f, 255.5f, 255.5f, lit);
}

void draw_wheel_segment(ScreenQuadSink& batcher, AssetHandle texture, float a0, float a1) {
  // The two end pieces are at most pi/8 wide each, and two middle pieces fill what is left. With 7
  // choices half a segment is pi/14 and the ends suffice; with 3 it is pi/6, so each middle piece
  // covers pi/6 - pi/8 = pi/24.
  float h = (a1 - a0) / 2.0f;
  if (h > pi / 8.0f) {
    const float middle = (a0 + a1) / 2.0f;
    draw_wheel_piece(batcher, texture, a0 + pi / 8.0f, middle, 2);
    draw_wheel_piece(batcher, texture, middle, a1 - pi / 8.0f, 3);
    h = pi / 8.0f;
  }
  draw_wheel_piece(batcher, texture, a0, a0 + h, 0);
  draw_wheel_piece(batcher, texture, a1 - h, a1, 1);
}

// Fixes the ring that the segments share. Its middle radius is (156.25 + 225) / 2 = 190.625, where
// the icons are placed.
void draw_wheel_piece(ScreenQuadSink& batcher, AssetHandle texture, float a0, float a1, std::int32_t kind) {
  draw_arc_strip(batcher, texture, a0, a1, 156.25f, 225.0f, kind, 1.0f, white);
}

// Approximates the arc by eight flat quads that share their edges. scale shortens only the
// texture's height: 0.25 shows the top 63.625 units.
void draw_arc_strip(ScreenQuadSink& batcher, AssetHandle texture, float a0, float a1, float inner,
                    float outer, std::int32_t kind, float scale, std::uint32_t colour) {
  if (texture == 0) return;
  constexpr float w = 31.8125f;
  const float v_inner = 254.5f * scale;
  for (std::int32_t k = 0; k < 8; ++k) {
    const float from = a0 + static_cast<float>(k) * (a1 - a0) / 8.0f;
    const float to = a0 + static_cast<float>(k + 1) * (a1 - a0) / 8.0f;
    const auto kf = static_cast<float>(k);
    float u0 = 0.0f, u1 = 0.0f;
    // Kinds 0 and 1 run through the full width, forwards and backwards; 2 and 3 use the right
    // half, backwards and forwards. Laid out as 0, 2, 3, 1 the coordinates meet at 254.5, 127.25
    // and 254.5, so a long segment has no visible seam.
    switch (kind) {
      case 0: u0 = kf * w, u1 = (kf + 1.0f) * w; break;
      case 1: u0 = (8.0f - kf) * w, u1 = (7.0f - kf) * w; break;
      case 2: u0 = 127.25f + (8.0f - kf) * w / 2.0f, u1 = 127.25f + (7.0f - kf) * w / 2.0f; break;
      default: u0 = 127.25f + kf * w / 2.0f, u1 = 127.25f + (kf + 1.0f) * w / 2.0f; break;
    }
    const WheelPoint os = screen_point(from, outer), is = screen_point(from, inner);
    const WheelPoint oe = screen_point(to, outer), ie = screen_point(to, inner);
    push_vertex_quad(batcher, texture,
                     {ScreenVertex{os.x, os.y, u0, 0.0f, colour, 1.0f},
                      ScreenVertex{is.x, is.y, u0, v_inner, colour, 1.0f},
                      ScreenVertex{oe.x, oe.y, u1, 0.0f, colour, 1.0f},
                      ScreenVertex{ie.x, ie.y, u1, v_inner, colour, 1.0f}},
                     0);
  }
}

void draw_wheel_icons(ScreenQuadSink& batcher, std::uint32_t clock, std::int32_t n) {
  // choice_middle divides by n.
  if (n == 0) return;
  const std::int32_t s = select_wheel.index;
  const float p = select_wheel.position;
  for (std::int32_t i = 0; i < n; ++i) {
    const bool selected = i == s;
    const std::uint32_t colour = selected ? white : 0xFFAAAAAAu;
    const float m = choice_middle(i, n);
    switch (entry_phase) {
      case phase_track: {
        const AssetHandle icon = front_end_texture(fe::ts + static_cast<std::size_t>(i) + 1);
        if (selected) {
          // Cross-fades icon and glow by the pointer's distance from the middle of the choice:
          // with s = 2 and a position of 2.75, d is 0.5 and both get alpha 127. On the middle only
          // the glow is left, at the edge only the icon.
          const float d = std::min(std::fabs(p - (static_cast<float>(s) + 0.5f)) * 2.0f, 1.0f);
          rotated(batcher, icon, m, 190.625f, 32.0f, 32.0f,
                  with_alpha(white, static_cast<std::uint32_t>(d * 255.0f)), 1.0f);
          rotated(batcher, front_end_texture(fe::ts_glow + static_cast<std::size_t>(i) + 1), m, 190.625f,
                  32.0f, 32.0f, with_alpha(white, static_cast<std::uint32_t>((1.0f - d) * 255.0f)), 1.0f);
        } else {
          rotated(batcher, icon, m, 190.625f, 32.0f, 32.0f, colour, 1.0f);
        }
        break;
      }
      case phase_car: {
        // The clamp keeps the paint lookup within twelve counters. A sprite number that is
        // negative or past the texture count leaves this choice without an icon.
        const std::int32_t sprite =
            select_item_sprite(i, paint_counters[static_cast<std::size_t>(std::clamp(i, 0, 11))]);
        if (sprite < 0 || static_cast<std::size_t>(sprite) >= front_end_texture_count) break;
        const bool small = n >= 9;
        rotated(batcher, front_end_texture(static_cast<std::size_t>(sprite)), m, 190.625f,
                small ? 20.0f : 32.0f, small ? 10.0f : 16.0f, colour, 0.5f);
        break;
      }
      case phase_transmission: {
        const bool automatic = i == 0;
        const AssetHandle words = front_end_texture(automatic ? fe::autowords : fe::manwords);
        const AssetHandle glow = front_end_texture(automatic ? fe::autowords_g : fe::manwords_g);
        const AssetHandle icon = front_end_texture(automatic ? fe::trans_auto_tiny : fe::trans_man_tiny);
        const float o = automatic ? 0.55f : 0.5f;
        std::uint32_t word_colour = 0xFF777777u;
        if (selected) {
          // Climbs from 0 to 255 in 512 ms and falls back in the next 512. The words get 255 - a
          // and the glow a, so one fades in as the other fades out.
          const std::uint32_t a = (clock & 0x200u) == 0 ? (clock >> 1) & 0xFFu : ~(clock >> 1) & 0xFFu;
          word_colour = with_alpha(white, 255u - a);
          draw_arc_strip(batcher, words, m - 0.4f, m + 0.4f, 178.125f, 203.125f, 0, 0.125f, word_colour);
          draw_arc_strip(batcher, glow, m - 0.4f, m + 0.4f, 178.125f, 203.125f, 0, 0.125f,
                         with_alpha(white, a));
        } else {
          draw_arc_strip(batcher, words, m - 0.4f, m + 0.4f, 178.125f, 203.125f, 0, 0.125f, word_colour);
        }
        rotated(batcher, icon, m - o, 190.625f, 16.0f, 16.0f, colour, 1.0f);
        rotated(batcher, icon, m + o, 190.625f, 16.0f, 16.0f, colour, 1.0f);
        break;
      }
      case phase_sign_in: {
        // With two choices index 1 shows tvexo_on; with three, cont_on takes index 1 and tvexo_on
        // moves to index 2.
        const std::size_t texture = i == 0 ? fe::jplay_on : (i == 1 && n == 3) ? fe::cont_on : fe::tvexo_on;
        const float h = n == 2 ? 0.6f : 0.4f;
        const AssetHandle handle = front_end_texture(texture);
        draw_arc_strip(batcher, handle, m - h, m + h, 165.625f, 215.625f, 0, 0.25f, colour);
        if (selected) draw_arc_strip(batcher, handle, m - h, m + h, 165.625f, 215.625f, 0, 0.25f, colour);
        break;
      }
      default: return;
    }
  }
}

void draw_letter_wheel(ScreenQuadSink& batcher, std::uint32_t clock) {
  const std::string_view page = letter_page_text();
  const auto count = static_cast<std::int32_t>(page.size());
  // Twice the number of entries, letters plus two commands. With the odd factor 2k + 1 below, this
  // gives the same middles as choice_middle(k, count + 2).
  const float c = 2.0f * static_cast<float>(count + 2);
  for (std::int32_t k = 0; k < count + 2; ++k) {
    const float angle = static_cast<float>(2 * k + 1) * pi / c - pi / 2.0f;
    const WheelPoint p = wheel_point(angle, 152.5f);
    const std::uint32_t colour =
        k == select_wheel.index ? ((clock & 0x100u) != 0 ? 0xFF0000FFu : 0xFF7777FFu) : white;
    HudText t = text_pen(batcher, font_verdana, 1, p.x * 1.25f, p.y * 1.25f, colour, 0.8f, 0.8f);
    if (k < count) {
      const char ch = page[static_cast<std::size_t>(k)];
      t.draw_shadowed(3.0f,
                      ch == '_' ? std::string_view("SPC") : page.substr(static_cast<std::size_t>(k), 1));
    } else {
      // The two entries after the letters are text 27 and then 28; their indices, count and count
      // + 1, must agree with what the wheel's index means.
      t.draw_text_id_shadowed(3.0f, k == count ? 27 : 28);
    }
  }
}

void draw_link_markers(ScreenQuadSink& batcher, std::uint32_t clock) {
  std::array<std::int32_t, 7> counters{};
  const bool bit8 = (clock & 0x100u) != 0;
  const bool own_solo = (slot_u16(0, link_state_flags) & option_solo) != 0;
  for (std::size_t i = 0; i < link_slots.size(); ++i) {
    const auto t = static_cast<std::int8_t>(link_slots[i].state[link_state_track]);
    // The byte is read as signed, so values from 128 up count as negative. The check must precede
    // the use of t, which indexes seven counters.
    if (t < 0 || t > 6) continue;
    const float m = choice_middle(t, 7);
    // Slot 0 is this cabinet: its marker sits on an inner radius, skips the link checks below and
    // is not counted among the others.
    if (i == 0) {
      if (bit8) {
        rotated(batcher, front_end_texture(fe::wcaricon_glow), m, 175.0f, 8.0f, 16.0f, white, 1.0f);
        rotated(batcher, front_end_texture(fe::wcaricon), m, 175.0f, 6.0f, 12.0f, red, 1.0f);
      } else {
        rotated(batcher, front_end_texture(fe::wcaricon), m, 175.0f, 6.0f, 12.0f, dimmed(red), 1.0f);
      }
      continue;
    }
    if (own_solo || (slot_u16(i, link_state_flags) & option_solo) != 0 || link_slots[i].time_to_live == 0)
      continue;
    const std::uint16_t mode = slot_u16(i, link_state_game_mode);
    if (mode != mode_track_select && mode != mode_car_select && mode != mode_link_join) continue;
    std::int32_t& f = counters[static_cast<std::size_t>(t)];
    // Spreads markers on one track alternately to both sides: places 0, 1, 2, 3 get offsets 0, -1,
    // +1, -2 times 0.0736 radians. The counter moves on only after a marker is drawn, so skipped
    // slots leave no gap.
    float offset = static_cast<float>((f + 1) >> 1) * 0.07363108f;
    if ((f & 1) != 0) offset = -offset;
    std::uint32_t colour = link_slot_colour(i);
    if (!bit8 && (f & 1) == 0) colour = dimmed(colour);
    rotated(batcher, front_end_texture(fe::wcaricon), m + offset, 201.0f, 5.0f, 10.0f, colour, 1.0f);
    ++f;
  }
}

void draw_wheel_pointer(ScreenQuadSink& batcher, const OverlayControls& controls) {
  const std::int32_t n = select_wheel.choice_count;
  if (n < 2) return;
  // The position counts in choices from the left end, so choice s is centred at s + 0.5 and
  // position n is the right end.
  const float angle = select_wheel.position * pi / static_cast<float>(n) - pi / 2.0f;
  rotated(batcher, front_end_texture(fe::pointer_lit), angle, 146.25f, 16.0f, 16.0f, white, 1.0f);
  // The second picture covers the lit one according to the pedal: half pressed gives 127. Holding
  // abort counts as fully pressed.
  const std::uint32_t alpha =
      (controls.held & abort_bit) != 0 ? 255u : static_cast<std::uint32_t>(controls.accelerator * 255.0f);
  rotated(batcher, front_end_texture(fe::pointer), angle, 146.25f, 16.0f, 16.0f, with_alpha(white, alpha),
          1.0f);
}

WheelPoint wheel_point(float angle, float radius) {
  return {256.0f + radius * std::sin(angle), 192.0f + radius * std::cos(angle)};
}

std::uint32_t link_slot_colour(std::size_t slot) { return marker_colours[slot & 7u]; }

// Pushes even when the handle is 0; the callers here test that before they build vertices.
void push_vertex_quad(ScreenQuadSink& batcher, AssetHandle texture,
                      const std::array<ScreenVertex, 4>& vertices, std::int16_t flags) {
  batcher.push_quad(ScreenQuad(texture, vertices, flags));
}

void push_texture_rect(ScreenQuadSink& batcher, AssetHandle texture, float x0, float y0, float x1, float y1,
                       float u0, float v_top, float u1, float v_bottom, std::uint32_t colour) {
  if (texture == 0) return;
  // The corners in the order the batcher's own builders give them (left-top first), so the
  // quad faces the same way.
  push_vertex_quad(
      batcher, texture,
      {ScreenVertex{x0, y1, u0, v_top, colour, 1.0f}, ScreenVertex{x0, y0, u0, v_bottom, colour, 1.0f},
       ScreenVertex{x1, y1, u1, v_top, colour, 1.0f}, ScreenVertex{x1, y0, u1, v_bottom, colour, 1.0f}},
      0);
}

// texture_half serves as both centre and half size, so 127.5 shows the texture from 0 to 255.
// Unlike push_texture_rect this adds hud_shift_x.
void push_centred(ScreenQuadSink& batcher, AssetHandle texture, float cx, float cy, float half_width,
                  float half_height, float texture_half, std::uint32_t colour) {
  if (texture == 0) return;
  ScreenQuad q;
  make_centered_quad(q, texture, cx + hud_shift_x, cy, half_width, half_height, texture_half, texture_half,
                     texture_half, texture_half, colour, 0);
  batcher.push_quad(q);
}

void draw_overlay_fade(ScreenQuadSink& batcher, float level) {
  // Written as a negation so that a NaN level also returns here, before the conversion to a byte.
  if (!(level > 0.0f)) return;
  const auto alpha = static_cast<std::uint8_t>(std::min(level, 1.0f) * 255.0f);
  ScreenQuad q;
  make_solid_quad(q, 320.0f, 240.0f, 320.0f, 240.0f, 0xFF000000u, alpha, alpha, 0);
  batcher.push_quad(q);
}

std::int32_t pulse_alpha(std::int32_t ms) {
  const float x = static_cast<float>(ms) / 1000.0f;
  // trunc rounds towards zero, so a negative time gives a negative fraction and ends as 0. 250 ms
  // and 750 ms both give 127, and 500 ms gives the peak of 255.
  const float f = x - std::trunc(x);
  if (f < 0.0f) return 0;
  if (f < 0.5f) return static_cast<std::int32_t>(f * 255.0f * 2.0f);
  return static_cast<std::int32_t>(static_cast<float>((1.0f - f) * 255.0f) * 2.0f);
}

// Halves the three colours in one shift. The mask removes the bit each one would pass to its
// neighbour, and alpha is put back whole: 0xFF777777 becomes 0xFF3B3B3B.
std::uint32_t dimmed(std::uint32_t colour) { return (colour & 0xFF000000u) | ((colour >> 1) & 0x007F7F7Fu); }

// Replaces the alpha and does not multiply it. Without the limit, 256 would shift out of the word
// and come out as fully transparent.
std::uint32_t with_alpha(std::uint32_t colour, std::uint32_t alpha) {
  return (colour & 0x00FFFFFFu) | (std::min(alpha, 255u) << 24);
}

} // namespace tvl::neov
