// The older game's race-over screen.
#include "cgm/race_over_screen.hpp"

#include "assets/texture_descriptor.hpp"
#include "cgm/attract_screens.hpp"
#include "cgm/best_times_behaviours.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_boot.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_screens.hpp"
#include "cgm/race_state.hpp"
#include "game/boot_reset.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/car_records.hpp"
#include "game/digit_font.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/screen_layout.hpp"
#include "game/standing_screens.hpp"
#include "game/time_text.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tvl::cgm {

// Shows and removes the screen laid over the end of a race, and animates its sprites and printed
// time. show_race_over_screen builds the set from build_race_over_sprites and
// print_race_over_time, and this pointer doubles as the mark that it exists. After that the
// behaviours do the work, reading the game mode, the car records and the countdown on each update.
// The time may be printed while car 0 is still racing, so its glyphs stay hidden until that car
// finishes and then swap in the final digits.
std::shared_ptr<game::HudSprite> race_over_screen;

const game::BootValues race_over_screen_boot_values{boot_resets(), race_over_screen};

namespace {

// The running index of the printed time's glyphs, restarted every frame.
std::int32_t glyph_counter = 0;
// Starts at the highest value so that even frame 0 counts as a new frame and restarts the counter.
std::uint64_t glyph_counter_frame = ~0ull;
const game::BootValues glyph_counter_boot_values{boot_resets(), glyph_counter, glyph_counter_frame};

// Layout units are scaled before the base is added, and the sum is truncated towards zero: base
// 320, -128 units and scale 1.25 give 160.
std::int32_t px(float base, float units) {
  return static_cast<std::int32_t>(base + units * game::screen_layout.scale_x);
}
std::int32_t py(float base, float units) {
  return static_cast<std::int32_t>(base + units * game::screen_layout.scale_y);
}

// Compares with exactly 1 because extend_race_time stores 255 in finished, which must not count as
// a finish.
bool car0_finished() { return game::car_race_records[0].finished == 1; }

} // namespace

// The remainder keeps the viewed car number inside the records. A time of 65430 ms prints as
// "01:05.43", whose eight characters leave the ninth for the terminator.
std::array<char, 9> race_over_time_text() {
  const game::CarRaceRecord& car = game::car_race_records[game::viewed_car % game::car_race_records.size()];
  // The finish announcement clears the running race time and keeps the finish time instead.
  const std::int32_t ms = car.finished == 1 ? static_cast<std::int32_t>(car.finish_value) : car.race_time_ms;
  std::array<char, 9> text{};
  game::format_time_digits(ms, text, 1);
  return text;
}

std::string_view colour_name(std::int32_t colour) {
  static constexpr std::array<std::string_view, 9> names = {"RED",  "GREEN", "BLUE",   "PURPLE", "YELLOW",
                                                            "TEAL", "BLACK", "ORANGE", "WHITE"};
  return colour >= 0 && colour < 9 ? names[static_cast<std::size_t>(colour)] : "??????";
}

// Positions come from screen_layout at the time of the call. M8F05 is the picture for position 0,
// matching the + 5 in WinnerPictureBehaviour. The second GAMEOVER sprite is never seen: its
// behaviour hides it and only waits for a winner.
std::array<game::HudSpriteDesc, 5> build_race_over_sprites() {
  const game::ScreenLayout& l = game::screen_layout;
  return {{
      {"GAMEOVER", px(l.centre_x, -128), py(l.centre_y, -52), 0, 0,
       game::make_behaviour<GameOverPanelBehaviour>},
      {"M8F05", px(l.left, 0), py(l.top, 227), 0, 0, game::make_behaviour<WinnerPictureBehaviour>},
      {"GAMEOVER", px(l.left, 0), py(l.inset_top, 50), 0, 255, game::make_behaviour<WinnerTextBehaviour>},
      {"DIGIT6", px(l.left, 218), py(l.top, 282), 0, 0x4060,
       game::make_behaviour<PromptCountdownDigitBehaviour>},
      {"DIGIT6", px(l.left, 258), py(l.top, 282), 0, 0x4061,
       game::make_behaviour<PromptCountdownDigitBehaviour>},
  }};
}

namespace {

void print_race_over_time() {
  std::int32_t param = -1;
  std::array<char, 9> text{};
  if (car0_finished()) {
    text = race_over_time_text();
    // 16 marks digits that are already final, so RaceTimeGlyphBehaviour does not replace them; -1
    // marks a provisional time.
    param = 16;
  } else {
    game::format_time_digits(game::countdown_elapsed(), text, 1);
  }
  game::select_text_font(4, true);
  game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 2.0f;
  const std::string_view shown(text.data(), std::find(text.begin(), text.end(), '\0') - text.begin());
  game::print_hud_text(game::text_centred, py(game::screen_layout.top, 120), shown, param,
                       game::make_behaviour<RaceTimeGlyphBehaviour>, 0);
  // The text cursor is shared, so its scale and font are put back for whatever prints next.
  game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 1.0f;
  game::select_text_font(3, false);
}

} // namespace

