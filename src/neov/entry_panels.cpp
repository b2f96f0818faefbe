// The entry overlay's phase panels, button lamps, player line and phone and name prompts.
#include "neov/entry_panels.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/cabinet_lamps.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/time_text.hpp"
#include "neov/action_bits.hpp"
#include "neov/area_codes.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_phases.hpp"
#include "neov/hud_text.hpp"
#include "neov/keypad.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_gauges.hpp"
#include "neov/record_globals.hpp"
#include "neov/score_tables.hpp"
#include "neov/select_wheel.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvl::neov {

// Draws what surrounds the wheel: button lamps with their labels, the texts of each phase, the
// signed-in player's line and the phone and name prompts. The phase panels test entry_phase
// themselves, so they can be called every frame and return when it isn't their turn. Those for
// track, rules, car and name entry hand six label ids to draw_button_lamps. Times and counts come
// from the raw bytes of a link slot and are coloured by comparison with the score tables. The
// phone prompt masks the digits and, from the third on, shows the area they belong to; the place
// text's scroll position is kept here between frames.
PlaceMarquee place_marquee{};
const game::BootValues entry_panels_boot_values{boot_resets(), place_marquee};

// The first six entries line up with the six labels a panel passes, and index 4 gets special
// treatment in draw_button_lamps, so the order matters. Picture centres are in screen units, label
// positions in layout units. The last two have lamp 0 and are not drawn there.
const std::array<CabinetButton, 8> cabinet_buttons{{
    {0x20, fe::view_01, fe::view_01 + 1, 58.0f, 143.0f, 40.0f, 20.0f, 45.0f, 96.0f},
    {0x40, fe::view_01 + 2, fe::view_01 + 3, 83.0f, 176.0f, 40.0f, 20.0f, 70.0f, 135.0f},
    {0x80, fe::view_01 + 4, fe::view_01 + 5, 128.0f, 200.0f, 40.0f, 20.0f, 94.0f, 177.0f},
    {0x200, fe::music, fe::music_lit, 153.0f, 143.0f, 40.0f, 20.0f, 121.0f, 97.0f},
    {0x1, fe::reverse, fe::reverse_dn, 572.0f, 141.0f, 20.0f, 20.0f, 462.0f, 94.0f},
    {0x100, fe::abort, fe::abort_lit, 493.0f, 141.0f, 40.0f, 20.0f, 395.0f, 94.0f},
    {0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 396.0f, 135.0f},
    {0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 135.0f},
}};

namespace {

// Half the distance between the two level glyphs around the level word, by text language and
// level (layout units).
constexpr std::array<std::array<float, 3>, 6> level_glyph_half_distance{
    {{96, 90, 82}, {96, 72, 82}, {96, 72, 72}, {96, 82, 82}, {96, 45, 45}, {96, 90, 82}}};

// memcpy avoids an unaligned read from the byte array. The caller must have checked the slot and
// keep offset + 4 within the state.
std::int32_t slot_i32(std::size_t slot, std::size_t offset) {
  std::int32_t value = 0;
  std::memcpy(&value, link_slots[slot].state.data() + offset, sizeof value);
  return value;
}
std::int16_t slot_i16(std::size_t slot, std::size_t offset) {
  std::int16_t value = 0;
  std::memcpy(&value, link_slots[slot].state.data() + offset, sizeof value);
  return value;
}

// Where this cabinet's statistics of the current track sit in its link slot.
constexpr std::size_t slot_best_time = 48, slot_best_split = 52, slot_mileage = 78, slot_races = 82;

void text_at(ScreenQuadSink& batcher, std::int16_t font, std::int32_t alignment, float x, float y,
             std::uint32_t colour, float scale, std::string_view text) {
  HudText t = text_pen(batcher, font, alignment, x, y, colour, scale, scale);
  t.draw(text);
}

// no_label leaves out only the text; the button's picture is still drawn.
std::int32_t register_label() {
  if (!entry_recently_active()) return no_label;
  return is_player_signed_in() ? 39 : 38;
}

// Works on a copy of the pen, so the caller's font and colour stay unchanged.
void draw_time(const HudText& pen, std::int32_t ms, std::uint32_t colour) {
  const game::RaceTimeText time(ms);
  HudText t = pen;
  t.set_font(font_seven_segment);
  t.colour = colour;
  t.draw_shadowed(4.0f, std::string_view(time.text.data(), static_cast<std::size_t>(time.length)));
}

} // namespace

