// PopupSprite: the banner of the race-start countdown that grows, holds blinking and shrinks away.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "game/hud_sprite.hpp"

namespace tvl::game {

// 45 animation ticks a second of real time; main thread only.
class PopupSprite {
public:
  // The sprite is listed at (x, y) at once; its full size is reached after grow_ticks.
  PopupSprite(std::string_view texture_name, std::int32_t x, std::int32_t y, std::int32_t full_width,
              std::int32_t full_height);

  // Sizes and places the sprite for the current tick; false once the animation has ended and the
  // sprite was removed.
  bool update();
  // Unlists the sprite and its chain and lets it go.
  void remove();

  std::int32_t ticks = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t full_width = 0;
  std::int32_t full_height = 0;
  std::int32_t grow_ticks = 5;
  std::int32_t hold_ticks = 45;
  std::int32_t shrink_ticks = 2;
  // 1: the sprite blinks every 4 ticks while it holds.
  std::int32_t blink = 1;
  std::shared_ptr<HudSprite> sprite;
  double start_time = 0.0;
};

// The newer game's race music, started when the countdown first shows 3; later song requests are
// only remembered.
void start_race_music();

// The race-start count (3, 2 or 1) the race code keeps while the start countdown shows.
extern std::int32_t start_count;
// The newer game's race-start countdown: the pop-up of the current count with its sound once per
// count, the race music when 3 first shows; false takes the pop-up away. Main thread only.
void update_start_countdown(bool show);

} // namespace tvl::game
