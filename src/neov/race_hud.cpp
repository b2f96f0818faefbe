// The newer game's race HUD and results screen.
#include "neov/race_hud.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "core/config.hpp"
#include "audio/neov/sound_calls.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/time_text.hpp"
#include "neov/car_ticks.hpp"
#include "neov/cheats.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/entry_panels.hpp"
#include "neov/game_modes.hpp"
#include "neov/hud_text.hpp"
#include "neov/ghost_record.hpp"
#include "neov/link_slots.hpp"
#include "neov/minimap.hpp"
#include "neov/name_tags.hpp"
#include "neov/player_profile.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_camera.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_gauges.hpp"
#include "neov/race_messages.hpp"
#include "neov/race_seams.hpp"
#include "neov/select_wheel.hpp"
#include "neov/record_globals.hpp"
#include "neov/score_tables.hpp"
#include "neov/split_timing.hpp"
#include "neov/track_progress.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tvl::neov {

// Draws the race HUD each frame and the results screen that replaces it. run_hud_frame is the
// entry: it prepares the HUD once per run of race modes, draws the map layer, then either the
// gauges or, while hold_hud_assets is set, the results. Times reach the results through
// race_slot_finish_time, and list_results_rows sorts them and writes each slot's place to
// finish_order. The split popup is filled by prepare_split_display when a line is crossed and then
// only drawn until it fades. The small state variables below remember what was last shown or
// sounded, and reset_race_hud clears most of them.
SplitDisplay split_display{};
// Indexed by race slot, with 255 for a slot that has no place. list_results_rows rebuilds it on
// each call.
std::array<std::uint8_t, results_slot_count> finish_order{};
std::uint8_t player_finishing_place = 0;
// Indexed by results candidate, not by race slot; 0 means no finish time has been seen yet.
std::array<std::int32_t, results_slot_count> remembered_finish_times{};
std::int32_t race_ghost_count = 0;

namespace {

constexpr std::uint32_t yellow = 0xFF00FFFFu;
constexpr std::int16_t font_autoshift = 19;
constexpr std::int16_t font_shifter = 20;
constexpr std::int32_t split_popup_ms = 3000;

// The whole second last announced, which keeps the countdown sound from repeating every frame; -1
// matches no second.
std::int32_t last_announced_second = -1;
// Counted from 1. The 0 of a fresh race stands for no place, so a player who is first on the first
// draw counts as taking the lead.
std::int32_t last_place_shown = 0;
// The lead jingle: when it started (0 none) and whether the player holds the lead.
std::int32_t lead_sound_since = 0;
std::uint8_t leading = 0;
std::vector<std::uint8_t> standings_order;
std::array<std::int32_t, results_slot_count> row_event_ms{};
// The wrong-way sign: when it came up (0 = not showing) and how far it has shrunk to its corner.
std::int32_t wrong_way_since = 0;
float wrong_way_shrink = 0.0f;
// Set from the first frame of a run of race modes, so the HUD is prepared once per run.
bool hud_run_active = false;

const game::BootValues race_hud_boot_values{
    boot_resets(),           split_display,    finish_order,          player_finishing_place,
    remembered_finish_times, race_ghost_count, last_announced_second, last_place_shown,
    lead_sound_since,        leading,          standings_order,       row_event_ms,
    wrong_way_since,         wrong_way_shrink, hud_run_active};

std::uint32_t with_alpha_byte(std::uint32_t colour, std::uint32_t alpha) {
  return (colour & 0x00FFFFFFu) | (alpha & 0xFFu) << 24;
}

std::int32_t humans_and_drones() {
  return static_cast<std::int32_t>(game::human_car_list.count) +
         static_cast<std::int32_t>(game::drone_car_list.count);
}

// Null for a car slot and for a ghost beyond the count. For a car slot the subtraction wraps
// round, which is harmless because the slot itself is tested first.
const GhostRecord* slot_ghost(std::size_t slot) {
  const std::size_t g = slot - game::race_car_count;
  return slot >= game::race_car_count && g < static_cast<std::size_t>(race_ghost_count) ? race_ghosts(g)
                                                                                        : nullptr;
}

// A results candidate stands for the car of cabinet i among the first eight, else for ghost slot i.
std::size_t candidate_slot(std::size_t candidate) {
  return candidate < game::race_car_count ? link_cabinet.race_slot_of(candidate) : candidate;
}

// A candidate's first finish time stays listed when the time later reads 0.
std::int32_t candidate_finish_time(std::size_t candidate) {
  const std::int32_t t = race_slot_finish_time(candidate_slot(candidate));
  if (t != 0 && remembered_finish_times[candidate] == 0) remembered_finish_times[candidate] = t;
  return t != 0 ? t : remembered_finish_times[candidate];
}

} // namespace

void set_race_ghost_count(std::int32_t count) { race_ghost_count = std::clamp(count, 0, max_race_ghosts); }

