// Race-time messages and the race HUD's set-up: the cheat notice after a cheat code typed in a
// race, the list of active cheats at the race start, the music-level icon, the label rows of the
// record holders and the free-game target, the split times and the race timer with those rows,
// and the HUD textures looked up once per race. Positions on the 640 x 480 virtual screen, y up.
// Main thread only.
#pragma once

#include "assets/asset_handle.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

struct HudText;

// Row 1 the label and target time, row 2 the best race time and its holder, row 3 the best split
// and its holder; an empty time hides its row.
struct RaceLabels {
  std::string label;
  std::array<std::string, 3> times;
  std::array<std::string, 3> holders;
};
extern RaceLabels race_labels;

// Every active cheat's name fits: ten cheats may be active at once.
struct ActiveCheatList {
  std::vector<std::string> names;
  bool built = false;
  bool armed = false;
  std::uint32_t armed_at = 0;
};
extern ActiveCheatList active_cheat_list;

inline constexpr std::size_t hud_texture_count = 20;
extern const std::array<std::string_view, hud_texture_count> hud_texture_names;
extern std::array<AssetHandle, hud_texture_count> hud_textures;
// Where the gauges' textures stand in hud_textures (the PLACE sprites are 0..7).
inline constexpr std::size_t hud_texture_tach_off = 8;
inline constexpr std::size_t hud_texture_tach_on = 9;
inline constexpr std::size_t hud_texture_wrong_way = 10;
inline constexpr std::size_t hud_texture_mph = 11;
inline constexpr std::size_t hud_texture_kph = 12;

struct MessageFade {
  bool expired = true;
  std::uint32_t alpha = 0;
  std::uint32_t shadow_alpha = 0;
};
// Full strength for 1.5 s after t0, then fading out over a second.
MessageFade message_fade(std::uint32_t t0, std::uint32_t now);
std::string_view cheat_kind_text(std::int32_t kind);

void draw_cheat_messages(ScreenQuadSink& batcher);
void draw_cheat_notice(ScreenQuadSink& batcher);
void draw_active_cheat_list(ScreenQuadSink& batcher);
void build_cheat_list();
void clear_cheat_list();
// The race-start countdown arms the list of active cheats.
void arm_active_cheat_list();
void draw_cheat_heading(HudText& pen, std::uint32_t colour, std::uint32_t shadow_alpha, std::int32_t kind,
                        std::size_t count);
void draw_cheat_line(HudText& pen, std::string_view text, const std::uint32_t* colour, bool extra_line);
void draw_music_icon(ScreenQuadSink& batcher);

// At race reset: every collectable item of the track hidden, then with show those the signed-in
// player has not found yet on this track shown again, and the found count set from the profile.
void setup_track_items(bool show);
void prepare_race_labels();
void load_race_hud_textures();

// The split times of the race (the last three) and the race timer with the label rows.
void draw_split_times(ScreenQuadSink& batcher);
void draw_race_timer(ScreenQuadSink& batcher);

} // namespace tvl::neov
