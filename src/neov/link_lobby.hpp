// The link lobby shown while the newer game waits for linked cabinets and loads the race: the join
// movie behind a panel listing every cabinet taking part (number, status or name, car, options,
// level and statistics), the track's record holders, the free-game target, the seconds left and a
// status line. It only reads game and link state. Positions on the 640 x 480 virtual screen, y up.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

// The track's record holders, looked up on the first lobby frame of each wait (the wait's start
// clears `cached`).
struct LobbyHolders {
  bool cached = false;
  std::string split_name;
  std::int32_t split_time = 0;
  std::string race_name;
  std::int32_t race_time = 0;
};
extern LobbyHolders lobby_holders;

// Each cabinet owns two rows, 14 layout units apart.
inline float lobby_row_offset(std::int32_t row) { return -14.0f * static_cast<float>(row); }
// The whole seconds the lobby shows for the remaining countdown; 0 shows as blank.
std::int32_t lobby_seconds(std::int32_t remaining_ms);

// In the link wait and the race load only.
void draw_link_lobby(ScreenQuadSink& batcher);
void draw_lobby_background(ScreenQuadSink& batcher);
void draw_entering_info_panel(ScreenQuadSink& batcher);
void draw_lobby_best_holders(ScreenQuadSink& batcher);
void draw_free_game_box(ScreenQuadSink& batcher);
void draw_time_box(ScreenQuadSink& batcher, float x, std::int32_t time, std::string_view caption,
                   std::uint32_t box_colour, std::uint32_t caption_colour, std::uint32_t time_colour);
// The select screens' picture of the car in its paint at layout (x, y); nothing without one.
void draw_car_icon(ScreenQuadSink& batcher, std::int32_t car, std::int32_t paint, float x, float y,
                   std::uint32_t colour);

} // namespace tvl::neov
