// Standing screens: the builders and printers of the listed screens, replayed on a new window size.
#include "game/standing_screens.hpp"

#include <algorithm>
#include <utility>

#include "game/hud_text.hpp"
#include "game/render_state.hpp"

namespace tvl::game {

namespace {

// Remembers screens together with the callbacks that place their sprites and print their text, and
// runs those again when the window size changes. An entry refers weakly to the screen's first
// sprite, so it does not keep the screen alive, and it is dropped once that sprite is no longer in
// overlay_images. A relayout places the sprites of all screens first, then clears the text once
// and runs every printer.
struct StandingScreen {
  std::weak_ptr<HudSprite> head;
  ScreenBuilder build;
  ScreenPrinter print;
};

// Main thread only.
std::vector<StandingScreen> standing_screens;

bool listed(const std::shared_ptr<HudSprite>& head) {
  return head && std::find(overlay_images.begin(), overlay_images.end(), head) != overlay_images.end();
}

// Screens that went (their head unlisted or freed) are dropped.
void drop_gone_screens() {
  std::erase_if(standing_screens, [](const StandingScreen& s) { return !listed(s.head.lock()); });
}

} // namespace

std::shared_ptr<HudSprite> build_standing_screen(ScreenBuilder build, ScreenPrinter print) {
  std::vector<HudSpriteDesc> descriptors = build();
  std::shared_ptr<HudSprite> head = build_hud_sprites(descriptors);
  destroy_hud_sprite_descs(descriptors);
  if (print) print();
  if (head) {
    drop_gone_screens();
    standing_screens.push_back({head, std::move(build), std::move(print)});
  }
  return head;
}

void reprint_on_relayout(const std::shared_ptr<HudSprite>& head, ScreenPrinter print) {
  if (!head) return;
  drop_gone_screens();
  for (StandingScreen& s : standing_screens) {
    if (s.head.lock() == head) {
      s.print = std::move(print);
      return;
    }
  }
  // With an empty builder, a relayout leaves this screen's sprites where they are and only runs
  // the printer.
  standing_screens.push_back({head, {}, std::move(print)});
}

void place_as_built(HudSprite* chain, std::span<const HudSpriteDesc> built, float ratio_x, float ratio_y) {
  std::size_t i = 0;
  // Sprites and descriptors are paired by position, so a builder must keep its order from one call
  // to the next. The walk ends at the shorter of the two, and a null chain does nothing.
  for (HudSprite* s = chain; s != nullptr && i < built.size(); s = s->next.get(), ++i) {
    const HudSpriteDesc& d = built[i];
    s->x = static_cast<float>(d.x);
    s->y = static_cast<float>(d.y);
    // Only sizes above zero scale: 100 at a ratio of 1.5 becomes 150, while 0 stays 0.
    if (s->width > 0.0f) s->width *= ratio_x;
    if (s->height > 0.0f) s->height *= ratio_y;
    if (!s->behaviour && d.factory != nullptr) {
      s->set_behaviour(d.factory());
      s->state = -1;
      s->behaviour->attach(*s);
    }
    s->update_draw_state();
  }
}

void relayout_standing_screens(float ratio_x, float ratio_y) {
  drop_gone_screens();
  // A copy: a printer may build or drop screens.
  const std::vector<StandingScreen> screens = standing_screens;
  bool prints = false;
  for (const StandingScreen& s : screens) {
    const std::shared_ptr<HudSprite> head = s.head.lock();
    if (s.build) {
      std::vector<HudSpriteDesc> built = s.build();
      place_as_built(head.get(), built, ratio_x, ratio_y);
      destroy_hud_sprite_descs(built);
    }
    prints = prints || static_cast<bool>(s.print);
  }
  if (!prints) return;
  clear_hud_text();
  for (const StandingScreen& s : screens)
    if (s.print) s.print();
}

} // namespace tvl::game
