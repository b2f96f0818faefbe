// The older game's race route: time budget, route steps, checkpoint passing, bonuses, the
// minimap's lap flag and finishes; and the race distance built on the route.
#include "cgm/race_route.hpp"

#include "cgm/best_times_file.hpp"
#include "cgm/car_path_progress.hpp"
#include "cgm/race_distance.hpp"
#include "cgm/race_state.hpp"
#include "core/app_globals.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "game/race_route.hpp"
#include "sound_board_spy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace tvl::cgm {
namespace {

using game::car_race_records;
using game::car_sim_records;

constexpr int loop_sections = 30;
constexpr float loop_radius = 600.0f / (2.0f * std::numbers::pi_v<float>);

// A point of the circular test loop, world axes, angle turning from +x toward +y.
game::Vec3 loop_point(int k) {
  const float a = 2.0f * std::numbers::pi_v<float> * float(k) / float(loop_sections);
  return {loop_radius * std::sin(a), loop_radius * (1.0f - std::cos(a)), 0.0f};
}

struct HooksSeen {
  float marker_x = 0.0f;
  float marker_z = 0.0f;
  std::uint8_t marker_mode = 0;
  int markers = 0;
  std::int32_t checkpoint_time = -1;
};
HooksSeen hooks_seen{};

class RaceRouteTest : public ::testing::Test {
protected:
  void SetUp() override {
    active_game.store(1);
    game::millisecond_clock.store(200000);
    std::memset(static_cast<void*>(car_sim_records.data()), 0, sizeof(car_sim_records));
    car_race_records = {};
    game::car_count = 2;
    game::viewed_car = 0;
    game::demo_race = 0;
    game::race_ended = 0;
    game::current_road_block = nullptr;
    game::track_difficulty.fill(3);
    game::track_laps.fill(3);
    mirror_track = 0;
    bonus_until = 0;
    for (std::size_t i = 0; i < 2; ++i) {
      car_sim_records[i].active = 1;
      car_sim_records[i].car_index = std::int16_t(i);
      car_sim_records[i].slot_kind = 2;
      car_sim_records[i].reset_countdown = -1;
      car_sim_records[i].next_checkpoint = 1;
    }
    hooks_seen = {};
    race_route_hooks = {};
    race_route_hooks.set_map_checkpoint_marker = [](float x, float z, std::uint8_t mode) {
      hooks_seen.marker_x = x;
      hooks_seen.marker_z = z;
      hooks_seen.marker_mode = mode;
      ++hooks_seen.markers;
    };
    race_route_hooks.show_checkpoint_time = [](std::int32_t t) { hooks_seen.checkpoint_time = t; };
  }
  void TearDown() override {
    game::current_road_block = nullptr;
    race_route_hooks = {};
    car_race_records = {};
    game::race_checkpoints = {};
    game::game_mode = 0;
    active_game.store(0);
  }

  // A circular road of 30 sections 20 units apart, path 0 along the same points, and three
  // checkpoints at sections 0, 10 and 20 on track 1 (loop start and lap checkpoint 0).
  void build_loop() {
    block_ = {};
    block_.header.first_section = 0;
    block_.header.last_section = loop_sections - 1;
    block_.header.wrap_section = 0;
    block_.sections.resize(loop_sections);
    game::drone_paths = {};
    game::DronePath& p = game::drone_paths[0];
    p.header.node_count = loop_sections;
    p.header.present = 1;
    p.header.last_node = loop_sections - 1;
    for (int k = 0; k < loop_sections; ++k) {
      block_.sections[std::size_t(k)].position = loop_point(k);
      p.nodes[std::size_t(k)].position = loop_point(k);
    }
    game::current_road_block = &block_;
    game::apply_road_section_range();
    game::current_track = 1;
    setup_track_route();
    checkpoints_ = {};
    for (int c = 0; c < 3; ++c) {
      game::CheckpointRecord& r = checkpoints_[std::size_t(c)];
      r.road_section = std::int16_t(10 * c);
      r.position = game::to_scene(loop_point(10 * c));
      r.number = std::int16_t(c);
      r.radius_squared = 400;
      r.first_lap_bonus = 10000.0f;
      r.later_lap_bonus = 8000.0f;
      const game::Vec3 d = loop_point(10 * c + 1) - loop_point(10 * c);
      const float l = std::sqrt(d.x * d.x + d.y * d.y);
      const float cs = d.x / l, sn = d.y / l;
      r.orientation = {cs, 0, -sn, 0, 1, 0, sn, 0, cs};
    }
    game::race_checkpoints = {checkpoints_.data(), 3, 1};
    setup_race_route(false);
    build_checkpoint_distances();
  }