void draw_button_lamps(ScreenQuadSink& batcher, std::uint32_t held,
                       const std::array<std::int32_t, 6>& labels) {
  // Starts at 0 so that the buttons appear unlit if the read stores nothing.
  std::int32_t lamps = 0;
  game::read_lamps(lamps);
  for (std::size_t i = 0; i < cabinet_buttons.size(); ++i) {
    const CabinetButton& b = cabinet_buttons[i];
    if (b.lamp == 0) continue;
    const bool square = i == 4;
    // The button at index 4 follows the held reverse control, not the lamp word; its own lamp
    // value only has to be nonzero to pass the test above.
    const bool lit = square ? (held & reverse_bit) != 0 : (lamps & b.lamp) != 0;
    const AssetHandle texture = front_end_texture(lit ? b.lit : b.unlit);
    if (texture != 0) {
      ScreenQuad q;
      // Wide buttons show 255 x 127.5 units of their texture, matching their 2:1 shape; the square
      // one shows 255 x 255.
      make_centered_quad(q, texture, b.cx + hud_shift_x, b.cy, b.half_width, b.half_height, 127.5f,
                         square ? 127.5f : 63.75f, 127.5f, square ? 127.5f : 63.75f, white, 0);
      batcher.push_quad(q);
    }
    // There are more buttons than labels, so the index test must come before the lookup.
    if (i >= labels.size() || labels[i] == no_label) continue;
    HudText t = text_pen(batcher, font_12x12, 1, b.label_x * 1.25f, b.label_y * 1.25f,
                         cycle_colour_at(512 * static_cast<std::int32_t>(i), 11), 0.7f, 0.7f);
    t.draw_text_id(labels[i]);
  }
}

void draw_track_select_panel(ScreenQuadSink& batcher, std::uint32_t held) {
  if (entry_phase != phase_track) return;
  const std::int32_t track = game::current_track;
  HudText t = text_pen(batcher, font_large, 1, 320.0f, 330.0f, cycle_colour_at(1024, 11), 0.75f, 0.75f);
  t.mirrored = select_choices.mirror_request != 0 ? 1 : 0;
  // Track 0 has text 43, tracks 4 and 6 have 45 and the remaining ones 44.
  t.draw_text_id(track == 0 ? 43 : (track == 4 || track == 6) ? 45 : 44);
  t = text_pen(batcher, font_large, 1, 320.0f, 150.0f, cycle_colour_at(0, 11), 0.75f, 0.75f);
  // Set again because assigning a fresh pen has dropped the flag set for the first line.
  t.mirrored = select_choices.mirror_request != 0 ? 1 : 0;
  t.draw_text_id(track_name_text_id(track));
  const bool linked = select_wheel.linked_track_choice >= 0;
  // Drawn before the return below so that the buttons appear with or without a linked choice;
  // label 40 is shown only with one.
  draw_button_lamps(batcher, held, {37, register_label(), no_label, no_label, linked ? 40 : no_label, 36});
  if (!linked) return;
  t = text_pen(batcher, font_verdana, 1, 320.0f, 260.0f, cycle_colour_at(256, 11));
  t.draw_text_id(46);
  t = text_pen(batcher, font_verdana, 1, 320.0f, 240.0f, cycle_colour_at(512, 11), 0.61f, 0.61f);
  t.draw_text_id(47);
}

void draw_rules_panel(ScreenQuadSink& batcher, std::uint32_t held) {
  if (entry_phase != 1) return;
  draw_button_lamps(batcher, held, {54, register_label(), no_label, no_label, no_label, no_label});
}

void draw_car_select_panel(ScreenQuadSink& batcher, std::uint32_t held) {
  if (entry_phase != phase_car && entry_phase != phase_transmission) return;
  if (level_shown != 0) {
    // The cap keeps both the text id, at most 32, and the column of the distance table in range.
    const std::int32_t level = std::min<std::int32_t>(select_choices.driving_level, 2);
    const float y = entry_phase == phase_car ? 320.0f : 340.0f;
    const std::uint32_t colour = cycle_colour_at(1024, 11);
    HudText t = text_pen(batcher, font_large, 1, 320.0f, y, colour, 0.65f, 0.65f);
    t.draw_text_id(30 + level);
    // Languages beyond the sixth use the last row of the table.
    const std::size_t language = std::min<std::size_t>(game::text_language.load(), 5);
    const float d = level_glyph_half_distance[language][static_cast<std::size_t>(level)];
    const std::string glyph(1, level_glyph(static_cast<std::uint32_t>(level)));
    // Places the glyph on both sides of the layout centre 256. Language 0 and level 1 give d = 90,
    // so the glyphs stand at 166 and 346, or 207.5 and 432.5 on the screen.
    for (const float x : {256.0f - d, 256.0f + d})
      text_at(batcher, font_12x12, 1, x * 1.25f, y, colour, 1.0f, glyph);
  }
  draw_button_lamps(batcher, held,
                    {entry_phase == phase_car ? 33 : no_label, no_label, 34, no_label, 35, 36});
}

