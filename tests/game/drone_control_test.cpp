// Computer cars: node steps, path hand-out, branch choice, aiming, throttle, steering and the
// off-path flag, on small generated paths.
#include "game/drone_control.hpp"

#include "core/app_globals.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "support/drone_track.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tvl::game {
namespace {

// The start lies well above zero so that a test can place an earlier event before it, such as a
// branch choice 600 ms ago, without a negative time.
constexpr std::int64_t clock_start = 100000;

// The functions under test work on global tables of cars, paths, followers and controls, so the
// set-up rebuilds these before each test. Slot 0 stands for the human car and slots 1 to 7 for
// computer cars driven here.
class DroneControlTest : public ::testing::Test {
protected:
  void SetUp() override {
    active_game.store(1);
    millisecond_clock.store(clock_start);
    // sizeof takes the whole array, so this one call zeroes the records of all the cars; the loop
    // below then fills in what a running car needs.
    std::memset(static_cast<void*>(car_sim_records.data()), 0, sizeof(car_sim_records));
    car_race_records = {};
    car_count = 8;
    current_track = 1;
    final_lap_notice = 0;
    drone_paths = {};
    drone_followers = {};
    drone_controls = {};
    drone_car_list = {};
    for (std::size_t i = 0; i < race_car_count; ++i) {
      CarSimRecord& c = car_sim_records[i];
      c.car_index = std::int16_t(i);
      c.active = 1;
      c.slot_kind = i == 0 ? 2 : 1;
      c.driven_here = i == 0 ? 0 : 1;
      c.orientation.matrix = identity_matrix3;
      c.drone_speed_factor = 1.0f;
      // Far away from each other unless a test moves them.
      c.position = {0.0f, 10000.0f * float(i + 1), 0.0f};
      // Race order equals slot order, which the path hand-out test relies on when it expects odd
      // and even slots to alternate.
      car_race_records[i].race_position = std::uint8_t(i);
    }
  }
  void TearDown() override {
    active_game.store(0);
    car_race_records = {};
  }

  // Time moves only through this call, so waits are exact to the millisecond and limits can be
  // tested on both sides.
  static void advance_ms(std::int64_t ms) { millisecond_clock.fetch_add(ms); }

  // A straight path 0 along +x, one node every 20 units, speed 80.
  static void straight_path(std::size_t path, int nodes, float y = 0.0f, std::int8_t rating = 10) {
    // Nodes past the given count keep the zeros from the set-up. The cleared header also puts the
    // loop start and the start offset at 0, so a test that needs others sets them after this call.
    DronePath& p = drone_paths[path];
    p.header = {};
    p.header.node_count = nodes;
    p.header.present = 1;
    p.header.rating = rating;
    p.header.last_node = std::int16_t(nodes - 1);
    for (int k = 0; k < nodes; ++k) {
      DronePathNode& n = p.nodes[std::size_t(k)];
      n.position = {20.0f * float(k), y, 0.0f};
      n.target_speed = 80.0f;
      // Each node's branch names its own index, so changing to this path at node k lands on node
      // k, and a link of -1 means no junction. Tests then alter single nodes to make a junction or
      // a gap.
      n.branch = std::int16_t(k);
      n.link = -1;
    }
  }

