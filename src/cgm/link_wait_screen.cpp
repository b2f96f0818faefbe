// The older game's track select panel and the select hints it shares with the selection panel.
#include "cgm/link_wait_screen.hpp"

#include "assets/object_loader_registry.hpp"
#include "cgm/best_times_behaviours.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_boot.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/car_select_room.hpp"
#include "cgm/race_state.hpp"
#include "game/boot_reset.hpp"
#include "game/digit_font.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/live_settings.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/screen_layout.hpp"
#include "game/standing_screens.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tvl::cgm {

// Builds the track select panel as one chain of HUD sprites and takes it down again, with
// link_wait_screen holding the chain while it is up. The builder gives textures, starting places
// and params; from then on the sprites' behaviours read shared state in their updates and set
// place, cell or visibility themselves. That state is the race entries, the current and confirmed
// track, this cabinet's flags and the countdown, whose bits also time the blinking. The select
// hints are appended by a separate function so that another panel's list can end with them too.
std::shared_ptr<game::HudSprite> link_wait_screen;

const game::BootValues link_wait_screen_boot_values{boot_resets(), link_wait_screen};

namespace {

constexpr std::uint8_t japanese = 4;

bool japanese_text() { return game::text_language.load() == japanese; }

// Entry 0 stands for this cabinet: its icon below takes car_colour, while the other entries take
// their own number as colour.
std::int32_t announced_track() { return game::race_entries[0].track; }

std::int32_t remaining() { return game::countdown_remaining(); }

// Base is already in screen pixels and only the units are scaled. With a left edge of 100 and a
// scale of 2, 5 units give 110; fractions are cut off.
std::int32_t px(float base, float units) {
  return static_cast<std::int32_t>(base + units * game::screen_layout.scale_x);
}
std::int32_t py(float base, float units) {
  return static_cast<std::int32_t>(base + units * game::screen_layout.scale_y);
}

bool prompt_shown(std::int64_t param) { return param == 0 ? track_chosen != 0 : transmission_chosen != 0; }

// The value falls from 255 to 0 as the countdown runs and jumps back up after each 1024 counts:
// 1020 left gives 255, 512 gives 128, 1024 gives 0.
void blink_with_countdown(game::HudSprite& sprite) {
  sprite.transparency = static_cast<std::uint8_t>((remaining() / 4) % 256);
  sprite.update_draw_state();
}

} // namespace

// Rows count down from the top of the panel. Track 0 gives row 3 and track 3 row 0; track 4 gives
// row 0 and track 7 row 3.
std::int32_t track_row(std::int32_t track) { return track <= 3 ? 3 - track : track - 4; }

float track_column_x(std::int32_t track) { return track <= 3 ? 12.0f : 448.0f; }

// Masking with 3 turns tracks 4 to 7 into rows 0 to 3, so track 5 lands at (400, 72). On the left,
// track 0 lands at (35, 208). Callers clamp the track to 0..7 first.
std::pair<float, float> track_label_position(std::int32_t c) {
  if (c > 3) return {400.0f, 68.0f * static_cast<float>(c & 3) + 4.0f};
  if (c == 3) return {41.0f, 3.0f};
  return {35.0f, 68.0f * static_cast<float>(3 - c) + 4.0f};
}

