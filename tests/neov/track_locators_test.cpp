// The track locators: distances, area names, jump heights and the wrong-way flag at points of the
// hand-made tracks, and which of locator and progress zones measures a track.
#include "game/game_clock.hpp"
#include "neov/track_locators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tvl::neov {
namespace {

constexpr double pi = std::numbers::pi;

// The point at angle a (radians) and radius r around (cx, cz), at height y.
game::Vec3 around(double cx, double cz, double r, double a, float y = 0.0f) {
  return {static_cast<float>(cx + r * std::cos(a)), y, static_cast<float>(cz + r * std::sin(a))};
}

TEST(TrackLocators, FirstTrackNamesItsStreetsAndItsLogo) {
  game::millisecond_clock = 70000;
  CarLocation l;
  EXPECT_FLOAT_EQ(locate_on_track0(l, {2000.0f, 600.0f, 1500.0f}), 2300.0f);
  EXPECT_EQ(l.area_name, "Orvex Logo");
  EXPECT_EQ(l.area_id, 4);
  EXPECT_EQ(l.suppress_wrong_way, 1);
  EXPECT_EQ(l.hold_until_ms, 85000);

  // Off the track, but still on Harbour Blvd.
  EXPECT_EQ(locate_on_track0(l, {1000.0f, 0.0f, 500.0f}), off_track_distance);
  EXPECT_EQ(l.area_name, "Harbour Blvd");
  EXPECT_EQ(l.area_id, 1);
  EXPECT_EQ(l.suppress_wrong_way, 0);
  // Past the quay's end: no name at all.
  EXPECT_EQ(locate_on_track0(l, {1000.0f, 0.0f, -1500.0f}), off_track_distance);
  EXPECT_EQ(l.area_name, "");
  // Outside the track's area.
  EXPECT_EQ(locate_on_track0(l, {0.0f, 0.0f, 0.0f}), off_track_distance);
}

TEST(TrackLocators, SecondTrackIsOneLoopRoundItsCentre) {
  const struct {
    double d;
    const char* name;
  } cases[] = {{100, "Northbound 410"},  {2900, "Halton"},  {5000, "Tarn Gate Park"},
               {7600, "Westfall Blvd."}, {10000, "Sloane"}, {12000, "Seaward Ave."},
               {17000, "Northbound 410"}};
  for (const auto& c : cases) {
    CarLocation l;
    const float d = locate_on_track1(l, around(1000, -4500, 1500, c.d / 18000 * 2 * pi));
    EXPECT_NEAR(d, c.d, 0.05) << c.d;
    EXPECT_EQ(l.area_name, c.name) << c.d;
  }
}

TEST(TrackLocators, HalfPipeKeepsItsHighestPointUntilTheCarDropsBack) {
  CarLocation l;
  locate_on_track2(l, {-1500.0f, 390.0f, 1000.0f});
  EXPECT_EQ(l.area_name, "Tarn Gate Halfpipe");
  EXPECT_EQ(l.height_mode, 2);
  EXPECT_FLOAT_EQ(l.height, 50.0f);
  EXPECT_EQ(l.suppress_wrong_way, 1);
  locate_on_track2(l, {-1500.0f, 360.0f, 1000.0f});
  EXPECT_FLOAT_EQ(l.height, 50.0f);
  locate_on_track2(l, {-1500.0f, 160.0f, 1000.0f});
  EXPECT_FLOAT_EQ(l.height, 0.0f);
  EXPECT_EQ(l.height_mode, 0);
  // Leaving the track's area keeps what the record knew.
  locate_on_track2(l, {-1500.0f, 390.0f, 1000.0f});
  EXPECT_EQ(locate_on_track2(l, {9000.0f, 0.0f, 0.0f}), off_track_distance);
  EXPECT_EQ(l.area_name, "Tarn Gate Halfpipe");
  EXPECT_FLOAT_EQ(l.height, 50.0f);
}

TEST(TrackLocators, FifthTrackNamesTheLapStartCove) {
  CarLocation l;
  // Just past the start: d = 50 on the first arc.
  const float d = locate_on_track4(l, around(6000, -800, 300, pi / 4 + 50.0 / 3300 * 3 * pi / 4));
  EXPECT_NEAR(d, 50.0f, 0.05f);
  EXPECT_EQ(l.area_name, "Cove");
  EXPECT_EQ(l.area_id, 42);
}

// The first five tracks measure by their own locators even where the progress file has regions
// (their reference paths refine it); tracks 5 and on measure by the regions.
TEST(TrackLocators, RegionsMeasureFromTheSixthTrackOnAndTheFirstFiveByTheirOwnLocators) {
  ProgressFile file;
  TrackRegion z;
  z.kind = 1;
  z.p = {1.0f, 0.0f, 0.0f};
  z.scale = 1.0f;
  z.x_min = 1000.0f;
  z.x_max = 3000.0f;
  z.z_min = 0.0f;
  z.z_max = 3000.0f;
  file.zones.push_back(z);
  CarLocation l;
  for (const std::int32_t track : {0, 4}) {
    set_up_track_progress(track, file);
    EXPECT_EQ(current_track_locator, track_locators[static_cast<std::size_t>(track)]);
  }
  set_up_track_progress(0, file);
  EXPECT_FLOAT_EQ(located_distance(l, {2000.0f, 600.0f, 1500.0f}), 2300.0f);
  EXPECT_EQ(l.area_name, "Orvex Logo");
  set_up_track_progress(5, file);
  EXPECT_FLOAT_EQ(located_distance(l, {2000.0f, 600.0f, 1500.0f}), 2000.0f);
  set_up_track_progress(7, file);
  EXPECT_EQ(current_track_locator, &locate_by_regions);
  EXPECT_FLOAT_EQ(located_distance(l, {2000.0f, 600.0f, 1500.0f}), 2000.0f);
  EXPECT_EQ(l.area_name, "");
  set_up_track_progress(0, ProgressFile{});
}

} // namespace
} // namespace tvl::neov
