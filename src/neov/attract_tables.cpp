// The attract mode's fast-time tables.
#include "neov/attract_tables.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/time_text.hpp"
#include "neov/action_bits.hpp"
#include "neov/attract_steps.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/hud_text.hpp"
#include "neov/race_gauges.hpp"
#include "neov/player_table.hpp"
#include "neov/players_file.hpp"
#include "neov/race_seams.hpp"
#include "neov/race_verification_code.hpp"
#include "neov/record_globals.hpp"
#include "assets/object_loader_registry.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"
#include "render/view_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tvl::neov {

// Draws the attract mode's fast-time page on the track screens and the join step, and turns button
// presses into page changes. draw_attract_best_times is the frame's entry: it follows changes of
// the current track, draws the titles and the four columns once the demo race has loaded, then
// reads the buttons, so a press shows on the next frame. The page's track and kind live in
// shown_table_track and shown_table_column, which attract_step_available also sets when a track
// screen is chosen. This object keeps what must last between frames.
BestTimesPage best_times_page{};
const game::BootValues attract_tables_boot_values{boot_resets(), best_times_page};

namespace {

// Keypad 0 follows the digits 1 to 9, which hold bits 19 to 27 of the action word.
constexpr std::uint32_t key0_bit = 1u << 28;
// Must list the same steps as track_screen_steps in the attract steps, which select the table
// shown here.
constexpr std::array<std::uint8_t, 7> table_steps{17, 19, 23, 25, 27, 29, 31};

// The lap count is bits 16 to 20 of the descriptor, the level bits 0 to 2, and bit 8 is the
// mirrored flag name_pen reads: 0x30102 is 3 laps, level 2, mirrored.
std::int32_t laps_of(std::uint32_t descriptor) {
  return static_cast<std::int32_t>((descriptor >> 16) & 0x1F);
}
std::int32_t level_of(std::uint32_t descriptor) { return static_cast<std::int32_t>(descriptor & 7u); }
// The value must be non-zero, or two empty entries would count as the same record.
bool same_entry(const ScoreEntry& a, const ScoreEntry& b) {
  return a.value != 0 && a.value == b.value && a.profile == b.profile && a.descriptor == b.descriptor;
}

AssetHandle texture_named(std::string_view name) {
  AssetHandle h = 0;
  if (find_texture_handle(name, &h) == nullptr) return 0;
  return h;
}

// The pen comes in by value, so the caller's own pen keeps its font, size and colour.
HudText name_pen(HudText t, std::uint32_t colour, std::uint32_t descriptor, bool mirror) {
  t.set_font(font_verdana);
  t.alignment = 0;
  t.width_factor = 0.5f;
  t.height_factor = 0.4f;
  t.colour = colour;
  t.mirrored = mirror && (descriptor & 0x100u) != 0 ? 1 : 0;
  return t;
}

} // namespace

// With advance false it only repairs the kind: any value but 0 or 1 becomes 0.
void advance_best_times_kind(bool advance) {
  std::int32_t kind = shown_table_column;
  if (advance) kind = kind == 0 ? 1 : 0;
  if (kind != 0 && kind != 1) kind = 0;
  shown_table_column = kind;
}

void handle_best_times_buttons(std::uint32_t pressed) {
  if ((pressed & (view1_bit | view2_bit | view3_bit | key0_bit)) == 0) return;
  // Each press gives the page three more minutes before the step ends.
  game::set_countdown_remaining(180000);
  refresh_profile_activity_time();
  if ((pressed & view3_bit) != 0 || (pressed & view1_bit) != 0) {
    // View 3 wins when both are pressed. It goes round from track 6 to 0, while view 1 stops at 0.
    if ((pressed & view3_bit) != 0) {
      shown_table_track = shown_table_track >= 6 ? 0 : shown_table_track + 1;
    } else {
      shown_table_track = std::max(shown_table_track - 1, 0);
    }
    // A new track opens on the kind last chosen by button, not on the one a track screen's
    // selection has reset to 0.
    shown_table_column = best_times_page.saved_kind;
    advance_best_times_kind(false);
    return;
  }
  advance_best_times_kind(true);
  best_times_page.saved_kind = shown_table_column;
}

