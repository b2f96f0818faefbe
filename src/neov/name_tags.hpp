// Name tags over the other human racers' cars in linked races and over the ghosts: a point above
// each car mapped onto the screen, showing the car number and level far away and the driver's
// name close enough for its length; a tag blinks for three seconds after its car crashed or was
// reset. Main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::game {
struct Vec3;
}

namespace tvl::neov {

struct HudText;
struct GhostRecord;

// Screen position on the 640 x 480 virtual screen, y up.
struct TagState {
  float x = 0.0f;
  float y = 0.0f;
  // 1 / depth.
  float depth_scale = 1.0f;
  std::uint32_t colour = 0;
  std::uint8_t visible = 0;
};

// Cars 0..7, ghosts 8..16.
inline constexpr std::size_t tag_count = 17;
extern std::array<TagState, tag_count> tag_states;
extern std::array<std::int32_t, tag_count> tag_event_times;
// By name length 0..12: the depth scale a name needs to be shown.
extern const std::array<float, 13> tag_label_depths;

void reset_tag_event_times(std::int32_t time);
// False behind the camera (depth below 1).
bool world_to_screen(const game::Vec3& point, TagState& out);
bool tag_on_screen(float width, float height, float x, float y);
// The label a tag shows: the name when near enough for its length, else `short_label`.
std::string_view tag_label(std::string_view name, float depth_scale, std::string_view short_label);
// The labels of a tag too far away for its name: the car's number and its driver's level glyph;
// Q for the Qualify ghost, else the ghost's level glyph (nothing for the normal level).
std::string car_tag_short_label(std::size_t car);
std::string ghost_tag_short_label(const GhostRecord& ghost);
void draw_car_tag(HudText& pen, std::size_t car);
void draw_ghost_tag(HudText& pen, std::size_t ghost);
void draw_name_tags(ScreenQuadSink& batcher);

} // namespace tvl::neov
