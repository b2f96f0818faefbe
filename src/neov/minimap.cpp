// The newer game's minimap, radar and car display colours.
#include "neov/minimap.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/object_loader_registry.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "neov/car_models.hpp"
#include "neov/drone_setup.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_record.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/hud_text.hpp"
#include "neov/link_slots.hpp"
#include "neov/name_tags.hpp"
#include "neov/race_seams.hpp"
#include "neov/race_state.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tvl::neov {

// Places cars, ghosts and the lap marker on the track map and on a radar strip aligned with the
// viewed car, and draws both. prepare_race_hud and build_minimap_sprites set up textures,
// visibility, map transform and mirroring; both depend on the current track or the mirror setting,
// so those come first. Then update_minimap_marks turns car positions into the shared mark arrays,
// and draw_radar and draw_minimap read those arrays. Ghosts skip the update step and are placed
// while drawing. A mark whose colour has a zero top byte is hidden. The road section steppers and
// the colour lookups stand apart from this flow.
std::array<MapCarMark, 8> map_car_marks{};
std::array<RadarMark, radar_mark_count> radar_marks{};
// A single glyph, with its kind held in the sign: 1 to 9 is a digit, -1 to -5 a flag frame, 0
// nothing to draw.
CheckpointMarkGlyph checkpoint_mark_glyph{};
// Selects what the lap marker shows: 1 lets the digit update run, 0 the flag update; with another
// value neither runs.
std::uint8_t checkpoint_marker_state = 1;
// Kept 14 map units below the marker's real position on both axes; the readers add the offset
// back.
MapPoint checkpoint_marker_pos{};
MinimapTransform minimap_transform{};
ArrowConstants arrow_constants{};
std::array<AssetHandle, 4> minimap_textures{};
std::uint8_t minimap_active = 0;
// Indexed by track number through track_row, in the same row order as the calibration below; the
// names do not follow the index, as row 1 is TRACK3.
const std::array<std::string_view, 8> minimap_picture_names{"TRACK1", "TRACK3", "TRACK2", "CRAGISLE",
                                                            "TRACK4", "TRACK6", "TRACK7", "TRACK8"};
// Two reference points per track, each pairing a world position with a place on the map picture;
// set_minimap_transform fits the scale and offset to them.
const std::array<MinimapCalibration, 8> minimap_calibration{{{1821, 1857, 58, 71, 2989, 89, 118, 148},
                                                             {2500, -2800, 185, 63, -1745, -3985, 17, 111},
                                                             {3569, 918, 178, 93, 1276, -2290, 88, 219},
                                                             {-193, 1126, 133, 58, 1782, -2147, 250, 248},
                                                             {6729, -801, 185, 95, 4009, -3250, 32, 233},
                                                             {-961, 2065, 30, 32, 3473, -1286, 253, 198},
                                                             {-1884, 2360, 42, 26, 3100, -3732, 236, 259},
                                                             {-9999, -9999, 0, 0, 9999, 9999, 512, 512}}};

