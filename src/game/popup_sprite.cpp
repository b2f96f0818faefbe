// The countdown pop-up's animation on real time, and the race music it starts.
#include "game/popup_sprite.hpp"

#include <algorithm>
#include <cmath>

#include "audio/neov/music_control.hpp"
#include "audio/neov/sound_globals.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"

namespace tvl::game {

PopupSprite::PopupSprite(std::string_view texture_name, std::int32_t px, std::int32_t py, std::int32_t width,
                         std::int32_t height)
    : x(px),
      y(py),
      full_width(width),
      full_height(height),
      sprite(add_overlay_image(texture_name, px, py)),
      start_time(real_time_ms.load()) {}

bool PopupSprite::update() {
  const std::int32_t t = ticks;
  std::int32_t width = 0, height = 0;
  const std::int32_t end = grow_ticks + hold_ticks + shrink_ticks;
  if (sprite) {
    if (t < grow_ticks + hold_ticks) {
      const std::int32_t a = std::min(t, grow_ticks);
      width = grow_ticks > 0 ? a * full_width / grow_ticks : full_width;
      height = grow_ticks > 0 ? a * full_height / grow_ticks : full_height;
      if (t > grow_ticks && blink == 1) sprite->hidden = static_cast<std::uint8_t>((t >> 2) & 1);
    } else {
      width = shrink_ticks > 0 ? (end - t) * full_width / shrink_ticks : 0;
      height = shrink_ticks > 0 ? (end - t) * full_height / shrink_ticks : 0;
    }
    sprite->width = float(width);
    sprite->height = float(height);
    sprite->x = static_cast<float>(double(x) + double(full_width - width) / 2.0);
    sprite->y = static_cast<float>(double(y) + double(full_height - height) / 2.0);
    sprite->update_draw_state();
  }
  ticks = static_cast<std::int32_t>(std::round((real_time_ms.load() - start_time) * 0.045));
  if (ticks < end) return true;
  remove();
  return false;
}

void PopupSprite::remove() {
  if (!sprite) return;
  remove_overlay_image(sprite);
  sprite.reset();
}

void start_race_music() {
  // The car byte the newer game's race set-up copies from the chosen car; no car plays song 9.
  const auto car = static_cast<std::uint8_t>(chosen_car);
  neov::play_music(car < 12 ? 9 + car : 9, false);
  neov::music_state.hold = 1;
}

} // namespace tvl::game