void draw_countdown_timer(ScreenQuadSink& batcher, std::int64_t clock) {
  if (game::hold_race_timer || explorer_race != 0) return;
  const std::int32_t r = game::countdown_remaining();
  // Nothing is drawn in the last second, so the timer ends on 1 and never shows 0.
  if (r < 1000) return;
  // Below six seconds the digits switch between red and white every 256 ms.
  const bool blink_red = r < 6000 && (clock & 0x100) == 0;
  HudText t = text_pen(batcher, font_digit8, 1, 593.75f, 437.5f, blink_red ? red : white);
  t.quad_flags = hud_right_edge_flags;
  t.draw(fmt::format("{:d}", r / 1000));
  // Sounds once for each of the seconds 5 to 1. A demo race stays silent but still records the
  // second.
  if (r <= 5999 && r / 1000 != last_announced_second) {
    last_announced_second = r / 1000;
    if (game::demo_race == 0) play_sound_call(20);
  }
}

void draw_tachometer(ScreenQuadSink& batcher, std::int32_t engine_value) {
  // Layout units, drawn x 1.25; the texture's u runs at twice the layout x from the left edge.
  constexpr float left = 275.0f, right = 403.0f, top = 456.25f, bottom = 436.25f;
  const auto corner = [](float x, float y, float u, float v) {
    // The mirrored screen flips x after the HUD shift, so the gauge lands at the mirrored place.
    float sx = x * 1.25f + hud_shift_x;
    if (screen_mirror_flag != 0) sx = virtual_screen_width - sx;
    return ScreenVertex{sx, y, u, v, white, 1.0f};
  };
  // Draws a texture from the left edge up to the given right end. The end's u follows its x, so a
  // shorter bar shows less of the texture and does not squeeze it.
  const auto bar = [&](std::size_t texture, float top_right, float bottom_right, float u_left) {
    if (hud_textures[texture] == no_asset) return;
    batcher.push_quad(ScreenQuad(hud_textures[texture],
                                 {corner(left, top, u_left, 0.0625f), corner(left, bottom, u_left, 31.9375f),
                                  corner(top_right, top, 2.0f * (top_right - left), 0.0625f),
                                  corner(bottom_right, bottom, 2.0f * (bottom_right - left), 31.9375f)},
                                 hud_middle_flags));
  };
  bar(hud_texture_tach_off, right, right, 0.5f);
  // 10000 lights the whole bar. A value of 5000 gives 0.5 x 21.5, cut to 10 segments, which puts
  // the top corner at 9 x 5.8 + 276 = 328.2 and the bottom one at 341.8.
  const float lit = std::clamp(static_cast<float>(engine_value) * 0.0001f, 0.0f, 1.0f);
  const auto n = static_cast<std::int32_t>(lit * 21.5f);
  if (n <= 0) return;
  // The lit end leans like the segments: its bottom corner stands 13.6 units right of its top.
  const float end = static_cast<float>(n - 1) * 5.8f + left + 1.0f;
  bar(hud_texture_tach_on, end, end + 13.6f, 0.0f);
}

std::int32_t shown_speed(float speed_mph) {
  const float shown = game::metric_units != 0 ? speed_mph * 1.61f : speed_mph;
  // The limits keep the reading within three characters, the minus sign included. The conversion
  // cuts off fractions.
  return std::clamp(static_cast<std::int32_t>(shown), -99, 999);
}

void draw_speedometer(ScreenQuadSink& batcher, float speed_mph) {
  HudText t = text_pen(batcher, font_seven_segment, 1, 312.5f, 446.25f, yellow, 1.03f, 0.58f);
  t.quad_flags = hud_middle_flags;
  // Reversing shows its minus sign.
  t.draw(fmt::format("{:03d}", shown_speed(speed_mph)));
  const AssetHandle unit = hud_textures[game::metric_units != 0 ? hud_texture_kph : hud_texture_mph];
  if (unit == no_asset) return;
  ScreenQuad label;
  make_centered_quad(label, unit, 360.0f + hud_shift_x, 445.0f, 16.0f, 5.0f, 128.0f, 32.0f, 128.0f, 32.0f,
                     white, hud_middle_flags);
  batcher.push_quad(label);
}

// Ghosts count only when a single car races, and hidden ones are left out: one car with three
// ghosts, one of them hidden, is a field of 3.
std::int32_t race_field_size() {
  const std::int32_t cars = humans_and_drones();
  if (cars != 1) return cars;
  std::int32_t shown = 0;
  for (std::int32_t g = 0; g < race_ghost_count; ++g) {
    const GhostRecord* ghost = slot_ghost(game::race_car_count + static_cast<std::size_t>(g));
    shown += ghost != nullptr && ghost->hidden == 0 ? 1 : 0;
  }
  return 1 + shown;
}

