// The race HUD's map strip, track picture, radar and player markers.
#include "cgm/hud_map.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cgm/game_boot.hpp"
#include "cgm/hud_layout.hpp"
#include "cgm/race_hud.hpp"
#include "cgm/race_state.hpp"
#include "cgm/track_objects.hpp"
#include "game/boot_reset.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"

namespace tvl::cgm {

// Places the sprites on the map side of the race HUD and keeps the per-frame car lists behind
// them. rebuild_hud_car_lists projects the cars through the camera and orders them for the map
// dots and the in-view markers; the behaviours then find their car through the low bits of their
// sprite's param. Piece 1 of the track picture fixes track_map_origin and track_map_scale, which
// the dots and the lap marker read through on_picture, so their positions hold only once that
// piece is placed. The radar arrows work from game::radar_origin and game::radar_scale instead,
// relative to the viewed car.
std::array<std::array<float, 3>, 8> car_screen_points{};
std::array<std::int8_t, 8> marker_cars{-1, -1, -1, -1, -1, -1, -1, -1};
std::array<std::int8_t, 8> map_dot_cars{-1, -1, -1, -1, -1, -1, -1, -1};
TrackMapGeometry track_map_geometry{};
game::Vec2f track_map_origin{};
game::Vec2f track_map_scale{};
game::Vec2f lap_marker_position{};
std::uint8_t lap_marker_mode = 1;
game::Vec2f lap_marker_world{};
std::uint8_t lap_marker_placed = 0;

const game::BootValues hud_map_boot_values{boot_resets(),    car_screen_points,   marker_cars,
                                           map_dot_cars,     track_map_geometry,  track_map_origin,
                                           track_map_scale,  lap_marker_position, lap_marker_mode,
                                           lap_marker_world, lap_marker_placed};

namespace {

constexpr std::int16_t computer_car = 1;
constexpr std::int16_t human_car = 2;
// Map-dot cell 7 is the optional colour's; its dot uses colour 6's.
constexpr std::uint8_t optional_colour = 8;

// Each track's picture: the world rectangle it shows (x0, z0, x1, z1, in units 40 times a car
// record's), the picture's texels that rectangle maps onto, the offset of that rectangle in the
// picture, and the offset used instead on the mirrored track. Row 7 is a spare.
struct TrackMapRow {
  float world_x0, world_z0, world_x1, world_z1;
  float picture_x0, picture_y0, picture_x1, picture_y1;
  std::int32_t offset_x, offset_y, mirror_offset_x;
};
constexpr std::array<TrackMapRow, 8> track_map_rows{{
    {1996.686f, -6510.893f, -3557.542f, 3124.747f, 0, 0, 101, 174, 33, 56, -11},
    {-6050.0f, 600.0f, 1430.0f, -4540.0f, 0, 0, 128, 89, 97, 75, -103},
    {-8510.0f, -1680.0f, -1250.0f, 4150.0f, 0, 136, 169, 0, 184, -43, -232},
    {-2360.0f, 1998.0f, 752.0f, -1238.0f, 0, 0, 90, 92, 65, 56, -31},
    {48.8f, 2578.6f, 3691.3f, 258.9f, 96, 46, 12, 2, 0, -50, 15},
    {2900.0f, 2320.0f, 10.0f, 550.0f, 57, 50, 116, 13, 54, -42, -106},
    {-205.3f, 1725.6f, 2173.3f, -6274.9f, 10, 17, 42, 121, 2, 20, 4},
    {-2360.0f, 1998.0f, 752.0f, -1238.0f, 0, 0, 90, 92, 65, 56, 65},
}};
constexpr std::array<float, 8> picture_widths{100, 125, 165, 112, 126, 122, 58, 112};

std::size_t track_row() { return static_cast<std::size_t>(std::clamp(game::current_track, 0, 7)); }

std::uint16_t viewed() { return std::min<std::uint16_t>(game::viewed_car, game::race_car_count - 1); }

bool alone_on_track() { return game::solo_race != 0 && game::solo_race_without_drones(); }

game::Vec2f on_picture(float x, float z) {
  return {track_map_origin.x + track_map_scale.x * (40.0f * x),
          track_map_origin.y + track_map_scale.y * (40.0f * z)};
}

// Callers add 1 to the result, because cell 0 of a dot or arrow set is the computer cars'. A car
// no human drives is coloured by its index.
std::int32_t colour_cell(const game::CarSimRecord& car, std::size_t index) {
  if (car.slot_kind != human_car) return static_cast<std::int32_t>(index);
  return car_colour == optional_colour ? 6 : car_colour;
}

// The car is out of normal play for the map dot's blink.
bool out_of_play(std::size_t car) {
  const game::CarSimRecord& s = game::car_sim_records[car];
  const game::CarRaceRecord& r = game::car_race_records[car];
  return r.finished == 255 || s.crashed != 0 || s.off_path != 0 || s.reset_countdown != -1 ||
         r.restart_request != 0;
}

// Race order: for each position, the first car holding it, or the last car when none does.
std::array<std::int32_t, 8> race_order(std::size_t n) {
  std::array<std::int32_t, 8> order{};
  for (std::size_t j = 0; j < n; ++j) {
    // The fallback comes first, so a position nobody holds still yields a car; the same car can
    // therefore stand at two positions.
    order[j] = static_cast<std::int32_t>(game::race_car_list[n - 1]);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint16_t car = game::race_car_list[k];
      if (car < game::race_car_count && game::car_race_records[car].race_position == j) {
        order[j] = car;
        break;
      }
    }
  }
  return order;
}

} // namespace