// Wheel and pedal hints hang from the inset edges with negative offsets, while the two digits are
// measured from the panel's own corner.
void append_select_hints(std::vector<game::HudSpriteDesc>& out) {
  const game::ScreenLayout& l = game::screen_layout;
  out.push_back({"WHEEL", px(l.inset_left, 5), py(l.inset_bottom, -72), 0, 0,
                 game::make_behaviour<WheelPromptBehaviour>});
  out.push_back({"TURNCHOOSE", px(l.inset_left, 50), py(l.inset_bottom, -100), 0, 0,
                 game::make_behaviour<ChoosePromptBehaviour>});
  out.push_back({"PEDAL", px(l.inset_right, -62), py(l.inset_bottom, -72), 0, 0,
                 game::make_behaviour<PedalPromptBehaviour>});
  out.push_back({"PRESSSELECT", px(l.inset_right, -175), py(l.inset_bottom, -100), 0, 1,
                 game::make_behaviour<ChoosePromptBehaviour>});
  out.push_back({"DIGIT6", px(l.left, 218), py(l.top, 292), 0, 96,
                 game::make_behaviour<PromptCountdownDigitBehaviour>});
  out.push_back({"DIGIT6", px(l.left, 258), py(l.top, 292), 0, 97,
                 game::make_behaviour<PromptCountdownDigitBehaviour>});
}

std::vector<game::HudSpriteDesc> build_link_wait_sprites() {
  const game::ScreenLayout& l = game::screen_layout;
  std::vector<game::HudSpriteDesc> d;
  d.push_back({"PANEL00", px(l.left, 0), py(l.top, 0), 0, -1, nullptr});
  d.push_back({"PANEL01", px(l.left, 256), py(l.top, 0), 0, -1, nullptr});
  d.push_back({"PANEL02", px(l.left, 0), py(l.top, 256), 0, -1, nullptr});
  d.push_back({"PANEL03", px(l.left, 256), py(l.top, 256), 0, -1, nullptr});
  // The cursor, the track label and the icons start at provisional places; their updates work out
  // the real ones from the chosen track.
  d.push_back(
      {"CARICONGLOW", px(l.left, 0), py(l.top, 0), 0, 0, game::make_behaviour<SelectCursorBehaviour>});
  d.push_back(
      {"LINKLIGHT", px(l.left, 80), py(l.top, 50), 0, 0, game::make_behaviour<LinkedChoiceBlinkBehaviour>});
  d.push_back({"SOLO", px(l.left, 85), py(l.top, 46), 0, 0, game::make_behaviour<LinkPanelItemBehaviour>});
  d.push_back(
      {"BLACK2", px(l.left, 0), py(l.top, 0), 255, 3, game::make_behaviour<TransmissionChoiceBehaviour>});
  // The param of -1 matches no track, so the first update is sure to load the picture, including
  // the Japanese one.
  d.push_back(
      {"TRKPIC01", px(l.left, 152), py(l.top, 12), 0, -1, game::make_behaviour<TrackPictureBehaviour>});
  d.push_back({"TRKNUMBER1", px(l.left, 0), py(l.top, 0), 0, -1, game::make_behaviour<TrackLabelBehaviour>});
  // The param is the race entry the icon shows: 0 to 3 here, 4 to 7 in the next loop.
  for (int k = 0; k < 4; ++k)
    d.push_back({"CARICON", px(l.left, 12.0f + 14.0f * static_cast<float>(k)), py(l.top, 12), 0, k,
                 game::make_behaviour<LinkedPlayerIconBehaviour>});
  for (int k = 0; k < 4; ++k)
    d.push_back({"CARICON", px(l.left, 12.0f + 14.0f * static_cast<float>(k)), py(l.top, 36), 0, 4 + k,
                 game::make_behaviour<LinkedPlayerIconBehaviour>});
  append_select_hints(d);
  // Counterpart of the two printed lines, shown when the text is Japanese.
  d.push_back({"JWAITJOIN", px(l.centre_x, -128), py(l.inset_bottom, -85), 0, 0,
               game::make_behaviour<LocalisedPromptBehaviour>});
  return d;
}

namespace {

void print_link_wait_prompts() {
  game::select_text_font(3, false);
  // Leaves before the scale is touched, so there is nothing to restore on this path.
  if (japanese_text()) return;
  game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 0.75f;
  const game::ScreenLayout& l = game::screen_layout;
  game::print_hud_text(game::text_centred, py(l.inset_bottom, -170), "WAITING FOR OTHERS", 0,
                       game::make_behaviour<PromptBlinkBehaviour>, 0);
  game::print_hud_text(game::text_centred, py(l.inset_bottom, -137), "TO JOIN", 0,
                       game::make_behaviour<PromptBlinkBehaviour>, 0);
  // The text cursor is shared, so the scale has to go back to 1 or later text would print at three
  // quarters size.
  game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 1.0f;
}

} // namespace

