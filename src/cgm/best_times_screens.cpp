// The best-times table and name-entry screens of the older game.
#include "cgm/best_times_screens.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include <algorithm>
#include <array>
#include <cstdio>

#include "game/runtime.hpp"
#include "cgm/best_times_behaviours.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/name_entry.hpp"
#include "cgm/name_entry_wheel.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/sound_calls.hpp"
#include "game/digit_font.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/render_state.hpp"
#include "game/scene_lighting.hpp"
#include "game/screen_layout.hpp"
#include "game/standing_screens.hpp"
#include "game/time_text.hpp"

namespace tvl::cgm {

// Opens, draws and closes two screens: a track's best-times table and the name entry for a pending
// time. Opening returns at once if the screen's sprite pointer is already set; otherwise it
// selects the assets, requests fog and hands the standing-screen code a sprite builder and a text
// printer. These pointers thus double as the open flags, and closing empties them again. The typed
// name is kept apart as its own list of glyph sprites, so draw_entered_name can replace it without
// rebuilding the rest.
std::shared_ptr<game::HudSprite> best_times_sprites;
std::shared_ptr<game::HudSprite> name_entry_sprites;
std::vector<std::shared_ptr<game::HudSprite>> entered_name_sprites;
const game::BootValues best_times_screens_boot_values{boot_resets(), best_times_sprites, entered_name_sprites,
                                                      name_entry_sprites};

namespace {

constexpr int font1 = 1;
constexpr int font3 = 3;
constexpr int font1_red = 4;
constexpr int font1_yellow = 5;
constexpr std::int16_t typed_name_priority = 32287;
constexpr std::uint16_t name_entry_closed_sound = 0x805e;

// Rounds to the nearest whole pixel, halves away from zero. Sprite positions use this while
// print() truncates, so 10.6 becomes 11 for a sprite and 10 for text.
std::int32_t rounded(float v) { return static_cast<std::int32_t>(std::lround(v)); }

// Packs one sprite as plain data, with the behaviour's factory in place of an object. What param
// means is up to the behaviour named in the template argument.
template <typename Behaviour>
game::HudSpriteDesc desc(std::string_view texture, float x, float y, std::int32_t param) {
  return {texture, rounded(x), rounded(y), 0, param, game::make_behaviour<Behaviour>};
}

// The banner and the track's name, shared by both screens.
void add_title(std::vector<game::HudSpriteDesc>& d, float track_name_y) {
  const game::ScreenLayout& s = game::screen_layout;
  // The banner is two textures side by side: the second starts 256 scaled units to the right of
  // the first, so both offsets have to change together.
  d.push_back(desc<SlideInTitleBehaviour>("XLNTDRIVER1", s.left, s.inset_top - 2 * s.scale_y, 0));
  d.push_back(
      desc<SlideInTitleBehaviour>("XLNTDRIVER2", s.left + 256 * s.scale_x, s.inset_top - 2 * s.scale_y, 1));
  // The two halves of the track name meet at the centre: the left one starts 256 scaled units
  // before it, the right one exactly on it.
  d.push_back(desc<TrackNameLabelBehaviour>("TRACKNAME4", s.centre_x - 256 * s.scale_x,
                                            s.inset_top + track_name_y, 5));
  d.push_back(desc<TrackNameLabelBehaviour>("TRACKNAME4A", s.centre_x, s.inset_top + track_name_y, 5));
}

std::shared_ptr<game::HudSprite> best_times_screen(game::ScreenBuilder build, game::ScreenPrinter print) {
  // The digit fonts keep the handles of the asset set they were last resolved in; the screen's
  // own set has just been loaded over it, so an old handle may name another texture.
  game::DigitFont::resolve_textures();
  return game::build_standing_screen(std::move(build), std::move(print));
}

void remove_set(std::shared_ptr<game::HudSprite>& set) {
  // The exchange empties the caller's pointer before the removal call runs, so the screen already
  // counts as closed by then. An empty set is skipped, which makes a second close do nothing here.
  if (set) game::remove_overlay_image(std::exchange(set, nullptr));
}

// Sets the scale on the current text cursor, and does nothing when there is none. The rows rely on
// the scale lasting from one print to the next, so code that enlarges text has to set it back. A
// negative x mirrors the glyphs.
void set_scale(float x, float y) {
  if (!game::current_text_cursor) return;
  game::current_text_cursor->scale_x = x;
  game::current_text_cursor->scale_y = y;
}

void print(float x, float y, std::string_view text, std::int64_t param, game::HudSpriteFactory factory) {
  game::print_hud_text(game::text_at(static_cast<std::int32_t>(x)), static_cast<std::int32_t>(y), text, param,
                       factory, -1);
}

std::string time_text(std::uint32_t ms) {
  std::array<char, 9> t{};
  // Capping at the largest signed value keeps a huge unsigned time from turning negative in the
  // cast. The buffer starts as zeros and is read up to its first zero byte, so it has room for
  // eight characters.
  game::format_time_digits(static_cast<std::int32_t>(std::min<std::uint32_t>(ms, 0x7fffffff)), t, 2);
  return std::string(t.data());
}

// The first row of the second column: rank 11 on, or the rows around the last race's rank.
std::int32_t second_column_start(std::int16_t track) {
  // Starting at index 10 shows ranks 11 to 19, the plain continuation of the first column.
  if (track != highlighted_track || highlighted_rank < 20) return 10;
  if (highlighted_rank == unplaced_best_time_rank) return 91;
  // Near the end the window stops moving: from 90 the nine rows end at index 98, printed as rank
  // 99.
  if (highlighted_rank > 91) return 90;
  // Puts the highlighted rank in the fifth of the nine rows: index 25 gives rows 21 to 29.
  return highlighted_rank - 4;
}

void print_best_times(std::int16_t track) {
  const game::ScreenLayout& s = game::screen_layout;
  // A track outside 0 to 6 falls back to the nearest valid table, so 9 reads table 6 and -1 reads
  // table 0.
  const auto t = static_cast<std::size_t>(std::clamp<std::int16_t>(track, 0, best_times_tracks - 1));
  const auto& table = best_times_table[t];
  const auto& fresh = best_time_new_flags[t];
  const game::HudSpriteFactory text = game::make_behaviour<BestTimesTextBehaviour>;
  for (std::int32_t i = 0; i < 10; ++i) {
    const BestTimeEntry& e = table[std::size_t(i)];
    const bool lit = i == highlighted_rank && track == highlighted_track;
    game::select_text_font(lit ? font1_red : fresh[std::size_t(i)] != 0 ? font1_yellow : font1, false);
    const float scale = lit ? 1.25f : 1.0f;
    set_scale(scale, scale);
    const float y = s.top + float(80 + 29 * i) * s.scale_y;
    // The row's number goes to the behaviour, with 128 added for the highlighted row: row 3 passes
    // 3, or 131 when lit. The second column starts at 64, so the two columns never share a value.
    const std::int64_t param = i + (lit ? 128 : 0);
    // The search is bounded by the array, so a name that fills all 9 bytes without a zero still
    // ends there.
    const std::string name(e.name.data(), std::find(e.name.begin(), e.name.end(), '\0'));
    if (e.mirrored != 0) {
      // Mirrored times read mirror-wise: reversed, each glyph flipped.
      set_scale(-scale, scale);
      print(s.left + 45 * s.scale_x, y, copy_reversed(name), param, text);
      // The flip must be undone before the time is printed, or its digits would be mirrored too.
      set_scale(scale, scale);
    } else {
      print(s.left + 45 * s.scale_x, y, name, param, text);
    }
    print(s.left + 180 * s.scale_x, y, time_text(e.time_ms), param, text);
    set_scale(1.0f, 1.0f);
  }
  const std::int32_t start = second_column_start(track);
  for (std::int32_t j = 0; j < 9; ++j) {
    const std::int32_t k = start + j;
    // The start is at most 91, so k reaches 99 at most; the clamp keeps the read inside the table
    // if that ever changes.
    const BestTimeEntry& e = table[std::size_t(std::min(k, best_times_rows - 1))];
    const bool lit = k == highlighted_rank && track == highlighted_track;
    const bool is_new = k < best_times_rows && fresh[std::size_t(k)] != 0;
    game::select_text_font(!is_new ? font1 : lit ? font1_red : font1_yellow, false);
    const float y = s.top + float(98 + 19 * j) * s.scale_y;
    const std::int64_t param = j + 64 + (lit ? 128 : 0);
    // Index 98 is the last row printed from the table, as rank 99, so two digits are enough. Index
    // 99 stands for a time without a place.
    if (k <= 98) {
      char rank[8];
      std::snprintf(rank, sizeof rank, "%2d", int(k + 1));
      print(s.left + 360 * s.scale_x, y, rank, param, text);
      print(s.left + 405 * s.scale_x, y, time_text(e.time_ms), param, text);
    } else {
      print(s.left + 360 * s.scale_x, y, "??", param, text);
      print(s.left + 405 * s.scale_x, y, time_text(pending_best_time), param, text);
    }
  }
}

// The time, the rank, the glyph strip and the name typed so far.
void print_name_entry_text() {
  const game::ScreenLayout& s = game::screen_layout;
  game::select_text_font(font1, true);
  set_scale(2.0f, 2.0f);
  print(s.left + 170 * s.scale_x, s.top + 90 * s.scale_y, time_text(pending_best_time), 0, nullptr);
  char rank[8];
  std::snprintf(rank, sizeof rank, "%3d", int(highlighted_rank + 1));
  print(s.left + 30 * s.scale_x, s.top + 90 * s.scale_y, rank, 0, nullptr);
  set_scale(1.0f, 1.0f);
  for (std::size_t i = 0; i < name_glyphs.size(); ++i) {
    // The strip slides under a fixed centre: the glyph at the cursor lands on centre_x and its
    // neighbours 32 scaled units apart. With the cursor at 5, glyph 7 sits 64 units to the right
    // and glyph 3 as far to the left.
    const float x = s.centre_x + 32 * s.scale_x * float(std::int32_t(i) - name_entry_wheel.cursor);
    // State 0: the strip's first update puts each glyph in its place, since the text cursor lays a
    // glyph printed left of the window's edge where the last one started.
    game::print_hud_text(game::text_at(static_cast<std::int32_t>(x)),
                         static_cast<std::int32_t>(s.centre_y + 23 * s.scale_y), name_glyphs.substr(i, 1),
                         std::int64_t(i), game::make_behaviour<NameEntryGlyphBehaviour>, 0);
  }
  draw_entered_name();
}

} // namespace

// Only the order changes here, "AB1" becoming "1BA"; print_best_times adds the negative x scale
// that flips the glyphs themselves.
std::string copy_reversed(std::string_view name) { return {name.rbegin(), name.rend()}; }

std::vector<game::HudSpriteDesc> build_best_times_sprites() {
  const game::ScreenLayout& s = game::screen_layout;
  std::vector<game::HudSpriteDesc> d;
  add_title(d, 56 * s.scale_y);
  // Row offsets before scaling, shared by the icons and the rank digits so that they line up. The
  // steps are 29 except the one from 99 to 126, which is 27, so a plain multiple of 29 would not
  // give the same rows.
  constexpr float row_y[] = {70, 99, 126, 155, 184, 213, 242, 271, 300, 329};
  for (int i = 0; i < 10; ++i)
    d.push_back(desc<BestTimesIconBehaviour>("HSICON1", s.inset_left + 275 * s.scale_x,
                                             s.inset_top + row_y[i] * s.scale_y, i));
  // Ranks 1 to 9 take one digit sprite each, with params 129 to 137.
  for (int i = 0; i < 9; ++i)
    d.push_back(desc<FixedDigitBehaviour>("DIGIT8", s.inset_left + 10 * s.scale_x,
                                          s.inset_top + row_y[i] * s.scale_y, 129 + i));
  // Rank 10 needs two digits, set 20 units apart around the single-digit column: param 139 on the
  // left and 138 on the right.
  d.push_back(desc<FixedDigitBehaviour>("DIGIT8", s.inset_left - 3 * s.scale_x,
                                        s.inset_top + row_y[9] * s.scale_y, 139));
  d.push_back(desc<FixedDigitBehaviour>("DIGIT8", s.inset_left + 17 * s.scale_x,
                                        s.inset_top + row_y[9] * s.scale_y, 138));
  return d;
}

std::vector<game::HudSpriteDesc> build_name_entry_sprites() {
  const game::ScreenLayout& s = game::screen_layout;
  const float sx = s.scale_x, sy = s.scale_y;
  std::vector<game::HudSpriteDesc> d;
  add_title(d, 60 * sy);
  d.push_back(desc<PanelCropBehaviour>("PANEL02", s.left, s.top + 278 * sy, 0));
  d.push_back(desc<PanelCropBehaviour>("PANEL03", s.left + 256 * sx, s.top + 278 * sy, 0));
  // The table's icons pass their row, 0 to 9, to this same behaviour; 16 lies outside that range
  // and so marks the icon of this screen.
  d.push_back(desc<BestTimesIconBehaviour>("HSICON1", s.left + 400 * sx, s.inset_top + 70 * sy, 16));
  // Each pair is an offset from the centre and the behaviour's param. Params 1 and 3 are the outer
  // arrows at 180 units, 2 and 4 the inner ones at 160.
  constexpr std::pair<float, std::int32_t> arrows[] = {{-180, 1}, {-160, 2}, {160, 4}, {180, 3}};
  for (const auto& [x, param] : arrows)
    d.push_back(desc<NameEntryArrowBehaviour>("HUDARROW", s.centre_x + x * sx, s.centre_y + 20 * sy, param));
  d.push_back(desc<WheelPromptBehaviour>("WHEEL", s.inset_left + 5 * sx, s.inset_bottom - 72 * sy, 0));
  d.push_back(
      desc<ChoosePromptBehaviour>("TURNCHOOSE", s.inset_left + 50 * sx, s.inset_bottom - 100 * sy, 0));
  d.push_back(desc<PedalPromptBehaviour>("PEDAL", s.inset_right - 62 * sx, s.inset_bottom - 72 * sy, 0));
  d.push_back(
      desc<ChoosePromptBehaviour>("PRESSSELECT", s.inset_right - 175 * sx, s.inset_bottom - 100 * sy, 1));
  d.push_back(desc<PromptCountdownDigitBehaviour>("DIGIT6", s.left + 218 * sx, s.top + 292 * sy, 8288));
  d.push_back(desc<PromptCountdownDigitBehaviour>("DIGIT6", s.left + 258 * sx, s.top + 292 * sy, 8289));
  return d;
}

bool open_best_times_table(game::Runtime& app, std::int16_t track) {
  if (best_times_sprites) return true;
  if (!select_screen_assets(app, 2)) return false;
  game::request_fog_mode(4, 120);
  // The printer holds its own copy of track, so it does not depend on this call's argument still
  // existing when it runs.
  best_times_sprites = best_times_screen(build_best_times_sprites, [track] {
    game::select_text_font(font3, true);
    print_best_times(track);
  });
  if (best_times_sprites) best_times_sprites->append_join_prompt();
  return true;
}

void close_best_times_table() {
  game::clear_hud_text();
  remove_set(best_times_sprites);
}

bool open_name_entry(game::Runtime& app) {
  if (name_entry_sprites) return true;
  if (!select_screen_assets(app, 2)) return false;
  game::request_fog_mode(4, 150);
  // Has to come before the screen is built, because the printer places the glyph strip by the
  // wheel's cursor and then draws the typed name.
  reset_name_entry();
  name_entry_sprites = best_times_screen(build_name_entry_sprites, print_name_entry_text);
  return true;
}

void close_name_entry() {
  // draw_entered_name sets a scale of 3 and does not set it back itself.
  set_scale(1.0f, 1.0f);
  game::clear_hud_text();
  entered_name_sprites.clear();
  remove_set(name_entry_sprites);
  play_sound_call(name_entry_closed_sound);
}

void draw_entered_name() {
  // The old name's glyphs leave the screen and the printed-text pool, so that retyping never
  // fills the pool.
  auto& pool = game::hud_text_sprites.sprites;
  for (const std::shared_ptr<game::HudSprite>& sprite : entered_name_sprites) {
    game::remove_overlay_image(sprite);
    const auto it = std::find(pool.begin(), pool.end(), sprite);
    // A glyph may already have left the pool, so the count drops only when one is really erased;
    // this keeps count in step with the list.
    if (it != pool.end()) {
      pool.erase(it);
      --game::hud_text_sprites.count;
    }
  }
  entered_name_sprites.clear();
  const std::string_view name(entered_name.data());
  if (!name.empty() && name_entry_sprites) {
    game::select_text_font(font1_red, false);
    game::current_text_cursor->priority = typed_name_priority;
    set_scale(3.0f, 3.0f);
    // Newly printed glyphs are appended to the pool, so its size beforehand marks where the name
    // begins. With 12 sprites in it and a three-letter name, entries 12 to 14 become the name's
    // glyphs.
    const std::size_t first = game::hud_text_sprites.sprites.size();
    game::print_hud_text(
        game::text_centred,
        static_cast<std::int32_t>(game::screen_layout.top + 140 * game::screen_layout.scale_y), name, 0,
        nullptr, -1);
    // The minimum keeps the start iterator inside the pool even if printing left it shorter than
    // before.
    entered_name_sprites.assign(pool.begin() + std::ptrdiff_t(std::min(first, pool.size())), pool.end());
  }
  game::select_text_font(font1, false);
}

} // namespace tvl::cgm