// Place counts from 1 here. draw_race_position calls this only when the player takes or loses the
// lead. Losing the lead and retaking it within 3 seconds starts no second jingle, because
// lead_sound_since is still set. The state is kept even when the sound is disabled.
void update_leader_sound(bool enabled, std::int32_t place) {
  const auto now = static_cast<std::int32_t>(game::millisecond_clock.load());
  if (lead_sound_since != 0 && now - lead_sound_since > 3000) {
    lead_sound_since = 0;
    if (enabled) play_sound_call(0x8015);
  }
  if (place != 1 || (game::demo_race != 0 && game::demo_race_sounds == 0)) {
    leading = 0;
    return;
  }
  if (leading != 0 || lead_sound_since != 0) return;
  lead_sound_since = now;
  leading = 1;
  if (enabled) play_interface_sound(21);
}

// Returns the number of rivals ahead of car 0, so 0 is the lead and equal distances count as not
// ahead. Visible ghosts are compared only when no second car races. Without a lap length there is
// no progress to compare, and the viewed car's recorded position is used.
std::int32_t player_race_place() {
  if (lap_length() <= 0.0f) return game::car_race_records[game::viewed_car & 7].race_position;
  const float d0 = car_progress[0].distance;
  std::int32_t ahead = 0;
  for (const std::size_t c : game::active_race_slots())
    if (c != 0 && car_progress[c].distance > d0) ++ahead;
  if (humans_and_drones() >= 2) return ahead;
  for (std::size_t g = 0; g < static_cast<std::size_t>(race_ghost_count); ++g) {
    const GhostRecord* ghost = slot_ghost(game::race_car_count + g);
    if (ghost != nullptr && ghost->hidden == 0 && ghost->track_distance > d0) ++ahead;
  }
  return ahead;
}

void draw_race_position(ScreenQuadSink& batcher) {
  if (game::game_mode != mode_race || explorer_race != 0) return;
  const std::int32_t n = race_field_size();
  std::int32_t previous = 0;
  if (n < 2) {
    // Alone with hidden ghosts: the lamps stay lit.
    if (humans_and_drones() == 1 && race_ghost_count > 0) game::change_lamps(previous, 0x7FFFFFFF);
    return;
  }
  const Config* config = Config::instance();
  const bool with_ghosts = humans_and_drones() == 1;
  // Ghost races and races with other cars have separate settings, and without a configuration the
  // sound is off.
  const bool sound =
      config != nullptr && (with_ghosts ? config->neov_gameplay.leader_sound_with_ghosts != 0
                                        : config->neov_gameplay.leader_sound_with_players_drones != 0);
  // A finished player keeps the place the finish gave.
  const std::int32_t p = game::car_race_records[0].finished == 1 ? game::car_race_records[0].race_position
                                                                 : std::min(player_race_place(), n - 1);
  // Lamps and jingle react only to a change. p counts from 0 while last_place_shown counts from 1,
  // so this tests for first now but not on the last draw; the next block is its opposite.
  if (p == 0 && last_place_shown != 1 && game::demo_race == 0) {
    game::change_lamps(previous, 0x80000000);
    update_leader_sound(sound, 1);
  }
  if (p != 0 && last_place_shown == 1) {
    game::change_lamps(previous, 0x7FFFFFFF);
    update_leader_sound(sound, p + 1);
  }
  last_place_shown = p + 1;
  HudText t = text_pen(batcher, font_digit8, 2, 622.5f, 400.0f, white);
  t.quad_flags = hud_right_edge_flags;
  t.draw(fmt::format("{:d}/{:d}", p + 1, n));
}

