// The older game's track select panel of game mode 4: the tracks with their cursor, picture and
// label, the linked cabinets' icons, the solo sign, the select hints, the countdown and, once the
// track is confirmed, the wait for the others.
#pragma once

#include <memory>
#include <vector>

#include "game/hud_sprite.hpp"

namespace tvl::cgm {

// Head of the panel's sprite chain, empty when not shown; main thread.
extern std::shared_ptr<game::HudSprite> link_wait_screen;

// Builds the panel when asked to show and none exists; removes it when asked to hide and one
// exists.
void show_link_wait_screen(bool show);
std::vector<game::HudSpriteDesc> build_link_wait_sprites();
// The wheel, turn-to-choose, pedal and press-select hints and the countdown's two digits both
// select panels end with.
void append_select_hints(std::vector<game::HudSpriteDesc>& out);
// Row of a track: 0..3 the left column bottom to top, 4..6 the right column top to bottom.
std::int32_t track_row(std::int32_t track);
// The column's start in units from the panel's left.
float track_column_x(std::int32_t track);
// The label's position in units for a track: track 3 sits apart from the left column's rule.
std::pair<float, float> track_label_position(std::int32_t track);
void set_car_icon_colour(game::HudSprite& sprite, std::int32_t colour, bool blink);

class SelectCursorBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class LinkedChoiceBlinkBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class LinkPanelItemBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class TrackPictureBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class TrackLabelBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class LinkedPlayerIconBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
// Printed prompts: param 0 shown once the track is chosen, 1 once the transmission is chosen.
class PromptBlinkBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};
class LocalisedPromptBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

} // namespace tvl::cgm