void show_race_over_screen() {
  // Set before the early return, so a repeated call still marks the screen as shown without
  // building a second set.
  race_screens.race_over_shown = 1;
  if (race_over_screen) return;
  game::DigitFont::resolve_textures();
  race_over_screen = game::build_standing_screen(
      [] {
        const std::array<game::HudSpriteDesc, 5> d = build_race_over_sprites();
        return std::vector<game::HudSpriteDesc>(d.begin(), d.end());
      },
      print_race_over_time);
}

void hide_race_over_screen() {
  race_screens.race_over_shown = 0;
  if (!race_over_screen) return;
  game::clear_hud_text();
  std::int32_t previous = 0;
  game::change_lamps(previous, 0x7FFFFFFF);
  game::remove_overlay_image(race_over_screen);
  race_over_screen.reset();
}

bool GameOverPanelBehaviour::update(game::HudSprite& sprite) {
  const std::uint16_t mode = game::game_mode;
  if (sprite.set_hidden(mode == race_over || mode == race_over_wait ? 0 : 1)) return true;
  float w = 0.0f, h = 0.0f;
  if (game::sprite_texture_size(sprite, w, h)) {
    const game::ScreenLayout& l = game::screen_layout;
    sprite.width = 2.0f * w * l.scale_x;
    sprite.height = 2.0f * h * l.scale_y;
    // Centres the panel from the width just computed, so it must follow that assignment: left 0,
    // scale 1 and a texture 128 wide give width 256 and x 128.
    sprite.x = l.left + 256.0f * l.scale_x - sprite.width / 2.0f;
  }
  pulse_transparency(sprite);
  return true;
}

bool WinnerPictureBehaviour::update(game::HudSprite& sprite) {
  const bool hidden = game::solo_race != 0 && (own_cabinet_flags() & cabinet_drones_on) == 0;
  if (sprite.set_hidden(hidden ? 1 : 0)) return true;
  const std::int32_t position = game::car_race_records[0].race_position;
  // The texture changes only with the position: 0 selects M8F05 and 7 selects M8F12. The initial
  // -1 forces a choice on the first visible update.
  if (position != shown_position) {
    shown_position = position;
    const float x = sprite.x;
    sprite.set_texture(fmt::format("M8F{:02d}", position + 5), false);
    sprite.x = x;
  }
  const game::ScreenLayout& l = game::screen_layout;
  sprite.x = l.centre_x - 128.0f * l.scale_x;
  pulse_transparency(sprite);
  return true;
}

bool WinnerTextBehaviour::update(game::HudSprite& sprite) {
  sprite.set_hidden(1);
  if (game::solo_race != 0) return true;
  for (std::size_t car = 0; car < game::car_race_records.size() && car < 8; ++car) {
    const game::CarRaceRecord& r = game::car_race_records[car];
    // Position 0 alone also describes a car merely leading, hence the test for a finish. If the
    // winner is not of slot kind 2, nothing is printed.
    if (game::car_sim_records[car].slot_kind != 2 || r.finished != 1 || r.race_position != 0) continue;
    game::select_text_font(4, false);
    game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 1.5f;
    // Car 0 has its own chosen colour; for the others the slot number is the colour, so car 3 is
    // PURPLE.
    const std::int32_t colour = car == 0 ? car_colour : static_cast<std::int32_t>(car);
    const std::string text = fmt::format("{} car wins!", colour_name(colour));
    game::print_hud_text(game::text_centred, py(game::screen_layout.inset_top, 50), text, -1, nullptr, 0);
    game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 1.0f;
    // Ends the search for a winner, so the text is printed once.
    sprite.remove_behaviour();
    return true;
  }
  return true;
}

bool RaceTimeGlyphBehaviour::update(game::HudSprite& sprite) {
  const std::uint64_t frame = game::frame_counter.load();
  if (frame != glyph_counter_frame) {
    glyph_counter_frame = frame;
    glyph_counter = 0;
  }
  // Glyphs number themselves on their first update, which relies on one print's glyphs all getting
  // it in the same frame and in text order.
  if (index < 0) index = glyph_counter++;
  if (sprite.set_hidden(car0_finished() ? 0 : 1)) return true;
  const std::int32_t r = game::countdown_remaining();
  // Makes a triangle wave of 1024 ms from the remaining time: 1022 gives 255, 768 gives 128, 512
  // gives 0, and below 512 the inverted bits climb again, 256 giving 127 and 0 giving 255.
  const std::int32_t mask = (r & 0x200) == 0 ? -1 : 0;
  sprite.transparency = static_cast<std::uint8_t>((r / 2) ^ mask);
  if (!replaced && sprite.param != 16) {
    // Set even when the final text has no character at this index, so the swap is tried once per
    // glyph.
    replaced = true;
    const std::array<char, 9> text = race_over_time_text();
    if (index < static_cast<std::int32_t>(text.size()) && text[static_cast<std::size_t>(index)] != '\0') {
      game::select_text_font(4, false);
      game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 2.0f;
      sprite.set_glyph(*game::current_text_cursor,
                       static_cast<unsigned char>(text[static_cast<std::size_t>(index)]));
      game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 1.0f;
    }
  }
  sprite.update_draw_state();
  return true;
}

} // namespace tvl::cgm