// Acts only on a change, so it can be called repeatedly with the same value without rebuilding the
// panel.
void show_link_wait_screen(bool show) {
  if (show && !link_wait_screen) {
    game::DigitFont::resolve_textures();
    link_wait_screen = game::build_standing_screen(build_link_wait_sprites, print_link_wait_prompts);
    // Set on building alone; a repeated show request does not restart the 16 seconds.
    game::set_countdown(16000);
  } else if (!show && link_wait_screen) {
    game::clear_hud_text();
    // The chain is handed over for removal before the pointer is dropped, and the empty pointer is
    // what lets the next show build again.
    game::remove_overlay_image(link_wait_screen);
    link_wait_screen.reset();
  }
}

// Normal cells start at 1 and the blinking set lies 9 further on: colour 3 gives cell 4, or 13
// when blinking. Colour 255 becomes -1 as a signed byte and so gives cell 0, or 9.
void set_car_icon_colour(game::HudSprite& sprite, std::int32_t colour, bool blink) {
  sprite.set_hidden(0);
  sprite.set_cell(static_cast<std::int8_t>(colour) + 9 * (blink ? 1 : 0) + 1, 12, 24);
}

bool SelectCursorBehaviour::update(game::HudSprite& sprite) {
  const std::int32_t t = announced_track();
  const game::ScreenLayout& l = game::screen_layout;
  // The frame sits 5 units left of and 4 above the column's icon origin, so track 0 puts it at (7,
  // 209) units.
  sprite.x = l.left + (track_column_x(t) - 5.0f) * l.scale_x;
  sprite.y = l.top + (67.0f * static_cast<float>(track_row(t)) + 12.0f - 4.0f) * l.scale_y;
  sprite.set_cell(0, 22, 32);
  // Bit 0x100 flips every 256 counts, which makes the cursor blink until the track is confirmed;
  // then it stays at 255.
  sprite.transparency = track_chosen != 0 || (remaining() & 0x100) != 0 ? 255 : 0;
  sprite.update_draw_state();
  return true;
}

// Lit while another entry has picked the same track as this cabinet, blinking on bit 0x80 of the
// countdown. A solo cabinet skips the search and keeps the light hidden, which leaves the spot to
// the solo sign.
bool LinkedChoiceBlinkBehaviour::update(game::HudSprite& sprite) {
  bool shown = false;
  if ((own_cabinet_flags() & cabinet_solo) == 0)
    for (std::size_t k = 1; k < 8; ++k) {
      const game::RaceEntry& e = game::race_entries[k];
      // The mask tests two bits at once: 0x80 must be set and 0x08 clear.
      if (e.track == announced_track() && (e.flags & 0x88) == 0x80) shown = true;
    }
  sprite.set_hidden(shown && (remaining() & 0x80) == 0 ? 0 : 1);
  return true;
}

bool LinkPanelItemBehaviour::update(game::HudSprite& sprite) {
  sprite.set_hidden((own_cabinet_flags() & cabinet_solo) != 0 ? 0 : 1);
  return true;
}