void draw_standings_list(ScreenQuadSink& batcher, std::int64_t clock) {
  // One pass of neighbour swaps per frame, furthest first. A slot that falls back can drop to the
  // end at once, but one that moves ahead climbs a single row per frame, so the order settles over
  // several frames.
  for (std::size_t i = 0; i + 1 < standings_order.size(); ++i) {
    if (track_distance_of_slot(standings_order[i]) < track_distance_of_slot(standings_order[i + 1]))
      std::swap(standings_order[i], standings_order[i + 1]);
  }
  std::int32_t row = 0;
  for (const std::uint8_t slot : standings_order) {
    const float y = (170.0f - 8.0f * static_cast<float>(row)) * 1.25f;
    ++row;
    const GhostRecord* ghost = slot_ghost(slot);
    if (slot >= game::race_car_count && (ghost == nullptr || ghost->hidden != 0)) {
      // Gives the row back, so a hidden ghost leaves no gap in the list.
      --row;
      continue;
    }
    // Restamped for as long as the crash lasts, so the blinking goes on for 3 seconds after its
    // end.
    if (slot < game::race_car_count && game::car_race_records[slot].crash_started != 0)
      row_event_ms[slot] = static_cast<std::int32_t>(clock);
    // The row was already counted, so a blinking name leaves its place empty and the rows below do
    // not jump.
    if ((clock & 0x80) != 0 && clock - row_event_ms[slot] < 3000) continue;
    std::string name = race_slot_name(slot);
    if (name.empty()) name = std::string(localised_text(55));
    std::uint32_t colour = car_display_colour(slot);
    // Clears the top bit of the alpha, so an opaque ghost colour drops from 0xFF to 0x7F.
    if (ghost != nullptr) colour &= 0x7FFFFFFFu;
    HudText label = text_pen(batcher, font_8x8, 2, 630.0f, y, colour, 0.8f, 0.8f);
    label.quad_flags = hud_right_edge_flags;
    // A car's number or a ghost's Q, then the driving level's glyph.
    const char glyph = ghost != nullptr ? level_glyph(ghost->handling_choice)
                                        : level_glyph(link_slots[slot & 7u].state[link_state_driving_level]);
    label.draw(ghost != nullptr ? fmt::format("{}{:c}", ghost->role == qualify_role ? 'Q' : glyph, ' ')
                                : fmt::format("{:d}{:c}", slot + 1, glyph));
    HudText text = text_pen(batcher, font_8x8, 2, 605.0f, y, colour, 0.8f, 0.8f);
    text.quad_flags = hud_right_edge_flags;
    text.draw(name);
  }
}

// Negative times read as 0. Below a minute the first two characters go, and below ten seconds the
// first three.
std::string split_time_text(std::int32_t ms) {
  const game::RaceTimeText t(std::max(ms, 0));
  std::string s(t.text.data(), static_cast<std::size_t>(t.length));
  if (ms <= 59999) s.erase(0, std::min<std::size_t>(s.size(), ms >= 10000 ? 2 : 3));
  return s;
}

void prepare_split_display(std::int32_t crossing_time) {
  SplitDisplay& d = split_display;
  d.shown_at = static_cast<std::int32_t>(game::millisecond_clock.load());
  d.best_flag = 0;
  // A crossing within a second of the last recorded split is taken to be that split, and its
  // stored duration is shown. Any other crossing shows the time run since the last split.
  std::int32_t v = crossing_time - race_splits.last_clock;
  d.split_flag = race_splits.count > 0 && std::abs(v) < 1000 ? 1 : 0;
  if (d.split_flag != 0) {
    const std::int32_t last = race_splits.count - 1;
    // The count may pass the end of the arrays, so the index stops at 98.
    d.best_flag = race_splits.new_best[static_cast<std::size_t>(std::min<std::int32_t>(last, 98))];
    v = race_splits.durations[static_cast<std::size_t>(std::min<std::int32_t>(last, 98))];
  }
  d.time_text = split_time_text(v);
  d.difference_text.clear();
  d.faster_flag = 0;
  if (d.split_flag == 0 || !is_player_signed_in()) return;
  // The player's record before this race: its first split for the first lap, its best after.
  const std::int32_t column = racing_alone() ? 0 : 1;
  const std::int32_t reference =
      profile_split_time(current_profile, game::current_track, column, race_splits.count >= 2 ? 1 : 0);
  if (reference <= 0) return;
  // With a reference of 42000 ms, a split of 41200 is faster and shows a minus sign with 800 ms. A
  // slower split carries no sign, and a difference of a minute or more is left out.
  d.faster_flag = v < reference ? 1 : 0;
  const std::int32_t diff = std::abs(v - reference);
  if (diff <= 59999) d.difference_text = (d.faster_flag != 0 ? "-" : "") + split_time_text(diff);
}

void draw_split_time(ScreenQuadSink& batcher, std::int64_t clock) {
  const SplitDisplay& d = split_display;
  // The time left, running from 3000 down to 0. A value above 3000 means the clock stands before
  // the popup's start, and nothing is drawn.
  const std::int64_t r = static_cast<std::int64_t>(d.shown_at) - clock + split_popup_ms;
  if (r < 0 || r > split_popup_ms || !is_driving_view(camera_view)) return;
  // Opaque until the last second, then fading: 500 ms left give an alpha of 127.
  const auto a = static_cast<std::uint32_t>(r <= 1000 ? r * 255 / 1000 : 255);
  std::uint32_t colour = red;
  if (d.split_flag != 0) colour = d.best_flag != 0 ? cycle_colour_at(0, 11) : 0xAFFFAAAAu;
  // The fade takes over only once it is below the colour's own alpha. A colour at 0xAF therefore
  // holds until about 686 ms are left and does not brighten first.
  if (a < 255 && a < colour >> 24) colour = with_alpha_byte(colour, a);
  const bool small = camera_view == 3;
  const float factor = small ? 0.4f : 0.7f;
  HudText t =
      text_pen(batcher, font_seven_segment, 1, 320.0f, small ? 225.0f : 75.0f, colour, factor, factor);
  // The font's "?" cell leads the time, as it leads the race timer's.
  t.draw("?" + d.time_text);
  if (d.split_flag == 0 || d.difference_text.empty()) return;
  // The difference is never drawn more opaque than 0xAF, and it fades out together with the time.
  HudText diff =
      text_pen(batcher, font_seven_segment, 1, 320.0f, small ? 205.0f : 45.0f,
               with_alpha_byte(d.faster_flag != 0 ? red : white, a < 175 ? a : 0xAF), factor, factor);
  diff.draw(d.difference_text);
}