namespace {

constexpr std::uint32_t green = 0xFF00FF00u;
constexpr std::int16_t font_small_numbers = 22;

// Six liveries only: the last two entries are zero, which would be fully transparent, and
// livery_counts keeps them from being read.
constexpr std::array<std::uint32_t, 8> model0{0xFF0088FF, 0xFF00FF00, 0xFF990000,
                                              0xFFAAAAAA, 0xFFAAAAFF, 0xFFFFAAFF};
constexpr std::array<std::array<std::uint32_t, 8>, 11> car_colours{{
    model0,
    {0xFF0000FF, 0xFFFF0000, 0xFFFF7700, 0xFFFF7777, 0xFF00CCCC, 0xFF00CCCC, 0xFF880000, 0xFF888888},
    {0xFF0000FF, 0xFFFF00FF, 0xFFFFFF00, 0xFF00FFFF, 0xFF88FF00, 0xFFCC00CC, 0xFF888888, 0xFF888888},
    {0xFF0000FF, 0xFF880088, 0xFFFF0000, 0xFF0033FF, 0xFF88FF00, 0xFF008888, 0xFFFF0000, 0xFF888888},
    {0xFFFF0000, 0xFF00FF00, 0xFF0088FF, 0xFF00FFFF, 0xFFFF0000, 0xFF0000FF, 0xFF550055, 0xFF00FFFF},
    {0xFFFF7700, 0xFF00FF00, 0xFFFF00FF, 0xFF0077FF, 0xFF00FFFF, 0xFF770000, 0xFF770000, 0xFF550000},
    {0xFF00FFFF, 0xFFFF7700, 0xFF77FF00, 0xFF888888, 0xFF888888, 0xFF0000FF, 0xFF0077FF, 0xFFFFFFFF},
    {0xFF69630A, 0xFF00EFEF, 0xFF004AFF, 0xFFE60627},
    {0xFF2883FF, 0xFF20FFFF, 0xFFFC5319, 0xFF34550B},
    {0xFF06BE21, 0xFFE70444, 0xFFFF49CB, 0xFF505DED},
    {0xFF842F51, 0xFF2F2F2F},
}};
// Must match the number of colours filled in for each row above, because car_colour uses it as the
// upper bound of the livery.
constexpr std::array<std::uint8_t, 11> livery_counts{6, 8, 8, 8, 8, 8, 8, 4, 4, 4, 2};

// The radar strip, radar units.
constexpr float radar_left = 12.0f, radar_right = 62.0f, radar_bottom = 74.0f, radar_top = 312.0f;

// Opponents whose arrow is gone for the rest of the race.
std::array<bool, 8> arrow_dropped{};
// Starts at -1 so that the first non-negative clock step counts as a change.
std::int64_t flag_step = -1;
std::int32_t flag_frame = 0;
// Names the twelve mutable variables of this file. It stands after their definitions, so they
// already hold their initial values when it is built.
const game::BootValues minimap_boot_values{
    boot_resets(),         map_car_marks,     radar_marks,     checkpoint_mark_glyph, checkpoint_marker_state,
    checkpoint_marker_pos, minimap_transform, arrow_constants, minimap_textures,      minimap_active,
    arrow_dropped,         flag_step,         flag_frame};

// Looks at this cabinet's own record, slot 0, and at one byte of the flags word, the one at offset
// 76.
bool drones_off() { return (link_slots[0].state[link_state_flags] & race_flag_drones) == 0; }

// A track number outside 0 to 7 falls back to row 0, so the picture name and the calibration
// always come from the same valid row.
std::size_t track_row() {
  return game::current_track >= 0 && game::current_track < 8 ? static_cast<std::size_t>(game::current_track)
                                                             : 0;
}

// The car numbers listed on the map and the radar: each slot's non-zero number, then zeroes up to
// the race's car count.
std::vector<std::size_t> listed_car_numbers() {
  // The results index the mark arrays, so only 1 to 7 pass the test. Car 0 gets in through the
  // padding alone: numbers 2 and 5 with a car count of 4 give 2, 5, 0, 0. Being last, it is drawn
  // over the others.
  std::vector<std::size_t> out;
  for (std::size_t s = 0; s < game::race_car_count; ++s) {
    const std::int16_t k = game::car_sim_records[s].car_number;
    if (k > 0 && k < 8) out.push_back(static_cast<std::size_t>(k));
  }
  while (out.size() < game::car_count) out.push_back(0);
  return out;
}

// Map text is anchored right like the track picture, while the radar's quads are anchored left.
// Position and colour are left for draw_label to set.
HudText map_pen(ScreenQuadSink& batcher, std::int16_t font) {
  HudText t(&batcher);
  t.set_font(font);
  t.alignment = 1;
  t.quad_flags = quad_anchor_right;
  return t;
}

// Marks are kept in units 1.25 times coarser than the drawing units: x = 438 becomes 547.5, the
// centre of the track picture.
void draw_label(HudText& pen, float x, float y, std::uint32_t colour, std::string_view text) {
  pen.x = x * 1.25f;
  pen.y = y * 1.25f;
  pen.colour = colour;
  pen.draw(text);
}

// Takes drawing units, not mark units, so nothing is scaled by 1.25 here. A texture handle of 0 or
// no_asset draws nothing.
void push_frame_quad(ScreenQuadSink& batcher, AssetHandle texture, float cx, float cy, float hw, float hh,
                     float tu, float tv, float thw, float thh) {
  if (texture == 0 || texture == no_asset) return;
  ScreenQuad q;
  make_centered_quad(q, texture, cx + hud_shift_x, cy, hw, hh, tu, tv, thw, thh, white, quad_anchor_left);
  batcher.push_quad(q);
}

} // namespace

