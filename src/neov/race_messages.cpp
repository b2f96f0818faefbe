// The cheat messages, music icon, race labels, split times and race timer.
#include "neov/race_messages.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/object_loader_registry.hpp"
#include "audio/neov/sound_globals.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/time_text.hpp"
#include "game/object_tree.hpp"
#include "neov/cheats.hpp"
#include "neov/dob_actions.hpp"
#include "neov/dob_scene.hpp"
#include "neov/player_profile.hpp"
#include "neov/race_hud.hpp"
#include "neov/entry_overlay.hpp"
#include "neov/game_modes.hpp"
#include "neov/hud_text.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/race_finish.hpp"
#include "neov/record_globals.hpp"
#include "neov/recent_times.hpp"
#include "neov/score_tables.hpp"
#include "neov/split_timing.hpp"
#include "neov/track_progress.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tvl::neov {

// Draws the short-lived texts and icons laid over a race and prepares what they show.
// prepare_race_labels fills race_labels and looks up the textures ahead of the drawing, and
// draw_race_timer then only reads the finished strings. The cheat notice and the active cheat list
// share one fade curve and two helpers that pass a single pen along: the heading sets its position
// and colours, and each line continues from the y left behind. The cheat list and the split texts
// are cached in globals and rebuilt on a state change, not on each draw.
RaceLabels race_labels{};
ActiveCheatList active_cheat_list{};
std::array<AssetHandle, hud_texture_count> hud_textures{};

// The order is a contract: load_race_hud_textures stores each handle at its name's index, the
// hud_texture_ constants point into it, and draw_music_icon adds the music cycle to 17. Moving a
// name means changing those indices too.
const std::array<std::string_view, hud_texture_count> hud_texture_names = {
    "PLACE_01", "PLACE_02", "PLACE_03",  "PLACE_04",   "PLACE_05",  "PLACE_06",   "PLACE_07",
    "PLACE_08", "TACH_OFF", "TACH_ON",   "WRONGWAY",   "MPH",       "KPH",        "SPEEDO_FRAME",
    "ZVK",      "ZVK_BW",   "KEYPAD_SM", "MUSIC_FULL", "MUSIC_OFF", "MUSIC_THIRD"};

namespace {

constexpr std::int16_t hud_quad_flags = 9;

std::string time_text(std::int32_t ms) {
  const game::RaceTimeText t(ms);
  return std::string(t.text.data(), static_cast<std::size_t>(t.length));
}

// A negative profile number means no holder and gives an empty name, as does a null lookup. Longer
// names are cut to 13 characters.
std::string holder_name(std::int32_t profile) {
  const PlayerProfile* p = profile >= 0 ? player_profile_at(profile) : nullptr;
  return p != nullptr ? std::string(p->name_text()).substr(0, 13) : std::string();
}

// Bit 0 stands for this cabinet and is masked off, so a mask of 1 gives false and a mask of 5
// gives true.
bool other_cabinets_race() { return (linked_cabinets & ~1u) != 0; }

// The split times shown: up to three, rebuilt when the count changes.
struct SplitText {
  std::string text;
  bool best = false;
  bool equal_best = false;
};
std::array<SplitText, 3> split_texts{};
std::int32_t split_count_seen = 0;
// Stands below the variables it takes because statics within one source file are initialised from
// top to bottom.
const game::BootValues race_messages_boot_values{boot_resets(), race_labels, active_cheat_list,
                                                 hud_textures,  split_texts, split_count_seen};

HudText hud_pen(ScreenQuadSink& batcher, std::int16_t font, float x, float y, std::uint32_t colour,
                float factor) {
  HudText t = text_pen(batcher, font, 0, x, y, colour, factor, factor);
  t.quad_flags = hud_quad_flags;
  return t;
}

} // namespace

MessageFade message_fade(std::uint32_t t0, std::uint32_t now) {
  // Widening to 64 bits lets the remaining time go negative instead of wrapping once now has
  // passed t0 + 2500. At 2000 ms after t0, 500 ms remain, so x is 0.5, alpha 127 and shadow alpha
  // 40; at 2500 ms x is 0 and the message counts as expired.
  const float x = std::clamp(
      static_cast<float>(static_cast<std::int64_t>(t0) + 2500 - static_cast<std::int64_t>(now)) / 1000.0f,
      0.0f, 1.0f);
  if (x <= 0.0f) return {};
  return {false, static_cast<std::uint32_t>(255.0f * x), static_cast<std::uint32_t>(80.0f * x)};
}

