// Split timing: the split points laid out from a track's checkpoints, the player's lap splits,
// the countdown extensions, the finish times of the player and the computer cars, the held race
// timer, and the split record's limits and new-best flags.
#include "neov/split_timing.hpp"

#include "assets/object_file_record.hpp"
#include "game/drone_control.hpp"
#include "game/finish_lines.hpp"
#include "game/race_route.hpp"
#include "neov/catch_up.hpp"
#include "neov/drone_setup.hpp"
#include "neov/effect_events.hpp"
#include "neov/player_table.hpp"
#include "neov/profile_race_stats.hpp"
#include "race_fixture.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl::neov {
namespace {

class SplitTimingTest : public tvl::test::RaceTest {
protected:
  void SetUp() override {
    tvl::test::RaceTest::SetUp();
    reset_finish_order();
    cheat_used = 0;
    explorer_race = 0;
    game::hold_race_timer = false;
    track_laps_options[1][0] = 2;
    assign_solo_race_slots(1);
    build_race_grid();
    // Three checkpoints along the straight track at 0, 300 and 700; passing checkpoint 0 ends a
    // lap. Bonuses in ms: the first lap's, then the later laps'.
    checkpoints_ = {};
    const float at[3] = {0.0f, 300.0f, 700.0f};
    const float first[3] = {20000.0f, 5400.0f, 9600.0f};
    const float later[3] = {10000.0f, 3000.0f, 200.0f};
    for (std::size_t i = 0; i < 3; ++i) {
      checkpoints_[i].position = {at[i], 0.0f, 0.0f};
      checkpoints_[i].first_lap_bonus = first[i];
      checkpoints_[i].later_lap_bonus = later[i];
    }
    game::race_checkpoints = {checkpoints_.data(), 3, 1};
    game::race_route = {};
    game::race_route.loop_start = 0;
    game::race_route.lap_checkpoint = 0;
    game::race_route.laps = 2;
    reset_split_timing();
    current_profile = &player_table.guest;
  }

  void TearDown() override {
    game::race_checkpoints = {};
    game::hold_race_timer = false;
    current_profile = &player_table.guest;
    tvl::test::RaceTest::TearDown();
  }

  // 100 ms later car `c` is at x (scene x, within one lap) and the frame's timing runs.
  void step(std::size_t c, float x) {
    clock_.advance_ms(100);
    game::advance_clocks();
    drive_to(c, x);
    update_split_timing();
  }

  // Drives car c from its distance forward to `to` (absolute track distance) in 100-unit steps.
  void drive(std::size_t c, float to) {
    for (float d = car_progress[c].distance + 100.0f; d <= to; d += 100.0f) step(c, std::fmod(d, 1000.0f));
  }