std::string race_slot_name(std::size_t slot) {
  if (slot >= game::race_car_count) {
    // A ghost carries its own name, whatever its lap count.
    const GhostRecord* g = slot_ghost(slot);
    if (g == nullptr) return {};
    // The length is bounded by the array, since a name that fills it has no terminator.
    std::string name(g->driver_name.data(), strnlen(g->driver_name.data(), g->driver_name.size()));
    if (name.empty() && g->role == free_role) name = "Free";
    return name;
  }
  const std::uint8_t driver = race_slot_table[slot].driver;
  // Slot 0 also counts as human when its driver code says so, even if its slot kind is not 2.
  const bool human = game::car_sim_records[slot].slot_kind == 2 ||
                     (slot == 0 && driver != driver_empty && (driver & 7) == 0 && driver >= driver_human);
  if (!human) return "Drone";
  if (slot == 0 && is_player_signed_in()) return std::string(current_profile->name_text());
  // A human driver code gives the link row that holds the name. Other codes fall back to row 0.
  const std::size_t link = driver >= driver_human && driver != driver_empty ? (driver - driver_human) & 7 : 0;
  const auto* raw = reinterpret_cast<const char*>(link_slots[link].state.data() + link_state_player_name);
  std::string name(raw, strnlen(raw, 13));
  if (name.empty()) name = fmt::format("Player {:d}", slot + 1);
  return name;
}

// Builds the rows by repeated selection: each round takes the fastest candidate not yet listed.
// Candidates without a time are skipped and get no row.
std::vector<ResultsRow> list_results_rows() {
  // Has to be cleared first, because an entry other than 255 also marks a slot as already listed
  // in the rounds below.
  finish_order.fill(255);
  const std::size_t n =
      std::min<std::size_t>(8 + static_cast<std::size_t>(race_ghost_count), results_slot_count);
  // With other cars in the race a ghost finishing ahead takes no place of its own: the places
  // after it close up.
  const bool several_cars = humans_and_drones() >= 2;
  std::vector<ResultsRow> rows;
  std::int32_t skip = 0;
  for (std::size_t r = 0; r < n; ++r) {
    std::size_t pick = n;
    std::int32_t best = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (finish_order[candidate_slot(i)] != 255) continue;
      const std::int32_t t = candidate_finish_time(i);
      if (t == 0) continue;
      // The strict comparison leaves a tied time with the lower candidate.
      if (pick == n || t < best) {
        pick = i;
        best = t;
      }
    }
    const std::size_t slot = pick == n ? results_slot_count : candidate_slot(pick);
    if (slot >= game::race_car_count && several_cars) skip = 1;
    if (pick == n) continue;
    // With several cars, a ghost that finishes first gets place 0, which is shown without a
    // number, and the car after it gets place 1.
    const auto place = static_cast<std::int32_t>(r) - skip + 1;
    rows.push_back({slot, pick, best, place, (slot < 11 || !several_cars) && place >= 1});
    finish_order[slot] = static_cast<std::uint8_t>(place);
  }
  return rows;
}

// Called for its effect on finish_order as much as for the result, which is the player's place, or
// 0 without one.
std::int32_t list_finish_order() {
  list_results_rows();
  return finish_order[0] == 255 ? 0 : finish_order[0];
}

std::size_t place_sprite_index(std::int32_t place) {
  return static_cast<std::size_t>(std::clamp(place, 1, 8) - 1);
}

