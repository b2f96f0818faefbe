// The minimap's transform and colours, the radar strip, the lap marker's glyph slot, and the name
// tags' screen mapping and labels.
#include "game/car_records.hpp"
#include "game/race_route.hpp"
#include "game/race_state.hpp"
#include "neov/game_boot.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_record.hpp"
#include "neov/link_slots.hpp"
#include "neov/minimap.hpp"
#include "neov/name_tags.hpp"
#include "neov/race_state.hpp"
#include "render/view_state.hpp"

#include "support/quad_list.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

using tvl::test::QuadList;

float winding(const ScreenQuad& q) {
  const auto& v = q.vertices;
  return (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
}

TEST(Minimap, TransformMapsTheTracksCalibrationPointsOntoThePicture) {
  game::current_track = 4;
  set_minimap_transform();
  EXPECT_FLOAT_EQ(minimap_transform.scale_x, 0.028125f);
  EXPECT_NEAR(minimap_transform.offset_x, 92.5f - 6729.0f * 0.028125f + 372.0f, 1e-3f);
  // The calibration's world points land at half their picture points, beside the screen origin.
  const MapPoint p = map_position(4009.0f, -3250.0f);
  EXPECT_NEAR(p.x, 16.0f + 372.0f, 1e-3f);
  EXPECT_NEAR(p.y, 116.5f + 82.0f, 1e-3f);
  game::current_track = 0;
}

// Only tracks 0 to 7 have a picture and a calibration row: any other track number maps as track
// 0 does instead of reading past the tables.
TEST(Minimap, TrackNumbersWithoutACalibrationRowMapAsTheFirstTrack) {
  game::current_track = 0;
  set_minimap_transform();
  const MapPoint first = map_position(2000.0f, 500.0f);
  for (const std::int32_t track : {8, 12, -1}) {
    game::current_track = track;
    set_minimap_transform();
    const MapPoint p = map_position(2000.0f, 500.0f);
    EXPECT_FLOAT_EQ(p.x, first.x) << track;
    EXPECT_FLOAT_EQ(p.y, first.y) << track;
  }
  game::current_track = 0;
}

TEST(Minimap, CarColoursByModelAndLiveryFallBackToGreen) {
  EXPECT_EQ(car_colour(1, 2), 0xFFFF7700u);
  EXPECT_EQ(car_colour(10, 1), 0xFF2F2F2Fu);
  EXPECT_EQ(car_colour(7, 4), 0xFF00FF00u);
  EXPECT_EQ(car_colour(11, 0), 0xFF00FF00u);
  EXPECT_EQ(car_colour(0, 6), 0xFF00FF00u);
}

TEST(Minimap, RadarStripHoldsPointsAroundTheViewedCar) {
  mirror_track = 0;
  set_arrow_constants();
  MapPoint p;
  EXPECT_TRUE(radar_inside(0.0f, 0.0f, p));
  EXPECT_FLOAT_EQ(p.x, 37.0f);
  EXPECT_FLOAT_EQ(p.y, 107.0f);
  // The strip shows little ahead of the car (smaller radar y) and much behind it; to its right is
  // right.
  EXPECT_TRUE(radar_inside(40.0f, 60.0f, p));
  EXPECT_GT(p.x, 37.0f);
  EXPECT_LT(p.y, 107.0f);
  EXPECT_FALSE(radar_inside(60.0f, 0.0f, p));
  EXPECT_FALSE(radar_inside(0.0f, 80.0f, p));
  EXPECT_TRUE(radar_inside(0.0f, -400.0f, p));
  EXPECT_FALSE(radar_inside(0.0f, -500.0f, p));
}

TEST(Minimap, RadarArrowsAreSmallQuadsPointingAlongTheirHeadingFacingAsOtherQuads) {
  QuadList list;
  radar_marks[3] = {37.0f, 276.0f, 0.0f, 1.0f, 0xFF0000FFu};
  draw_radar_mark(list, 3);
  radar_marks[4] = {37.0f, 276.0f, 1.0f, 0.0f, 0xFF0000FFu};
  draw_radar_mark(list, 4);
  ScreenQuad reference;
  make_centered_quad(reference, plain_texture, 10.0f, 10.0f, 2.0f, 4.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFFu,
                     0);
  ASSERT_EQ(list.quads.size(), 2u);
  for (const ScreenQuad& q : list.quads) {
    EXPECT_EQ(q.texture, plain_texture);
    EXPECT_EQ(q.vertices[0].color, 0xFF0000FFu);
    EXPECT_GT(winding(q) * winding(reference), 0.0f);
  }
  // Pointing up: 4 wide and 8.25 long about the mark's point.
  float lo_x = 1e9f, hi_x = -1e9f, lo_y = 1e9f, hi_y = -1e9f;
  for (const ScreenVertex& v : list.quads[0].vertices) {
    lo_x = std::min(lo_x, v.x);
    hi_x = std::max(hi_x, v.x);
    lo_y = std::min(lo_y, v.y);
    hi_y = std::max(hi_y, v.y);
  }
  EXPECT_FLOAT_EQ(hi_x - lo_x, 4.0f);
  EXPECT_FLOAT_EQ(hi_y - lo_y, 8.25f);
  EXPECT_FLOAT_EQ((lo_y + hi_y) * 0.5f, 345.0f);
}

TEST(Minimap, LapMarkerWritesOneGlyphSlotTheLastWriterWins) {
  game::game_mode = mode_race;
  game::demo_race = 0;
  explorer_race = 0;
  mirror_track = 0;
  checkpoint_marker_state = 1;
  checkpoint_marker_pos = {100.0f, 200.0f};
  game::lap_marker_number = 25;
  update_checkpoint_bonus_digit(1);
  EXPECT_EQ(checkpoint_mark_glyph.value, 2);
  update_checkpoint_bonus_digit(0);
  EXPECT_EQ(checkpoint_mark_glyph.value, 5);
  EXPECT_FLOAT_EQ(checkpoint_mark_glyph.x, 114.0f);
  EXPECT_FLOAT_EQ(checkpoint_mark_glyph.y, 384.0f - 214.0f);
  checkpoint_mark_glyph.value = 0;
  game::lap_marker_number = 0;
  update_checkpoint_bonus_digit(0);
  EXPECT_EQ(checkpoint_mark_glyph.value, 0) << "no laps to go, no digit";

  // The flag steps one frame per 128 ms through frames 0..4.
  checkpoint_marker_state = 0;
  std::vector<std::int32_t> frames;
  for (std::int64_t clock = 0; clock < 128 * 6; clock += 64) {
    update_checkpoint_flag(1280000 + clock);
    frames.push_back(-checkpoint_mark_glyph.value - 1);
  }
  for (std::size_t k = 2; k < frames.size(); k += 2) {
    EXPECT_EQ(frames[k], (frames[k - 2] + 1) % 5) << k;
    EXPECT_EQ(frames[k + 1], frames[k]) << k;
  }
  game::game_mode = 0;
}

// A one-lap race never sets the flag's number: a new game starts without the number of the last
// game's race, as a second boot of one process runs as the first.
TEST(Minimap, AGameStartForgetsTheLastRacesLapMarker) {
  game::lap_marker_number = 1;
  mirror_track = 1;
  reset_game_state();
  EXPECT_EQ(game::lap_marker_number, 0);
  EXPECT_EQ(mirror_track, 0);
}

TEST(NameTags, NamesShowOnlyCloseEnoughForTheirLength) {
  EXPECT_EQ(tag_label("ABCDEFGHIJKL", 0.0147f, "3"), "3");
  EXPECT_EQ(tag_label("ABCDEFGHIJKL", 0.0148f, "3"), "ABCDEFGHIJKL");
  EXPECT_EQ(tag_label("A", 0.0051f, "3"), "A");
  EXPECT_EQ(tag_label("A", 0.0049f, "3"), "3");
  EXPECT_EQ(tag_label("", 0.9f, "3"), "3");
}

TEST(NameTags, FarAwayTagsShowTheNumberOrQWithTheDriversLevel) {
  const auto saved = link_slots[2].state[link_state_driving_level];
  const struct {
    std::uint8_t level;
    std::string car;
    std::string ghost;
  } cases[] = {{0, "3 ", ""}, {1, "3\x01", "\x01"}, {2, "3\x06", "\x06"}, {3, "3 ", ""}};
  GhostRecord ghost{};
  for (const auto& c : cases) {
    link_slots[2].state[link_state_driving_level] = c.level;
    ghost.handling_choice = c.level;
    ghost.role = 0;
    EXPECT_EQ(car_tag_short_label(2), c.car) << int(c.level);
    EXPECT_EQ(ghost_tag_short_label(ghost), c.ghost) << int(c.level);
    ghost.role = qualify_role;
    EXPECT_EQ(ghost_tag_short_label(ghost), "Q") << int(c.level);
  }
  link_slots[2].state[link_state_driving_level] = saved;
}

TEST(NameTags, PointsBehindTheCameraAreNotVisible) {
  game::camera_matrix.matrix = identity_matrix;
  view_state.screen_width = 640.0f;
  view_state.screen_height = 480.0f;
  view_state.half_screen_width = 320.0f;
  view_state.half_screen_height = 240.0f;
  view_state.projection_scale_x = 320.0f;
  view_state.projection_scale_y = 320.0f;
  TagState t;
  EXPECT_FALSE(world_to_screen({0.0f, 0.0f, 0.5f}, t));
  EXPECT_FLOAT_EQ(t.depth_scale, 1.0f);
  EXPECT_TRUE(world_to_screen({10.0f, 5.0f, 20.0f}, t));
  EXPECT_FLOAT_EQ(t.depth_scale, 0.05f);
  EXPECT_FLOAT_EQ(t.x, 320.0f + 160.0f);
  EXPECT_FLOAT_EQ(t.y, 240.0f + 80.0f);
  EXPECT_TRUE(tag_on_screen(640.0f, 480.0f, -8.0f, 479.0f));
  EXPECT_FALSE(tag_on_screen(640.0f, 480.0f, -8.5f, 100.0f));
  EXPECT_FALSE(tag_on_screen(640.0f, 480.0f, 100.0f, 480.0f));
}

} // namespace
} // namespace tvl::neov