void draw_player_info(ScreenQuadSink& batcher) {
  // The signed-in test also guards the uses of current_profile below. While the name is being
  // entered, the prompt shows it instead.
  if (!is_player_signed_in() || entry_phase == phase_name) return;
  HudText t = text_pen(batcher, font_8x8, 0, 480.0f, 225.0f, white);
  // Pads short names to ten characters so that the grade, drawn next with the same pen, begins at
  // the same character place. Longer names are not cut.
  t.draw(fmt::format("{:<10}", current_profile->name_text()));
  const std::array<char, 3> grade = letter_grade(current_profile->ranked_races, current_profile->rank_score);
  const std::string_view grade_text(grade.data(), std::strlen(grade.data()));
  // Set between the two draws, so the name stays white and only the level glyph and the grade
  // change colour.
  if (grade_text == "A+") t.colour = cycle_colour_at(512, 11);
  t.draw(fmt::format("{:c}{}", level_glyph(select_choices.driving_level), grade_text));
  draw_player_time_lines(batcher, 0, 182.0f, -136.0f);
}

void draw_player_time_lines(ScreenQuadSink& batcher, std::size_t slot, float x, float y) {
  struct Row {
    float dx, dy, sx, sy;
  };
  constexpr std::array<Row, 4> rows{
      {{223, 306, 0.5f, 0.35f}, {223, 293, 0.5f, 0.35f}, {300, 294, 1, 1}, {300, 306, 0.8f, 0.8f}}};
  // Row offsets and the caller's position are both layout units. For the player line, row 0 lands
  // at (182 + 223) * 1.25 = 506.25 and (306 - 136) * 1.25 = 212.5.
  const auto pen = [&](std::size_t r) {
    return text_pen(batcher, font_8x8, 1, (x + rows[r].dx) * 1.25f, (y + rows[r].dy) * 1.25f, white,
                    rows[r].sx, rows[r].sy);
  };
  // Must come before the first read from the slot's bytes.
  if (slot >= link_slots.size()) return;
  const std::int32_t track = game::current_track;
  const bool own = slot == 0;
  if (track >= 0) {
    // 0 means there is no time to show. The colour is chosen in order: a new best of this cabinet
    // cycles, a time equal to the table's first entry is tinted, anything else is white.
    if (const std::int32_t best = slot_i32(slot, slot_best_time); best != 0) {
      ScoreEntry first{};
      best_race_entry(track, first);
      const std::uint32_t colour = own && new_best_time != 0 ? cycle_colour_at(0, 11)
                                   : first.value == best     ? 0xFFAAAAFFu
                                                             : white;
      draw_time(pen(0), best, colour);
    }
    if (const auto word = static_cast<std::uint32_t>(slot_i32(slot, slot_best_split)); word != 0) {
      // The slot holds the split in a packed word. The unpacked time can still be 0 when the word
      // isn't, hence the second test before drawing.
      const std::int32_t split = unpack_split_record(word, track).best;
      ScoreEntry first{};
      best_split_entry(track, first);
      const std::uint32_t colour = own && new_best_split != 0 ? cycle_colour_at(512, 11)
                                   : first.value == split     ? 0xFFFFAAAAu
                                                              : white;
      if (split != 0) draw_time(pen(1), split, colour);
    }
    const HudText row = pen(2);
    // One row serves two purposes: with no linked players on the track it shows the current
    // profile's items as coins, otherwise the race count from the slot.
    if (count_linked_players_on_track() == 0) {
      if (const int items = PlayerProfile::count_track_items(current_profile, track); items >= 1)
        draw_spinning_coin(batcher, items, row.x, row.y, 6.0f, 0.0f, 4.0f, 0xFF000000u, false);
    } else if (const std::int16_t races = slot_i16(slot, slot_races); races != 0) {
      draw_labelled_number(batcher, races, row.x, row.y, 4.0f, white);
    }
  }
  // Outside the track test, so the mileage also appears while no track is set. 37 is shown as
  // 0037.
  if (const std::int16_t mileage = slot_i16(slot, slot_mileage); mileage != 0) {
    HudText t = pen(3);
    t.set_font(font_odometer);
    t.alignment = 2;
    t.draw_shadowed(4.0f, fmt::format("{:04d}", mileage));
  }
}