void draw_attract_best_times(ScreenQuadSink& batcher, const BestTimesControls& controls) {
  if (game::game_mode != mode_attract || shown_table_track > 7 || shown_table_track < 0 || attract_step > 36)
    return;
  const bool table_step =
      std::find(table_steps.begin(), table_steps.end(), attract_step) != table_steps.end();
  if (!table_step && attract_step != 36) return;
  if (attract_step == 36) {
    // With no fade the page is neither drawn nor listening: the return also skips the buttons.
    const float f = remembered_profile_fade(controls.held);
    if (f <= 0.0f) return;
    const auto alpha = static_cast<std::uint8_t>(std::min(f, 1.0f) * 255.0f);
    ScreenQuad q;
    make_solid_quad(q, 320.0f, 320.0f, 320.0f, 320.0f, 0, alpha, alpha, 0);
    batcher.push_quad(q);
  }
  // The first call only notes the current track, so the table already selected stays; later
  // changes of track move the table with them.
  if (best_times_page.track_seen == BestTimesPage::not_seen) best_times_page.track_seen = game::current_track;
  if (game::current_track != best_times_page.track_seen) {
    best_times_page.track_seen = game::current_track;
    if (game::current_track >= 0 && game::current_track <= 7) shown_table_track = game::current_track;
    advance_best_times_kind(false);
  }
  // A track's table opens with the demo race behind it, once the race's groups are in.
  if (!demo_race_loading()) {
    if (attract_step != 36) draw_driver_titles(batcher);
    draw_best_times_page(batcher, controls);
  }
  handle_best_times_buttons(controls.pressed);
}

void draw_driver_titles(ScreenQuadSink& batcher) {
  AssetHandle first = 0, second = 0;
  // Tracks 5 and 6 have their own pair of titles. Unless both textures are found, the common pair
  // is used, and without that pair nothing is drawn.
  const bool bright_line = game::current_track == 5 || game::current_track == 6;
  if (bright_line) {
    first = texture_named("BRTLINE_DRIVER1");
    second = texture_named("BRTLINE_DRIVER2");
  }
  const bool bright = first != 0 && second != 0;
  if (!bright) {
    first = texture_named("XLNTDRIVER1");
    second = texture_named("XLNTDRIVER2");
  }
  if (first == 0 || second == 0) return;
  const std::int32_t now = game::now_ms();
  // More than a second without drawing means the page was away, so the titles slide in again.
  if (now - best_times_page.last_drawn > 1000) best_times_page.slide_start = now;
  const float w = view_state.screen_width, h = view_state.screen_height;
  // The 4:3 area's width, no wider than a window narrower than 4:3.
  const float a = std::min(512.0f * h / 384.0f, w);
  const auto t = static_cast<float>(now - best_times_page.slide_start);
  // The centre moves from half a screen left of the edge to the middle, slowing to a stop: the
  // bracket is -320 at 0 ms, 160 at 640 ms and 320 at 1280 ms, where its speed reaches zero and
  // the fixed position takes over without a jump.
  const float x = t <= 1280.0f ? (-t * t / 2560.0f + t - 320.0f) * (w / 2.0f) / 320.0f : w / 2.0f;
  constexpr std::array<float, 6> language_y{400.0f, 440.0f, 440.0f, 440.0f, 446.0f, 440.0f};
  const float y =
      h * (bright ? 400.0f : language_y[std::min<std::size_t>(game::text_language.load(), 5)]) / 480.0f;
  // The titles sit a quarter of the 4:3 width either side of the centre: at 640 by 480, at 160 and
  // 480 once the slide ends.
  for (const auto& [texture, cx] : {std::pair{first, x - a / 4.0f}, std::pair{second, x + a / 4.0f}}) {
    ScreenQuad q;
    make_centered_quad(q, texture, cx, y, a / 4.0f, h / 6.0f, 128.0f, 128.0f, 128.0f, 128.0f, white,
                       quad_window_pixels);
    batcher.push_quad(q);
  }
  best_times_page.last_drawn = now;
}

