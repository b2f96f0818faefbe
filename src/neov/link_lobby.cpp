// The link lobby: join movie, cabinet rows, record holders, free-game target, seconds and status.
#include "neov/link_lobby.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/music_control.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/time_text.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/entry_panels.hpp"
#include "neov/game_modes.hpp"
#include "neov/hud_text.hpp"
#include "neov/link_slots.hpp"
#include "neov/minimap.hpp"
#include "neov/player_profile.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_finish.hpp"
#include "neov/recent_times.hpp"
#include "neov/record_globals.hpp"
#include "neov/score_tables.hpp"
#include "neov/select_prompts.hpp"
#include "neov/select_wheel.hpp"
#include "render/movie_clip.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvl::neov {

// Draws the screen shown while linked cabinets gather and while the race load begins.
// draw_link_lobby checks the game mode, draws the movie, then hands over to the panel, which
// pushes the title, the best times, one row per cabinet, the free-game target, the seconds and the
// status line. Row contents come from the state bytes in link_slots, where slot 0 is this cabinet,
// and from link_cabinet's queries. Nearly everything is worked out again each frame; the record
// holders are looked up once and kept in lobby_holders.
LobbyHolders lobby_holders{};
// Objects in one source file are constructed from top to bottom, so lobby_holders has to stay
// above this line to be ready when it is handed over.
const game::BootValues link_lobby_boot_values{boot_resets(), lobby_holders};