// Anything outside the table gives green. Model 7 has four liveries, so livery 4 returns green
// instead of the zero entry stored there.
std::uint32_t car_colour(std::int32_t model, std::int32_t livery) {
  if (model < 0 || model > 10 || livery < 0 || livery >= livery_counts[static_cast<std::size_t>(model)])
    return green;
  return car_colours[static_cast<std::size_t>(model)][static_cast<std::size_t>(livery)];
}

// Ghosts in the free and qualify roles are green whatever car they drove; the rest take the colour
// of their recorded model and livery.
std::uint32_t ghost_display_colour(const GhostRecord& g) {
  if (g.role == free_role || g.role == qualify_role) return green;
  return car_colour(g.car_model, g.colour);
}

// Slots 0 to 7 are cars and slots from 8 on are ghosts, so slot 10 asks for ghost 2. A ghost that
// is not there gives green.
std::uint32_t car_display_colour(std::size_t slot) {
  if (slot > 7) {
    const GhostRecord* g = race_ghosts(slot - 8);
    return g != nullptr ? ghost_display_colour(*g) : green;
  }
  return car_colour(car_model_of(slot), car_colour_of(slot));
}

// Uses the car and paint bytes of the slot's link record, not the race's car records, and gives
// green for a slot out of range.
std::uint32_t link_slot_car_colour(std::size_t slot) {
  if (slot >= link_slots.size()) return green;
  const std::array<std::uint8_t, link_state_size>& state = link_slots[slot].state;
  const std::uint32_t colour = car_colour(state[link_state_car_choice], state[link_state_paint]);
  // This cabinet's own colour blinks: bit 8 of the millisecond clock changes every 256 ms, and
  // clearing the top bit lowers an alpha of 0xFF to 0x7F.
  if (slot == 0 && (game::millisecond_clock.load() & 0x100u) != 0) return colour & 0x7FFFFFFFu;
  return colour;
}

namespace {

// Section numbers relative to the block's first section: i is the clamped index, n the last
// section, w the section that follows the last one.
struct SectionRange {
  std::int32_t i, n, w;
};

SectionRange section_range(std::int32_t index) {
  const RoadBlock* block = game::current_road_block;
  if (block == nullptr) return {0, 0, 0};
  const RoadBlockHeader& h = block->header;
  const std::int32_t n = h.last_section - h.first_section;
  // The upper bound is held at 0 or more because std::clamp needs its low bound not to exceed its
  // high one.
  return {std::clamp(index, 0, std::max(n, 0)), n, h.wrap_section - h.first_section};
}

} // namespace

// Forward from the last section goes to the wrap section. On a closed loop with n = 99 and w = 0,
// direction 1 takes 99 to 0 and direction -1 takes 0 to 99. Directions other than 1 and -1 return
// 0, as does a missing road block.
std::int32_t step_road_section(std::int32_t index, std::int32_t direction) {
  const auto [i, n, w] = section_range(index);
  if (direction == 1) return i < n ? i + 1 : w;
  if (direction == -1) return i > 0 ? i - 1 : (w == 0 ? n : w);
  return 0;
}

std::int32_t step_road_section_reverse(std::int32_t index, std::int32_t direction) {
  const auto [i, n, w] = section_range(index);
  // Driving the road in reverse, direction 1 counts down, and the wrap section leads to the last
  // one: with n = 99 and w = 0, 5 goes to 4 and 0 goes to 99.
  if (direction == 1) return i == w ? n : std::max(i - 1, 0);
  if (direction == -1) {
    const bool wrap_is_last =
        game::current_road_block != nullptr &&
        game::current_road_block->header.wrap_section == game::current_road_block->header.last_section;
    if (i == w && !wrap_is_last) return 0;
    return i < n ? i + 1 : n;
  }
  return 0;
}

// Angle in radians of the line from (a, b) to (c, d), with negative results moved up by a full
// turn: from (0, 0) to (0, -1) atan2 gives -π/2, returned as 3π/2. Two equal points give 0.
float direction_angle(float a, float b, float c, float d) {
  const float angle = std::atan2(d - b, c - a);
  return angle < 0.0f ? angle + 2.0f * std::numbers::pi_v<float> : angle;
}