bool TrackPictureBehaviour::update(game::HudSprite& sprite) {
  const std::int32_t track = std::clamp(game::current_track, 0, 7);
  // The name is needed on each update for the room's screen below, even when the sprite keeps its
  // texture. Track 2 gives TRKPIC03, or JTRKPIC03 with Japanese text.
  const std::string name = fmt::format("{}TRKPIC0{:d}", japanese_text() ? "J" : "", track + 1);
  // The param remembers the last track shown, so the texture is set again only when the track
  // changes.
  if (track != sprite.param) {
    sprite.set_texture(name, false);
    sprite.param = track;
  }
  const game::ScreenLayout& l = game::screen_layout;
  sprite.mirrored = mirror_track & 1;
  // A mirrored picture is moved 3 units right, to 155.
  sprite.x = l.left + (152.0f + (sprite.mirrored != 0 ? 3.0f : 0.0f)) * l.scale_x;
  sprite.update_draw_state();
  // Shows the same picture on the selection room's screen object. The range test covers a missing
  // node, and a texture that cannot be found leaves the object as it was.
  if (select_room.screen >= 0 && select_room.screen < game::object_tree.node_count()) {
    AssetHandle handle = no_asset;
    get_texture_handle(handle, name);
    if (asset_handle_valid(handle)) {
      game::object_tree.set_texture_bank(select_room.screen, asset_handle_loader(handle));
      game::object_tree.set_texture_override(select_room.screen, asset_handle_index(handle));
    }
  }
  return true;
}

bool TrackLabelBehaviour::update(game::HudSprite& sprite) {
  static constexpr std::string_view names[] = {"TRKNUMBER1", "TRKNUMBER2", "TRKNUMBER3", "TRKNUMBER4",
                                               "TRKNUMBER5", "TRKNUMBER6", "TRKNUMBER7", "TRKNUMBER8"};
  const std::int32_t c = std::clamp(game::current_track, 0, 7);
  sprite.select_texture_from_list(c, names, 7);
  const auto [x, y] = track_label_position(c);
  const game::ScreenLayout& l = game::screen_layout;
  sprite.x = l.left + x * l.scale_x;
  sprite.y = l.top + y * l.scale_y;
  sprite.update_draw_state();
  return true;
}

// The entry number sets both offsets: four icons across, 14 units apart, and 6 units further down
// per entry. Entry 5 on track 2 lands at (26, 109) units: 12 + 14 across and 67 + 30 + 12 down.
bool LinkedPlayerIconBehaviour::update(game::HudSprite& sprite) {
  const auto b = static_cast<std::size_t>(sprite.param & 0xF) & 7;
  const game::RaceEntry& e = game::race_entries[b];
  const bool solo = (own_cabinet_flags() & cabinet_solo) != 0;
  // The own icon needs the joined flag as well; the others are also hidden while this cabinet
  // plays solo.
  if ((e.flags & cabinet_joined) == 0 || (b != 0 && solo)) {
    sprite.set_hidden(1);
    return true;
  }
  const game::ScreenLayout& l = game::screen_layout;
  sprite.x = l.left + (track_column_x(e.track) + 14.0f * static_cast<float>(sprite.param & 3)) * l.scale_x;
  sprite.y = l.top + (67.0f * static_cast<float>(track_row(e.track)) + 6.0f * static_cast<float>(b) + 12.0f) *
                         l.scale_y;
  // A car_colour of 8 is passed on as 255, which picks the cell before colour 0.
  const std::int32_t colour = b != 0 ? static_cast<std::int32_t>(b) : (car_colour == 8 ? 255 : car_colour);
  set_car_icon_colour(sprite, colour, (e.flags & cabinet_choosing) != 0 && (remaining() & 0x100) != 0);
  sprite.update_draw_state();
  return true;
}

bool PromptBlinkBehaviour::update(game::HudSprite& sprite) {
  if (sprite.set_hidden(prompt_shown(sprite.param) ? 0 : 1)) return true;
  blink_with_countdown(sprite);
  return true;
}

// Asks for the language on each update, and hides the sprite whenever the text is not Japanese.
bool LocalisedPromptBehaviour::update(game::HudSprite& sprite) {
  if (sprite.set_hidden(japanese_text() && prompt_shown(sprite.param) ? 0 : 1)) return true;
  blink_with_countdown(sprite);
  return true;
}

} // namespace tvl::cgm