  RoadBlock block_{};
  std::array<game::CheckpointRecord, 3> checkpoints_{};
};

TEST_F(RaceRouteTest, TheRaceTimeBudgetSumsTheBonusesOfEveryLap) {
  struct Case {
    std::int32_t track;
    std::int32_t laps;
    std::int32_t difficulty;
    std::int16_t route_laps;
    std::int32_t total;
  };
  // Track 0, three laps: S1 = 20 + 17 + 17, b1 = 19, S2 = 17 + 17 + 17, b2 = 19, so S = 194 s
  // and the total 19 + 194 - 60 + 30 (difficulty 3) = 183 s. One lap: S = S1 = 54 s, total
  // 19 + 54 - 60 + 70 = 83 s. Track 3 adds a lap and starts its laps at checkpoint 1: four laps
  // of S1 = 0, b1 = 12, S2 = 9 + 11 + 11 + 18 + 13 + 9 = 71, b2 = 7: S = 12 + 2 x 78 + 71 = 239,
  // total 7 + 239 - 60 + 20 = 206 s.
  const Case cases[] = {{0, 3, 3, 3, 183000}, {0, 1, 0, 1, 83000}, {3, 3, 3, 4, 206000}};
  for (const Case& c : cases) {
    game::current_track = c.track;
    game::track_laps[std::size_t(c.track)] = std::uint8_t(c.laps);
    game::track_difficulty[std::size_t(c.track)] = std::uint8_t(c.difficulty);
    setup_track_route();
    setup_race_route(false);
    EXPECT_EQ(game::race_route.laps, c.route_laps) << c.track;
    EXPECT_EQ(game::race_time_budget.total, c.total) << c.track;
  }
  // The bonuses are scaled so that they add up to the total: track 3's checkpoint 2, 9 s of 239.
  EXPECT_NEAR(game::race_checkpoints.checkpoints[2].first_lap_bonus, 9000.0f * 206.0f / 239.0f, 0.01f);
  EXPECT_EQ(bonus_checkpoint, 1);
}

TEST_F(RaceRouteTest, TheRouteWalksTheLeadInOneLapAndTwoFurtherStretches) {
  build_loop();
  const game::RouteSteps& s = game::route_steps;
  EXPECT_EQ(s.section[0], 28);
  EXPECT_EQ(s.section[1], 29);
  EXPECT_EQ(s.section[2], 0);
  EXPECT_EQ(s.first_step[0], 2);
  EXPECT_EQ(s.first_step[1], 12);
  EXPECT_EQ(s.first_step[2], 22);
  EXPECT_EQ(s.count, 53);
  // Sections lie 19.96 units apart: 19 whole units a step.
  EXPECT_EQ(s.distance[12], 12 * 19);
  ASSERT_EQ(game::route_arrivals.count, 6);
  EXPECT_EQ(game::route_arrivals.step[3], 32);
  // The lap is one whole loop of path 0 (the lap line lies on the path's closing segment).
  EXPECT_NEAR(lap_length, 600.0f, 30.0f);
  EXPECT_EQ(path_distance[std::size_t(loop_sections)], 0x7FFF);
  EXPECT_NEAR(float(path_distance[10]), 200.0f, 10.0f);
  // The steps cross path 0 where their sections lie.
  EXPECT_NEAR(s.path_node[12], 10, 1);
  EXPECT_NEAR(s.path_node[22], 20, 1);
}

TEST_F(RaceRouteTest, ACheckpointCountsOnlyWhenCrossedInsideItsRadiusFromTheFront) {
  build_loop();
  game::CarRaceRecord& race = car_race_records[0];
  const game::CheckpointRecord& p = game::race_checkpoints.checkpoints[1];
  const game::Vec3 forward{p.orientation[6], 0.0f, p.orientation[8]};
  struct Case {
    game::Vec3 offset;
    std::int16_t next;
  };
  const game::Vec3 side{forward.z, 0.0f, -forward.x};
  // Behind the plane, beside it outside the radius, then just past it inside.
  const Case cases[] = {{forward * -2.0f, 1}, {side * 25.0f + forward * 2.0f, 1}, {forward * 2.0f, 2}};
  for (const Case& c : cases) {
    race.position = p.position + c.offset;
    update_race_progress();
    EXPECT_EQ(car_sim_records[0].next_checkpoint, c.next);
  }
  EXPECT_EQ(car_sim_records[0].last_checkpoint, 1);
  // Checkpoint 2 skipped: passing checkpoint 0 counts nothing until 2 is passed.
  race.position = game::race_checkpoints.checkpoints[0].position + forward * 2.0f;
  update_race_progress();
  EXPECT_EQ(car_sim_records[0].next_checkpoint, 2);
  EXPECT_EQ(car_sim_records[0].checkpoint_lap, 0);
}

TEST_F(RaceRouteTest, ALapCountsOnlyOnceEveryCheckpointOfItWasPassedInOrder) {
  build_loop();
  game::race_route.laps = 3;
  game::set_countdown(100000);
  const game::CarSimRecord& car = car_sim_records[0];
  game::CarRaceRecord& race = car_race_records[0];
  // Puts the car `ahead` units in front of checkpoint c (behind it when negative) and runs the
  // frame's race progress.
  const auto drive_to = [&](std::size_t c, float ahead) {
    const game::CheckpointRecord& p = game::race_checkpoints.checkpoints[c];
    race.position = p.position + game::Vec3{p.orientation[6], 0.0f, p.orientation[8]} * ahead;
    update_race_progress();
  };
  const auto rock_over = [&](std::size_t c) {
    for (int k = 0; k < 6; ++k) drive_to(c, k % 2 == 0 ? -3.0f : 3.0f);
  };
  struct Leg {
    std::size_t checkpoint;
    bool rock;         // back and forth over it, else once across
    std::int16_t next; // the checkpoint due after the leg
    std::int16_t laps; // laps counted after it
  };
  // Off the grid the first checkpoint is due: the start line counts nothing yet, nor does a
  // checkpoint crossed again, nor the line with a checkpoint of the lap still to come.
  const Leg legs[] = {{0, true, 1, 0}, {1, false, 2, 0}, {1, true, 2, 0},  {0, true, 2, 0},
                      {2, true, 0, 0}, {0, false, 1, 1}, {0, true, 1, 1},  {2, true, 1, 1},
                      {1, true, 2, 1}, {0, true, 2, 1},  {2, false, 0, 1}, {0, false, 1, 2}};
  int n = 0;
  for (const Leg& leg : legs) {
    SCOPED_TRACE(::testing::Message() << "leg " << n++ << " over checkpoint " << leg.checkpoint);
    if (leg.rock)
      rock_over(leg.checkpoint);
    else
      drive_to(leg.checkpoint, 3.0f);
    EXPECT_EQ(car.next_checkpoint, leg.next);
    EXPECT_EQ(car.checkpoint_lap, leg.laps);
  }
  EXPECT_EQ(race.finished, 0);
}

TEST_F(RaceRouteTest, PassingTheLapCheckpointCountsLapsAndRecordsTheFinishTime) {
  build_loop();
  game::race_route.laps = 2;
  game::set_countdown(100000);
  game::CarSimRecord& car = car_sim_records[0];
  game::CarRaceRecord& race = car_race_records[0];
  car.next_checkpoint = 0;
  pass_checkpoint(0);
  EXPECT_EQ(car.checkpoint_lap, 1);
  EXPECT_EQ(lap_marker_number, 2);
  EXPECT_EQ(hooks_seen.markers, 2);
  EXPECT_EQ(hooks_seen.marker_mode, 0);
  EXPECT_EQ(race.race_time_ms, 0);
  car.next_checkpoint = 0;
  game::millisecond_clock.fetch_add(42000);
  // 10 units past the plane at 20 units a second finished half a second earlier.
  const game::CheckpointRecord& p = game::race_checkpoints.checkpoints[0];
  const game::Vec3 forward{p.orientation[6], 0.0f, p.orientation[8]};
  race.position = p.position + forward * 10.0f;
  race.velocity = forward * 20.0f;
  pass_checkpoint(0);
  EXPECT_EQ(car.checkpoint_lap, 2);
  EXPECT_EQ(race.race_time_ms, 42000 - 500);
  // The time shown for the line is the finish time: both are the moment the car crossed it.
  EXPECT_EQ(hooks_seen.checkpoint_time, race.race_time_ms);
}

TEST_F(RaceRouteTest, BonusesPayOffThePendingTimeBeforeTheyExtendTheCountdown) {
  build_loop();
  game::set_countdown(60000);
  const std::uint32_t length = game::countdown_length_ms;
  const std::int32_t bonus = std::int32_t(game::race_checkpoints.checkpoints[1].first_lap_bonus);
  game::race_time_budget.pending = bonus + 100;
  car_race_records[0].last_checkpoint = 1;
  award_checkpoint_bonus();
  EXPECT_EQ(game::race_time_budget.pending, 100);
  EXPECT_EQ(game::countdown_length_ms, length);
  EXPECT_EQ(bonus_until, 0u);
  EXPECT_EQ(bonus_checkpoint, 2);
  // The next bonus pays off the rest and extends the countdown by what is left of it.
  car_race_records[0].last_checkpoint = 2;
  award_checkpoint_bonus();
  const std::int32_t second = std::int32_t(game::race_checkpoints.checkpoints[2].first_lap_bonus);
  EXPECT_EQ(game::countdown_length_ms, length + std::uint32_t(second - 100));
  EXPECT_EQ(game::race_time_budget.awarded, second - 100);
  EXPECT_EQ(game::race_time_budget.pending, 0);
  EXPECT_EQ(bonus_until, std::uint32_t(game::millisecond_clock.load() + 3000));
  // Nothing more until the car reaches the lap checkpoint on the next lap.
  award_checkpoint_bonus();
  EXPECT_EQ(bonus_checkpoint, 0);
}

TEST_F(RaceRouteTest, TheLapFlagIsPlacedOnceAndItsNumberIsOneLowerOnTrackThree) {
  game::current_track = 3;
  game::track_laps[3] = 3;
  setup_track_route();
  setup_race_route(false);
  update_map_lap_marker(2, 99);
  EXPECT_EQ(lap_marker_number, 3);
  EXPECT_EQ(hooks_seen.markers, 1);
  EXPECT_EQ(hooks_seen.marker_mode, 1);
  update_map_lap_marker(2, 1);
  EXPECT_EQ(lap_marker_number, 1);
  EXPECT_EQ(hooks_seen.markers, 1);
}

// The lead notice (0x8088, then 0x8089 three seconds on) plays in a race, and in a demo race
// only when the demo runs with its sounds.
TEST_F(RaceRouteTest, TheLeadNoticePlaysInADemoRaceThatHasItsSounds) {
  build_loop();
  game::car_count = 1;
  car_sim_records[1].active = 0;
  const struct {
    std::uint8_t demo, sounds;
    bool heard;
  } cases[] = {{0, 0, true}, {1, 1, true}, {1, 0, false}};
  for (const auto& c : cases) {
    test::SoundBoardSpy spy;
    game::demo_race = c.demo;
    game::demo_race_sounds = c.sounds;
    game::lead_taken_ms = 0;
    game::lead_notice_done = 0;
    update_race_progress();
    game::millisecond_clock.store(game::millisecond_clock.load() + 3000);
    update_race_progress();
    flush_sound_queue();
    const std::vector<test::BoardCommand> got = spy.take();
    const auto heard = [&got](std::uint16_t call) {
      return std::count(got.begin(), got.end(), test::board_command(call)) == 1;
    };
    EXPECT_EQ(heard(0x8088), c.heard) << int(c.demo) << int(c.sounds);
    EXPECT_EQ(heard(0x8089), c.heard) << int(c.demo) << int(c.sounds);
  }
  game::demo_race = 0;
  game::demo_race_sounds = 0;
}

TEST_F(RaceRouteTest, FinishesAreOrderedByTimeAndTiesByCarIndex) {
  game::car_count = 4;
  for (std::size_t i = 0; i < 4; ++i) car_sim_records[i].active = 1;
  game::set_countdown(100000);
  car_sim_records[0].slot_kind = 2;
  finish_car_race(2, 5000, false);
  finish_car_race(1, 5000, false);
  finish_car_race(3, 4000, false);
  EXPECT_EQ(car_race_records[3].race_position, 0);
  EXPECT_EQ(car_race_records[1].race_position, 1);
  EXPECT_EQ(car_race_records[2].race_position, 2);
  EXPECT_EQ(car_race_records[0].race_position, 3);
  EXPECT_EQ(car_race_records[1].finished, 1);
  // A human's finish cuts the countdown to five seconds.
  EXPECT_LE(game::countdown_remaining(), 5000);
  finish_car_race(0, 0, true);
  EXPECT_EQ(game::game_mode, 9);
}

// A race whose time the link extends counts for no best time.
TEST_F(RaceRouteTest, AnExtendedRaceCountsForNoBestTime) {
  race_cheat_used = 0;
  extend_race_time(false);
  EXPECT_EQ(race_cheat_used, 1);
  EXPECT_EQ(car_race_records[0].finished, 255);
  race_cheat_used = 0;
}

TEST_F(RaceRouteTest, RaceDistanceFollowsThePathZonesAndTheCheckpointsFarOffIt) {
  build_loop();
  game::CarRaceRecord& race = car_race_records[1];
  game::CarSimRecord& sim = car_sim_records[1];
  sim.driven_here = 1;
  race.lap = 1;
  race.lap_copy = 1;
  race.zone_entered = -1;
  race.path_follower.node = 5;
  race.path_follower.along = 3.0f;
  update_race_distances();
  EXPECT_FLOAT_EQ(race.track_distance, lap_length + float(path_distance[5]) + 3.0f);

  // Zone 6 entered with none noted: the plain distance, nothing noted.
  race.route_word = 0x8000 | 6;
  update_race_distances();
  EXPECT_EQ(race.zone_entered, -1);
  // Zone 2: bridged from the entry point; leaving it re-enters the path further on.
  race.route_word = 0x8000 | 2;
  race.position = {0.0f, 0.0f, 0.0f};
  update_race_distances();
  EXPECT_EQ(race.zone_entered, 2);
  race.position = {0.0f, 0.0f, 30.0f};
  update_race_distances();
  EXPECT_FLOAT_EQ(race.track_distance, lap_length + 200.0f + float(path_distance[5]) + 30.0f);
  race.route_word = 0;
  update_race_distances();
  EXPECT_EQ(race.zone_entered, -1);
  EXPECT_EQ(game::take_drone_reentry(1), race.path_follower.node);
  EXPECT_GT(race.path_follower.node, 5);

  // Far off the path: interpolated between the last and next checkpoints.
  sim.last_checkpoint = 1;
  sim.next_checkpoint = 2;
  race.path_follower.lateral = 400.0f;
  const game::Vec3 a = game::race_checkpoints.checkpoints[1].position;
  const game::Vec3 b = game::race_checkpoints.checkpoints[2].position;
  race.position = a + (b - a) * 0.25f;
  update_race_distances();
  const float p = game::route_steps.distance[12], q = game::route_steps.distance[22];
  const float l = float(path_distance[std::size_t(game::route_steps.path_node[12])]) + (q - p) * 0.25f;
  EXPECT_NEAR(race.track_distance, lap_length + l, 0.5f);
}

TEST_F(RaceRouteTest, AnotherCabinetsLapWinsAfterFiveSecondsOfDisagreement) {
  build_loop();
  game::CarRaceRecord& race = car_race_records[1];
  race.lap = 2;
  race.lap_copy = 1;
  update_race_distances();
  EXPECT_EQ(race.lap, 2);
  game::millisecond_clock.fetch_add(5001);
  update_race_distances();
  EXPECT_EQ(race.lap, 1);
  EXPECT_EQ(race.lap_mismatch_since, 0);
}

TEST_F(RaceRouteTest, LapProgressCountsOverTheLineAndHoldsNodeZeroOnTracksZeroAndThree) {
  build_loop();
  game::CarRaceRecord& race = car_race_records[1];
  race.path_follower.node = loop_sections - 1;
  race.world_position = loop_point(0) + game::Vec3{1.0f, 0.0f, 0.0f};
  advance_car_path_progress(1);
  EXPECT_EQ(race.path_follower.node, 0);
  EXPECT_EQ(race.lap, 1);
  struct Case {
    std::int32_t track;
    std::int32_t node;
    std::int8_t lap;
  };
  for (const Case c : {Case{1, loop_sections - 1, 0}, Case{0, 0, 1}, Case{3, 0, 1}}) {
    game::current_track = c.track;
    race.lap = 1;
    race.path_follower.node = 0;
    race.world_position = loop_point(-1);
    advance_car_path_progress(1);
    EXPECT_EQ(race.path_follower.node, c.node) << c.track;
    EXPECT_EQ(race.lap, c.lap) << c.track;
  }
}

TEST_F(RaceRouteTest, AGridPlacementFarBehindCountsTwoLaps) {
  build_loop();
  car_sim_records[1].last_checkpoint = 1;
  car_race_records[1].path_follower.node = 200;
  sync_car_path_node(1);
  EXPECT_EQ(car_race_records[1].lap, 2);
  EXPECT_EQ(car_race_records[1].path_follower.node, game::route_steps.path_node[12]);
  EXPECT_EQ(game::take_drone_reentry(1), game::route_steps.path_node[12]);
}

} // namespace
} // namespace tvl::cgm