void draw_results_standings(ScreenQuadSink& batcher, std::int64_t clock) {
  remove_map_overlay();
  const std::vector<ResultsRow> rows = list_results_rows();
  const std::int32_t place = finish_order[0] == 255 ? 0 : finish_order[0];
  player_finishing_place = static_cast<std::uint8_t>(place);
  constexpr std::uint32_t shadow = 0xAF000000u;
  float y = 340.0f;
  for (const ResultsRow& row : rows) {
    y -= 26.0f;
    const std::uint32_t colour = car_display_colour(row.slot);
    // The player's bar pulses every 256 ms.
    const bool pulse = row.slot == 0 && (clock & 0x100) != 0;
    ScreenQuad bar;
    make_solid_quad(bar, 320.0f, y * 1.25f - 2.0f, 250.0f, 15.0f, colour & 0x00FFFFFFu, pulse ? 44 : 176,
                    pulse ? 7 : 31, quad_vertex_alpha);
    batcher.push_quad(bar);
    if (row.numbered) {
      HudText number = text_pen(batcher, font_digit8, 1, 75.0f, y * 1.25f, white, 0.9f, 0.9f);
      number.shadow_colour = 0xFF888888u;
      number.draw_shadowed(4.0f, fmt::format("{:d}", row.place));
    }
    const std::string name = race_slot_name(row.slot);
    if (!name.empty()) {
      HudText text = text_pen(batcher, font_verdana, 0, 90.0f, (y - 2.0f) * 1.25f, white, 0.68f, 1.0f);
      text.shadow_colour = shadow;
      text.draw_shadowed(2.0f, name);
      // The candidate is the cabinet's index, so it picks the bit in linked_cabinets; the race
      // slot may differ from it.
      if (row.candidate < game::race_car_count && (linked_cabinets & (1u << row.candidate)) != 0)
        draw_player_time_lines(batcher, row.candidate, 140.0f, y - 300.0f);
    }
    const game::RaceTimeText time(row.time);
    HudText t = text_pen(batcher, font_seven_segment, 2, 412.5f, y * 1.25f, white, 0.6f, 0.6f);
    t.shadow_colour = shadow;
    t.draw_shadowed(2.0f, std::string_view(time.text.data(), static_cast<std::size_t>(time.length)));
  }
  // The lamps flash every 128 ms, and stay dark for a winner who crossed the line.
  std::int32_t previous = 0;
  const bool winner = place == 1 && game::car_race_records[0].finished != 0;
  // The condition groups as (flash or winner), so a winner gets the first mask on every frame.
  game::change_lamps(previous, (clock & 0x80) != 0 || winner ? 0x80000000 : 0x7FFFFFFF);
  if ((clock & 0x100) != 0) {
    // The Japanese clutch hint is long: the line moves to the left edge and narrows.
    const bool aside = game::text_language.load() == 4 && clutch_hint_shown != 0;
    HudText over = text_pen(batcher, font_large, aside ? 0 : 1, aside ? 20.0f : 320.0f, 25.0f,
                            cycle_colour_at(0, 11), aside ? 0.8f : 1.0f, 1.0f);
    over.draw(localised_text(66));
  }
  // A player without a place has 0 here and gets neither sprite nor title.
  if (place >= 1 && place <= 8) {
    ScreenQuad sprite;
    make_centered_quad(sprite, hud_textures[place_sprite_index(place)], 320.0f + hud_shift_x, 430.0f, 160.0f,
                       20.0f, 127.5f, 15.5f, 160.0f, 20.0f, white, 0);
    batcher.push_quad(sprite);
    HudText title = text_pen(batcher, font_verdana, 1, 320.0f, 460.0f, white);
    title.draw(localised_text(68));
  }
}

void clear_last_place_shown() { last_place_shown = 0; }

// Set while the results message is chosen and read by draw_results_standings, which moves its
// flashing line aside. The message has to be drawn first for both to agree within a frame.
std::uint8_t clutch_hint_shown = 0;
const game::BootValues clutch_hint_boot_values{boot_resets(), clutch_hint_shown};

// Returns the first of three consecutive text ids, or 0 for no message. The tests run in order of
// priority and the first match wins: a signed-in player at 410 miles gets 84 even if the finish
// also qualifies for 102.
std::int32_t results_message_first_line(const ResultsHintInputs& in) {
  if (!in.signed_in) return 69;
  struct Milestone {
    std::int32_t from, to, first_line;
  };
  // The 2048-mile range alone leaves out both of its ends.
  constexpr std::array<Milestone, 8> milestones{{{100, 120, 78},
                                                 {200, 220, 81},
                                                 {400, 420, 84},
                                                 {1000, 1020, 87},
                                                 {1500, 1520, 90},
                                                 {2049, 2069, 93},
                                                 {5000, 5020, 96},
                                                 {10000, 10020, 99}}};
  // Both ends of a range count, so 100 and 120 miles both give 78 while 121 matches nothing.
  for (const Milestone& m : milestones)
    if (in.miles >= m.from && in.miles <= m.to) return m.first_line;
  if (in.finished && in.qualifies) return 102;
  if (in.landings > 3) return 105;
  if (in.automatic && in.finished) return 111;
  if (!in.automatic && !in.clutch_used) {
    clutch_hint_shown = 1;
    return 108;
  }
  if (in.level == 2 && in.landings == 0) return 114;
  return 0;
}

