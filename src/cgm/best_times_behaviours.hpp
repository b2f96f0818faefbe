// The behaviours of the older game's best-times table, best-times name entry and car-choice
// prompts, attached to their sprites through the screen tables.
#pragma once

#include "game/hud_sprite.hpp"

namespace tvl::cgm {

// "XLNTDRIVER1" (param 0) and "XLNTDRIVER2" (param 1): slides in, slowing as it arrives.
class SlideInTitleBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
  float speed = 0.0f;
};

// "TRACKNAME4", "TRACKNAME4A": the current track's name cell, once.
class TrackNameLabelBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// "HSICON1" rows (param = row 0..9) fly in with the row's car icon; param 0x10 shows the chosen
// car's icon at double size, once.
class BestTimesIconBehaviour : public game::FlyInBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// "DIGIT8": the digit of param bits 0-3 (10 and up less 10), once.
class FixedDigitBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// "PANEL02", "PANEL03": the panel without its bottom rows, once.
class PanelCropBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// "HUDARROW": params 1 and 2 point left, 3 and 4 right; blinks and grows while the wheel turns.
class NameEntryArrowBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// Glyphs of the best-times table text; param bit 7 pulses them with the countdown.
class BestTimesTextBehaviour : public game::FlyInBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// The 41 glyphs of the name entry's wheel (param = glyph 0..40), scrolled together by glyph 0.
class NameEntryGlyphBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// "WHEEL" and "PEDAL": animated until the car choice is confirmed.
class WheelPromptBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

class PedalPromptBehaviour : public WheelPromptBehaviour {};

// "TURNCHOOSE" (param 0) and "PRESSSELECT" (param 1), in the text language's picture.
class ChoosePromptBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

// "DIGIT6": the tens (param low nibble 0) or units digit of the countdown's seconds. Param bits
// 12-15: 0 also hidden once the transmission is chosen, 1 while no cabinet is joinable, 3 placed
// 220 units down, 4 always hidden.
class PromptCountdownDigitBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

} // namespace tvl::cgm
