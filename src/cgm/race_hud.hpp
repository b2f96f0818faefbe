// The older game's race HUD: one sprite set built at race set-up (tachometer and speedometer,
// race and checkpoint times, remaining time, race position, shifter, wrong-way and bonus notices,
// and the map strip of hud_map.hpp), the CD-player overlay, and the behaviours that update them
// every displayed frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/hud_sprite.hpp"

namespace tvl::cgm {

// Main thread only, except checkpoint_time_digits and checkpoint_time_until, which the checkpoint
// code writes on the simulation thread (a half-written pair shows one stale digit for a frame).
extern std::shared_ptr<game::HudSprite> race_hud_sprites;
extern std::shared_ptr<game::HudSprite> cd_player_sprites;
// The viewed car's speed as shown: miles per hour, or kilometres per hour with the metric option.
extern std::int16_t hud_speed;
// Minutes, tens of seconds, seconds, tenths, hundredths of the race time.
extern std::array<std::uint8_t, 5> race_time_digits;
// The remaining time's whole seconds as three digits (999 at most).
extern std::array<std::uint8_t, 3> countdown_digits;
// The race time when the viewed car last passed a checkpoint, and until when it shows.
extern std::array<std::uint8_t, 5> checkpoint_time_digits;
extern std::uint32_t checkpoint_time_until;
// 1 once the HUD's controller has run in this race.
extern std::uint8_t hud_ready;
// The one-off texture the race overlays chose last: -1 none, 1 wrong-way text, 2 winner picture,
// 3 join prompt, 6 CD player.
extern std::int16_t overlay_texture_id;
// The wrong-way warning is blinking the abort-button lamp.
extern std::uint8_t wrong_way_lamp_on;

inline constexpr std::int16_t overlay_wrong_way = 1;
inline constexpr std::int16_t overlay_winner = 2;
inline constexpr std::int16_t overlay_cd_player = 6;

// The race HUD's descriptors for the current hud_layout.
std::vector<game::HudSpriteDesc> build_race_hud_sprites();
std::vector<game::HudSpriteDesc> build_cd_player_sprites();

// Race set-up: builds the HUD set once per race.
void build_race_hud();
// Removes the CD-player and race HUD sets (when the race-over screen is left).
void clear_race_overlays();
// In a race, opens the CD player for 3 seconds (race start, radio button).
void show_cd_player();
// The viewed car passed a checkpoint: the race time (ms) at which it crossed shows for 3 seconds.
// Simulation thread.
void show_checkpoint_time(std::int32_t race_time);
// At a race's start: no checkpoint time from before it shows (its display time is now).
void stamp_checkpoint_time();

// Speedometer, remaining time, race time and the car lists of the map, once per frame (param 0);
// the tachometer halves (param 1) stay as built; the unit label (param 2) follows the metric
// option.
// The controller (param 0) also lays the whole HUD and the CD player out again when the window's
// size changes in a race: each sprite goes where a HUD built at the new size places it, and what
// was sized at the old scale is rescaled.
class RaceHudControllerBehaviour : public game::HudSpriteBehaviour {
public:
  void attach(game::HudSprite& sprite) override;
  void relayout(game::HudSprite& sprite) override;
  bool update(game::HudSprite& sprite) override;

private:
  // The HUD scale the sprites were placed and sized at.
  float scale_x_ = 0.0f;
  float scale_y_ = 0.0f;
};

// The tachometer needle's tip, along the lower half of a circle.
class TachNeedleBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// Speed digit of param 0 (hundreds), 1 (tens) or 2 (units).
class SpeedDigitBehaviour : public game::HudSpriteBehaviour {
public:
  void attach(game::HudSprite& sprite) override;
  bool update(game::HudSprite& sprite) override;
};

// The gear shifter: automatic drive/reverse, or the manual gear.
class ShifterBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
  std::int32_t shown_cell = -1;
};

// A remaining-time digit; blinks with a tick sound in the last six seconds.
class TimeWarningDigitBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
  std::int32_t last_second = -1;
};

// The viewed car's race position (param 128) and its "out of 8" label (param 1).
class RacePositionBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
  std::int32_t shown = 0;
};

// A race-time digit.
class TimerDigitBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// The checkpoint time's label (index 6) and digits, fading out in its last second.
class CheckpointTimeBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// The time-bonus notice, blinking for 2 seconds after a bonus.
class BonusTimeBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// Index 0 the wrong-way text, 1 to 3 the arrows pointing back to the route; after 3 seconds they
// shrink and slide to the lower left.
class WrongWayBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
  std::uint32_t shown_since = 0;
};

// The CD-player panel (index 0) and its song number (index 2).
class CdPlayerBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

} // namespace tvl::cgm