void draw_results_message(ScreenQuadSink& batcher) {
  // Cleared before the early return, so a qualifying race does not keep the flag of an earlier
  // message.
  clutch_hint_shown = 0;
  if (select_choices.qualifying != 0) return;
  ResultsHintInputs in;
  in.signed_in = is_player_signed_in();
  if (in.signed_in && current_profile != nullptr)
    in.miles = static_cast<std::int32_t>(static_cast<float>(current_profile->mileage) +
                                         game::car_race_records[0].trip_miles);
  in.finished = game::car_race_records[0].finished == 1;
  const std::int32_t track = std::clamp(game::current_track, 0, 6);
  // The table lookup runs only for a finished player, who has a time to compare.
  in.qualifies = in.finished && qualifies_for_options(track, race_slot_finish_time(0),
                                                      track_laps_options[1][static_cast<std::size_t>(track)],
                                                      select_choices.driving_level);
  // The driver analysis counts the race's spins, which the landing hint reads, and keeps the clutch
  // flag of the player's gear changes.
  in.landings = spin_count;
  in.automatic = select_choices.transmission == 1;
  in.clutch_used = (driver_analysis_flags & analysis_uses_clutch) != 0;
  in.level = select_choices.driving_level;
  const std::int32_t first = results_message_first_line(in);
  if (first == 0) return;
  HudText line1 = text_pen(batcher, font_large, 1, 320.0f, 100.0f, cycle_colour_at(1024, 11));
  line1.draw_text_id_shadowed(1.5f, first);
  HudText line2 = text_pen(batcher, font_verdana, 1, 320.0f, 70.0f, white, 0.7f, 0.7f);
  line2.draw_text_id_shadowed(1.5f, first + 1);
  HudText line3 = text_pen(batcher, font_verdana, 1, 320.0f, 50.0f, white, 0.7f, 0.7f);
  line3.draw_text_id_shadowed(1.5f, first + 2);
}

void prepare_standings_list() {
  standings_order.clear();
  // Stamped 3 seconds back, just outside the blink window, so no row starts out blinking.
  row_event_ms.fill(static_cast<std::int32_t>(game::millisecond_clock.load()) - 3000);
  // The list compares the player with the other people racing: the cabinets taking part whose
  // car a player drives, then the ghosts.
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    // The cabinet's bit and a human slot kind are both needed, which keeps drones out of the list.
    if ((linked_cabinets & (1u << c)) != 0 && game::car_sim_records[c].slot_kind == 2)
      standings_order.push_back(static_cast<std::uint8_t>(c));
  }
  for (std::int32_t g = 0; g < race_ghost_count; ++g)
    standings_order.push_back(static_cast<std::uint8_t>(game::race_car_count + static_cast<std::size_t>(g)));
}

std::vector<std::uint8_t> standings_list() { return standings_order; }

// Leaves standings_order empty. prepare_standings_list fills it and reads the ghost count set
// here, so it has to run afterwards.
void reset_race_hud() {
  last_announced_second = -1;
  clear_last_place_shown();
  lead_sound_since = 0;
  leading = 0;
  split_display = SplitDisplay{};
  remembered_finish_times.fill(0);
  finish_order.fill(255);
  row_event_ms.fill(static_cast<std::int32_t>(game::millisecond_clock.load()) - 3000);
  standings_order.clear();
  set_race_ghost_count(ghost_table.count);
  // Installs the split popup as the handler, so a line crossing reaches prepare_split_display
  // through this pointer.
  show_split_time = prepare_split_display;
  build_minimap_sprites();
}

void draw_location_lines(ScreenQuadSink& batcher) {
  if (game::game_mode != mode_race) return;
  const CarLocation& loc = car_locations[0];
  const auto line = [&](float y, std::uint32_t colour, std::string_view text) {
    HudText t = text_pen(batcher, font_verdana, 0, 10.0f, y, colour, 0.7f, 0.7f);
    t.quad_flags = quad_anchor_left;
    t.draw(text);
  };
  // The height and the second name share the row at y 40. The name appears only in height mode 0;
  // in another mode a negative height leaves the row blank.
  if (loc.height_mode != 0 && loc.height >= 0.0f) {
    if (loc.height_mode == 2)
      line(40.0f, loc.second_colour, fmt::format("Half pipe height: {:5.1f}", loc.height));
    else if (loc.height_mode == 1)
      line(40.0f, loc.second_colour, fmt::format("Jump Height: {:.1f}", loc.height));
  } else if (loc.height_mode == 0 && !loc.second_name.empty()) {
    line(40.0f, loc.second_colour, loc.second_name);
  }
  if (!loc.area_name.empty()) line(20.0f, loc.name_colour, loc.area_name);
}

void draw_gear_indicator(ScreenQuadSink& batcher) {
  std::string glyph;
  std::int16_t font = font_shifter;
  // The transmission the car has now: a shifter moved at the start may have switched the choice
  // made on the select screen to manual.
  if (automatic_transmission_option.load() != 0) {
    font = font_autoshift;
    // The automatic font shows "1" before the race, "0" in gear -1 and "2" in every other gear.
    glyph = game::game_mode == mode_pre_race ? "1" : game::car_sim_records[0].gear != -1 ? "2" : "0";
  } else {
    const std::uint8_t gear = game::selected_gear.load();
    // Only 0 to 4 have a glyph here, and a larger value shows as "0".
    glyph = gear < 5 ? std::string(1, static_cast<char>('0' + gear)) : "0";
  }
  HudText t = text_pen(batcher, font, 1, 590.0f, 50.0f, white);
  t.quad_flags = quad_anchor_right;
  t.draw(glyph);
}

