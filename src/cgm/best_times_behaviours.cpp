// Best-times, name-entry and prompt sprite behaviours of the older game.
#include "cgm/best_times_behaviours.hpp"

#include <algorithm>
#include <string>

#include "assets/texture_descriptor.hpp"
#include "cgm/best_times_table.hpp"
#include "cgm/car_select.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/hud_layout.hpp"
#include "cgm/name_entry_wheel.hpp"
#include "game/digit_font.hpp"
#include "game/game_clock.hpp"
#include "game/live_settings.hpp"
#include "game/race_state.hpp"
#include "game/screen_layout.hpp"

namespace tvl::cgm {

namespace {

// The sprite's texture size in texels; 0 x 0 for a sprite without a texture.
std::array<float, 2> texture_size(const game::HudSprite& sprite) {
  // The handle is tested before the header is dereferenced. Callers multiply the result into a
  // size, so a sprite without a texture gets size zero.
  if (!asset_handle_valid(sprite.handle)) return {0.0f, 0.0f};
  const TextureDescriptor& t = *game::texture_header_by_key(sprite.handle);
  return {float(t.width), float(t.height)};
}

// Each of the two modes has its own confirmation flag; in any other mode the answer is false.
bool choice_confirmed() {
  return (game::game_mode == 4 && game::car_choice_confirmed != 0) ||
         (game::game_mode == 6 && game::linked_choice_confirmed != 0);
}

} // namespace

bool SlideInTitleBehaviour::update(game::HudSprite& sprite) {
  // Bit 0x10 records that the name has been changed, so the "J" is put in front once and not on
  // every update.
  if (game::text_language.load() == game::japanese_language && (sprite.param & 0x10) == 0) {
    sprite.param |= 0x10;
    sprite.set_texture("J" + sprite.texture_name, true);
  }
  // state holds the distance still to slide, and a negative value starts the slide just left of
  // the area. The speed grows each update. With a scale and frame factor of 1 and an offset of
  // 640, the next offsets are 639 and 637 while the speed goes 1, 1.4, 1.8. The title rests once
  // the remaining distance is below the speed.
  std::int64_t offset = sprite.state;
  if (offset < 0) {
    offset = static_cast<std::int32_t>(game::hud_area_left + game::hud_area_width);
    speed = game::scale_by_frame_time(game::hud_scale_x);
  } else if (float(offset) >= speed) {
    offset = static_cast<std::int32_t>(float(offset) - speed);
    speed += game::scale_by_frame_time(0.4f * game::hud_scale_x);
  }
  sprite.state = offset;
  sprite.x = 16.0f * game::hud_scale_x + game::hud_area_left - float(offset);
  if ((sprite.param & 0xf) == 1) sprite.x += 242.0f * game::hud_scale_x;
  sprite.update_draw_state();
  return true;
}

bool TrackNameLabelBehaviour::update(game::HudSprite& sprite) {
  sprite.set_cell(game::current_track, 256, 16);
  sprite.remove_behaviour();
  return true;
}

// The flags in param choose the path. 0x10 shows the chosen car's icon once at double size.
// Without flags, the low four bits name a row of the current track's table; that update picks the
// icon and sets 0x20, and later updates only step the fly-in.
bool BestTimesIconBehaviour::update(game::HudSprite& sprite) {
  if ((sprite.param & 0x10) != 0) {
    // The icon is selected before its size is read, because the size comes from the newly set
    // texture.
    sprite.select_best_times_icon(game::chosen_car);
    const auto [w, h] = texture_size(sprite);
    sprite.width = game::hud_scale_x * 2.0f * w;
    sprite.height = game::hud_scale_y * 2.0f * h;
    sprite.update_draw_state();
    sprite.remove_behaviour();
    return true;
  }
  if ((sprite.param & 0x20) != 0) {
    step(sprite);
    return true;
  }
  const auto track = std::clamp<std::int32_t>(game::current_track, 0, best_times_tracks - 1);
  const BestTimeEntry& entry = best_times_table[std::size_t(track)][std::size_t(sprite.param & 0xf)];
  sprite.mirrored = entry.mirrored != 0 ? 1 : 0;
  // The icon index replaces the param word; the fly-in's start point in its high half is kept so
  // the icon flies in from where attach placed it.
  const std::int64_t start = sprite.param & ~std::int64_t{0xffffffff};
  sprite.select_best_times_icon(entry.car_model & 0xf);
  sprite.param = start | (sprite.param & 0xffffffff) | 0x20;
  return true;
}

bool FixedDigitBehaviour::update(game::HudSprite& sprite) {
  const auto d = static_cast<std::int32_t>(sprite.param & 0xf);
  // Values 10 to 15 fold back to 0 to 5, so 12 shows as 2.
  sprite.set_digit(d < 10 ? d : d - 10);
  sprite.remove_behaviour();
  return true;
}

bool PanelCropBehaviour::update(game::HudSprite& sprite) {
  if (asset_handle_valid(sprite.handle)) {
    const TextureDescriptor& t = *game::texture_header_by_key(sprite.handle);
    sprite.crop_panel(t.width, t.height);
  }
  // Removed even without a valid texture, in which case the panel stays uncropped.
  sprite.remove_behaviour();
  return true;
}

bool NameEntryArrowBehaviour::update(game::HudSprite& sprite) {
  const NameEntryWheel& wheel = name_entry_wheel;
  // A param of 0 to 2 is a left arrow, 3 and above a right one; the left arrow reuses the same
  // picture mirrored.
  const bool left = sprite.param <= 2;
  const std::uint8_t side = left ? wheel.turning_left : wheel.turning_right;
  if (left) {
    sprite.mirrored = 1;
    sprite.update_draw_state();
  }
  // An arrow blinks in 256 ms phases only while its side is turning; otherwise h stays 0 and it is
  // steady.
  std::uint8_t h = 0;
  if ((game::millisecond_clock.load() & 0x100) != 0)
    h = left ? (wheel.turning_left != 0 ? 1 : 0) : wheel.turning_right;
  if (sprite.set_hidden(h)) return true;
  // An arrow disappears when the visible window already reaches the first or last glyph on its
  // side.
  const bool at_end = (sprite.param < 3 && wheel.first_visible == 0) ||
                      (sprite.param >= 3 && wheel.last_visible == name_entry_last_glyph);
  if (sprite.set_hidden(at_end ? 1 : 0)) return true;
  const float height = texture_size(sprite)[1];
  sprite.height = (side == 1 ? 2.0f : 1.0f) * height * game::hud_scale_y;
  sprite.transparency = side == 1 ? 0 : 128;
  sprite.update_draw_state();
  return true;
}

bool BestTimesTextBehaviour::update(game::HudSprite& sprite) {
  if ((sprite.param & 0x80) != 0) {
    // A pulse with a period of 1024 ms.
    const std::int32_t r = game::countdown_remaining();
    const std::int32_t mask = (r & 0x200) == 0 ? ~0 : 0;
    // Bit 0x200 picks the rising or falling half. A remaining time of 0 gives 255, 256 gives 127,
    // 511 and 512 give 0, and 1023 gives 255 again, so the pulse has no jump.
    sprite.transparency = static_cast<std::uint8_t>((r >> 1) ^ mask);
    sprite.update_draw_state();
  }
  step(sprite);
  return true;
}

// param is the glyph's index. In state, 0x200 means the glyph has been placed and 0x100 that it
// wears the yellow font.
bool NameEntryGlyphBehaviour::update(game::HudSprite& sprite) {
  NameEntryWheel& wheel = name_entry_wheel;
  const bool selected = sprite.param == wheel.cursor && wheel.turning_left == 0 && wheel.turning_right == 0;
  const std::int64_t old_state = sprite.state;
  sprite.height = texture_size(sprite)[1] * game::hud_scale_y / (selected ? 1.0f : 2.0f);
  sprite.transparency = selected && (game::millisecond_clock.load() & 0x80) != 0 ? 255 : 0;

  const float centre = float(std::int16_t(wheel.first_visible + wheel.last_visible)) * -0.5f;
  std::int16_t step = 0;
  if ((old_state & 0x200) == 0) {
    wheel.scroll_step = 0;
    // Glyphs stand 32 units apart around the middle of the visible window. With glyphs 0 to 12
    // visible, centre is -6 and glyph 6 lands on the screen centre.
    sprite.x = (centre + float(sprite.param)) * 32.0f * game::hud_scale_x + game::screen_centre_x;
    sprite.state |= 0x200;
  } else if (sprite.param != 0) {
    // Glyph 0 works out the step and stores it in the wheel; the others copy it, which keeps the
    // row evenly spaced.
    step = wheel.scroll_step;
  } else {
    // Glyph 0 eases the wheel towards its place, at most 8 units a frame faster or slower.
    const auto d =
        static_cast<std::int32_t>(centre * 32.0f * game::hud_scale_x + game::screen_centre_x - sprite.x);
    // Aims at half the remaining distance. A distance of 1 is kept as 1, since halving it would
    // give 0 and stop the wheel one unit short.
    const std::int16_t t = static_cast<std::int16_t>(d == 1 ? 1 : d >> 1);
    const auto previous = static_cast<std::int16_t>(wheel.previous_step);
    const auto diff = static_cast<std::int16_t>(previous - t);
    std::int16_t adjust = 0;
    // The speed closes half of its gap to the target, limited to 8. With a previous step of 0 and
    // a target of 50 the new step is 8; with 20 and 5 the gap of 15 gives 7 and the step is 13.
    if (diff > 17) {
      adjust = 8;
    } else if (diff > 1) {
      adjust = static_cast<std::int16_t>(diff >> 1);
    } else if (diff == 1) {
      adjust = 1;
    } else if (diff < 0) {
      adjust = static_cast<std::int16_t>(std::max(diff >> 1, -8));
    }
    step = static_cast<std::int16_t>(previous - adjust);
    wheel.scroll_step = step;
    wheel.previous_step = static_cast<std::uint16_t>(step);
  }
  sprite.x += float(step);

  // Tested after the move, so hidden glyphs keep pace and appear in the right place. The early
  // return also keeps the font bit, so a pending font change is made when the glyph is next
  // visible.
  if (sprite.set_hidden(sprite.param < wheel.first_visible || sprite.param > wheel.last_visible ? 1 : 0))
    return true;
  if (selected && (old_state & 0x300) != 0x300) {
    sprite.set_texture("FONT1YEL", true);
  } else if (!selected && (old_state & 0x100) != 0) {
    sprite.set_texture("FONT1", true);
  }
  sprite.state = selected ? 0x300 : 0x200;
  sprite.update_draw_state();
  return true;
}

bool WheelPromptBehaviour::update(game::HudSprite& sprite) {
  if (sprite.set_hidden(choice_confirmed() ? 1 : 0)) return true;
  // Frames 0 1 2 3 2 1 0 0 0 0, 128 ms each.
  const std::int32_t c = (std::uint16_t(game::countdown_remaining()) / 128) % 10;
  // A remaining time of 700 ms gives c = 5 and frame 1. Values 7 to 9 need their own case, as 6 -
  // c would be negative.
  sprite.set_cell(c >= 7 ? 0 : (c < 4 ? c : 6 - c), 64, 64);
  return true;
}

bool ChoosePromptBehaviour::update(game::HudSprite& sprite) {
  if (sprite.set_hidden(choice_confirmed() ? 1 : 0)) return true;
  const bool japanese_text = game::text_language.load() == game::japanese_language;
  if (sprite.param == 1) {
    sprite.choose_texture_variant(japanese_text ? 1 : 0, "JPRESSSELECT", "PRESSSELECT");
  } else if (sprite.param == 0) {
    sprite.choose_texture_variant(japanese_text ? 1 : 0, "JTURNCHOOSE", "TURNCHOOSE");
  } else {
    return true;
  }
  // The low byte of a quarter of the remaining time falls from 255 to 0 over 1024 ms and then
  // jumps back to 255.
  sprite.transparency = static_cast<std::uint8_t>(game::countdown_remaining() >> 2);
  sprite.update_draw_state();
  return true;
}

bool PromptCountdownDigitBehaviour::update(game::HudSprite& sprite) {
  const std::int32_t r = game::countdown_remaining();
  const std::int64_t mode = sprite.param >> 12 & 0xf;
  // Mode 3 takes its height from the screen layout on every update, so it follows a changed
  // layout.
  if (mode == 3) {
    sprite.y = game::screen_layout.top + 220.0f * game::screen_layout.scale_y;
    sprite.update_draw_state();
  }
  // The select panels' digits (mode 0) go with the other select hints once the choice is made.
  const bool mode_hides =
      mode == 4 || (mode == 0 && choice_confirmed()) || (mode == 1 && join_available == 0);
  // Hidden in the last 250 ms, and blinking in 256 ms phases below 6 seconds: 5500 ms is hidden,
  // 5300 ms is shown.
  const bool hidden = mode_hides || r < 250 || ((r & 0x100) != 0 && r < 6000);
  if (sprite.set_hidden(hidden ? 1 : 0)) return true;
  const std::int32_t s = std::max(r / 1000, 0);
  // A nonzero low nibble selects the units digit and zero the tens. With 12345 ms left, the two
  // show 2 and 1.
  const std::int32_t digit = (sprite.param & 0xf) != 0 ? s % 10 : (s / 10) % 10;
  return game::digit_font(6).apply_to_sprite(sprite, digit);
}

} // namespace tvl::cgm