// Only tracks 0 and 2 have a second picture piece, so the other offsets stay zero. It has to run
// again when the HUD scales change, since the results are pixels.
void compute_track_map_geometry() {
  const float sx = hud_layout.scale_x, sy = hud_layout.scale_y;
  for (std::size_t t = 0; t < 8; ++t) {
    track_map_geometry.width[t] = picture_widths[t] * sx;
    track_map_geometry.offset[t] = {};
  }
  track_map_geometry.offset[0] = {62 * sx, 128 * sy};
  track_map_geometry.offset[2] = {128 * sx, 0};
}

namespace {

// The transform of a track's picture whose first piece's top-left corner is at (x0, y0).
void map_transform(std::size_t track, float x0, float y0, float sx, float sy, bool mirrored,
                   game::Vec2f& origin, game::Vec2f& scale) {
  const TrackMapRow& row = track_map_rows[track];
  // The division by 40 cancels the 40 in on_picture. On track 0 at scale 1 a car's x moves its dot
  // by 101 / (-3557.542 - 1996.686), about -0.018 texels per unit.
  const float scale_x = (row.picture_x1 - row.picture_x0) * sx / 40.0f / (row.world_x1 - row.world_x0);
  const float scale_y = (row.picture_y1 - row.picture_y0) * sy / 40.0f / (row.world_z1 - row.world_z0);
  scale = {scale_x, scale_y};
  // The world term of the origin keeps the 1/40, so the table offsets carry most of the shift.
  // Track 0 at scale 1 and x0 = 0 gives 0.91 + 33 = 33.91 unmirrored and -0.91 + 101 - 11 = 89.09
  // mirrored.
  if (!mirrored) {
    origin.x = x0 + row.picture_x0 * sx - row.world_x0 * scale_x + float(row.offset_x) * sx;
  } else {
    origin.x = x0 + row.world_x0 * scale_x + row.picture_x1 * sx + float(row.mirror_offset_x) * sx;
  }
  // The vertical origin takes the horizontal scale, as the track pictures were drawn for.
  origin.y = y0 + row.picture_y0 * sy - row.world_z0 * scale_x + float(row.offset_y) * sy;
}

} // namespace