// The corners may come in either order, since the half sizes are taken as absolute values.
void make_rect_quad(ScreenQuad& quad, AssetHandle texture, float x_offset, float x1, float y1, float x2,
                    float y2, std::uint32_t colour) {
  make_centered_quad(quad, texture, (x1 + x2) * 0.5f + x_offset, (y1 + y2) * 0.5f, std::fabs(x2 - x1) * 0.5f,
                     std::fabs(y2 - y1) * 0.5f, 127.5f, 63.75f, 127.5f, 63.75f, colour, quad_anchor_left);
}

void draw_wrong_way(ScreenQuadSink& batcher, std::int64_t clock) {
  // Any of these conditions resets the sign, so the next time it comes up it sounds again and
  // starts large at the centre.
  if (wrong_way != 1 || game::game_mode != mode_race || !is_driving_view(camera_view) || explorer_race != 0) {
    wrong_way_since = 0;
    wrong_way_shrink = 0.0f;
    return;
  }
  if (wrong_way_since == 0) {
    // The start time is 0 only before the sign shows, so the sound plays once per appearance.
    play_sound_call(4124);
    wrong_way_since = static_cast<std::int32_t>(clock);
  }
  // The sign stays at full size for one second. It then shrinks at 1.3 a second, which takes about
  // 0.77 s, and the cap of 1/30 s keeps a slow frame from making it jump.
  if (clock - wrong_way_since > 1000) {
    const double frame_s = std::min(game::frame_time_ms.load() / 1000.0, 1.0 / 30.0);
    wrong_way_shrink = std::min(1.0f, wrong_way_shrink + static_cast<float>(1.3 * frame_s));
  }
  const float c = wrong_way_shrink;
  // Centre x, centre y and half height, blended by the shrink: from 320, 142 and 40 at the start
  // to 45, 64 and 15 in the corner. The half width is 1.75 times the half height, so it goes from
  // 70 to 26.25.
  const float e = 320.0f - 275.0f * c, f = 142.0f - 78.0f * c, g = 40.0f - 25.0f * c;
  // Blinks every 256 ms until it has reached its corner.
  const std::uint32_t colour = (clock & 0x100) == 0 || c >= 1.0f ? white : 0x00FFFFFFu;
  const AssetHandle texture = hud_textures[hud_texture_wrong_way];
  if (texture == no_asset) return;
  ScreenQuad q;
  make_rect_quad(q, texture, hud_shift_x, e - 1.75f * g, f - g, e + 1.75f * g, f + g, colour);
  batcher.push_quad(q);
}

void run_hud_frame(ScreenQuadSink& batcher) {
  const std::uint16_t mode = game::game_mode;
  const bool map_mode = mode == mode_race || mode == mode_race_over || mode == mode_results ||
                        mode == mode_pre_race || mode == mode_start_race;
  // Leaving the race modes ends the run, so the next race prepares its HUD afresh.
  if (!map_mode) {
    hud_run_active = false;
    return;
  }
  if (!hud_run_active) {
    prepare_race_hud();
    hud_run_active = true;
  }
  const std::int64_t clock = game::millisecond_clock.load();
  if (hold_hud_assets == 0) {
    update_minimap_marks(clock);
    draw_name_tags(batcher);
    draw_radar(batcher);
    draw_minimap(batcher);
  }
  // The race start shows the map layer alone, without gauges.
  if (mode == mode_start_race) return;
  if (hold_hud_assets != 0) {
    // The message comes before the standings because it decides clutch_hint_shown, which the
    // standings read.
    draw_results_message(batcher);
    draw_results_standings(batcher, clock);
    return;
  }
  // The tachometer, speedometer and trip follow the viewed car, while the gear and location lines
  // belong to car 0.
  const game::CarRaceRecord& viewed = game::car_race_records[game::viewed_car & 7];
  if (mode == mode_race) draw_countdown_timer(batcher, clock);
  draw_tachometer(batcher, viewed.tachometer);
  draw_speedometer(batcher, viewed.speedometer);
  draw_odometers(batcher);
  draw_gear_indicator(batcher);
  draw_location_lines(batcher);
  draw_race_position(batcher);
  draw_standings_list(batcher, clock);
  draw_wrong_way(batcher, clock);
  draw_split_time(batcher, clock);
  if (mode != mode_pre_race) draw_coin_counter(batcher, clock);
}

} // namespace tvl::neov