std::string_view cheat_kind_text(std::int32_t kind) {
  switch (kind) {
    case 0: return "Enabled";
    case 1: return "Disabled";
    case 2: return "Unlocked";
    default: return "Unknown";
  }
}

void draw_cheat_heading(HudText& pen, std::uint32_t colour, std::uint32_t shadow_alpha, std::int32_t kind,
                        std::size_t count) {
  pen.set_font(font_verdana);
  pen.alignment = 1;
  pen.x = 320.0f;
  pen.y = 115.0f;
  pen.width_factor = 0.75f;
  pen.height_factor = 0.7f;
  pen.colour = colour;
  // The shadow is black with its alpha in the top byte. The cap matters because 256 shifted by 24
  // would lose its only set bit and leave no shadow at all.
  pen.shadow_colour = std::min(shadow_alpha, 255u) << 24;
  pen.draw_shadowed(0.3f, fmt::format("Cheat{} {}", count == 1 ? "" : "s", cheat_kind_text(kind)));
  // Moves the pen below the heading, which is where the first draw_cheat_line picks up its y.
  pen.draw("\n");
}

void draw_cheat_line(HudText& pen, std::string_view text, const std::uint32_t* colour, bool extra_line) {
  pen.set_font(font_12x12);
  pen.x = 320.0f;
  pen.width_factor = 0.75f;
  pen.height_factor = 0.75f;
  // A null colour keeps the one draw_cheat_heading left in the pen, so list lines fade together
  // with their heading.
  if (colour != nullptr) pen.colour = *colour;
  const float y = pen.y;
  pen.draw_shadowed(0.3f, text);
  // Drawing may move the pen, so x and y go back to the line's start. The line break below is then
  // the one thing that advances y, by a step taken at height factor 1.2 instead of the text's
  // 0.75.
  pen.x = 320.0f;
  pen.y = y;
  if (!extra_line) return;
  pen.height_factor = 1.2f;
  pen.draw("\n");
}

void draw_cheat_messages(ScreenQuadSink& batcher) {
  draw_cheat_notice(batcher);
  draw_active_cheat_list(batcher);
}

void draw_cheat_notice(ScreenQuadSink& batcher) {
  // Outside mode_race the notice stays armed but undrawn while its time runs on, so it may already
  // be expired when the race mode returns.
  if (game::game_mode != mode_race || !cheat_notice.armed) return;
  const MessageFade fade = message_fade(cheat_notice.armed_at_ms, game::now_ms<std::uint32_t>());
  if (fade.expired) {
    clear_cheat_notice();
    return;
  }
  // Kind 2, an unlocked cheat, gets a cycling heading colour; the cheat's own text below stays
  // white in either case.
  const std::uint32_t colour =
      with_alpha(cheat_notice.kind == 2 ? cycle_colour_at(0, 10) : white, fade.alpha);
  HudText pen(&batcher);
  draw_cheat_heading(pen, colour, fade.shadow_alpha, cheat_notice.kind, 1);
  const std::uint32_t text_colour = with_alpha(white, fade.alpha);
  draw_cheat_line(pen, cheat_notice.text, &text_colour, false);
}

void build_cheat_list() {
  // Set even when no cheat turns out to be active, so an empty result is remembered and the cheats
  // are not scanned again on each draw.
  active_cheat_list.built = true;
  active_cheat_list.names.clear();
  for (std::size_t row = 0; row < cheat_count; ++row)
    if (is_cheat_active_by_index(row)) active_cheat_list.names.emplace_back(cheat_name(row));
  // The names were copied into the list's own strings above, so this call cannot alter what is
  // displayed.
  if (!active_cheat_list.names.empty()) rescramble_cheat_names();
}

void clear_cheat_list() {
  active_cheat_list.names.clear();
  active_cheat_list.built = false;
}

void arm_active_cheat_list() {
  active_cheat_list.armed = true;
  active_cheat_list.armed_at = game::now_ms<std::uint32_t>();
}

