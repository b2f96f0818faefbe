// The car records' per-frame publish: scene axes, the road-word votes, the state flags, corner
// damage, lap bytes of local and linked cars and the solid tracking.
#include "core/app_globals.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"

#include <gtest/gtest.h>

namespace tvl::game {
namespace {

class CarPublish : public ::testing::Test {
protected:
  void SetUp() override {
    active_game = 1;
    millisecond_clock = 100000;
    car_sim_records = {};
    car_race_records = {};
    for (CarSimRecord& car : car_sim_records) {
      car.reset_countdown = -1;
      car.solid = 1;
      car.render_orientation = identity_matrix3;
    }
    for (CarRaceRecord& race : car_race_records) race.solid_copy = 1;
  }
  void TearDown() override {
    active_game = 0;
    car_sim_records = {};
    car_race_records = {};
    reset_clocks();
  }
};

TEST_F(CarPublish, PoseInSceneAxes) {
  CarSimRecord& car = car_sim_records[0];
  car.render_position = {1, 2, 3};
  car.render_velocity = {4, 5, 6};
  car.wheel_offset[1] = {3.925f, -2.75f, 0.8f};
  car.link_snapshot.identity = 0x5B; // paint 5, choice 11
  car.link_snapshot.world_accel = {7, 8, 9};
  car.velocity = {10, 0, 0};
  car.wheel_contact[2].matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // ground normal (0, 0, 1): world down
  publish_car_state(0);
  const CarRaceRecord& race = car_race_records[0];
  EXPECT_EQ(race.position, (Vec3{2, -3, 1}));
  EXPECT_EQ(race.velocity, (Vec3{5, -6, 4}));
  EXPECT_EQ(race.orientation, identity_matrix3);
  EXPECT_EQ(race.world_position, (Vec3{1, 2, 3}));
  EXPECT_EQ(race.acceleration, (Vec3{8, -9, 7}));
  EXPECT_EQ(race.wheel_position[1], to_scene(Vec3{1, 2, 3} + Vec3{3.925f, -2.75f, 0.8f}));
  EXPECT_EQ(race.car_choice, 11);
  EXPECT_EQ(race.paint, 5);
  EXPECT_EQ(race.body_velocity, (Vec3{10, 0, 0}));
  EXPECT_EQ(race.ground_normal[2], (Vec3{0, 1, 0})); // up in scene axes

  // A turn about world z (yaw) shows as a turn about scene Y.
  EXPECT_EQ(to_scene(Matrix3{0, -1, 0, 1, 0, 0, 0, 0, 1}), (Matrix3{0, 0, 1, 0, 1, 0, -1, 0, 0}));
}

TEST_F(CarPublish, RoadWordVotes) {
  constexpr std::uint16_t keep = 0x4001;
  const struct {
    std::array<std::int16_t, 4> surface;
    std::array<std::uint16_t, 4> words;
    std::uint16_t road_word;
  } votes[] = {
      {{6, 6, 6, 6}, {0, 0, 0, 0}, keep},        // no wheel takes part
      {{1, 1, 1, 1}, {0xA, 0xB, 0xB, 0xA}, 0xA}, // a tie: the lower wheel's word
      {{1, 1, 1, 1}, {0xA, 0xB, 0xB, 0xC}, 0xB}, // two wheels agree
      {{6, 6, 1, 6}, {0, 0xC000, 0, 0}, 0xC000}, // a word without road still counts
      {{6, 6, 6, 1}, {0xD, 0xD, 0xD, 0}, 0xD},   // three free wheels outvote one on road
  };
  for (const auto& v : votes) {
    CarSimRecord& car = car_sim_records[0];
    car.surface_code = v.surface;
    std::copy(v.words.begin(), v.words.end(), car.road_words.begin());
    car_race_records[0].road_word = keep;
    publish_car_state(0);
    EXPECT_EQ(car_race_records[0].road_word, v.road_word) << std::hex << v.words[0];
    EXPECT_EQ(car_race_records[0].road_zone, v.road_word >> 14);
  }
}

TEST_F(CarPublish, RouteWordSwitchesAfterMoreThan200Ms) {
  CarSimRecord& car = car_sim_records[0];
  car.surface_code = {1, 1, 1, 1};
  car.road_words = {0, 0, 0, 0, 0x8003, 0x8003, 0x8003, 0x8003};
  const struct {
    std::int64_t clock;
    std::uint16_t route_word;
  } frames[] = {{100000, 0}, {100100, 0}, {100200, 0}, {100201, 0x8003}};
  for (const auto& f : frames) {
    millisecond_clock = f.clock;
    publish_car_state(0);
    EXPECT_EQ(car_race_records[0].route_word, f.route_word) << f.clock;
  }
  EXPECT_EQ(car_race_records[0].route_word_since, 0);
  // Agreeing again clears a started disagreement.
  car.road_words[4] = car.road_words[5] = car.road_words[6] = 0x8009;
  publish_car_state(0);
  EXPECT_EQ(car_race_records[0].route_word_since, 100201);
  car.road_words[4] = car.road_words[5] = car.road_words[6] = 0x8003;
  publish_car_state(0);
  EXPECT_EQ(car_race_records[0].route_word_since, 0);
}

TEST_F(CarPublish, FlagsAndCornerDamage) {
  CarSimRecord& car = car_sim_records[0];
  car.crashed = 1;
  car.brake = 0.5f;
  car.speed = 25.0f;
  car.corner_force[0].y = 1.0f;
  car.corner_force[2].y = -1.0f;
  car.corner_force[1].y = 1.0f; // corner 3 has none: no left scrape
  car.bump_level = 3;
  publish_car_state(0);
  EXPECT_EQ(car.flags, 0x70u | 0x1000u | 0x80u | 0x800u);
  EXPECT_EQ(car_race_records[0].flags, car.flags);

  car.crashed = 0;
  car.brake = 0.0f;
  car.speed = 10.0f;
  car.bump_level = 1;
  publish_car_state(0);
  EXPECT_EQ(car.flags, 0x870u); // bit 4 holds the crash bits; the hard-bump bit waits for level 0
  car.flags &= ~0x10u;          // as the reset glide clears it
  publish_car_state(0);
  EXPECT_EQ(car.flags, 0x800u);
  car.bump_level = 0;
  publish_car_state(0);
  EXPECT_EQ(car.flags, 0u);

  // Losing and regaining solid clears and sets bit 3.
  car.solid = 0;
  publish_car_state(0);
  EXPECT_EQ(car.flags & 8, 0u);
  car.solid = 1;
  publish_car_state(0);
  EXPECT_EQ(car.flags & 8, 8u);
  car.flags = 0;

  // A hit of 31623 lbf or more on a corner counts; the older game stops at 2, the newer never moves.
  car.corner_force = {Vec3{0, 0, 40000}, Vec3{}, Vec3{31623, 0, 0}, Vec3{0, 31622, 0}};
  for (int frame = 0; frame < 4; ++frame) publish_car_state(0);
  EXPECT_EQ(car.flags >> 28 & 3, 2u); // corner 0
  EXPECT_EQ(car.flags >> 24 & 3, 2u); // corner 2
  EXPECT_EQ(car.flags >> 26 & 3, 0u); // corner 3 just below
  car.flags = 0;
  car.suspension_travel[0] = 2.5f; // travel above 2 ft: no damage
  publish_car_state(0);
  EXPECT_EQ(car.flags >> 28 & 3, 0u);
  active_game = 2;
  car.flags = 0;
  publish_car_state(0);
  EXPECT_EQ(car.flags >> 24, 0u);
}

TEST_F(CarPublish, LinkedCarsTakeTheirLapBytesFromTheLink) {
  CarSimRecord& local = car_sim_records[2];
  local.driven_here = 1;
  local.last_checkpoint = 0x105;
  local.checkpoint_lap = 2;
  car_race_records[2].lap = 3;
  local.crashed = 1;
  publish_car_state(2);
  EXPECT_EQ(local.link_lap_bytes, (std::array<std::uint8_t, 3>{5, 2, 3}));
  EXPECT_EQ(car_race_records[2].last_checkpoint, 5);
  EXPECT_EQ(car_race_records[2].checkpoint_lap, 2);
  EXPECT_EQ(car_race_records[2].lap_copy, 3);
  EXPECT_EQ(local.flags & 0x70, 0x70u);

  CarSimRecord& linked = car_sim_records[3];
  linked.link_lap_bytes = {7, 1, 4};
  linked.crashed = 1;
  linked.surface_code = {1, 1, 1, 1};
  linked.road_words[0] = 0xC000;
  linked.reset_countdown = 5;
  publish_car_state(3);
  const CarRaceRecord& race = car_race_records[3];
  EXPECT_EQ(race.last_checkpoint, 7);
  EXPECT_EQ(race.checkpoint_lap, 1);
  EXPECT_EQ(race.lap_copy, 4);
  EXPECT_EQ(race.crashed, 1);
  EXPECT_EQ(linked.flags, 0u); // no flag, vote or damage update
  EXPECT_EQ(race.road_word, 0);
  EXPECT_EQ(race.resetting, 1);
}

TEST_F(CarPublish, SolidTrackingStartsTheBlink) {
  CarSimRecord& car = car_sim_records[0];
  car.solid = 0;
  publish_car_state(0);
  const CarRaceRecord& race = car_race_records[0];
  EXPECT_EQ(race.solid_lost_ms, 100000);
  EXPECT_EQ(race.blink_countdown, -1);
  EXPECT_EQ(race.blink_phase, 255);
  millisecond_clock = 100500;
  publish_car_state(0);
  EXPECT_EQ(race.solid_lost_ms, 100000); // kept while still lost
  car.solid = 1;
  publish_car_state(0);
  EXPECT_EQ(race.solid_lost_ms, 0);
  EXPECT_EQ(race.solid_copy, 1);
}

} // namespace
} // namespace tvl::game