std::string format_masked_phone(std::string_view digits) {
  // Cutting and padding to exactly ten characters makes the fixed positions below valid for any
  // input. "5551234" becomes "(555)123-*" followed by three blanks, and draw_phone_prompt finds
  // the next free place by the first blank.
  std::string p = fmt::format("{:<10}", digits.substr(0, std::min<std::size_t>(digits.size(), 10)));
  for (std::size_t i = 6; i < 10; ++i)
    if (p[i] >= '0' && p[i] <= '9') p[i] = '*';
  return fmt::format("({}){}-{}", std::string_view(p).substr(0, 3), std::string_view(p).substr(3, 3),
                     std::string_view(p).substr(6, 4));
}

// The pending letter is drawn with a copy of the pen, so it doesn't push the block along. The
// letter stays visible while the block flashes, 256 ms on and 256 ms off.
void draw_entry_cursor(ScreenQuadSink& batcher, const HudText& pen, std::uint32_t clock) {
  if (const char pending = keypad_pending_letter(); pending != 0) {
    HudText t = pen;
    t.alignment = 0;
    t.draw(std::string(1, pending));
  }
  if ((clock & 0x100u) == 0) return;
  ScreenQuad q;
  make_solid_quad(q, pen.x + 10.0f, pen.y - 1.0f, 10.0f, 8.0f, cycle_colour_at(0, 11), 127, 127, 0);
  batcher.push_quad(q);
}

void draw_phone_prompt(ScreenQuadSink& batcher, std::uint32_t clock) {
  // Returns the pen as the text left it, so a caller can carry on from there or put the cursor
  // behind the typed name.
  const auto line = [&](float y, float scale, std::uint32_t colour, std::string_view text) {
    HudText t = text_pen(batcher, font_verdana, 1, 320.0f, y, colour, scale, scale);
    t.draw(text);
    return t;
  };
  if (entry_phase == phase_name) {
    line(312.5f, 1.0f, white, "Enter your");
    line(288.75f, 0.7f, cycle_colour_at(0, 11), "Player name\n");
    HudText t = line(268.75f, 0.7f, white, "Then press #\n");
    t.draw("on the keypad.\n");
    const std::string_view name =
        current_profile != nullptr ? current_profile->name_text() : std::string_view();
    HudText typed = line(225.0f, 1.0f, white, name);
    draw_entry_cursor(batcher, typed, clock);
    return;
  }
  if (entry_phase != phase_phone) return;
  line(312.5f, 1.0f, white, "Enter your\n");
  line(288.75f, 0.7f, cycle_colour_at(0, 11), "10-digit phone #\n");
  HudText t = line(268.75f, 0.7f, white, "using the keypad,\n");
  t.draw("and then press #\n");
  char phone[11]{};
  // Ten digits and a terminator fill the buffer. The clamp keeps the view inside it whatever
  // length is reported.
  const std::int32_t length = std::clamp(format_phone_for_display(phone, false), 0, 10);
  const std::string_view typed(phone, static_cast<std::size_t>(length));
  const std::string masked = format_masked_phone(typed);
  bool cursor = false;
  HudText digit = text_pen(batcher, font_verdana, 1, 0.0f, 225.0f, white, 0.9f, 0.9f);
  // Every character has its own column 14 units apart, so brackets and dash stay put while digits
  // come in.
  for (std::size_t i = 0; i < masked.size(); ++i) {
    const float x = (171.0f + 14.0f * static_cast<float>(i)) * 1.25f;
    HudText c = digit;
    c.x = x;
    c.draw(fmt::format("{:c}", masked[i]));
    // Only the first blank takes the cursor. After "555" it is at index 5, which gives (171 + 70 -
    // 5) * 1.25 = 295. With ten digits there is no blank and so no cursor.
    if (!cursor && masked[i] == ' ') {
      cursor = true;
      digit.x = (171.0f + 14.0f * static_cast<float>(i) - 5.0f) * 1.25f;
    }
  }
  if (cursor) draw_entry_cursor(batcher, digit, clock);
  if (entry_state.name_change_request == 0) {
    HudText notes = line(187.5f, 0.4f, white, "\n");
    notes.draw("Unique partial phone numbers\n");
    notes.draw("or pins also accepted\n");
    notes.draw("to log in to existing\n");
    notes.draw("accounts.\n");
  }
  // An area code needs three digits; before that neither a region nor the error is shown.
  if (length >= 3) {
    const AreaCodeMatch match = area_code_from_phone(phone, static_cast<std::size_t>(length));
    draw_area_code_city(batcher, clock, match.region, match.place);
  }
}