void draw_best_times_page(ScreenQuadSink& batcher, const BestTimesControls& controls) {
  const std::int32_t track = std::clamp(shown_table_track, 0, 7);
  const std::int32_t kind = shown_table_column == 1 ? 1 : 0;
  const auto pen = [&](std::int32_t alignment, float y, std::uint32_t colour) {
    HudText t = text_pen(batcher, font_verdana, alignment, 320.0f, y, colour);
    t.apply_text_style(17, 1.0f, 1.0f);
    return t;
  };
  pen(1, 400.0f, white).draw_shadowed(4.0f, "-");
  // The track number and the name are separate draws on either side of the dash at x 320, each
  // carrying a space to keep clear of it.
  pen(2, 400.0f, white).draw_shadowed(4.0f, fmt::format("{} {:d} ", localised_text(17), track + 1));
  pen(0, 400.0f, white).draw_shadowed(4.0f, fmt::format(" {}", localised_text(track_name_text_id(track))));
  pen(1, 377.5f, cycle_colour_at(0, 11)).draw_text_id_shadowed(4.0f, kind == 1 ? 10 : 11);
  load_scores_file();
  const ScoreColumnTables& tables = score_tables.tracks[track][kind];
  draw_best_times_column(batcher, controls, tables.race, 12, 0, 120.0f, 296.0f);
  draw_best_times_column(batcher, controls, tables.split, 13, 1, 120.0f, 170.0f);
  // Mileage is one table for the whole game, so this column stays the same whichever track and
  // kind are shown.
  draw_best_times_column(batcher, controls, score_tables.mileage, 14, 2, 344.0f, 296.0f);
  draw_best_times_column(batcher, controls, tables.items, kind == 1 ? 15 : 16, 3, 344.0f, 170.0f);
}

// Slot 100 holds the latest entry. It gets an eleventh row only when it has a value and is not
// already among the first ten.
std::int32_t best_times_row_count(const ScoreTable& table) {
  const ScoreEntry& latest = table[100];
  if (latest.value == 0) return 10;
  for (std::size_t i = 0; i < 10; ++i)
    if (same_entry(table[i], latest)) return 10;
  return 11;
}