namespace {

constexpr std::size_t cabinet_count = 8;
constexpr std::uint16_t mode_entering_info = 5;
constexpr std::uint16_t mode_playing = 8;

// Bit 0 is this cabinet, so it is masked off: 0x01 gives false, 0x05 gives true.
bool other_cabinets_take_part() { return (linked_cabinets & ~1u) != 0; }

std::uint16_t cabinet_mode(std::size_t k) {
  // This cabinet's own mode is known without waiting for its next published state.
  return k == 0 ? game::game_mode : link_cabinet.state_u16(k, link_state_game_mode);
}

std::uint16_t cabinet_options(std::size_t k) { return link_cabinet.state_u16(k, link_state_options); }

bool solo(std::size_t k) { return (cabinet_options(k) & option_solo) != 0; }

// This cabinet always has a row. Another needs to be present on the link, and none is shown once
// this cabinet has chosen to race solo.
bool cabinet_shown(std::size_t k) {
  if (k == 0) return true;
  return link_cabinet.present(k) && !solo(0);
}

// Row offsets are in coarser units than the text pen's, hence the factor: an offset of 0 gives
// 375.
float row_y(std::int32_t row) { return (lobby_row_offset(row) + 300.0f) * 1.25f; }

std::string slot_name(std::size_t k) {
  const auto* raw = reinterpret_cast<const char*>(link_slots[k].state.data() + link_state_player_name);
  // The length is capped at 13 because a name that fills its field need not end in a zero byte.
  return std::string(raw, strnlen(raw, 13));
}

bool in_language_4() { return game::text_language.load() == japanese_language; }

// The bar shows how far the cabinet has got: white while it picks a track, its car's colour from
// the car choice on, and black in any other mode.
void draw_row_bar(ScreenQuadSink& batcher, std::size_t k) {
  const std::uint16_t m = cabinet_mode(k);
  std::uint32_t rgb = 0;
  if (m == mode_track_select) {
    rgb = white;
  } else if (m == mode_car_select || m == mode_load_race || m == mode_link_join) {
    rgb = link_slot_car_colour(k);
  }
  ScreenQuad q;
  make_solid_quad(q, 320.0f, 374.0f + 1.25f * lobby_row_offset(2 * static_cast<std::int32_t>(k)), 300.0f,
                  16.0f, rgb, 176, 31, 0);
  batcher.push_quad(q);
}

// A cabinet that is not choosing gets one short text and nothing more. One that is choosing gets
// its level, options, name, car and current choice, provided its race can be the same as this
// cabinet's.
void draw_cabinet_line(ScreenQuadSink& batcher, std::size_t k) {
  const std::uint16_t m = cabinet_mode(k);
  const auto row = 2 * static_cast<std::int32_t>(k);
  const float offset = lobby_row_offset(row);
  HudText pen = text_pen(batcher, font_medium, 0, 62.5f, row_y(row), white);
  pen.shadow_offset = 4.0f;
  if (m == 0 || m == mode_entering_info || m == mode_playing || m == 10 || m == 11) {
    if (m == mode_entering_info) {
      pen.draw("ENTERING INFO");
    } else {
      pen.draw_text_id(m == mode_playing ? 56 : 57);
    }
    return;
  }
  const auto track = static_cast<std::int8_t>(link_slots[k].state[link_state_track]);
  // A negative track byte does not rule the cabinet out; only a different track number does. The
  // byte is read as signed for this reason, as 0xFF would otherwise be track 255.
  const bool on_track = track < 0 || track == game::current_track;
  const bool alone = k != 0 && (solo(k) || solo(0));
  if (!on_track || alone ||
      !(m == mode_track_select || m == mode_car_select || m == mode_load_race || m == mode_link_join))
    return;
  const std::array<std::uint8_t, link_state_size>& state = link_slots[k].state;
  // a. The level glyph.
  if (const std::uint8_t level = state[link_state_driving_level]; level != 0) {
    HudText glyph =
        text_pen(batcher, font_12x12, 0, 443.75f, row_y(row), level == 2 ? 0xBF0000FFu : 0xBFFFFFFFu);
    glyph.shadow_offset = 4.0f;
    glyph.draw(level == 1 ? "\x01" : level == 2 ? "\x06" : "");
  }
  // b. The options the cabinet races with, shadow first.
  draw_option_icons(batcher, 424.0f, offset + 271.0f, 0.0f, 0.4f, cabinet_options(k), 0x7F000000u);
  draw_option_icons(batcher, 420.0f, offset + 275.0f, 0.0f, 0.4f, cabinet_options(k), white);
  // c. The name.
  const std::string name = slot_name(k);
  pen.mirrored = (state[link_state_mirror_word] & 1u) != 0 ? 1 : 0;
  if (name.empty()) {
    pen.draw_text_id(55);
  } else {
    // Names of ten or more characters are drawn at three quarters of the width: nine stay at 1.0,
    // ten go to 0.75.
    pen.width_factor = name.size() >= 10 ? 0.75f : 1.0f;
    pen.draw(name);
  }
  // d. The chosen car once past the track choice.
  if (m != mode_track_select) {
    draw_car_icon(batcher, state[link_state_car_choice], state[link_state_paint], 334.0f, offset + 293.0f,
                  0x7F000000u);
    draw_car_icon(batcher, state[link_state_car_choice], state[link_state_paint], 330.0f, offset + 297.0f,
                  white);
  }
  // e. What the cabinet is choosing.
  const bool track_chosen = (cabinet_options(k) & option_track_chosen) != 0;
  // Text 58 stands until the track is chosen, text 59 while the car is being picked; after that
  // there is nothing left to announce.
  if (track_chosen && m != mode_car_select) return;
  const std::int32_t id = track_chosen ? 59 : 58;
  HudText second = text_pen(batcher, font_medium, 0, 62.5f, row_y(row + 1),
                            cycle_colour_at(1024 - 128 * static_cast<std::int32_t>(k), 11), 0.5f, 0.5f);
  second.apply_text_style(id, 0.0f, 0.0f);
  if (in_language_4()) {
    second.draw_text_id(id);
  } else {
    second.draw(fmt::format("  * {}", localised_text(id)));
  }
}

// The seconds show only near the end, and the music fades out over the last of them.
void draw_seconds_left(ScreenQuadSink& batcher) {
  const std::int32_t r = game::countdown_remaining();
  if (r > 15000 || link_cabinet.cabinets_undecided()) {
    // Asked for every frame outside the last seconds, so the music comes back if a cabinet becomes
    // undecided after the fade has begun.
    fade_music(1.0f, 1.0f);
    return;
  }
  const std::int32_t u = lobby_seconds(r);
  // The fade is given the seconds that remain, so it ends with the countdown: with 3999 ms left, u
  // is 4 and the fade takes 4.
  if (u < 5) fade_music(0.0f, static_cast<float>(std::max(u, 0)));
  HudText seconds = text_pen(batcher, font_seven_segment, 1, 320.0f, 56.25f, red);
  seconds.draw(u < 1 ? std::string("  ") : fmt::format("{:2d}", u));
}

// In text language 4 the status line's count and text stand apart, left-aligned, unstyled.
void draw_count_and_text(ScreenQuadSink& batcher, const std::string& count, float text_x, std::int32_t id,
                         std::uint32_t colour) {
  HudText number = text_pen(batcher, font_medium, 0, 10.0f, 25.0f, colour);
  number.draw(count);
  HudText text = text_pen(batcher, font_medium, 0, text_x, 25.0f, colour);
  text.draw_text_id(id);
}

// The first case that applies wins: cabinets still choosing, then cabinets undecided, then no
// cabinet free to join, and last the number that could still join.
void draw_status_line(ScreenQuadSink& batcher) {
  HudText pen = text_pen(batcher, font_medium, 1, 320.0f, 25.0f, red);
  const std::int32_t choosing = link_cabinet.count_cabinets_choosing();
  if (choosing > 0) {
    if (in_language_4()) {
      draw_count_and_text(batcher, fmt::format("{:d}", choosing), 30.0f, 60, red);
      return;
    }
    pen.apply_text_style(60, 0.0f, 0.0f);
    // The count picks between the singular text 60 and the plural 61, while the style is that of
    // text 60 for both.
    pen.draw(fmt::format("{:d} {}\n", choosing, localised_text(choosing == 1 ? 60 : 61)));
    return;
  }
  if (link_cabinet.cabinets_undecided()) {
    pen.colour = 0xFFFF0000u;
    pen.draw_text_id(62);
    return;
  }
  const std::int32_t available = link_cabinet.count_cabinets_in_attract();
  if (available == 0) {
    pen.colour = 0xFF00FFFFu;
    pen.draw_text_id(65);
    return;
  }
  const std::uint32_t colour = cycle_colour_at(0, 11);
  if (in_language_4()) {
    draw_count_and_text(batcher, fmt::format("{:d} ", available), 40.0f, 63, colour);
    return;
  }
  if (solo(0)) return;
  pen.colour = colour;
  pen.apply_text_style(63, 0.0f, 0.0f);
  pen.draw(fmt::format("{:d} {}\n", available, localised_text(available == 1 ? 63 : 64)));
}

// A negative index or a profile that cannot be found gives an empty name, so a time without a
// known holder can still be drawn.
std::string holder_name(std::int32_t profile) {
  const PlayerProfile* p = profile >= 0 ? player_profile_at(profile) : nullptr;
  return p != nullptr ? std::string(p->name_text()).substr(0, 13) : std::string();
}

} // namespace