void draw_active_cheat_list(ScreenQuadSink& batcher) {
  const std::uint16_t mode = game::game_mode;
  const bool start_mode = mode == mode_race || mode == mode_start_race || mode == mode_pre_race;
  if (!start_mode || !active_cheat_list.armed) {
    // This is also the clean-up after a fade: expiry only drops armed, and the next draw comes
    // through here and frees the list. Clearing built makes a later arming collect the cheats
    // afresh.
    if (active_cheat_list.built) clear_cheat_list();
    return;
  }
  if (!active_cheat_list.built) build_cheat_list();
  // Leaves before the fade test, so with no active cheats armed stays set and nothing is drawn.
  if (active_cheat_list.names.empty()) return;
  const MessageFade fade = message_fade(active_cheat_list.armed_at, game::now_ms<std::uint32_t>());
  if (fade.expired) {
    active_cheat_list.armed = false;
    return;
  }
  HudText pen(&batcher);
  draw_cheat_heading(pen, with_alpha(white, fade.alpha), fade.shadow_alpha, 0,
                     active_cheat_list.names.size());
  for (const std::string& name : active_cheat_list.names) draw_cheat_line(pen, name, nullptr, true);
}

void draw_music_icon(ScreenQuadSink& batcher) {
  const std::uint16_t mode = game::game_mode;
  if (mode != mode_race && mode != mode_race_over && mode != mode_results && mode != mode_pre_race) return;
  const std::uint8_t cycle = music_state.music_cycle;
  // Cycles 0, 1 and 2 select MUSIC_FULL, MUSIC_OFF and MUSIC_THIRD; a larger value has no icon and
  // must not reach the index below. The icon stays up to 3000 ms after cycle_time.
  if (cycle > 2 || static_cast<std::int32_t>(game::now_ms<std::uint32_t>()) - music_state.cycle_time > 3000)
    return;
  const AssetHandle texture = hud_textures[17 + cycle];
  if (texture == 0 || texture == no_asset) return;
  ScreenQuad q;
  make_centered_quad(q, texture, 24.0f + hud_shift_x, 52.0f, 16.0f, 16.0f, 128.0f, 128.0f, 128.0f, 128.0f,
                     white, 17);
  batcher.push_quad(q);
}

void load_race_hud_textures() {
  for (std::size_t i = 0; i < hud_texture_count; ++i)
    get_texture_handle(hud_textures[i], hud_texture_names[i]);
}

// Walks every scene condition's event list and treats each coin object once. An object may be
// named by several events, and without the seen marks a later event with another parameter could
// undo the visibility chosen by the first.
void setup_track_items(bool show) {
  coins_collected = 0;
  const std::int32_t track = game::current_track;
  // Only an item's first record counts.
  std::vector<bool> seen(dob_instances.size(), false);
  for (SceneCondition* t = scene_conditions; t != nullptr; t = t->next) {
    for (const SceneEvent* item = t->items; item != nullptr; item = item->next) {
      // The range test has to come before the seen lookup, since both seen and dob_instances are
      // indexed by dob_index.
      if (item->action_code != dob_coin || item->dob_index >= dob_instances.size() || seen[item->dob_index])
        continue;
      seen[item->dob_index] = true;
      DobInstance& dob = dob_instances[item->dob_index];
      // Hiding comes first and unconditionally, so an item left visible by an earlier race does
      // not survive when it is already found or show is false.
      dob.active = 0;
      game::object_tree.set_visible(dob.object, 0);
      // An item numbered beyond the profile's found set stays hidden.
      const bool shown = show && item->parameter >= 0 && item->parameter <= 99 &&
                         !PlayerProfile::track_item_found(current_profile, track, item->parameter);
      if (!shown) continue;
      dob.active = 1;
      game::object_tree.set_visible(dob.object, 1);
    }
  }
  if (show) coins_collected = PlayerProfile::count_track_items(current_profile, track);
}

void prepare_race_labels() {
  clear_last_place_shown();
  wrong_way = 0;
  const std::int32_t track = std::clamp(game::current_track, 0, 7);
  // The lap options are read only up to index 6, so track 7 shares the entry of track 6, while the
  // record lookups below still use 7.
  const std::int32_t laps = track_laps_options[1][static_cast<std::size_t>(std::min(track, 6))];
  // An empty time is what hides the first row. The label may keep its old text, because
  // draw_race_timer skips the whole row before reading it.
  race_labels.times[0].clear();
  if (free_game_percentage != 0) {
    const std::int32_t target = free_game_ghost_time(track, other_cabinets_race() ? 1 : 0, laps);
    race_labels.label = "Free!";
    if (target != 0) race_labels.times[0] = time_text(target);
  }
  for (std::size_t row = 1; row < 3; ++row) {
    race_labels.times[row].clear();
    race_labels.holders[row].clear();
  }
  ScoreEntry best{};
  best_race_entry(track, best);
  if (best.value != 0) {
    // Bits 16-20 of the descriptor hold the laps the record was driven over. A record over 5 laps
    // is not shown for a 3-lap race, as the times don't compare; the best split below is shown
    // regardless of the lap count.
    if (static_cast<std::int32_t>((best.descriptor >> 16) & 0x1F) == laps) {
      race_labels.times[1] = time_text(best.value);
      race_labels.holders[1] = holder_name(best.profile);
    }
    ScoreEntry split{};
    best_split_entry(track, split);
    race_labels.times[2] = time_text(split.value);
    race_labels.holders[2] = holder_name(split.profile);
  }
  load_race_hud_textures();
  prepare_standings_list();
}