  std::array<game::CheckpointRecord, game::checkpoint_slots> checkpoints_{};
};

TEST_F(SplitTimingTest, PointsFollowTheCheckpointsLapEndsAndBonuses) {
  ASSERT_EQ(start_line_distance(), 0.0f);
  update_split_timing();
  ASSERT_EQ(split_points.count, 6);
  struct Expected {
    float distance;
    std::uint8_t flags, extension;
    std::int8_t lap;
  };
  // The first lap takes the first-lap bonuses (rounded to whole seconds, at least 1), later laps
  // the later ones; the last point is the finish.
  const Expected expected[6] = {{300, 0, 20, 0},  {700, 0, 5, 0},  {1000, 1, 10, 0},
                                {1300, 0, 10, 1}, {1700, 0, 3, 1}, {2000, 1, 255, 1}};
  for (std::size_t i = 0; i < 6; ++i) {
    const SplitPoint& p = split_points.points[i];
    EXPECT_EQ(p.distance, expected[i].distance) << i;
    EXPECT_EQ(p.flags, expected[i].flags) << i;
    EXPECT_EQ(p.extension, expected[i].extension) << i;
    EXPECT_EQ(p.lap, expected[i].lap) << i;
  }
  EXPECT_EQ(split_points.closing_distance, 1700.0f);
  EXPECT_EQ(final_distance, 2000.0f);
  EXPECT_EQ(next_checkpoint_distance(false), 1000.0f);
  EXPECT_EQ(next_checkpoint_distance(true), 2000.0f);
}

TEST_F(SplitTimingTest, TracksWithoutCheckpointTablesAndEndlessWalksStayWithinTheList) {
  game::current_track = 8;
  update_split_timing();
  EXPECT_EQ(split_points.count, 0) << "the checkpoint table covers tracks 0 to 7";

  // A bad gate table is logged and laid out as it stands, never replaced by points of its own:
  // gates out of the track's order stretch each lap over two; a gate off the track adds nothing.
  game::current_track = 0;
  struct BadTable {
    const char* what;
    float gate1, gate2;
    const char* logged;
    std::array<float, 6> distances;
  };
  const BadTable tables[] = {
      {"out of order",
       700.0f,
       300.0f,
       "gates of track 1 are out of the track's order: one round of them runs 2000",
       {700, 1300, 2000, 2700, 3300, 4000}},
      {"off the track", 2e6f, 700.0f, "gate 1 of track 1 stands off the track", {0, 0, 300, 300, 300, 600}},
  };
  for (const BadTable& t : tables) {
    SCOPED_TRACE(t.what);
    checkpoints_[1].position.x = t.gate1;
    checkpoints_[2].position.x = t.gate2;
    split_points.count = 0;
    tvl::test::LogCapture log;
    update_split_timing();
    EXPECT_EQ(log.count(t.logged), 1u);
    ASSERT_EQ(split_points.count, 6);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(split_points.points[i].distance, t.distances[i]) << i;
    EXPECT_EQ(split_points.points[2].flags, split_lap_end);
  }
  checkpoints_[1].position.x = 300.0f;
  checkpoints_[2].position.x = 700.0f;
  split_points.count = 0;

  // The lap checkpoint is never reached: the walk stops at the list's end.
  game::current_track = 0;
  game::race_route.lap_checkpoint = 7;
  update_split_timing();
  EXPECT_EQ(split_points.count, 1023);
  EXPECT_EQ(split_points.points[1022].extension, final_split_extension);
}

// The lap bookkeeping takes a car's published lap once the two have disagreed for more than 5 s,
// and leaves the race distance measured along the track as it is.
TEST_F(SplitTimingTest, TheLapBookkeepingTakesThePublishedLapAndKeepsTheMeasuredDistance) {
  game::CarRaceRecord& race = game::car_race_records[0];
  race.track_distance = 1234.5f;
  race.lap = 1;
  race.lap_copy = 2;
  update_race_laps();
  EXPECT_EQ(race.lap, 1);
  clock_.advance_ms(5001);
  game::advance_clocks();
  update_race_laps();
  EXPECT_EQ(race.lap, 2);
  EXPECT_EQ(race.lap_mismatch_since, 0);
  EXPECT_FLOAT_EQ(race.track_distance, 1234.5f);
}

// In the first lap, the computer cars' grouping follows their measured gaps to the player, as in
// a race frame: a leader 290 ahead of the player holds its time scale and is slowed, a car 180
// behind the player it accompanies is hurried. Race distances in whole laps would see the field
// level and do the opposite.
TEST_F(SplitTimingTest, TheComputerCarsGroupByTheirRealGapsInTheFirstLap) {
  assign_solo_race_slots(2);
  build_race_grid();
  game::final_lap_notice = 0;
  // Off the first track, where a player gathers a second computer car.
  game::current_track = 1;
  clock_.advance_ms(6000);
  game::advance_clocks();
  const float at[3] = {200.0f, 490.0f, 20.0f};
  const std::uint8_t place[3] = {1, 0, 2};
  for (std::size_t c = 0; c < 3; ++c) {
    game::CarSimRecord& car = game::car_sim_records[c];
    car.car_index = static_cast<std::int16_t>(c);
    car.group_factor = 1.0f;
    car.drone_speed_factor = 1.0f;
    car.catch_up_factor = 1.0f;
    game::car_race_records[c].position = {at[c], 0.0f, 0.0f};
    game::car_race_records[c].race_position = place[c];
  }
  for (int frame = 0; frame < 30; ++frame) {
    ++game::frame_counter;
    clock_.advance_ms(16);
    game::advance_clocks();
    update_all_track_distances();
    update_race_laps();
    update_race_order();
  }
  EXPECT_FLOAT_EQ(game::car_race_records[1].track_distance, 490.0f);
  EXPECT_NEAR(game::car_sim_records[1].group_factor, 1.0f, 1e-4f);
  EXPECT_LT(game::car_sim_records[1].drone_speed_factor, 0.97f);
  EXPECT_EQ(game::car_sim_records[2].target_car, 0);
  EXPECT_GT(game::car_sim_records[2].group_factor, 0.99f);
}

// The banners turn at the track's notice checkpoint (here the one at 300) once one lap is left:
// not when the player passes it in the first of the two laps.
TEST_F(SplitTimingTest, TheFinishBannersTurnAtTheNoticeCheckpointOfTheLastLap) {
  game::clear_finish_lines();
  ObjectHandlerRecord banner;
  banner.handler = static_cast<std::int16_t>(finish_line_handler);
  banner.b = 3;
  track_object_handlers[finish_line_handler](no_asset, -1, banner);
  ASSERT_EQ(game::finish_lines.count, 1u);
  EXPECT_EQ(game::finish_lines.entries[0].part, 3);
  game::race_route.final_lap_notice_checkpoint = 1;
  update_split_timing();
  drive(0, 1200.0f);
  EXPECT_EQ(split_count(), 1) << "the first lap ended";
  EXPECT_EQ(game::finish_lines.count, 1u) << "passed in the first lap, and at the lap end";
  drive(0, 1400.0f);
  EXPECT_EQ(game::finish_lines.count, 0u) << "the last lap's notice checkpoint switched the banners";
  game::clear_finish_lines();
}

TEST_F(SplitTimingTest, TheRaceExtendsTheCountdownTakesLapSplitsAndTimesTheFinishes) {
  update_split_timing();
  const std::uint32_t length = game::countdown_length_ms;
  drive(0, 400.0f);
  EXPECT_EQ(game::countdown_length_ms, length + 20000) << "the first point passed";
  EXPECT_EQ(split_count(), 0) << "intermediate points take no split";
  drive(0, 1000.0f);
  EXPECT_EQ(split_count(), 0);
  step(0, 100.0f);
  ASSERT_EQ(split_count(), 1) << "the lap end";
  EXPECT_EQ(game::countdown_length_ms, length + 35000);
  EXPECT_EQ(game::lap_marker_number, 1) << "the flag's number: one more lap";
  // The lap ended at the previous sample, 100 ms ago.
  EXPECT_EQ(race_split_time(0), game::countdown_elapsed() - 100);

  // The computer car passes the finish: it gets its crossing time once.
  set_car_track_distance(1, 1850.0f);
  step(1, 950.0f);
  EXPECT_EQ(game::car_race_records[1].race_time_ms, 0);
  step(1, 50.0f);
  const std::int32_t computer_time = game::car_race_records[1].race_time_ms;
  EXPECT_GT(computer_time, 0);
  step(1, 250.0f);
  EXPECT_EQ(game::car_race_records[1].race_time_ms, computer_time);

  drive(0, 2100.0f);
  EXPECT_EQ(split_count(), 2);
  EXPECT_NE(game::car_race_records[0].race_time_ms, 0);
  EXPECT_EQ(game::car_race_records[0].race_time_ms, last_split_clock());
  EXPECT_EQ(race_split_time(0) + race_split_time(1), last_split_clock());
  EXPECT_EQ(race_best_split(), std::min(race_split_time(0), race_split_time(1)));
  EXPECT_EQ(split_points.closing_fired, 1);
  EXPECT_EQ(race_split_time(2), 0);
  EXPECT_EQ(race_split_time(-1), 0);
}

// A car's crossing is timed between its last two samples; a previous sample taken long before
// the race began (the car unmeasured since the set-up) still times it within the race.
TEST_F(SplitTimingTest, ACrossingTimeLiesWithinTheRace) {
  clock_.advance_ms(3000);
  game::advance_clocks();
  const std::int32_t elapsed = game::countdown_elapsed();
  ASSERT_GT(elapsed, 1000);
  const auto now = static_cast<std::int32_t>(game::millisecond_clock.load());
  CarProgress& p = car_progress[1];
  p.distance = 900.0f;
  p.previous_distance[0] = 800.0f;
  p.previous_ms[0] = now - 100;
  EXPECT_EQ(split_crossing_time(1, 850.0f), elapsed - 50);
  p.previous_distance[0] = 100.0f;
  p.previous_ms[0] = now - 10 * elapsed;
  const std::int32_t t = split_crossing_time(1, 150.0f);
  EXPECT_GE(t, 0);
  EXPECT_LE(t, elapsed);
}

TEST_F(SplitTimingTest, AHeldRaceTimerTakesNoSplitAndNoFinishTime) {
  update_split_timing();
  game::hold_race_timer = true;
  drive(0, 1200.0f);
  set_car_track_distance(1, 1850.0f);
  step(1, 950.0f);
  step(1, 50.0f);
  EXPECT_EQ(split_count(), 0);
  EXPECT_EQ(split_points.player_position, 0);
  EXPECT_EQ(game::car_race_records[1].race_time_ms, 0);
}

TEST_F(SplitTimingTest, TheSplitRecordStopsAt99AndMarksNewBestSplitsOfASignedInPlayer) {
  for (std::int32_t n = 1; n <= 100; ++n) record_split(n * 1000);
  EXPECT_EQ(split_count(), 99);
  EXPECT_EQ(last_split_clock(), 99000) << "the 100th crossing leaves the record as it was";

  // A player whose stored first split is 40 s and best split 38 s.
  reset_split_timing();
  current_profile = &player_table.slots[0];
  player_table.slots[0] = {};
  set_shown_race_stats({0, static_cast<std::int32_t>(pack_split_record(40000, 38000, 0)), 0, 0});
  record_split(41000);
  EXPECT_FALSE(split_is_best(0)) << "slower than the stored first split";
  record_split(41000 + 37000);
  EXPECT_TRUE(split_is_best(1));
  record_split(78000 + 36000);
  EXPECT_TRUE(split_is_best(2));
  EXPECT_FALSE(split_is_best(1)) << "a later better split takes the mark";
  const SplitTimes t = unpack_split_record(race_splits.record_word, 0);
  EXPECT_EQ(t.best, 36000);
  EXPECT_EQ(t.first, 40000);
}

} // namespace
} // namespace tvl::neov
