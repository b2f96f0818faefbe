// The newer game's cars through a race: the tick's step and schedule, snapshots and odometers, the
// grid, and the placement and respawn of cars.
#include "neov/car_ticks.hpp"

#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/drone_control.hpp"
#include "game/orientation.hpp"
#include "game/shared_math.hpp"
#include "neov/car_dynamics.hpp"
#include "neov/car_placement.hpp"
#include "neov/car_types.hpp"
#include "neov/ghost_replay.hpp"
#include "neov/link_slots.hpp"
#include "race_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace tvl::neov {
namespace {

class RaceCarsTest : public tvl::test::RaceTest {};

// However many computer cars this cabinet steps, each is stepped exactly once per cycle of four
// ticks (four to six cars included) and no slot past the list is touched. A cycle starts where the
// cursor goes back to the list's start, on the fourth tick after a reset.
TEST_F(RaceCarsTest, ScheduleStepsEveryLocalComputerCarOncePerCycle) {
  for (std::uint8_t n = 0; n <= 7; ++n) {
    local_drone_list = {};
    local_drone_list.count = n;
    for (std::uint8_t i = 0; i < n; ++i) local_drone_list.cars[i] = static_cast<std::uint8_t>(i + 1);
    reset_drone_schedule();
    std::array<int, 8> steps{};
    for (int tick = 1; tick <= 11; ++tick) {
      const std::int64_t t = 1000 * tick;
      tick_local_drones(t);
      if (tick < 4) continue;
      for (std::size_t c = 0; c < 8; ++c) {
        if (game::car_sim_records[c].tick_time == game::tick_stamp(t)) ++steps[c];
      }
    }
    for (std::size_t c = 1; c < 8; ++c) EXPECT_EQ(steps[c], c <= n ? 2 : 0) << n << " cars, car " << c;
    EXPECT_EQ(steps[0], 0);
  }
}

TEST_F(RaceCarsTest, StepIsClampedTimeScaledAndMeasuredFromTheCarsOwnStamp) {
  game::CarSimRecord& car = game::car_sim_records[2];
  car.catch_up_factor = 1.5f;
  car.group_factor = 1.0f;
  car.tick_time = 0;
  tick_car(2, 20000); // 0.2 s
  EXPECT_FLOAT_EQ(car.step, 0.1f * 1.5f);
  tick_car(2, 20000);
  EXPECT_FLOAT_EQ(car.step, 0.001f * 1.5f);
  tick_car(2, 21600); // 16 ms
  EXPECT_FLOAT_EQ(car.step, 0.016f * 1.5f);
}

TEST_F(RaceCarsTest, OdometerCountsForwardMilesBelow300Mph) {
  game::CarSimRecord& car = game::car_sim_records[0];
  odometer_step_time = 0.004f;
  for (const auto& [mph, miles] : std::array<std::pair<float, float>, 3>{
           {{60.0f, 60.0f * 0.004f / 3600.0f}, {300.0f, 0.0f}, {-20.0f, 0.0f}}}) {
    car.trip_miles = 0.0f;
    car.speedometer = mph;
    apply_link_car_snapshots();
    EXPECT_FLOAT_EQ(car.trip_miles, miles) << mph;
  }
}

TEST_F(RaceCarsTest, FirstSnapshotSetsTheOrientationAndLaterOnesTurnTowardIt) {
  game::CarSimRecord& car = game::car_sim_records[1];
  car.active = 1;
  car.orientation.reset_identity();
  RemoteCarSnapshot& s = remote_snapshots[1];
  // A quarter turn about z.
  const game::Matrix3 turned{0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  game::matrix_to_quaternion(turned, s.state.quaternion);
  s.state.position = {10.0f, 20.0f, 0.0f};
  s.track_distance = 1500.0f;
  s.pending = 1;
  apply_link_car_snapshots();
  EXPECT_EQ(s.pending, 0);
  EXPECT_EQ(car.snapshot_received, 1);
  EXPECT_NEAR(car.orientation.matrix[1], -1.0f, 1e-5f);
  EXPECT_EQ(car.position.y, 20.0f);
  EXPECT_EQ(car_progress[1].laps, 1);

  car.orientation.reset_identity();
  s.pending = 1;
  apply_link_car_snapshots();
  EXPECT_GT(car.orientation.matrix[0], 0.9f) << "a later snapshot turns the car a step only";
  EXPECT_LT(car.orientation.matrix[1], -0.01f);
}

// A remote car takes from its snapshot what the sending cabinet packed: the model, the solid and
// released flags, each wheel's surface code and the flags word.
TEST_F(RaceCarsTest, ASnapshotUnpacksWhatThePackStepPacked) {
  game::CarSimRecord sender{};
  sender.reset_countdown = -1;
  sender.car_choice = 11;
  sender.paint = 5;
  sender.solid = 1;
  sender.released = 0;
  sender.surface_code = {1, 6, 2, 5};
  sender.flags = 0x00300009u;
  game::pack_link_snapshot(sender, 1000);

  game::CarSimRecord& car = game::car_sim_records[3];
  car.active = 1;
  car.car_model = 0;
  car.solid = 0;
  car.released = 1;
  car.surface_code = {};
  car.flags = 0;
  remote_snapshots[3].state = sender.link_snapshot;
  remote_snapshots[3].pending = 1;
  apply_link_car_snapshots();
  EXPECT_EQ(car.car_model, 11);
  EXPECT_EQ(car.solid, 1);
  EXPECT_EQ(car.released, 0);
  EXPECT_EQ(car.surface_code, sender.surface_code);
  EXPECT_EQ(car.flags, 0x00300009u);
}

TEST_F(RaceCarsTest, GridTakesTheRowsThatRaceAndTheirLaps) {
  track_laps_options[1][0] = 5;
  track_difficulty_options[1][0] = 2;
  assign_solo_race_slots(2);
  build_race_grid();
  EXPECT_EQ(game::car_count, 3);
  EXPECT_EQ(race_laps(), 5);
  EXPECT_EQ(race_difficulty(), 2);
  EXPECT_EQ(human_cars_present, 1);
  EXPECT_EQ(game::human_car_list.count, 1);
  EXPECT_EQ(game::drone_car_list.count, 2);
  EXPECT_EQ(local_drone_list.count, 2);
  EXPECT_EQ(game::car_sim_records[0].slot_kind, 2);
  EXPECT_EQ(game::car_sim_records[2].slot_kind, 1);
  EXPECT_EQ(game::car_sim_records[2].driven_here, 1);
  EXPECT_EQ(game::car_sim_records[3].active, 0);

  assign_solo_race_slots(0);
  practice_race = 1;
  build_race_grid();
  practice_race = 0;
  EXPECT_EQ(game::car_count, 1);
  EXPECT_EQ(race_laps(), 0);
  track_laps_options[1][0] = 99;
  build_race_grid();
  EXPECT_EQ(race_laps(), 3);

  // A linked race runs at the lowest difficulty and the fewest laps any of its players chose: the
  // other cabinet's choice comes from what its link slot published.
  track_laps_options[1][0] = 5;
  track_difficulty_options[1][0] = 2;
  const LinkSlot saved = link_slots[1];
  link_slots[1].state[link_state_option_a] = 1;
  link_slots[1].state[link_state_option_b] = 7;
  race_slot_table[1] = {1, static_cast<std::uint8_t>(driver_human + 1)};
  linked_cabinets = 0b11;
  build_race_grid();
  EXPECT_EQ(game::car_count, 2);
  EXPECT_EQ(race_difficulty(), 1) << "the other player's";
  EXPECT_EQ(race_laps(), 5) << "this player's";
  link_slots[1] = saved;
}

TEST_F(RaceCarsTest, GridPlacementFollowsTheStartPoseAndItsRows) {
  // Facing world y (scene x): forward world (0, 1, 0).
  const StartPose pose{100.0f, -2.0f, 50.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  track_start_poses = std::span<const StartPose>(&pose, 1);
  game::CarSimRecord& car = game::car_sim_records[0];
  car.start_position_code = 0;
  place_car_on_grid(car);
  const game::Matrix3 expected{pose[11], pose[5],   -pose[8], pose[9], pose[3],
                               -pose[6], -pose[10], -pose[4], pose[7]};
  EXPECT_EQ(car.orientation.matrix, expected);
  EXPECT_EQ(car.respawn_time, -1);
  const game::Vec3 front = car.position;
  EXPECT_FLOAT_EQ(front.y, 100.0f);
  EXPECT_FLOAT_EQ(front.z, 1.0f);

  // The next positions stand behind, two a row.
  car.start_position_code = 3;
  place_car_on_grid(car);
  EXPECT_LT(car.position.y, front.y - 20.0f);
  EXPECT_NE(car.position.x, front.x);
  track_start_poses = {};
}

TEST_F(RaceCarsTest, RespawnComesBackOnThePathAtTheLastCleanPoint) {
  // Recorded at scene (x 270) = world y 270: the node at 275 is nearer but ahead of it.
  const RespawnPose pose = find_respawn_pose({270.0f, 0.0f, 3.0f}, 270.0f, 0, 1500);
  EXPECT_FLOAT_EQ(pose.position.y, 250.0f);
  EXPECT_FLOAT_EQ(pose.release_speed, 100.0f);
  // Facing along the path (world y).
  EXPECT_NEAR(pose.orientation[3], 1.0f, 1e-6f);
}

// Where a road runs back beside itself, the computer cars' node for a reset car is the nearest one
// near its track distance, not the nearer one a stretch of track away.
TEST_F(RaceCarsTest, TheNearestPathNodeIsTakenNearTheCarsTrackDistance) {
  // Out along world y at x 0 (distance y), back at x 30 (distance 1000 - y).
  auto& path = game::drone_paths[0];
  for (std::size_t n = 0; n < 40; ++n)
    path.nodes[n].position = n < 20 ? game::Vec3{0.0f, 50.0f * static_cast<float>(n), 0.0f}
                                    : game::Vec3{30.0f, 50.0f * static_cast<float>(39 - n), 0.0f};
  ProgressFile file;
  file.lap_length = 1000.0f;
  set_up_track_progress(0, file,
                        [](game::Vec3 scene) { return scene.z < 15.0f ? scene.x : 1000.0f - scene.x; });
  const game::Vec3 beside_both{16.0f, 250.0f, 0.0f};
  EXPECT_EQ(nearest_drone_node(250.0f, beside_both), 5);
  EXPECT_EQ(nearest_drone_node(750.0f, beside_both), 34);
  EXPECT_FLOAT_EQ(track_distance_ahead(200.0f, beside_both), -450.0f);
  EXPECT_EQ(track_distance_ahead(off_track_distance, beside_both), off_track_distance);
}

TEST_F(RaceCarsTest, ResetGlidesToTheRespawnPointAndReleasesThere) {
  game::CarSimRecord& car = game::car_sim_records[0];
  car.active = 1;
  car.car_index = 0;
  car.orientation.reset_identity();
  car.position = {30.0f, 400.0f, -40.0f};
  car.respawn_state.recorded_point = {310.0f, 0.0f, 0.0f};
  car.respawn_time = 5;
  game::wheel_spring_mode = 0;
  set_up_car_pose(mutex_, car);
  EXPECT_EQ(car.reset_countdown, 0);
  EXPECT_EQ(game::wheel_spring_mode, 1) << "the wheel's spring holds it through the glide";
  EXPECT_FLOAT_EQ(car.respawn_position.y, 300.0f);
  EXPECT_EQ(game::car_race_records[0].solid_copy, 0);

  // The glide ends after 1500 ms; the frame sync then releases the car at the respawn point.
  for (int i = 0; i < 3; ++i) {
    clock_.advance_ms(800.0);
    game::advance_clocks();
    neov::glide_car_to_reset(car);
  }
  EXPECT_EQ(car.reset_countdown, -2);
  release_reset_cars();
  EXPECT_EQ(car.reset_countdown, -1);
  EXPECT_EQ(game::wheel_spring_mode, 0);
  EXPECT_FLOAT_EQ(car.position.y, 300.0f);
  EXPECT_EQ(car.driving, 1);
}

// A straight reference line along scene x (world y) driven at 180 units a second: a record every
// 36 units and 200 ms, each box reaching halfway to its neighbours, its distances 5 on from the
// track's own.
void lay_straight_reference_line() {
  set_up_reference_paths(0, nullptr);
  ZPath& z = reference_paths.path;
  // Facing along scene x: a record's along axis (its third column) is x.
  const game::Matrix3 facing{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
  game::Quaternion q;
  game::matrix_to_quaternion(facing, q);
  const game::Vec3 velocity{180.0f, 0.0f, 0.0f};
  const game::Vec3 half_extent{18.0f, 20.0f, 10.0f};
  for (int i = 0; i <= 27; ++i) {
    TimedSample s;
    s.position = {36.0f * static_cast<float>(i), 0.0f, 0.0f};
    s.rotation = q;
    s.track_distance = 36.0f * static_cast<float>(i) + 5.0f;
    s.time = 200 * i;
    std::uint8_t* record = z.samples.data() + static_cast<std::size_t>(i) * z.sample_size();
    std::memcpy(record, &s, sizeof s);
    std::memcpy(record + 40, &velocity, sizeof velocity);
    std::memcpy(record + 52, &half_extent, sizeof half_extent);
    ++z.sample_count;
  }
  z.current_path = 1;
  z.path_start[1] = z.sample_count;
  resolve_reference_paths();
}

TEST_F(RaceCarsTest, ACrashedCarComesBackOnTheReferenceLineWhereItLastDroveCleanly) {
  lay_straight_reference_line();
  // Where a record's box holds a position the line gives its distance, taken on toward the
  // neighbour; beside the line the track's own distance stands.
  EXPECT_FLOAT_EQ(track_distance_at({100.0f, 0.0f, 3.0f}), 105.0f);
  EXPECT_FLOAT_EQ(track_distance_at({100.0f, 0.0f, 50.0f}), 100.0f);

  game::CarSimRecord& car = game::car_sim_records[0];
  car.active = 1;
  car.car_index = 0;
  car.orientation.reset_identity();
  // The car last drove cleanly at scene x 415, three seconds before it crashed off the line at
  // 520 and was restarted.
  car.respawn_state.recorded_point = {415.0f, 0.0f, 0.0f};
  car.respawn_time = game::now_ms() - 3000;
  car.position = {60.0f, 520.0f, -2.0f};
  set_up_car_pose(mutex_, car);
  ASSERT_EQ(car.reset_countdown, 0);
  EXPECT_NEAR(car.respawn_position.y, 415.0f, 1.0f) << "back where it last drove cleanly, behind the crash";
  EXPECT_NEAR(car.respawn_position.x, 0.0f, 1e-3f);
  EXPECT_NEAR(car.respawn_state.orientation[3], 1.0f, 1e-5f) << "facing along the line";
  EXPECT_EQ(car.respawn_state.release_speed, 180) << "as fast as the line is driven there";

  for (int i = 0; i < 3; ++i) {
    clock_.advance_ms(800.0);
    game::advance_clocks();
    neov::glide_car_to_reset(car);
  }
  release_reset_cars();
  EXPECT_EQ(car.reset_countdown, -1);
  EXPECT_NEAR(car.position.y, 415.0f, 1.0f);
  set_up_reference_paths(0, nullptr);
}

TEST_F(RaceCarsTest, CrashedCarRestartsAfterTheDelayAndManualResetWaitsFiveSeconds) {
  game::CarSimRecord& car = game::car_sim_records[0];
  car.crashed = 1;
  crash_restart_delay = 3500;
  update_car_crash(0);
  EXPECT_EQ(game::car_race_records[0].crash_started, 1);
  EXPECT_EQ(camera_view, view_crash);
  clock_.advance_ms(3400.0);
  game::advance_clocks();
  update_car_crash(0);
  EXPECT_EQ(game::car_race_records[0].restart_request, 0);
  clock_.advance_ms(200.0);
  game::advance_clocks();
  update_car_crash(0);
  EXPECT_EQ(game::car_race_records[0].restart_request, 1);

  game::car_race_records[1].restart_request = 0;
  game::set_countdown(300000);
  request_manual_reset(1);
  EXPECT_EQ(game::car_race_records[1].restart_request, 0) << "in the first 5000 ms";
  clock_.advance_ms(5100.0);
  game::advance_clocks();
  request_manual_reset(1);
  EXPECT_EQ(game::car_race_records[1].restart_request, 1);
}

TEST_F(RaceCarsTest, ReleasedCarBlinksForFiveSecondsThenIsSolid) {
  game::CarSimRecord& car = game::car_sim_records[0];
  game::CarRaceRecord& race = game::car_race_records[0];
  car.active = 1;
  race.snapshot_received = 1;
  race.solid_copy = 0;
  race.solid_lost_ms = static_cast<std::int32_t>(game::millisecond_clock.load());
  bool hidden = false, shown = false;
  for (int frame = 0; frame < 60; ++frame) {
    clock_.advance_ms(16.0);
    game::advance_clocks();
    update_car_flashes();
    ((car.flags & 8) != 0 ? hidden : shown) = true;
  }
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown);
  clock_.advance_ms(5000.0);
  game::advance_clocks();
  update_car_flashes();
  EXPECT_EQ(race.solid_copy, 1);
  EXPECT_EQ(car.solid, 1);
  EXPECT_EQ(car.flags & 8, 0u);
}

// The release works a car's type out afresh only after more than two collisions.
TEST_F(RaceCarsTest, ACarReleasedAfterMoreThanTwoCollisionsHasItsTypeWorkedOutAfresh) {
  game::CarSimRecord& car = game::car_sim_records[1];
  car.active = 1;
  set_car_type(1, 0);
  const float gain = car.force_elements[5].coefficient;
  ASSERT_NE(gain, 0.0f);
  static std::int32_t hits = 0;
  car_collision_count = [](std::size_t c) { return c == 1 ? hits : 0; };
  for (const std::int32_t n : {2, 3}) {
    hits = n;
    car.force_elements[5].coefficient = 0.0f;
    car.reset_countdown = -2;
    release_reset_cars();
    EXPECT_EQ(car.reset_countdown, -1);
    EXPECT_EQ(car.force_elements[5].coefficient, n > 2 ? gain : 0.0f) << n << " collisions";
  }
  car_collision_count = [](std::size_t) { return 0; };
}

// A car's reset makes it lose its solidity for the glide and the blink that follows, with the
// ticks publishing the car between the frames: after them it is drawn whole again and collides.
TEST_F(RaceCarsTest, AResetCarIsGhostedThroughItsGlideAndBlinkThenWholeAgain) {
  game::CarSimRecord& car = game::car_sim_records[0];
  game::CarRaceRecord& race = game::car_race_records[0];
  car.active = 1;
  car.car_index = 0;
  car.orientation.reset_identity();
  car.respawn_time = 5;
  car.solid = 1;
  race.solid_copy = 1;
  race.snapshot_received = 1;
  race.body_node = 1; // drawn: the blink's end alone makes it whole
  set_up_car_pose(mutex_, car);
  EXPECT_EQ(car.solid, 0) << "a gliding car neither pushes nor is pushed";
  // Ticks then frames, about four ticks to a frame, until well past the glide and the blink.
  bool ghosted = false;
  for (int frame = 0; frame < 500; ++frame) {
    clock_.advance_ms(16.0);
    game::advance_clocks();
    if (car.reset_countdown >= 0) neov::glide_car_to_reset(car);
    car.snapshot_received = 1;
    game::publish_car_state(0);
    release_reset_cars();
    update_car_flashes();
    ghosted = ghosted || (race.flags & 8) != 0;
  }
  EXPECT_TRUE(ghosted);
  EXPECT_EQ(car.reset_countdown, -1);
  EXPECT_EQ(car.solid, 1);
  EXPECT_EQ(race.solid_copy, 1);
  EXPECT_EQ(car.flags & 8, 0u) << "drawn whole again";
  game::publish_car_state(0);
  EXPECT_EQ(race.flags & 8, 0u);
}

// A demo race leaves car 0 empty and races cars 1 to 7: its frames step every one of them, so the
// last car's crash restarts it and the stuck-car check watches it like the others.
TEST_F(RaceCarsTest, ADemoRaceStepsEveryComputerCarTheLastOneIncluded) {
  game::demo_race = 1;
  game::game_mode = mode_attract;
  linked_cabinets = 0;
  race_slot_table[0] = {0, driver_human};
  for (std::size_t k = 1; k < 8; ++k)
    race_slot_table[k] = {static_cast<std::uint8_t>(k - 1), driver_local_drone};
  build_race_grid();
  reset_car_records();
  ASSERT_EQ(game::car_count, 7);
  ASSERT_EQ(game::car_sim_records[0].active, 0);
  for (std::size_t c = 1; c < 8; ++c) restart_car(mutex_, 0, c);
  const auto frame = [this] {
    clock_.advance_ms(16.0);
    game::advance_clocks();
    ++game::frame_counter;
    run_race_frame(mutex_, nullptr);
  };

  game::car_sim_records[7].crashed = 1;
  frame();
  EXPECT_EQ(game::car_race_records[7].crash_started, 1) << "car 7's crash is seen";
  for (int f = 0; f < 240 && game::car_sim_records[7].start_position_code != 15; ++f) frame();
  EXPECT_EQ(game::car_sim_records[7].start_position_code, 15) << "car 7 restarted after its crash";

  // Once the race has run five seconds, a car off its path is stuck at once, car 7 too.
  game::car_sim_records[7].crashed = 0;
  for (int f = 0; f < 120; ++f) frame();
  game::car_sim_records[7].start_position_code = 0;
  game::car_sim_records[7].reset_countdown = -1;
  game::car_sim_records[7].off_path = 1;
  frame();
  frame();
  EXPECT_EQ(game::car_sim_records[7].start_position_code, 15) << "the stuck-car check restarted car 7";
}

// The frame's car sync writes the cars only between two ticks: started while a tick holds the
// simulation mutex it releases no reset car, latches no control and blinks no car until the tick
// ends, then does all three.
TEST_F(RaceCarsTest, TheFramesCarSyncWaitsForTheTickToEnd) {
  for (std::size_t c = 0; c < 3; ++c) {
    game::CarSimRecord& car = game::car_sim_records[c];
    car.active = 1;
    car.car_index = static_cast<std::int16_t>(c);
    car.orientation.reset_identity();
  }
  game::CarSimRecord& player = game::car_sim_records[0];
  game::CarSimRecord& released = game::car_sim_records[1];
  released.reset_countdown = -2;
  released.respawn_state.orientation = game::identity_matrix3;
  game::CarSimRecord& blinking = game::car_sim_records[2];
  blinking.reset_countdown = -1;
  blinking.solid = 0;
  blinking.snapshot_received = 1;
  game::CarRaceRecord& blink = game::car_race_records[2];
  blink.snapshot_received = 1;
  blink.solid_copy = 0;
  blink.solid_lost_ms = static_cast<std::int32_t>(game::millisecond_clock.load());
  blink.blink_countdown = 0;
  blink.blink_phase = 0;

  std::unique_lock tick(mutex_);
  player.crash_limit_input = 1234;
  std::atomic<bool> synced{false};
  std::thread sync([&] {
    sync_cars_frame(mutex_, nullptr);
    synced = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(synced.load());
  EXPECT_EQ(player.crash_limit_input, 1234) << "car 0's controls latched during the tick";
  EXPECT_EQ(released.reset_countdown, -2) << "a reset car released during the tick";
  EXPECT_EQ(blinking.flags & 8u, 0u) << "a blink stepped during the tick";
  tick.unlock();
  sync.join();
  EXPECT_EQ(player.crash_limit_input, 6000);
  EXPECT_EQ(released.reset_countdown, -1);
  EXPECT_NE(blinking.flags & 8u, 0u);
}

} // namespace
} // namespace tvl::neov