void draw_split_times(ScreenQuadSink& batcher) {
  const std::int32_t n = split_count();
  // Texts and flags are computed only when the count changes. A count back at 0 is stored as well,
  // so the first split of the next race is seen as a change.
  if (n != split_count_seen) {
    split_count_seen = n;
    for (std::int32_t i = 0; n > 0 && i < std::min(n, 3); ++i) {
      // Maps a row to a split so that the last three remain: with n = 5, rows 0 to 2 show splits
      // 2, 3 and 4; with n = 2 they show 0 and 1.
      const std::int32_t s = n < 3 ? i : i + n - 3;
      const std::int32_t v = race_split_time(s);
      split_texts[static_cast<std::size_t>(i)] = {"?" + time_text(v), split_is_best(s),
                                                  v == race_best_split()};
    }
  }
  // With y pointing up, the oldest of the shown splits is on top and the newest at the bottom, all
  // beneath the timer at 455.
  constexpr std::array<float, 3> rows{437.5f, 420.625f, 403.75f};
  for (std::int32_t i = 0; i < std::min(n, 3); ++i) {
    const SplitText& s = split_texts[static_cast<std::size_t>(i)];
    const std::uint32_t colour = s.best ? cycle_colour_at(0, 11) : s.equal_best ? 0xAFFF5555u : 0xAFFFAAAAu;
    hud_pen(batcher, font_seven_segment, 18.75f, rows[static_cast<std::size_t>(i)], colour, 0.4f)
        .draw(s.text);
  }
}

void draw_race_timer(ScreenQuadSink& batcher) {
  const std::uint16_t mode = game::game_mode;
  if (mode != mode_race && mode != mode_load_race && mode != mode_pre_race) return;
  const std::int32_t e = game::countdown_elapsed();
  std::uint32_t colour = 0xFF0000FFu;
  // Before the start the timer counts down from 3000 ms. In the other two modes it counts up until
  // the viewed car has a finish time, where 0 means not finished, and then holds that time.
  std::int32_t value = 3000 - e;
  if (mode != mode_pre_race) {
    colour = 0xAFFFFFFFu;
    const std::int32_t finish = race_slot_finish_time(game::viewed_car);
    value = finish != 0 ? finish : e;
  }
  hud_pen(batcher, font_seven_segment, 18.75f, 455.0f, colour, 0.4f)
      .draw("?" + time_text(std::max(value, 0)));
  // Only mode_race ages the labels; while loading or counting down a stays 0, which keeps them at
  // full strength.
  const std::int32_t a = mode == mode_race ? e : 0;
  const bool labels_shown = a < 3000;
  // The colours carry alpha 0xAF, which is 175, so the fade starts at 1000 ms without a jump. At
  // 2000 ms it gives 1000 / 2000 * 175 = 87.
  const auto faded = [&](std::uint32_t c) {
    if (a <= 1000) return c;
    return with_alpha(c, static_cast<std::uint32_t>(static_cast<float>(3000 - a) / 2000.0f * 175.0f));
  };
  // Indexed by label row, not by height: the best race time sits level with the timer at 455 and
  // the best split level with the first split at 437.5.
  constexpr std::array<std::pair<float, std::uint32_t>, 3> rows{
      {{420.0f, 0xAF33FF33u}, {455.0f, 0xAF3333FFu}, {437.5f, 0xAFFF5555u}}};
  for (std::size_t row = 0; row < 3; ++row) {
    if (race_labels.times[row].empty()) continue;
    const auto [y, c] = rows[row];
    hud_pen(batcher, font_seven_segment, 70.0f, y, c, 0.4f).draw(race_labels.times[row]);
    // From 3000 ms on only the label or holder text disappears; the time itself stays for the rest
    // of the race.
    if (!labels_shown) continue;
    hud_pen(batcher, font_12x12, 117.5f, y, faded(c), 0.8f)
        .draw(row == 0 ? race_labels.label : race_labels.holders[row]);
  }
}

} // namespace tvl::neov
