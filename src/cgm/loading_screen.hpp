// The older game's loading screen: four logo letters spinning toward the viewer while the
// selection or race assets load.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/hud_sprite.hpp"

namespace tvl::game {
class Runtime;
}

namespace tvl::cgm {

// Object-tree indices of the four letters, -1 when no loading screen is shown; main thread.
extern std::array<std::int32_t, 4> logo_letters;
extern std::shared_ptr<game::HudSprite> loading_screen;

// Show builds the screen and queues the race assets (race) or the selection assets; hide
// removes it. Showing a shown screen or hiding a hidden one does nothing.
void show_loading_screen(game::Runtime& app, bool show, bool race);
// Every frame: the letters' group, read on the upload thread, comes into a shown screen as its
// letters; a screen gone before it came drops it.
void poll_logo_letters(game::Runtime& app);
bool loading_screen_shown();
// The letters' z for the seconds the screen has been up.
float logo_letter_depth(double seconds);

class BackdropFadeBehaviour : public game::HudSpriteBehaviour {
public:
  void attach(game::HudSprite& sprite) override;
  bool update(game::HudSprite& sprite) override;

  std::int64_t last_update_ms = 0;
  double total_s = 0.0;
};

} // namespace tvl::cgm