// Needs the transform of the current track. The result is neither mirrored nor flipped vertically;
// whoever stores or draws it does that.
MapPoint map_position(float x, float z) {
  // On track 6 every position beyond z = 3000 is pinned to one fixed point, so a car there stands
  // still on the map.
  if (game::current_track == 6 && z > 3000.0f) {
    x = -450.0f;
    z = 3000.0f;
  }
  const MinimapTransform& t = minimap_transform;
  return {t.offset_x + t.scale_x * x, t.offset_y + t.scale_y * z};
}

// The position is converted at once, so the transform must already be set; a later change of
// transform does not move the marker.
void set_checkpoint_marker(float x, float z, std::uint8_t mode) {
  checkpoint_marker_state = mode;
  const MapPoint p = map_position(x, z);
  checkpoint_marker_pos = {p.x - 14.0f, p.y - 14.0f};
}

// Stops update_minimap_marks but clears no mark colours, and the draw functions do not test
// minimap_active.
void remove_map_overlay() {
  minimap_active = 0;
  checkpoint_marker_state = 1;
}

// The factor 0.5 takes picture coordinates to map units. Solving for the offset puts the first
// reference point exactly at (0.5 * u1 + 372, 0.5 * v1 + 82). The two points must differ in both
// world axes, or the scale divides by zero.
void set_minimap_transform() {
  const MinimapCalibration& c = minimap_calibration[track_row()];
  MinimapTransform& t = minimap_transform;
  t.scale_x = (0.5f * c.u1 - 0.5f * c.u2) / (c.wx1 - c.wx2);
  t.scale_y = (0.5f * c.v1 - 0.5f * c.v2) / (c.wz1 - c.wz2);
  t.offset_x = 0.5f * c.u1 - c.wx1 * t.scale_x + 372.0f;
  t.offset_y = 0.5f * c.v1 - c.wz1 * t.scale_y + 82.0f;
}

// Starts again from the default constants each time, so repeated calls do not flip the sign back.
// Negating factor_x mirrors every position radar_inside works out; headings are mirrored
// separately by the callers.
void set_arrow_constants() {
  arrow_constants = ArrowConstants{};
  if (mirror_track != 0) arrow_constants.factor_x = -arrow_constants.factor_x;
}

void build_minimap_sprites() {
  // The marks are worked out without sprites of their own; the lap marker starts as a number.
  if (minimap_active == 0) checkpoint_marker_state = 1;
  // Set after the test above: calling this again while the map is active refreshes the transform
  // but leaves a flag marker as a flag.
  minimap_active = 1;
  set_minimap_transform();
  set_arrow_constants();
}

void prepare_race_hud() {
  for (MapCarMark& m : map_car_marks) m.colour = 0;
  for (RadarMark& m : radar_marks) m.colour = 0;
  // Without this, opponents dropped in the previous race would have no arrow in the next one.
  arrow_dropped.fill(false);
  reset_tag_event_times(static_cast<std::int32_t>(game::millisecond_clock.load()) - 3000);
  // Chosen by the current track, which must be set before this runs.
  get_texture_handle(minimap_textures[0], minimap_picture_names[track_row()]);
  get_texture_handle(minimap_textures[1], "MAPFRAME1");
  get_texture_handle(minimap_textures[2], "MAPFRAME2");
  get_texture_handle(minimap_textures[3], "MAPFRAME3");
}

// Flips y and, on a mirrored track, reflects x about 438, the picture's centre in mark units: 500
// becomes 376. A hidden mark gets colour 0.
void set_map_car_mark(std::size_t n, bool shown, float x, float y) {
  if (n > 7) return;
  map_car_marks[n] = {mirror_track != 0 ? 876.0f - x : x, 383.0f - y, shown ? car_display_colour(n) : 0u};
}

// Unlike the map mark, x is not reflected here, because factor_x has already mirrored it;
// reflecting again would undo that.
void set_radar_mark(std::size_t n, bool shown, float x, float y, float dx, float dy) {
  if (n > 7) return;
  radar_marks[n] = {x, 383.0f - y, dx, dy, shown ? car_display_colour(n) : 0u};
}

void set_checkpoint_mark_glyph(std::int32_t value, float x, float y) {
  checkpoint_mark_glyph = {value, mirror_track != 0 ? 876.0f - x : x, 384.0f - y};
}

