// Name tags over cars and ghosts.
#include "neov/name_tags.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/vec3.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_record.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/hud_text.hpp"
#include "neov/link_slots.hpp"
#include "neov/minimap.hpp"
#include "neov/race_state.hpp"
#include "render/view_state.hpp"

#include <cstring>
#include <string>

namespace tvl::neov {

// Each frame draw_name_tags walks the active cars and then, in race mode, the ghosts; for each it
// maps a point above the car through the camera onto the virtual screen and draws a short label or
// the driver's name there. The mapping is kept in tag_states, cars at their own index and ghosts
// at 8 plus theirs, and tag_event_times under the same index drives the blinking. A tag must be
// placed before its visible flag is tested, because placing it rewrites that flag.
std::array<TagState, tag_count> tag_states{};
std::array<std::int32_t, tag_count> tag_event_times{};
const game::BootValues name_tags_boot_values{boot_resets(), tag_states, tag_event_times};
// Each entry is one over a distance: a 4-letter name needs more than 0.0057142857, so it shows
// nearer than 175 units, while 12 letters wait until 68. Entry 0 only fills the index, as
// tag_label handles an empty name first.
const std::array<float, 13> tag_label_depths{
    1.0f,   0.005f,        0.005f,        0.005f, 0.0057142857f, 0.0066666668f, 0.008f,
    0.008f, 0.0083333338f, 0.0090909088f, 0.01f,  0.013333334f,  0.014705882f};

namespace {

constexpr float tag_lift = 3.5f;

// Hidden on the 128 ms half of each 256 ms for three seconds after the event.
bool blinking_off(std::size_t n) {
  // The phase comes from bit 7 of the clock, not from the event. With an event at 1000 the tag is
  // hidden at 1152 (bit set), shown at 1280 and steady from 4000.
  const std::int32_t now = game::now_ms();
  return (now & 0x80) != 0 && now - tag_event_times[n] <= 2999;
}

// Maps the point above a car onto the screen; false when it is off screen.
bool place_tag(const game::Vec3& anchor, TagState& tag) {
  // A point behind the camera only clears visible here and does not end the placing, so callers
  // test both the result and the flag.
  tag.visible = world_to_screen(anchor, tag) ? 1 : 0;
  if (!tag_on_screen(640.0f, 480.0f, tag.x, tag.y)) return false;
  if (mirror_track != 0) tag.x = 640.0f - tag.x;
  return true;
}

void draw_tag(HudText& pen, const TagState& tag, std::string_view label) {
  pen.x = tag.x;
  pen.y = tag.y + 8.0f;
  pen.colour = tag.colour;
  pen.draw(label);
}

std::string link_slot_name(std::size_t car) {
  const auto* raw = reinterpret_cast<const char*>(link_slots[car & 7u].state.data() + link_state_player_name);
  // The bound of 13 ends the scan when there is no terminator; 13 characters are then too long for
  // tag_label, which falls back to the short label.
  return {raw, strnlen(raw, 13)};
}

} // namespace

void reset_tag_event_times(std::int32_t time) { tag_event_times.fill(time); }

bool world_to_screen(const game::Vec3& point, TagState& out) {
  const Matrix4& c = game::camera_matrix.matrix;
  const game::Vec3 d = point - game::Vec3{c[12], c[13], c[14]};
  const float depth = game::dot(d, {c[8], c[9], c[10]});
  const bool visible = depth >= 1.0f;
  // Below depth 1 the scale is held at 1, which avoids dividing by zero; the position written is
  // then no true projection.
  const float s = visible ? 1.0f / depth : 1.0f;
  // The view's focal scales and centre are in window pixels; the tags are placed on the virtual
  // screen.
  const float w = view_state.screen_width > 0.0f ? view_state.screen_width : 640.0f;
  const float h = view_state.screen_height > 0.0f ? view_state.screen_height : 480.0f;
  const float x =
      game::dot(d, {c[0], c[1], c[2]}) * view_state.projection_scale_x * s + view_state.half_screen_width;
  const float y =
      game::dot(d, {c[4], c[5], c[6]}) * view_state.projection_scale_y * s + view_state.half_screen_height;
  out.x = x * 640.0f / w;
  out.y = y * 480.0f / h;
  out.depth_scale = s;
  return visible;
}

bool tag_on_screen(float width, float height, float x, float y) {
  return x + 8.0f >= 0.0f && x - 8.0f <= width - 1.0f && y + 16.0f >= 0.0f && y <= height - 1.0f;
}

std::string_view tag_label(std::string_view name, float depth_scale, std::string_view short_label) {
  if (name.empty() || name.size() > 12 || !(depth_scale > tag_label_depths[name.size()])) return short_label;
  return name;
}

std::string car_tag_short_label(std::size_t car) {
  return {static_cast<char>('1' + (car & 7u)),
          level_glyph(link_slots[car & 7u].state[link_state_driving_level])};
}

std::string ghost_tag_short_label(const GhostRecord& ghost) {
  const char glyph = ghost.role == qualify_role ? 'Q' : ghost_level_glyph(ghost.handling_choice);
  return glyph != 0 ? std::string(1, glyph) : std::string();
}

void draw_car_tag(HudText& pen, std::size_t n) {
  if (n > 7) return;
  TagState& tag = tag_states[n];
  const game::CarRaceRecord& race = game::car_race_records[n];
  if (!place_tag(race.position + game::matrix_column(race.orientation, 1) * tag_lift, tag)) return;
  const game::CarSimRecord& car = game::car_sim_records[n];
  if (n == (game::viewed_car & 7u) || game::human_car_count == 0 || car.slot_kind != 2 || racing_alone())
    tag.visible = 0;
  // The time is renewed on each frame that gets here while the crash or restart lasts, so the
  // three seconds run from its end.
  if (race.crash_started != 0 || race.restart_request != 0) tag_event_times[n] = game::now_ms();
  if (blinking_off(n)) tag.visible = 0;
  if (tag.visible == 0) return;
  // The colour's own alpha is replaced: 0xBF is about 75 percent opaque, against 0x7F, about half,
  // for ghosts.
  tag.colour = (car_display_colour(n) & 0x00FFFFFFu) | 0xBF000000u;
  const std::string name = link_slot_name(n);
  draw_tag(pen, tag, tag_label(name, tag.depth_scale, car_tag_short_label(n)));
}

void draw_ghost_tag(HudText& pen, std::size_t n) {
  if (n >= 9 || static_cast<std::int32_t>(n) >= ghost_table.count) return;
  const GhostRecord* g = ghost_table.ghosts[n].get();
  if (g == nullptr) return;
  game::Vec3 position;
  game::Matrix3 orientation{};
  float distance = 0.0f;
  if (!ghost_pose_at_time(n, game::countdown_elapsed(), position, orientation, distance)) return;
  TagState& tag = tag_states[8 + n];
  if (!place_tag(position + game::matrix_column(orientation, 1) * tag_lift, tag)) return;
  if (blinking_off(8 + n)) tag.visible = 0;
  if (tag.visible == 0 || g->hidden != 0) return;
  tag.colour = (ghost_display_colour(*g) & 0x00FFFFFFu) | 0x7F000000u;
  const std::string name(g->driver_name.data(), strnlen(g->driver_name.data(), g->driver_name.size()));
  draw_tag(pen, tag, tag_label(name, tag.depth_scale, ghost_tag_short_label(*g)));
}

void draw_name_tags(ScreenQuadSink& batcher) {
  // draw_car_tag is not called for inactive slots, so their flags would otherwise keep an old
  // value.
  for (std::size_t n = 0; n < 8; ++n) tag_states[n].visible = 0;
  HudText pen(&batcher);
  pen.set_font(font_8x8);
  pen.alignment = 1;
  pen.width_factor = pen.height_factor = 480.0f / 640.0f * 0.8f;
  for (const std::size_t k : game::active_race_slots()) draw_car_tag(pen, k);
  if (game::game_mode != mode_race) return;
  for (std::size_t g = 0; g < static_cast<std::size_t>(std::clamp(ghost_table.count, 0, 9)); ++g)
    if (ghost_table.ghosts[g] != nullptr && ghost_table.ghosts[g]->hidden == 0) draw_ghost_tag(pen, g);
}

} // namespace tvl::neov