void set_track_map_transform(float x0, float y0) {
  map_transform(track_row(), x0, y0, hud_layout.scale_x, hud_layout.scale_y, (race_mirrored & 1) != 0,
                track_map_origin, track_map_scale);
}

float track_picture_width(std::int32_t track) {
  return picture_widths[static_cast<std::size_t>(std::clamp(track, 0, 7))];
}

// Works on a local origin and scale, so asking about another track leaves the transform of the
// race's own dots alone.
game::Vec2f track_map_texel(std::int32_t track, float x, float z) {
  game::Vec2f origin, scale;
  map_transform(static_cast<std::size_t>(std::clamp(track, 0, 7)), 0.0f, 0.0f, 1.0f, 1.0f, false, origin,
                scale);
  return {origin.x + scale.x * (40.0f * x), origin.y + scale.y * (40.0f * z)};
}

namespace {

void place_lap_marker() {
  const game::Vec2f p = on_picture(lap_marker_world.x, lap_marker_world.y);
  lap_marker_position = {p.x - 14 * hud_layout.scale_x, p.y - 14 * hud_layout.scale_y};
}

} // namespace

// The world position is kept beside the screen position because piece 1 may be placed later, or
// again; TrackMapBehaviour::update then repeats place_lap_marker with the new transform.
void set_map_checkpoint_marker(float x, float z, std::uint8_t mode) {
  lap_marker_mode = mode;
  lap_marker_world = {x, z};
  lap_marker_placed = 1;
  place_lap_marker();
}

void rebuild_hud_car_lists() {
  const std::size_t n = std::min<std::size_t>(game::car_count, game::race_car_count);
  const float sx = hud_layout.scale_x, sy = hud_layout.scale_y;
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    // The projected point lies 4 units above the car. Taking off 8 and 16 HUD units puts the 16 x
    // 16 marker's bottom centre on it.
    game::Vec3 above = game::car_race_records[c].position;
    above.y += 4.0f;
    const game::ScreenPoint p = game::project_to_screen(above);
    car_screen_points[c] = {float(p.x) - 8 * sx, float(p.y) - 16 * sy, p.depth};
  }

  marker_cars.fill(-1);
  for (std::size_t j = 0; j < n; ++j) marker_cars[j] = static_cast<std::int8_t>(game::race_car_list[j]);
  // Empty or out-of-range slots count as depth 0, which keeps the lookup inside the array and
  // sorts them behind cars with a positive depth.
  const auto depth = [](std::int8_t car) {
    return car < 0 || car >= 8 ? 0.0f : car_screen_points[static_cast<std::size_t>(car)][2];
  };
  // Farthest first, so nearer markers draw over farther ones; equal depths keep their order.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::size_t far = i;
    for (std::size_t k = i + 1; k < n; ++k)
      if (depth(marker_cars[k]) > depth(marker_cars[far])) far = k;
    if (far != i) std::swap(marker_cars[i], marker_cars[far]);
  }

  // The dots are filled from the back: the viewed car, then humans, then computer cars, each group
  // in race order. With n = 4, viewed car 2, order 1, 2, 0, 3 and car 0 the only other human, the
  // list becomes 3, 1, 0, 2.
  map_dot_cars.fill(-1);
  if (n == 0) return;
  const std::uint16_t own = viewed();
  map_dot_cars[n - 1] = static_cast<std::int8_t>(own);
  const std::array<std::int32_t, 8> order = race_order(n);
  std::int32_t next = static_cast<std::int32_t>(n) - 2;
  for (const std::int16_t kind : {human_car, computer_car}) {
    // The test on next stops the writes at slot 0 even when the viewed car is not among the n
    // ordered cars and n others compete for n - 1 slots.
    for (std::size_t j = 0; j < n && next >= 0; ++j) {
      const std::int32_t car = order[j];
      if (car == own || car < 0 || car >= 8) continue;
      if (game::car_sim_records[static_cast<std::size_t>(car)].slot_kind != kind) continue;
      map_dot_cars[static_cast<std::size_t>(next--)] = static_cast<std::int8_t>(car);
    }
  }
}