void update_map_car_dot(std::size_t n) {
  if (n > 7) return;
  // The shift binds before the mask, so this tests bit n. With drones off and a participant mask
  // of 5, only cars 0 and 2 get a dot.
  if (drones_off() && (linked_cabinets >> n & 1u) == 0) {
    map_car_marks[n].colour = 0;
    return;
  }
  const game::Vec3 p = game::car_race_records[n].position;
  const MapPoint m = map_position(p.x, p.z);
  set_map_car_mark(n, true, m.x, m.y);
}

// Hides an arrow in two ways: a dropped one stays away until prepare_race_hud, while a car that is
// not racing or is out of range is tested again at the next update.
void update_opponent_arrow(std::size_t c) {
  if (c > 7 || arrow_dropped[c]) return;
  const std::size_t v = game::viewed_car & 7u;
  if (c == v) {
    // The viewed car is the radar's fixed centre, with a heading straight along the strip.
    set_radar_mark(c, true, arrow_constants.centre_x, arrow_constants.centre_y, 0.0f, 1.0f);
    return;
  }
  if (game::car_sim_records[c].active != 1 || (racing_alone() && drones_off())) {
    arrow_dropped[c] = true;
    radar_marks[c].colour = 0;
    return;
  }
  if (!car_is_racing(c)) {
    radar_marks[c].colour = 0;
    return;
  }
  const game::CarRaceRecord& own = game::car_race_records[v];
  const game::CarRaceRecord& other = game::car_race_records[c];
  const game::Vec3 r = other.position - own.position;
  MapPoint e;
  // Projecting the offset onto columns 0 and 2 of the viewed car's orientation gives the distances
  // across and along its heading, so the radar turns with that car.
  if (!radar_inside(game::dot(r, game::matrix_column(own.orientation, 0)),
                    game::dot(r, game::matrix_column(own.orientation, 2)), e)) {
    radar_marks[c].colour = 0;
    return;
  }
  const game::Vec3 heading = game::matrix_column(other.orientation, 2);
  const float dx = game::dot(heading, game::matrix_column(own.orientation, 0));
  const float dy = game::dot(heading, game::matrix_column(own.orientation, 2));
  set_radar_mark(c, true, e.x, e.y, mirror_track != 0 ? -dx : dx, dy);
}

// Digit d counts from the right, 0 for the ones. For lap number 7, d = 1 divides down to 0 and
// returns without touching the glyph, then d = 0 sets it to 7.
void update_checkpoint_bonus_digit(std::int32_t d) {
  if (checkpoint_marker_state != 1 || game::demo_race != 0 || game::hold_race_timer || explorer_race != 0)
    return;
  std::int32_t f = game::lap_marker_number;
  for (std::int32_t k = 0; k < d; ++k) f /= 10;
  if (f == 0) return;
  set_checkpoint_mark_glyph(f % 10, std::trunc(checkpoint_marker_pos.x + 14.0f),
                            std::trunc(checkpoint_marker_pos.y + 14.0f));
}

void update_checkpoint_flag(std::int64_t clock) {
  if (checkpoint_marker_state != 0 || game::hold_race_timer || explorer_race != 0) return;
  // The frame advances when the clock enters another block of 128 units, by one frame however many
  // blocks have passed, and cycles through 0 to 4.
  if (clock >> 7 != flag_step) {
    flag_step = clock >> 7;
    flag_frame = (flag_frame + 1) % 5;
  }
  // Negative values keep flag frames apart from digits and from the empty value 0: frame 0 is
  // stored as -1, frame 4 as -5.
  set_checkpoint_mark_glyph(-(flag_frame + 1), checkpoint_marker_pos.x + 14.0f,
                            checkpoint_marker_pos.y + 8.0f);
}

// Must run before each draw for the lap marker to stay visible, since drawing it empties the
// glyph.
void update_minimap_marks(std::int64_t clock) {
  if (minimap_active == 0) return;
  for (std::size_t n = 0; n < 8; ++n) update_map_car_dot(n);
  for (std::size_t n = 0; n < 8; ++n) update_opponent_arrow(n);
  update_checkpoint_bonus_digit(1);
  update_checkpoint_bonus_digit(0);
  update_checkpoint_flag(clock);
}

