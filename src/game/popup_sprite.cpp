// The countdown pop-up's animation on real time, and the race music it starts.
#include "game/popup_sprite.hpp"
#include "game/boot_reset.hpp"

#include <algorithm>
#include <cmath>

#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_globals.hpp"
#include "core/app_globals.hpp"
#include "game/game_entry.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/screen_layout.hpp"

namespace tvl::game {

PopupSprite::PopupSprite(std::string_view texture_name, std::int32_t px, std::int32_t py, std::int32_t width,
                         std::int32_t height)
    : x(px),
      y(py),
      full_width(width),
      full_height(height),
      sprite(add_overlay_image(texture_name, px, py)),
      start_time(real_time_ms.load()) {}

// Draws the tick stored by the previous call, then works out the next one from the clock, so the
// first call draws tick 0 at zero size. With the default lengths the animation ends at tick 52, a
// little over 1.1 seconds after construction.
bool PopupSprite::update() {
  const std::int32_t t = ticks;
  std::int32_t width = 0, height = 0;
  const std::int32_t end = grow_ticks + hold_ticks + shrink_ticks;
  if (sprite) {
    if (t < grow_ticks + hold_ticks) {
      const std::int32_t a = std::min(t, grow_ticks);
      width = grow_ticks > 0 ? a * full_width / grow_ticks : full_width;
      height = grow_ticks > 0 ? a * full_height / grow_ticks : full_height;
      // With the defaults the sprite is hidden on ticks 6-7, shown on 8-11, hidden on 12-15 and so
      // on. The shrink branch leaves the flag as the last hold tick drawn set it.
      if (t > grow_ticks && blink == 1) sprite->hidden = static_cast<std::uint8_t>((t >> 2) & 1);
    } else {
      // At the default lengths tick 50 is still full size and tick 51 is half size.
      width = shrink_ticks > 0 ? (end - t) * full_width / shrink_ticks : 0;
      height = shrink_ticks > 0 ? (end - t) * full_height / shrink_ticks : 0;
    }
    sprite->width = float(width);
    sprite->height = float(height);
    // Keeps the sprite centred in its full-size box: at width 25 of 64 it moves right by 19.5.
    sprite->x = static_cast<float>(double(x) + double(full_width - width) / 2.0);
    sprite->y = static_cast<float>(double(y) + double(full_height - height) / 2.0);
    sprite->update_draw_state();
  }
  // Ticks come from the total elapsed time, not from a count of calls, so a slow frame skips ticks
  // instead of stretching the animation.
  ticks = static_cast<std::int32_t>(std::round((real_time_ms.load() - start_time) * 0.045));
  if (ticks < end) return true;
  remove();
  return false;
}

void PopupSprite::remove() {
  // update may already have removed the sprite when update_start_countdown calls this again.
  if (!sprite) return;
  remove_overlay_image(sprite);
  sprite.reset();
}

std::int32_t start_count = 0;

namespace {

std::unique_ptr<PopupSprite> countdown_popup;
std::int32_t popup_count = 0;
std::int32_t last_sounded_count = -1;
const BootValues popup_boot_values{shared_boot_resets(), start_count, countdown_popup, popup_count,
                                   last_sounded_count};

// The older game plays the same three sounds from its own sound board, 28817 calls further on.
void play_count_sound(std::int32_t sound) {
  if (active_game.load() == older_game_id) {
    game_entry(older_game_id).play_sound_call(static_cast<std::uint16_t>(sound + 28817));
  } else {
    neov::play_sound_call(static_cast<neov::SoundCall>(sound));
  }
}

void show_count(const char* name, std::int32_t k) {
  // Replacing the pointer does not call remove on the old pop-up, so the caller does that first.
  // Half the scaled 64 by 128 size is taken off the centre to get the top left corner.
  countdown_popup = std::make_unique<PopupSprite>(
      name, static_cast<std::int32_t>(screen_centre_x - 32.0f * hud_scale_x),
      static_cast<std::int32_t>(screen_centre_y - 64.0f * hud_scale_y),
      static_cast<std::int32_t>(64.0f * hud_scale_x), static_cast<std::int32_t>(128.0f * hud_scale_y));
  popup_count = k;
  countdown_popup->update();
}

} // namespace

void update_start_countdown(bool show) {
  if (!show) {
    if (countdown_popup) countdown_popup->remove();
    countdown_popup.reset();
    last_sounded_count = -1;
    return;
  }
  const std::int32_t k = start_count;
  if (!countdown_popup) {
    if (k == 3 && last_sounded_count != 3 && active_game.load() != older_game_id) start_race_music();
    // The first pop-up shows 3 whatever start_count holds; if the count is already another, the
    // popup_count test replaces it on the next call.
    show_count("COUNTDOWN3", 3);
    if (last_sounded_count != 3) {
      last_sounded_count = 3;
      play_count_sound(4097);
    }
    return;
  }
  // Falls through when the count has changed or the animation has ended. In the second case
  // last_sounded_count keeps the sound from playing again.
  if (popup_count == k && countdown_popup->update()) return;
  countdown_popup->remove();
  show_count(k == 2 ? "COUNTDOWN2" : "COUNTDOWN1", k);
  if (k != last_sounded_count) {
    last_sounded_count = k;
    if (k == 2) play_count_sound(4098);
    if (k == 1) play_count_sound(4099);
  }
}

void start_race_music() {
  // The car byte the newer game's race set-up copies from the chosen car; no car plays song 9.
  const auto car = static_cast<std::uint8_t>(chosen_car);
  neov::play_music(car < 12 ? 9 + car : 9, false);
  neov::music_state.hold = 1;
}

} // namespace tvl::game
