// The older game's race-over screen: the game-over panel, the race time, the winner's colour and
// the finishing position picture over the last race frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "game/hud_sprite.hpp"

namespace tvl::cgm {

// Main thread; empty when not shown.
extern std::shared_ptr<game::HudSprite> race_over_screen;

void show_race_over_screen();
void hide_race_over_screen();
std::array<game::HudSpriteDesc, 5> build_race_over_sprites();
// The viewed car's race time as the screen prints it ("01:05.43"): its finish time once it has
// finished.
std::array<char, 9> race_over_time_text();
// "RED" .. "WHITE" for 0..8, "??????" else.
std::string_view colour_name(std::int32_t colour);

class GameOverPanelBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class WinnerPictureBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
  std::int32_t shown_position = -1;
};
class WinnerTextBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class RaceTimeGlyphBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
  std::int32_t index = -1;
  bool replaced = false;
};

} // namespace tvl::cgm