std::string step_place_marquee(std::string_view place, std::int32_t clock) {
  PlaceMarquee& m = place_marquee;
  const std::string_view cut = place.substr(0, std::min<std::size_t>(place.size(), 179));
  // The stored text is the cut one, so the comparison must use the cut one too; otherwise a place
  // over 179 characters would restart in every frame.
  if (cut != m.place) {
    m.place = std::string(cut);
    m.offset = -24;
    m.step_time = clock;
  }
  // Moves one character at most per call, once more than 100 ms have passed. Late frames are not
  // made up for.
  if (clock - m.step_time > 100) {
    m.step_time = clock;
    // Runs until the last character is at the left edge, then starts over. At -24 the window of 23
    // is blank; the first letter enters on its right at -22.
    m.offset = m.offset + 1 < static_cast<std::int32_t>(m.place.size()) ? m.offset + 1 : -24;
  }
  std::string window(23, ' ');
  for (std::int32_t k = 0; k < 23; ++k) {
    const std::int32_t at = m.offset + k;
    if (at >= 0 && at < static_cast<std::int32_t>(m.place.size()))
      window[static_cast<std::size_t>(k)] = m.place[static_cast<std::size_t>(at)];
  }
  return window;
}

void draw_area_code_city(ScreenQuadSink& batcher, std::uint32_t clock, std::string_view region,
                         std::string_view place) {
  // An empty region means that no area matched. Returning here leaves the marquee untouched, so
  // the same place later goes on from where it stopped.
  if (region.empty()) {
    HudText t =
        text_pen(batcher, font_verdana, 1, 250.0f, 205.0f, (clock & 0x100u) != 0 ? white : red, 0.5f, 0.5f);
    t.draw_shadowed(3.0f, "Invalid Area Code!");
    return;
  }
  HudText t = text_pen(batcher, font_verdana, 1, 250.0f, 205.0f, white, 0.9f, 0.9f);
  t.draw_shadowed(3.0f, fmt::format("{}\n", region));
  if (place.empty()) return;
  const std::string window = step_place_marquee(place, static_cast<std::int32_t>(clock));
  // Up to 24 characters stand still and the stepped window goes unused. Longer places are drawn in
  // 24 columns, the last of them blank because the window holds 23.
  if (place.size() > 24) {
    for (std::size_t k = 0; k < 24; ++k) {
      const char ch = k < window.size() ? window[k] : ' ';
      HudText c = text_pen(batcher, font_verdana, 1, (236.0f + 6.0f * static_cast<float>(k)) * 1.25f, 202.5f,
                           white, 0.4f, 0.4f);
      c.draw_shadowed(3.0f, fmt::format("{:c}\n", ch));
    }
    return;
  }
  HudText still = text_pen(batcher, font_verdana, 0, 295.0f, 202.5f, white, 0.4f, 0.4f);
  still.draw_shadowed(3.0f, fmt::format("{}\n", place));
}

void draw_team_logo(ScreenQuadSink& batcher) {
  push_centred(batcher, front_end_texture(fe::team_vexo_02), 320.0f, 340.0f, 64.0f, 32.0f, 127.5f, white);
}

void draw_pin_prompt(ScreenQuadSink& batcher, std::uint32_t held, std::uint32_t) {
  // Covers the phases from phase_name to 8, which relies on their numeric order.
  if (entry_phase < phase_name || entry_phase > 8) return;
  draw_team_logo(batcher);
  draw_button_lamps(batcher, held,
                    {no_label, no_label, no_label, entry_phase == phase_name ? 41 : no_label, 27, 42});
  // Text 49 appears only while the name is still empty and restarts are left; the first typed
  // character removes it.
  if (entry_phase == phase_name && current_profile != nullptr && current_profile->name_text().empty() &&
      entry_state.name_restarts_left != 0) {
    HudText t = text_pen(batcher, font_verdana, 1, 320.0f, 202.5f, white, 0.7f, 0.7f);
    t.draw_text_id(49);
  }
}

} // namespace tvl::neov