// Fills out even when the point lies outside the strip, so callers must check the result. The
// edges count as inside, and y is still unflipped.
bool radar_inside(float a, float b, MapPoint& out) {
  out = {arrow_constants.centre_x + arrow_constants.factor_x * a,
         arrow_constants.centre_y + arrow_constants.factor_y * b};
  return out.x >= radar_left && out.x <= radar_right && out.y >= radar_bottom && out.y <= radar_top;
}

void draw_radar_mark(ScreenQuadSink& batcher, std::size_t n) {
  if (n >= radar_mark_count) return;
  const RadarMark& m = radar_marks[n];
  // The arrow is a rectangle centred on the scaled mark, 8.25 long and 4 wide for a heading of
  // length 1. With dx = 0 and dy = 1 its corners are 2 to each side and 4.125 before and behind. A
  // heading that tilts out of the plane projects shorter and shrinks it.
  const float x0 = 1.25f * m.x - 4.125f * m.dx - 2.0f * m.dy;
  const float y0 = 1.25f * m.y - 4.125f * m.dy + 2.0f * m.dx;
  const std::array<float, 2> p0{x0, y0};
  const std::array<float, 2> p1{x0 + 4.0f * m.dy, y0 - 4.0f * m.dx};
  const std::array<float, 2> p2{x0 + 8.25f * m.dx, y0 + 8.25f * m.dy};
  const std::array<float, 2> p3{x0 + 8.25f * m.dx + 4.0f * m.dy, y0 + 8.25f * m.dy - 4.0f * m.dx};
  // In the batcher's corner order (left-top, left-bottom, right-top, right-bottom of an arrow
  // pointing up), so the quad faces the viewer.
  const std::array<std::array<float, 2>, 4> corners{p2, p0, p3, p1};
  std::array<ScreenVertex, 4> v{};
  for (std::size_t k = 0; k < 4; ++k) {
    float x = corners[k][0] + hud_shift_x;
    // Mirrored after the HUD shift is added, so the shift is mirrored too.
    if (screen_mirror_flag != 0) x = 640.0f - x;
    v[k] = {x, corners[k][1], 0.5f, 0.5f, m.colour, 1.0f};
  }
  batcher.push_quad(ScreenQuad(plain_texture, v, quad_anchor_left));
}

void draw_radar(ScreenQuadSink& batcher) {
  const std::int32_t ghosts = std::clamp(ghost_table.count, 0, 9);
  // The whole radar, frame included, is left out when there is nobody else to show: no other
  // cabinet, no drones and no ghosts.
  if (racing_alone() && drones_off() && ghosts == 0) return;
  push_frame_quad(batcher, minimap_textures[1], 46.25f, 368.75f, 40.0f, 30.0f, 127.25f, 63.5f, 127.25f,
                  63.5f);
  push_frame_quad(batcher, minimap_textures[2], 12.5f, 218.75f, 5.0f, 120.0f, 120.0f, 128.0f, 128.0f, 128.0f);
  push_frame_quad(batcher, minimap_textures[2], 86.25f, 218.75f, 5.0f, 120.0f, 120.0f, 128.0f, 128.0f,
                  128.0f);
  push_frame_quad(batcher, minimap_textures[3], 46.25f, 88.75f, 38.125f, 10.0f, 127.25f, 32.0f, 127.25f,
                  30.0f);
  const std::vector<std::size_t> listed = listed_car_numbers();
  if (game::game_mode == mode_race) {
    const game::CarRaceRecord& own = game::car_race_records[game::viewed_car & 7u];
    for (std::size_t i = 0; i < static_cast<std::size_t>(ghosts); ++i) {
      GhostRecord* g = race_ghosts(i);
      if (g == nullptr || g->hidden != 0) continue;
      game::Vec3 position;
      game::Matrix3 orientation{};
      float distance = 0.0f;
      // A ghost with no pose at this moment has no arrow for the frame, whereas the map falls back
      // to its last position.
      if (!ghost_pose_at_time(i, game::countdown_elapsed(), position, orientation, distance)) continue;
      const game::Vec3 r = position - own.position;
      MapPoint e;
      if (!radar_inside(game::dot(r, game::matrix_column(own.orientation, 0)),
                        game::dot(r, game::matrix_column(own.orientation, 2)), e))
        continue;
      const game::Vec3 heading = game::matrix_column(orientation, 2);
      const float dx = game::dot(heading, game::matrix_column(own.orientation, 0));
      // Written directly because set_radar_mark refuses indices above 7. Ghost i uses mark i + 8,
      // and the heading is mirrored here as it is for cars.
      radar_marks[i + 8] = {e.x, 383.0f - e.y, mirror_track != 0 ? -dx : dx,
                            game::dot(heading, game::matrix_column(own.orientation, 2)),
                            ghost_display_colour(*g)};
      draw_radar_mark(batcher, i + 8);
    }
  }
  // Cars come after the ghosts and so lie on top of them.
  for (const std::size_t k : listed)
    if ((radar_marks[k].colour >> 24) != 0) draw_radar_mark(batcher, k);
}