  // The velocity, the scalar speed and the two time-step fields must agree, since different
  // functions read different ones; 200 is 1 / 0.005. Other fields, such as wheel state and pedals,
  // keep what an earlier call left in them.
  static CarSimRecord& moving_car(std::size_t slot, Vec3 position, float speed) {
    CarSimRecord& c = car_sim_records[slot];
    c.position = position;
    c.render_position = position;
    c.world_velocity = {speed, 0.0f, 0.0f};
    c.speed = speed;
    c.dt = 0.005f;
    c.inv_dt = 200.0f;
    return c;
  }
};

TEST_F(DroneControlTest, NodeStepsWrapByEachGamesRule) {
  DronePath& p = drone_paths[0];
  p.header.loop_start = 0;
  p.header.last_node = 9;
  struct Case {
    int game;
    std::int32_t node;
    std::int32_t next;
    std::int32_t prev;
  };
  const Case cases[] = {
      {1, 9, 0, 8}, {1, 0, 1, 9}, {1, 5, 6, 4}, {2, 9, 0, 8}, {2, 0, 1, 9}, {2, 1, 2, 0},
  };
  // With a loop from 0 to 9, stepping on from 9 gives 0 and stepping back from 0 gives 9, under
  // both games.
  for (const Case& c : cases) {
    active_game.store(std::uint8_t(c.game));
    EXPECT_EQ(next_drone_path_node(c.node, 0), c.next) << c.game << " " << c.node;
    EXPECT_EQ(prev_drone_path_node(c.node, 0), c.prev) << c.game << " " << c.node;
  }
}

TEST_F(DroneControlTest, PathsAreHandedOutInTurnOverTheWellRatedPaths) {
  straight_path(0, 30, 0.0f, 10);
  straight_path(1, 30, 10.0f, 3);
  straight_path(3, 30, 20.0f, 8);
  setup_drone_paths(false);
  // Path 2 was never made present, so the list closes up to 0, 1, 3 and its third entry is path 3.
  // A position in this list is therefore not a path number.
  ASSERT_EQ(drone_path_list.count, 3);
  EXPECT_EQ(drone_path_list.paths[2], 3);
  // Cars 1..7 in race order: paths 0, 3, 0, 3, ... (path 1 rates 5 or less).
  for (std::size_t car = 1; car < 8; ++car)
    EXPECT_EQ(drone_followers[car].preferred_path, car % 2 == 1 ? 0 : 3) << car;
  // Computer cars start on their preferred path, the human car on path 0.
  EXPECT_EQ(drone_followers[2].path, 3);
  EXPECT_EQ(drone_followers[0].path, 0);
  EXPECT_EQ(drone_chooser.position, -1);
  // This is the last element of the weight table, so finding 1 there shows that the fill reached
  // the end.
  EXPECT_EQ(drone_branch_weights[7][7][3], 1.0f);
}

TEST_F(DroneControlTest, MirroredSetUpFlipsEachPresentPathOnce) {
  straight_path(0, 4, 5.0f);
  straight_path(2, 4, 7.0f);
  // The path keeps its nodes but is marked absent, so the unchanged 7 below shows that the flag,
  // not the node data, decides what is mirrored.
  drone_paths[2].header.present = 0;
  setup_drone_paths(true);
  EXPECT_EQ(drone_paths[0].nodes[3].position.y, -5.0f);
  EXPECT_EQ(drone_paths[0].nodes[4].position.y, 0.0f);
  EXPECT_EQ(drone_paths[2].nodes[3].position.y, 7.0f);
}

TEST_F(DroneControlTest, ACarSwitchesAtAJunctionExactlyToItsPreferredPath) {
  straight_path(0, 30);
  straight_path(1, 30, 6.0f);
  straight_path(2, 30, -6.0f);
  // The link opens a junction at node 5 of path 0. A branch of -1 at node 5 of path 2 then shuts
  // that path off, while path 1 can still be entered there.
  drone_paths[0].nodes[5].link = 5;
  drone_paths[2].nodes[5].branch = -1;
  setup_drone_paths(false);
  // Computer cars take turns to choose. With car 1 alone in the list, the turn comes back to it
  // each time, so the calls below are limited by time alone.
  drone_car_list.count = 1;
  drone_car_list.cars[0] = 1;

  struct Case {
    std::int16_t preferred;
    std::int16_t expected_path;
  };
  // Path 2 has no node at the junction, so a car preferring it stays where it is.
  for (const Case c : {Case{1, 1}, Case{0, 0}, Case{2, 0}}) {
    DronePathFollower& f = drone_followers[1];
    f = {};
    f.node = 5;
    f.path = 0;
    f.pending_node = -1;
    f.preferred_path = c.preferred;
    // The last choice is put 600 ms back, more than the wait, and the position before the first
    // entry, so that car 1 is next and its choice is due.
    drone_chooser = {std::int32_t(clock_start) - 600, -1};
    CarSimRecord& car = moving_car(1, {105.0f, 0.0f, 0.0f}, 80.0f);
    choose_drone_branch(car, f, true);
    EXPECT_EQ(f.path, c.expected_path) << c.preferred;
    EXPECT_EQ(f.node, 5);
    // The turn passed to the next computer car; the next choice waits 501 ms.
    EXPECT_EQ(drone_chooser.position, 0);
    EXPECT_EQ(drone_chooser.last_choice_ms, std::int32_t(clock_start));
  }
  DronePathFollower& f = drone_followers[1];
  f.path = 0;
  f.preferred_path = 1;
  // The last choice was made at the starting time, because the loop never moved the clock. After
  // exactly 500 ms nothing happens and one more millisecond lets the switch through, so the wait
  // must be exceeded, not just reached.
  advance_ms(500);
  choose_drone_branch(car_sim_records[1], f, true);
  EXPECT_EQ(f.path, 0);
  advance_ms(1);
  choose_drone_branch(car_sim_records[1], f, true);
  EXPECT_EQ(f.path, 1);
}

TEST_F(DroneControlTest, APendingNodeReentersThePathOrFallsBackToPathZero) {
  straight_path(0, 30);
  straight_path(1, 30, 6.0f);
  // A pending node is turned into the car's own path through the branch at that index: 12 leads to
  // node 14 of path 1. Index 13 has no branch, so the car goes to path 0 and keeps the number 13.
  drone_paths[1].nodes[12].branch = 14;
  drone_paths[1].nodes[13].branch = -1;
  DronePathFollower f{};
  f.path = 1;
  f.pending_node = 12;
  CarSimRecord& car = moving_car(1, {280.0f, 6.0f, 0.0f}, 80.0f);
  choose_drone_branch(car, f, false);
  EXPECT_EQ(f.path, 1);
  EXPECT_EQ(f.node, 14);
  EXPECT_EQ(f.pending_node, -1);
  f.pending_node = 13;
  choose_drone_branch(car, f, false);
  EXPECT_EQ(f.path, 0);
  EXPECT_EQ(f.node, 13);
}

TEST_F(DroneControlTest, AReentryAskedForByTheFrameIsTakenByTheCarsNextUpdate) {
  straight_path(0, 30);
  DronePathFollower& f = drone_followers[1];
  f = {};
  // A zeroed follower would have node 0 pending, which is a real node, so -1 has to be set to mean
  // none.
  f.pending_node = -1;
  request_drone_reentry(1, 12);
  CarSimRecord& car = moving_car(1, {245.0f, 0.0f, 0.0f}, 30.0f);
  advance_drone_node(car, f);
  EXPECT_EQ(f.node, 12);
  EXPECT_EQ(f.pending_node, -1);
  // The request is used up by the car's update, so asking again finds nothing and the car is not
  // put back a second time.
  EXPECT_EQ(take_drone_reentry(1), -1);
  // There are eight cars, so slot 9 is out of range: the request is dropped and the answer is the
  // same -1 as for no request.
  request_drone_reentry(9, 3);
  EXPECT_EQ(take_drone_reentry(9), -1);
}

TEST_F(DroneControlTest, LocatingMeasuresAlongAcrossAndTheTurnAhead) {
  straight_path(0, 30);
  // Moving node 4 sideways bends the path after the segment from node 2 to node 3. The turn of 5
  // is its distance from the line through those two nodes; the 7 along is 47 - 40.
  drone_paths[0].nodes[4].position = {80.0f, 5.0f, 0.0f};
  DronePathFollower f{};
  f.node = 2;
  locate_on_drone_path({47.0f, 3.0f, 0.0f}, f);
  EXPECT_FLOAT_EQ(f.segment_length, 20.0f);
  EXPECT_FLOAT_EQ(f.along, 7.0f);
  EXPECT_FLOAT_EQ(f.lateral, 3.0f);
  EXPECT_FLOAT_EQ(f.turn, 5.0f);
}

TEST_F(DroneControlTest, TargetSpeedBlendsNodeSpeedsAndSlowsOffTheLine) {
  straight_path(0, 30);
  drone_paths[0].nodes[3].target_speed = 100.0f;
  struct Case {
    float along;
    float lateral;
    float expected;
  };
  // Halfway along the segment the speed is halfway from 80 to 100, and past its end it holds at
  // 100 instead of rising further. Being 40 off the line takes off 5 %, 90 takes off 20 %, and
  // 0.05 takes off nothing.
  const Case cases[] = {{10.0f, 0.0f, 90.0f},
                        {30.0f, 0.0f, 100.0f},
                        {0.0f, 40.0f, 80.0f * 0.95f},
                        {0.0f, 90.0f, 64.0f},
                        {0.0f, 0.05f, 80.0f}};
  for (const Case& c : cases) {
    DronePathFollower f{};
    f.node = 2;
    // The length is set by hand because the locating step is not run here, and the blend needs it
    // to turn the distance along into a fraction.
    f.segment_length = 20.0f;
    f.along = c.along;
    f.lateral = c.lateral;
    update_drone_target_speed(f);
    EXPECT_FLOAT_EQ(f.target_speed, c.expected) << c.along << " " << c.lateral;
  }
  drone_paths[0].nodes[2].target_speed = 10.0f;
  drone_paths[0].nodes[3].target_speed = 10.0f;
  DronePathFollower f{};
  f.node = 2;
  f.segment_length = 20.0f;
  update_drone_target_speed(f);
  // Node speeds of 10 are raised to 28, the least speed a car is asked to drive here.
  EXPECT_FLOAT_EQ(f.target_speed, 28.0f);
}

TEST_F(DroneControlTest, TheLookAheadPointLiesEightyUnitsOnAlongThePath) {
  straight_path(0, 30);
  DronePathFollower f{};
  f.node = 2;
  f.segment_length = 20.0f;
  f.along = 5.0f;
  update_drone_look_ahead(f);
  EXPECT_NEAR(f.steer_target.x, 40.0f + 85.0f, 1e-3f);
  // A car still 70 short of its node gets a point 10 beyond it, so the 80 units count from the car
  // and not from the node.
  f.along = -70.0f;
  update_drone_look_ahead(f);
  EXPECT_NEAR(f.steer_target.x, 40.0f + 10.0f, 1e-3f);
  // Walking over the last node goes on along the closing segment back to the loop start.
  f.node = 28;
  f.along = 0.0f;
  update_drone_look_ahead(f);
  // Node 28 lies at 560 and the last node at 580. That uses 20 of the 80 units, and the other 60
  // run back towards node 0 at x = 0.
  EXPECT_NEAR(f.steer_target.x, 580.0f - 60.0f, 1e-3f);
}

TEST_F(DroneControlTest, ASlowCarAimsAtOneAndAHalfTimesTheNodeSpeedWithAFifthOfItsOffset) {
  straight_path(0, 30);
  CarSimRecord& car = moving_car(1, {0.0f, 0.0f, 0.0f}, 30.0f);
  DronePathFollower f{};
  f.steer_target = {60.0f, 10.0f, 0.0f};
  drone_controls[1].steering_memory = {1, 2, 3, 4, 5, 6};
  steer_drone_around_cars(car, f);
  // The node speed is 80, so one and a half times gives 120. The sideways aim of 10 shrinks to 2,
  // and of the six remembered values the first is cleared while the fourth stays.
  EXPECT_FLOAT_EQ(f.target_speed, 120.0f);
  EXPECT_FLOAT_EQ(f.steer_target.y, 2.0f);
  EXPECT_EQ(drone_controls[1].steering_memory[0], 0.0f);
  EXPECT_EQ(drone_controls[1].steering_memory[3], 4.0f);
  // A car not yet stepped aims straight at the point at speed 100.
  car.inv_dt = 0.0f;
  // The first call overwrote the aim point, so it is set again to give the second call the same
  // input.
  f.steer_target = {60.0f, 10.0f, 0.0f};
  steer_drone_around_cars(car, f);
  EXPECT_FLOAT_EQ(f.target_speed, 100.0f);
  EXPECT_FLOAT_EQ(f.steer_target.y, 0.0f);
}

TEST_F(DroneControlTest, ACarCloseAheadSlowsAndSwervesOnlyWhenAheadAndInLine) {
  straight_path(0, 30);
  for (auto& n : drone_paths[0].nodes) n.steering_mode = 2;
  struct Case {
    Vec3 other;
    float speed_factor;
  };
  // Ahead within 20 and 8 aside: M = 0.1, so mode 2 aims 3 % slower; behind or wide: no change.
  const Case cases[] = {{{10.0f, 3.0f, 0.0f}, 0.97f},
                        {{-10.0f, 0.0f, 0.0f}, 1.0f},
                        {{10.0f, 9.0f, 0.0f}, 1.0f},
                        {{60.0f, 0.0f, 0.0f}, 1.0f - 0.3f * (100.0f - 60.0f) / 800.0f}};
  for (const Case& c : cases) {
    CarSimRecord& car = moving_car(1, {0.0f, 0.0f, 0.0f}, 100.0f);
    car_sim_records[2].position = c.other;
    // Steering changes this memory, so it is set anew for each case; otherwise one case's result
    // would feed into the next.
    drone_controls[1].steering_memory = {1, 0.5f, 0, 1, 0, 0};
    DronePathFollower f{};
    f.target_speed = 90.0f;
    f.steer_target = {100.0f, -1.0f, 0.0f};
    steer_drone_around_cars(car, f);
    EXPECT_NEAR(f.target_speed, 90.0f * c.speed_factor, 1e-3f);
  }
  // With the default mode and a nearly straight target, the dodge moves the sideways value 0.8
  // away from the target's side, half of it reaching the output.
  for (auto& n : drone_paths[0].nodes) n.steering_mode = 0;
  CarSimRecord& car = moving_car(1, {0.0f, 0.0f, 0.0f}, 100.0f);
  car_sim_records[2].position = {10.0f, 3.0f, 0.0f};
  drone_controls[1].steering_memory = {1, 0, 0, 1, 0, 0};
  DronePathFollower f{};
  f.steer_target = {100.0f, -1.0f, 0.0f};
  steer_drone_around_cars(car, f);
  // j is the aim's sideways part scaled to one tick of travel: 100 x 0.005 = 0.5 units over a
  // distance of about 100, times -1, or about -0.005. Adding 0.8 and halving gives about 0.3975.
  const float j = -1.0f * (100.0f * 0.005f / std::sqrt(100.0f * 100.0f + 1.0f));
  EXPECT_NEAR(f.steer_target.y, 0.5f * (j + 0.8f), 1e-5f);
}

TEST_F(DroneControlTest, TheThrottleIntegratesAndTurnsIntoBrakingInQuarterSteps) {
  CarSimRecord& car = moving_car(1, {}, 50.0f);
  DroneControl& c = drone_controls[1];
  // A deficit of 2.5 (1.05 x 50 - 50) adds about 1875 a tick until full throttle.
  drive_drone_throttle(car, 50.0f);
  EXPECT_NEAR(c.throttle_accumulator, 1875, 1);
  EXPECT_FLOAT_EQ(car.accelerator, float(c.throttle_accumulator) / 4096.0f);
  drive_drone_throttle(car, 50.0f);
  EXPECT_NEAR(c.throttle_accumulator, 3750, 2);
  drive_drone_throttle(car, 50.0f);
  // The third tick would bring 5625, but the accumulator stops at 4096, which is full throttle.
  EXPECT_EQ(c.throttle_accumulator, 4096);
  EXPECT_FLOAT_EQ(car.accelerator, 1.0f);
  // 4 too fast at 750 a unit, halved: -1500 a tick; past -3000 the excess brakes by quarters.
  car.world_velocity = {54.0f, 0.0f, 0.0f};
  // Only world_velocity was raised to 54 and the scalar speed is still 50, so the result depends
  // on the throttle reading the vector. The odd argument cancels the factor 1.05 and leaves a
  // wanted speed of exactly 50.
  drive_drone_throttle(car, 1.0f / 1.05f * 50.0f);
  EXPECT_NEAR(c.throttle_accumulator, 2596, 1);
  EXPECT_EQ(c.brake, 0);
  // Starting from -2000, one tick of -1500 gives -3500. The 500 beyond -3000 become a brake of
  // 125, and the accumulator goes back to 0.
  c.throttle_accumulator = -2000;
  drive_drone_throttle(car, 1.0f / 1.05f * 50.0f);
  EXPECT_NEAR(c.brake, (3500 - 3000) / 4, 1);
  EXPECT_EQ(car.brake_input, c.brake);
  EXPECT_EQ(c.throttle_accumulator, 0);
  EXPECT_EQ(car.accelerator, 0.0f);
  // A front wheel sliding lifts everything.
  car.wheel[1].regime = 0x100 + 40;
  // A target of 80 asks for 84 against 54, which alone would mean full throttle, so the zeros
  // below come from the sliding wheel.
  drive_drone_throttle(car, 80.0f);
  EXPECT_EQ(c.brake, 0);
  EXPECT_EQ(c.throttle_accumulator, 0);
  EXPECT_EQ(car.accelerator, 0.0f);
}

TEST_F(DroneControlTest, SteeringFollowsTheTargetsBearing) {
  struct Case {
    Vec3 target;
    std::int32_t expected;
  };
  // Targets are offsets from the car, which itself stands at y = 20000 here. Full lock is 4096 and
  // is reached with the target square to the side; a target behind gives +4096 on either side.
  const Case cases[] = {
      {{50, 0, 0}, 0}, {{0, 10, 0}, 4096}, {{0, -10, 0}, -4096}, {{-50, 10, 0}, 4096}, {{-50, -10, 0}, 4096}};
  for (const Case& c : cases) {
    CarSimRecord& car = car_sim_records[1];
    steer_drone(car, c.target);
    EXPECT_NEAR(drone_controls[1].steering, c.expected, 1) << c.target.x << " " << c.target.y;
    EXPECT_EQ(car.steering_input, std::int16_t(drone_controls[1].steering));
  }
}

TEST_F(DroneControlTest, TheDriveSpeedFollowsTheSpeedFactorAndTheFinalLapOfTrackZero) {
  CarSimRecord& car = car_sim_records[1];
  DronePathFollower f{};
  f.target_speed = 90.0f;
  car.drone_speed_factor = 1.05f;
  EXPECT_FLOAT_EQ(drone_drive_speed(car, f), 90.0f);
  car.drone_speed_factor = 1.2f;
  // A factor of 1.2 is applied in full, 90 x 1.2 = 108, while 1.05 above left the speed as it was.
  EXPECT_FLOAT_EQ(drone_drive_speed(car, f), 108.0f);
  f.target_speed = 120.0f;
  car.drone_speed_factor = 0.5f;
  // The factor of 0.5 does not halve the speed to 60; the 120 comes out as 100.
  EXPECT_FLOAT_EQ(drone_drive_speed(car, f), 100.0f);
  current_track = 0;
  final_lap_notice = 1;
  // Follower and factor are the same as before, so the drop from 100 to 90 comes from track 0 with
  // the final-lap notice set.
  EXPECT_FLOAT_EQ(drone_drive_speed(car, f), 90.0f);
}

TEST_F(DroneControlTest, OffPathAfterASecondWithoutANodeOnlyBeyondNodeTen) {
  straight_path(0, 30);
  struct Case {
    std::int32_t node;
    std::int64_t wait;
    std::uint8_t off;
  };
  // Both limits are strict: 1001 ms sets the flag and 1000 does not, and at node 10 even five
  // seconds do not count. The later cases also show that an update clears a flag set before.
  for (const Case c : {Case{11, 1001, 1}, Case{11, 1000, 0}, Case{10, 5000, 0}}) {
    CarSimRecord& car = moving_car(1, {20.0f * float(c.node) + 5.0f, 0.0f, 0.0f}, 30.0f);
    DronePathFollower& f = drone_followers[1];
    f = {};
    f.node = c.node;
    f.pending_node = -1;
    // The step time is taken before the clock moves, so the wait is the age of the last node step.
    // The car stands 5 units past its node, 15 short of the next.
    f.last_step = static_cast<std::int32_t>(millisecond_clock.load());
    advance_ms(c.wait);
    // Marking a branch choice as just made keeps the choosing step from being due, so it cannot
    // change the follower during the update.
    drone_chooser.last_choice_ms = static_cast<std::int32_t>(millisecond_clock.load());
    update_drone(car);
    EXPECT_EQ(car.off_path, c.off) << c.node << " " << c.wait;
  }
  // Far off the line is off the path at once.
  CarSimRecord& car = moving_car(1, {205.0f, 150.0f, 0.0f}, 30.0f);
  // With the step time renewed, the one-second rule cannot apply, so the flag must come from the
  // 150 units of sideways distance.
  drone_followers[1].last_step = static_cast<std::int32_t>(millisecond_clock.load());
  update_drone(car);
  EXPECT_EQ(car.off_path, 1);
}

TEST_F(DroneControlTest, PlacementMapsTheNodeOntoTheCarsPathAndCountsANewerLap) {
  straight_path(0, 30);
  straight_path(1, 30, 6.0f);
  drone_paths[0].header.start_offset = 30;
  drone_paths[1].nodes[7].branch = 9;
  drone_paths[1].nodes[8].branch = -1;
  drone_followers[2].path = 1;
  // With a start offset of 30, node 37 is node 7 of path 0, and the branch there leads to node 9
  // of the car's path 1. The race record keeps the 7, so the two followers hold different numbers
  // for one place.
  place_car_on_drone_path(2, 37);
  EXPECT_EQ(drone_followers[2].path, 1);
  EXPECT_EQ(drone_followers[2].node, 9);
  EXPECT_EQ(drone_followers[2].along, 20.0f);
  EXPECT_EQ(car_race_records[2].path_follower.node, 7);
  place_car_on_drone_path(2, 8);
  EXPECT_EQ(drone_followers[2].path, 0);
  // Node 8 has no branch on path 1, so the car is moved to path 0, where the number can be used as
  // it is.
  EXPECT_EQ(drone_followers[2].node, 8);

  active_game.store(2);
  car_race_records[3].path_follower.node = 200;
  // Falling from node 200 to node 5 means the start was passed, so the lap goes from 0 to 1. The
  // step from 5 to 6 that follows must not count again.
  place_car_on_drone_path(3, 5);
  EXPECT_EQ(car_race_records[3].lap, 1);
  place_car_on_drone_path(3, 6);
  EXPECT_EQ(car_race_records[3].lap, 1);
}

} // namespace
} // namespace tvl::game