void TrackMapBehaviour::attach(game::HudSprite&) { compute_track_map_geometry(); }

void TrackMapBehaviour::relayout(game::HudSprite&) { compute_track_map_geometry(); }

// The state holds the track number plus one, so a fresh sprite with state 0 is laid out on its
// first update. Once placed, the sprite drops this behaviour and is no longer moved by it.
bool TrackMapBehaviour::update(game::HudSprite& sprite) {
  const std::int32_t t = std::clamp(game::current_track, 0, 7);
  const bool m = (race_mirrored & 1) != 0;
  const std::int64_t piece = sprite.param & 0xf;
  if (sprite.state != t + 1) {
    std::snprintf(track_map_texture_name.data(), track_map_texture_name.size(), "TRACK%d_%d", int(t + 1),
                  int(piece));
    sprite.state = t + 1;
    sprite.mirrored = m ? 1 : 0;
    if (piece == 2 && t != 0 && t != 2) {
      sprite.set_hidden(1);
      return true;
    }
    sprite.set_texture(track_map_texture_name.data(), false);
    const game::ScreenLayout& h = hud_layout;
    const TrackMapGeometry& g = track_map_geometry;
    const auto ti = static_cast<std::size_t>(t);
    // The piece is right-aligned to the inset by the picture's width; the mirrored track 0 uses
    // 128 units in place of its 100.
    float x = h.inset_right - (t == 0 && m ? 128 * h.scale_x : g.width[ti]);
    float y = h.inset_top + 82 * h.scale_y;
    if (piece == 1) {
      // On the mirrored track 2 the pieces change sides: piece 1 moves right by 165 - 128 - 5 = 32
      // units, while piece 2 stays at the unshifted left edge.
      if (m && t == 2) x += g.width[2] - g.offset[2].x - 5 * h.scale_x;
      // The transform needs the final corner of piece 1, so it follows the mirror shift above. A
      // lap marker placed earlier is then moved onto the new transform.
      set_track_map_transform(x, y);
      if (lap_marker_placed != 0) place_lap_marker();
    } else {
      y += g.offset[ti].y;
      if (t == 0 && m) {
        x += g.offset[0].x - 4 * h.scale_x;
      } else if (!m) {
        x += g.offset[ti].x;
      }
    }
    sprite.x = x;
    sprite.y = y;
  }
  sprite.transparency = 128;
  sprite.depth = 0.3f;
  sprite.update_draw_state();
  // The picture keeps this placement for the rest of the race.
  sprite.remove_behaviour();
  return true;
}

// A slot of -1 leaves at the first test, before it could be used as an index. The viewed car
// blinks constantly, the others only while out of play.
bool MapCarDotBehaviour::update(game::HudSprite& sprite) {
  const std::int8_t c = map_dot_cars[static_cast<std::size_t>(sprite.param & 7)];
  if (sprite.set_hidden(c < 0 ? 1 : 0)) return true;
  const auto car = static_cast<std::size_t>(c);
  const game::CarRaceRecord& r = game::car_race_records[car];
  const game::CarSimRecord& s = game::car_sim_records[car];
  const game::Vec2f p = on_picture(r.position.x, r.position.z);
  sprite.x = p.x;
  sprite.y = p.y;
  // Bit 8 of the millisecond clock flips every 256 ms, so a blinking dot is dimmed for 256 ms and
  // full for the next 256 ms.
  const bool blink = (game::now_ms<std::uint32_t>() & 0x100) != 0;
  std::int32_t cell = 0;
  if (car == viewed()) {
    sprite.depth = 0.0f;
    sprite.transparency = blink ? 160 : 0;
    cell = 1 + colour_cell(s, car);
  } else {
    sprite.depth = s.slot_kind == human_car ? 0.1f : 0.2f;
    sprite.transparency = out_of_play(car) && blink ? 160 : 0;
    cell = s.slot_kind == human_car ? static_cast<std::int32_t>(car) + 1 : 0;
  }
  sprite.set_cell(cell, 7, 7);
  sprite.update_draw_state();
  return true;
}

