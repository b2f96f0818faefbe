// The entry overlay's panels: the texts of the track and car phases, the cabinet buttons with
// their lamps and labels, the signed-in player's line and statistics, and in phone and name entry
// the instructions, the typed text with its cursor, the masked number and the area code's place.
// Positions on the 640 x 480 virtual screen, y up. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

struct HudText;

inline constexpr std::int32_t no_label = 255;

// The button drawn for index i (0..7) of the cabinet's button row: its lamp bit, unlit and lit
// textures, screen centre and half size, and its label's place in layout units.
struct CabinetButton {
  std::int32_t lamp = 0;
  std::size_t unlit = 0;
  std::size_t lit = 0;
  float cx = 0.0f, cy = 0.0f, half_width = 0.0f, half_height = 0.0f;
  float label_x = 0.0f, label_y = 0.0f;
};
extern const std::array<CabinetButton, 8> cabinet_buttons;

void draw_button_lamps(ScreenQuadSink& batcher, std::uint32_t held,
                       const std::array<std::int32_t, 6>& labels);
void draw_track_select_panel(ScreenQuadSink& batcher, std::uint32_t held);
void draw_rules_panel(ScreenQuadSink& batcher, std::uint32_t held);
void draw_car_select_panel(ScreenQuadSink& batcher, std::uint32_t held);
void draw_player_info(ScreenQuadSink& batcher);
// Four statistic rows of a link slot around the origin (layout units).
void draw_player_time_lines(ScreenQuadSink& batcher, std::size_t slot, float x, float y);

// Phone and name entry.
void draw_phone_prompt(ScreenQuadSink& batcher, std::uint32_t clock);
void draw_pin_prompt(ScreenQuadSink& batcher, std::uint32_t held, std::uint32_t clock);
void draw_entry_cursor(ScreenQuadSink& batcher, const HudText& pen, std::uint32_t clock);
// "(ddd)ddd-****" of up to ten typed characters, spaces where nothing is typed yet.
std::string format_masked_phone(std::string_view digits);
void draw_area_code_city(ScreenQuadSink& batcher, std::uint32_t clock, std::string_view region,
                         std::string_view place);
void draw_team_logo(ScreenQuadSink& batcher);

// The area code's place scrolling through 24 places.
struct PlaceMarquee {
  std::string place;
  std::int32_t offset = -24;
  std::int32_t step_time = 0;
};
extern PlaceMarquee place_marquee;
// The marquee after this frame's step: 23 characters of the place (spaces outside it).
std::string step_place_marquee(std::string_view place, std::int32_t clock);

} // namespace tvl::neov