std::int32_t lobby_seconds(std::int32_t remaining_ms) {
  // Division rounds toward zero, so 15000 gives 16, 999 gives 1 and -999 still gives 1; from -1000
  // down the result is 0. The result is therefore never negative.
  return remaining_ms < -1999 ? 0 : remaining_ms / 1000 + 1;
}

void draw_link_lobby(ScreenQuadSink& batcher) {
  // run_link_join switches to mode_load_race when the slots are assigned; accepting both modes
  // keeps the lobby on screen as the load starts.
  if (game::game_mode != mode_link_join && game::game_mode != mode_load_race) return;
  draw_lobby_background(batcher);
  draw_entering_info_panel(batcher);
}

void draw_lobby_background(ScreenQuadSink& batcher) {
  MovieClip* clip = link_join_clip.get();
  if (clip == nullptr) return;
  clip->advance(game::now_ms());
  // Until the clip has a current frame with a valid texture, the background is left out and the
  // panel is drawn without it.
  if (clip->current_frame < 0 || !asset_handle_valid(clip->handle)) return;
  push_texture_rect(batcher, clip->handle, 0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 0.0f, 255.5f, 255.5f,
                    0xB0FFFFFFu);
}

// Each kind of row content gets its own pass over the cabinets, so all the bars are pushed before
// any digit, time or name that lies over them.
void draw_entering_info_panel(ScreenQuadSink& batcher) {
  ScreenQuad title_bar;
  make_solid_quad(title_bar, 320.0f, 460.0f, 300.0f, 30.0f, 0x555555u, 95, 79, 0);
  batcher.push_quad(title_bar);
  HudText title = text_pen(batcher, font_large, 1, 320.0f, 460.0f, white);
  title.shadow_offset = 4.0f;
  title.apply_text_style(17, 1.0f, 1.0f);
  title.draw(fmt::format("{} {:d}", localised_text(17), game::current_track + 1));
  select_shown_score_table(other_cabinets_take_part());
  draw_lobby_best_holders(batcher);
  for (std::size_t k = 0; k < cabinet_count; ++k) {
    // Another cabinet racing solo gets no bar, but the passes below still give it its number and,
    // where its mode calls for one, its short text.
    if (!cabinet_shown(k) || (k != 0 && solo(k))) continue;
    draw_row_bar(batcher, k);
  }
  for (std::size_t k = 0; k < cabinet_count; ++k) {
    if (!cabinet_shown(k)) continue;
    HudText digit = text_pen(batcher, font_digit8, 1, 42.5f, row_y(2 * static_cast<std::int32_t>(k)), white);
    digit.shadow_offset = 4.0f;
    digit.draw(fmt::format("{:d}", k + 1));
  }
  for (std::size_t k = 0; k < cabinet_count; ++k) {
    // The time lines follow the linked_cabinets bits, not cabinet_shown, so a cabinet can have a
    // row without times.
    if ((linked_cabinets & (1u << k)) != 0)
      draw_player_time_lines(batcher, k, 0.0f, lobby_row_offset(2 * static_cast<std::int32_t>(k)));
  }
  for (std::size_t k = 0; k < cabinet_count; ++k) {
    if (cabinet_shown(k)) draw_cabinet_line(batcher, k);
  }
  draw_free_game_box(batcher);
  draw_seconds_left(batcher);
  draw_status_line(batcher);
}