void draw_checkpoint_mark(ScreenQuadSink& batcher) {
  const std::uint16_t mode = game::game_mode;
  if ((mode != mode_race && mode != mode_race_over && mode != mode_pre_race) ||
      checkpoint_mark_glyph.value == 0)
    return;
  const CheckpointMarkGlyph g = checkpoint_mark_glyph;
  if (g.value > 0) {
    HudText t = map_pen(batcher, font_verdana);
    t.width_factor = t.height_factor = 0.8f;
    draw_label(t, g.x, g.y, green, std::string(1, static_cast<char>('0' + g.value)));
  } else {
    HudText t = map_pen(batcher, font_flag);
    // Turns the stored frame back into a character of the flag font: -1 gives '0' and -5 gives
    // '4'. The 6 is in drawing units, hence the division.
    draw_label(t, g.x - 6.0f / 1.25f, g.y, white, std::string(1, static_cast<char>('0' - g.value - 1)));
  }
  // Used up once drawn, so a marker that is no longer updated disappears. The early return above
  // leaves the value waiting.
  checkpoint_mark_glyph.value = 0;
}

void draw_minimap(ScreenQuadSink& batcher) {
  HudText computer = map_pen(batcher, font_small_numbers);
  HudText human = map_pen(batcher, font_small_numbers);
  const AssetHandle picture = minimap_textures[0];
  if (picture != 0 && picture != no_asset) {
    ScreenQuad q;
    // On a mirrored track the negative half-width flips the picture about its own centre, matching
    // the reflected marks.
    make_centered_quad(q, picture, 547.5f + hud_shift_x, 291.25f, 80.0f, 80.0f, 127.25f, 127.25f,
                       mirror_track != 0 ? -127.25f : 127.25f, 127.25f, white, quad_anchor_right);
    batcher.push_quad(q);
  }
  draw_checkpoint_mark(batcher);
  for (const std::size_t k : listed_car_numbers()) {
    const MapCarMark& m = map_car_marks[k];
    if ((m.colour >> 24) == 0) continue;
    // Labels count from 1, so car 0 is shown as "1".
    const std::string label(1, static_cast<char>('1' + k));
    if (game::car_sim_records[k].slot_kind == 1) {
      draw_label(computer, m.x, m.y, m.colour, label);
    } else {
      // Set for every car because the pen keeps its size; otherwise the larger label of car 0
      // would carry over to the next one.
      human.width_factor = human.height_factor = k == 0 ? 1.25f : 1.0f;
      draw_label(human, m.x, m.y, m.colour, label);
    }
  }
  if (game::game_mode != mode_race) return;
  // The number font has no small "o": its ring-shaped nought, which no car label uses, marks a
  // ghost instead of nothing at all.
  const std::string ghost_mark = computer.has_glyph('o') ? "o" : "0";
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::clamp(ghost_table.count, 0, 9)); ++i) {
    GhostRecord* g = race_ghosts(i);
    if (g == nullptr || g->hidden != 0) continue;
    game::Vec3 position;
    game::Matrix3 orientation{};
    float distance = 0.0f;
    // A ghost without a sample now shows where it was last found.
    if (!ghost_pose_at_time(i, game::countdown_elapsed(), position, orientation, distance))
      position = g->position;
    const MapPoint p = map_position(position.x, position.z);
    // Ghosts bypass set_map_car_mark, so the same reflection and the same 383 - y flip are
    // repeated here.
    draw_label(computer, mirror_track != 0 ? 876.0f - p.x : p.x, 384.0f - p.y - 1.0f,
               ghost_display_colour(*g), ghost_mark);
  }
}

} // namespace tvl::neov
