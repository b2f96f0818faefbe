// The older game's best-times table of a track and its name entry, drawn over the attract
// sequence's demo race: the sprite sets, the printed rows, and the name entry's frame step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/hud_sprite.hpp"

namespace tvl::game {
class Runtime;
}

namespace tvl::cgm {

// Main thread only.
extern std::shared_ptr<game::HudSprite> best_times_sprites;
extern std::shared_ptr<game::HudSprite> name_entry_sprites;
// The glyph sprites of the typed name.
extern std::vector<std::shared_ptr<game::HudSprite>> entered_name_sprites;

std::vector<game::HudSpriteDesc> build_best_times_sprites();
std::vector<game::HudSpriteDesc> build_name_entry_sprites();

// The track's table over the demo race that runs behind it: loads the screen's assets, builds the
// sprites and prints the rows. False, with nothing shown, when the assets cannot be loaded; nothing
// happens while the table is up.
bool open_best_times_table(game::Runtime& app, std::int16_t track);
void close_best_times_table();
// The name entry's screen: the pending time and rank, the glyph strip and the prompts; the
// attract sequence steps the entry (name_entry.hpp) while it shows.
bool open_name_entry(game::Runtime& app);
void close_name_entry();

// The name reversed, for a time set on the mirrored track.
std::string copy_reversed(std::string_view name);

} // namespace tvl::cgm