void draw_lobby_best_holders(ScreenQuadSink& batcher) {
  // The lookup runs once and is not repeated when the track or the score table changes; cached has
  // to be cleared for the holders to be read again.
  if (!lobby_holders.cached) {
    ScoreEntry split{};
    best_split_entry(game::current_track, split);
    ScoreEntry race{};
    best_race_entry(game::current_track, race);
    // The values are given by position: the flag, then the split's name and time, then the race's.
    // Reordering the fields of LobbyHolders without changing this line would mix them up.
    lobby_holders = {true, holder_name(split.profile), split.value, holder_name(race.profile), race.value};
  }
  // A time of 0 means there is no record, and its box is left out. The race record goes on the
  // left, the split on the right.
  if (lobby_holders.race_time != 0)
    draw_time_box(batcher, 120.0f, lobby_holders.race_time, lobby_holders.race_name, 0xFF0000FFu, 0xFFAAAAFFu,
                  0xFF7777FFu);
  if (lobby_holders.split_time != 0)
    draw_time_box(batcher, 520.0f, lobby_holders.split_time, lobby_holders.split_name, 0xFFFF0000u,
                  0xFFFFAAAAu, 0xFFFF7777u);
}

void draw_free_game_box(ScreenQuadSink& batcher) {
  if (free_game_percentage == 0) return;
  // Every cabinet runs the track with the same lap count here, so this cabinet's is the smallest.
  const std::int32_t track = std::clamp(game::current_track, 0, 7);
  // The lap table is read no further than entry 6, so track 7 takes track 6's laps, while the
  // target time is still asked for with track 7.
  const std::int32_t laps = track_laps_options[1][static_cast<std::size_t>(std::min(track, 6))];
  const std::int32_t target = free_game_ghost_time(track, other_cabinets_take_part() ? 1 : 0, laps);
  if (target != 0) draw_time_box(batcher, 320.0f, target, "Free", 0xFF00FF00u, 0xFFAAFFAAu, 0xFF77FF77u);
}

// x is the middle of the bar. The time and the caption meet left of it with a gap of 3: for x =
// 320 the time is placed at 280 and the caption at 283.
void draw_time_box(ScreenQuadSink& batcher, float x, std::int32_t time, std::string_view caption,
                   std::uint32_t box_colour, std::uint32_t caption_colour, std::uint32_t time_colour) {
  ScreenQuad q;
  make_solid_quad(q, x, 415.0f, 100.0f, 14.0f, box_colour, 127, 63, 0);
  batcher.push_quad(q);
  HudText label = text_pen(batcher, font_verdana2, 0, x - 37.0f, 415.0f, caption_colour);
  label.shadow_offset = 4.0f;
  label.draw_wrapped(caption);
  const game::RaceTimeText text(time);
  HudText t = text_pen(batcher, font_seven_segment, 2, x - 40.0f, 415.0f, time_colour, 0.5f, 0.5f);
  t.shadow_offset = 4.0f;
  // The view points into text's own buffer, so text has to stay alive until the draw returns.
  t.draw(std::string_view(text.text.data(), static_cast<std::size_t>(text.length)));
}

void draw_car_icon(ScreenQuadSink& batcher, std::int32_t car, std::int32_t paint, float x, float y,
                   std::uint32_t colour) {
  const std::int32_t sprite = select_item_sprite(car, paint);
  // A negative sprite or 255 means there is no picture for this car and paint.
  if (sprite < 0 || sprite == 255) return;
  const AssetHandle texture = front_end_texture(static_cast<std::size_t>(sprite));
  if (texture == 0) return;
  const float cx = x * 1.25f;
  const float cy = y * 1.25f;
  // Truncating both edges puts the icon on whole pixels and keeps its size: x = 330 gives a centre
  // of 412.5 and edges 380 and 444, still 64 wide. The shift is added after the truncation.
  push_texture_rect(batcher, texture, std::trunc(cx - 32.0f) + hud_shift_x, std::trunc(cy - 16.0f),
                    std::trunc(cx + 32.0f) + hud_shift_x, std::trunc(cy + 16.0f), 0.0f, 0.0f, 255.5f, 127.75f,
                    colour);
}

} // namespace tvl::neov