// Runs once: the behaviour is removed before the sizes are set, so the frame keeps the scales of
// that moment.
bool MapFrameBehaviour::update(game::HudSprite& sprite) {
  const std::int64_t piece = sprite.param;
  sprite.remove_behaviour();
  if (alone_on_track()) {
    sprite.set_hidden(1);
    return true;
  }
  const game::ScreenLayout& h = hud_layout;
  // Pieces 2 and 3 start 48 units below piece 1's 60-unit offset and are 192 high, which continues
  // piece 1's height of 48. Their width comes from the texture, and stays unchanged without a
  // valid handle.
  if (piece == 2 || piece == 3) {
    sprite.y = h.inset_top + 60 * h.scale_y + 48 * h.scale_y;
    sprite.height = 192 * h.scale_y;
    if (asset_handle_valid(sprite.handle))
      sprite.width = float(game::texture_header_by_key(sprite.handle)->width) * h.scale_x;
  } else if (piece == 1) {
    sprite.height = 48 * h.scale_y;
  }
  sprite.update_draw_state();
  return true;
}

// The offset to the other car is split along the viewed car's right and forward axes, columns 0
// and 2 of its orientation, and scaled onto the radar. An inactive car, or a solo race without
// drones, hides the arrow and ends its updates.
bool OpponentArrowBehaviour::update(game::HudSprite& sprite) {
  const auto car = static_cast<std::size_t>(sprite.param & 7);
  const game::CarSimRecord& s = game::car_sim_records[car];
  if (s.active == 0 || alone_on_track()) {
    sprite.set_hidden(1);
    sprite.remove_behaviour();
    return true;
  }
  const std::uint16_t own = viewed();
  // Cell row 27 is 9 x step 3, straight ahead, since the viewed car is the radar's own reference.
  std::int32_t base = 27;
  if (car == own) {
    sprite.x = game::radar_origin.x;
    sprite.y = game::radar_origin.y;
  } else {
    if (sprite.set_hidden(game::car_is_racing(car) ? 0 : 1)) return true;
    const game::Matrix3& m = game::car_race_records[own].orientation;
    const game::Vec3 right{m[0], m[3], m[6]};
    const game::Vec3 forward{m[2], m[5], m[8]};
    const game::Matrix3& o = game::car_race_records[car].orientation;
    const game::Vec3 heading{o[2], o[5], o[8]};
    const game::Vec3 d = game::car_race_records[car].position - game::car_race_records[own].position;
    const float x = game::radar_origin.x + game::radar_scale.x * game::dot(d, right);
    const float y = game::radar_origin.y + game::radar_scale.y * game::dot(d, forward);
    const game::ScreenLayout& h = hud_layout;
    // These limits keep the whole 7 x 8 arrow inside the 3-unit border of the 64 x 256 frame: 64 -
    // 3 - 7 = 54 across, and 60 + 3 = 63 to 60 + 256 - 3 - 8 = 305 down.
    const bool outside = x < h.inset_left + 3 * h.scale_x || x > h.inset_left + 54 * h.scale_x ||
                         y < h.inset_top + 63 * h.scale_y || y > h.inset_top + 305 * h.scale_y;
    if (sprite.set_hidden(outside ? 1 : 0)) return true;
    sprite.x = x;
    sprite.y = y;
    const float cos = game::dot(heading, forward);
    const float a = std::fabs(cos);
    // The thresholds are the cosines of 15, 45 and 75 degrees, giving 30-degree steps. A heading
    // and its exact opposite share a step, because only the size of the cosine counts.
    std::int32_t step = a > 0.966f ? 3 : a > 0.707f ? 2 : a > 0.259f ? 1 : 0;
    // A heading that leans left takes the mirrored step: 30 degrees right gives step 2 and base
    // 18, 30 degrees left gives 2 ^ 7 = 5 and base 45.
    if (cos * game::dot(heading, right) < 0.0f) step ^= 7;
    base = 9 * step;
  }
  sprite.set_hidden(0);
  // Only this cabinet's own car wears the configured colour; another player's shows its index.
  const std::int32_t colour = car == own ? colour_cell(s, car) : static_cast<std::int32_t>(car);
  const std::int32_t cell = s.slot_kind == computer_car ? base : base + 1 + colour;
  sprite.set_cell(cell, 7, 8);
  sprite.update_draw_state();
  return true;
}