void draw_best_times_column(ScreenQuadSink& batcher, const BestTimesControls& controls,
                            const ScoreTable& table, std::int32_t heading, std::int32_t c, float x, float y) {
  bool lap_flag = false;
  for (std::size_t i = 0; i <= 10; ++i) {
    const std::int32_t laps = laps_of(table[i].descriptor);
    // One entry with a lap count other than 0 or 3 turns on the lap character for the whole
    // column.
    lap_flag = lap_flag || (laps != 0 && laps != 3);
  }
  constexpr std::array<float, 4> heading_dx{-54.0f, -54.0f, -48.0f, -48.0f};
  HudText head = text_pen(batcher, font_verdana, 0, (x + heading_dx[static_cast<std::size_t>(c)]) * 1.25f,
                          (y - 8.0f) * 1.25f, 0xBFFFFFFFu, 0.5f, 0.5f);
  head.draw_text_id(heading);
  // The clutch fades the codes in and reaches full alpha at about 0.85 of its travel; half travel
  // gives 150.
  const auto g =
      static_cast<std::uint32_t>(std::min(static_cast<std::int32_t>(controls.clutch * 300.0f), 255));
  // Flips every 256 ms, which blinks the latest entry's row.
  const bool clock_bit8 = (game::now_ms() & 0x100) != 0;
  const std::int32_t rows = best_times_row_count(table);
  for (std::int32_t i = 0; i < rows; ++i) {
    const ScoreEntry& entry = table[static_cast<std::size_t>(i < 10 ? i : 100)];
    // Rows are 9 units apart, starting 18 below y: a column at 296 has its first row at 278. The
    // factor 1.25 turns these units into the pen's coordinates.
    const float o = y - 9.0f * static_cast<float>(i + 2);
    // An entry with neither descriptor nor value is empty; its profile index must not be shown as
    // a name.
    const bool present = entry.descriptor != 0 || entry.value != 0;
    const std::string name = present ? best_times_entry_name(entry.profile) : "_";
    const std::int32_t value = present ? entry.value : 0;
    // The row's height shifts the colour cycle, so neighbouring rows are at different points of
    // it.
    std::uint32_t colour = cycle_colour_at(static_cast<std::int32_t>(o * 32.0f), 11);
    if (same_entry(entry, table[100]) && clock_bit8) colour = dimmed(colour);
    const PlayerProfile* holder = entry.profile >= 0 ? player_profile_at(entry.profile) : nullptr;
    // The holder is compared by address: only the remembered player's own rows show a code. The
    // countdown is set again each frame the clutch is down, so the step cannot end while the code
    // is being read.
    if (attract_step != 36 && controls.clutch > 0.0f && value != 0 && holder != nullptr &&
        holder == remembered_profile) {
      game::set_countdown_remaining(60000);
      // At the names' size, so each code stays on its own row.
      HudText code =
          text_pen(batcher, font_verdana, 2, (x - 6.4f) * 1.25f, o * 1.25f, with_alpha(white, g), 0.5f, 0.4f);
      code.draw_shadowed(2.0f, race_verification_code(*holder, entry.descriptor, entry.value));
      // The code and the row's figures cross-fade: what one gains in alpha the other loses.
      colour = with_alpha(colour, 255u - g);
    }
    // Names and level glyphs keep full alpha even while the clutch fades the row; the times use
    // half the row's alpha.
    const std::uint32_t opaque = colour | 0xFF000000u;
    const std::uint32_t half = (colour >> 24) / 2u;
    HudText t = text_pen(batcher, font_seven_segment, 2, x * 1.25f, o * 1.25f, white, 0.5f, 0.293f);
    const std::int32_t laps = laps_of(entry.descriptor);
    switch (c) {
      case 0:
      case 1: {
        t.colour = (half << 24) | (i == 0 ? (c == 0 ? 0x5555FFu : 0xFF5555u) : 0xFFFFFFu);
        if (c == 0) {
          // Counts above 9 show as 9, as there is room for one character.
          const char lap = !lap_flag ? '\x03' : laps == 0 ? '&' : static_cast<char>('0' + std::min(laps, 9));
          t.draw(fmt::format("{:c}&{:7s}&", lap, format_time_or_blank(value)));
        } else {
          t.draw(fmt::format("{:7s}&", format_time_or_blank(value)));
        }
        HudText glyph = t;
        glyph.set_font(font_12x12);
        glyph.alignment = 0;
        glyph.width_factor = glyph.height_factor = 0.7f;
        glyph.colour = opaque;
        const char level =
            c == 0 && laps == 0 ? ' ' : level_glyph(static_cast<std::uint32_t>(level_of(entry.descriptor)));
        glyph.draw(fmt::format("{:c}", level));
        name_pen(glyph, opaque, entry.descriptor, true).draw_shadowed(2.0f, name);
        break;
      }
      case 2: {
        t.set_font(font_odometer);
        t.width_factor = t.height_factor = 0.8f;
        t.colour = (colour & 0xFF000000u) | 0xDDDDDDu;
        // At least four digits, so 57 reads 0057; a zero leaves the place blank.
        if (value != 0) t.draw(fmt::format("{:04d} ", value));
        name_pen(t, opaque, entry.descriptor, false).draw_shadowed(2.0f, name);
        break;
      }
      default: {
        // Linked wins are a labelled count, found items a coin.
        if (value != 0) {
          if (shown_table_column == 1) {
            draw_labelled_number(batcher, value, x * 1.25f - 12.0f, o * 1.25f, 0.0f, white | 0xFF000000u);
          } else {
            draw_spinning_coin(batcher, value, x * 1.25f - 12.0f, o * 1.25f, 6.0f, 0.0f, 0.0f,
                               colour & 0xFF000000u, false);
          }
        }
        HudText after = t;
        after.x = x * 1.25f;
        name_pen(after, opaque, entry.descriptor, false).draw_shadowed(2.0f, name);
        break;
      }
    }
  }
}

std::string best_times_entry_name(std::int32_t profile) {
  std::string name;
  if (profile != -1) {
    load_scores_file();
    if (const PlayerProfile* p = player_profile_at(profile)) name = std::string(p->name_text());
  }
  if (name.empty()) name = std::string(localised_text(55)).substr(0, 12);
  return name;
}

std::string format_time_or_blank(std::int32_t value) {
  // Zero means no time set, so it gives a blank pattern instead of a time of zero.
  if (value == 0) return " `  ^   ";
  const game::RaceTimeText time(value);
  return std::string(time.text.data(), static_cast<std::size_t>(time.length));
}

} // namespace tvl::neov