bool MapMarkerBehaviour::update(game::HudSprite& sprite) {
  const std::int8_t c = marker_cars[static_cast<std::size_t>(sprite.param & 7)];
  if (sprite.set_hidden(c < 0 || hud_ready == 0 ? 1 : 0)) return true;
  const auto car = static_cast<std::size_t>(c);
  const auto [qx, qy, depth] = car_screen_points[car];
  const float sx = hud_layout.scale_x, sy = hud_layout.scale_y;
  // The marker may leave the 512 x 384 virtual screen by 32 units before it is hidden, so it
  // slides out at the edges. The depth limit drops cars too close to the camera or behind it.
  const bool off_screen = qx < -32 * sx || qx > 544 * sx || qy < -32 * sy || qy > 416 * sy || depth <= 3.3f;
  const bool shown = game::car_is_racing(car) && car != viewed() &&
                     game::car_sim_records[car].slot_kind == human_car && !off_screen &&
                     game::solo_race == 0 && player_markers_shown == 1;
  if (sprite.set_hidden(shown ? 0 : 1)) return true;
  sprite.set_cell(static_cast<std::int32_t>(car), 16, 16);
  sprite.x = qx;
  sprite.y = qy;
  sprite.depth = depth;
  sprite.update_draw_state();
  return true;
}

bool CheckpointBonusDigitBehaviour::update(game::HudSprite& sprite) {
  if (explorer_race != 0) return false;
  if (sprite.set_hidden(lap_marker_mode != 1 || game::demo_race != 0 ? 1 : 0)) return true;
  const std::int32_t index = static_cast<std::int32_t>(sprite.param & 1);
  // The units digit stands 6 units right of the marker position and the tens digit 6 units left of
  // it.
  sprite.x = lap_marker_position.x + 6 * hud_layout.scale_x - 12 * hud_layout.scale_x * float(index);
  sprite.y = lap_marker_position.y - 8 * hud_layout.scale_y;
  // Bit 0 is written back unchanged, so the next update still reads the same digit index from
  // param.
  sprite.param = (sprite.param & ~std::int64_t{0xff}) | 0x50 | index;
  // Leading zeros are hidden by testing the value before the modulo: 7 shows only units, 10 shows
  // 1 and 0, and 0 shows neither digit.
  const std::int32_t v = game::lap_marker_number / (index == 1 ? 10 : 1);
  if (sprite.set_hidden(v == 0 ? 1 : 0)) return true;
  sprite.set_digit(v % 10);
  sprite.update_draw_state();
  return true;
}

bool CheckpointFlagBehaviour::update(game::HudSprite& sprite) {
  if (explorer_race != 0) return false;
  if (sprite.set_hidden(lap_marker_mode == 1 ? 1 : 0)) return true;
  sprite.x = lap_marker_position.x;
  sprite.y = lap_marker_position.y;
  const std::int64_t step = game::now_ms<std::uint32_t>() / 125;
  // The frame moves on by one at each change of the 125 ms step, however many steps passed since
  // the last update. The first update only records the step.
  if (step != last_step) {
    if (last_step >= 0) frame = (frame + 1) % 5;
    last_step = step;
  }
  sprite.set_cell(frame, 15, 16);
  sprite.update_draw_state();
  return true;
}

} // namespace tvl::cgm
