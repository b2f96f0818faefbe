// The newer game's car states: the prediction from the last snapshot, the send decision and the
// packed snapshot that car-to-car contacts read.
#include "game/race_state.hpp"
#include "neov/car_link_state.hpp"
#include "support/car_physics_rig.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

using game::CarSimRecord;
using game::Vec3;

// A state is due at a reset's first tick and never during the glide; a driving car's when its
// last one is more than 2000 ms old, when the predicted position is a quarter foot off (squared
// 0.0625 or more), the predicted velocity more than a quarter ft/s off, or the tachometer more
// than 200 rpm.
TEST(CarLinkState, DueWhenThePredictionDriftsOrTheLastStateIsOld) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  struct Case {
    const char* what;
    std::int16_t reset_countdown;
    std::int32_t since_last_ms;
    Vec3 position_off, velocity_off;
    std::int16_t tachometer_off;
    bool due;
  };
  const Case cases[] = {
      {"steady", -1, 2000, {}, {}, 0, false},
      {"old", -1, 2001, {}, {}, 0, true},
      {"reset starts", 0, 0, {}, {}, 0, true},
      {"gliding", 3, 5000, {1.0f, 0.0f, 0.0f}, {}, 0, false},
      {"a quarter foot", -1, 0, {0.25f, 0.0f, 0.0f}, {}, 0, true},
      {"a fifth of a foot", -1, 0, {0.0f, 0.2f, 0.0f}, {}, 0, false},
      {"a quarter ft/s", -1, 0, {}, {0.25f, 0.0f, 0.0f}, 0, false},
      {"more than a quarter ft/s", -1, 0, {}, {0.0f, 0.0f, 0.26f}, 0, true},
      {"200 rpm", -1, 0, {}, {}, 200, false},
      {"201 rpm", -1, 0, {}, {}, 201, true},
  };
  const std::int32_t now = 100000;
  for (const Case& c : cases) {
    car.reset_countdown = c.reset_countdown;
    car.render_position = car.position + c.position_off;
    car.render_velocity = car.world_velocity + c.velocity_off;
    car.tachometer = static_cast<std::int16_t>(car.link_snapshot.tachometer + c.tachometer_off);
    game::car_send_counters[0] = {now - c.since_last_ms, 0, 0};
    EXPECT_EQ(car_state_due(0, now), c.due) << c.what;
    EXPECT_EQ(game::car_send_counters[0].sends, c.due ? 1u : 0u) << c.what;
    EXPECT_EQ(game::car_send_counters[0].skips, c.due ? 0u : 1u) << c.what;
    EXPECT_EQ(game::car_send_counters[0].last_send_ms, c.due ? now : now - c.since_last_ms) << c.what;
  }
}

// Between snapshots a car is predicted along the snapshot's velocity (and in a race its
// acceleration), scaled by its time scale; one not heard from for two seconds is parked below
// the track.
TEST(CarLinkState, PredictionFollowsTheSnapshotAndParksAStaleCar) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(1, {0.0f, 0.0f, -0.75f});
  game::LinkSnapshot& s = car.link_snapshot;
  s.time = game::tick_stamp(1000000);
  s.time_scale = 2.0f;
  s.position = {10.0f, 20.0f, -1.0f};
  s.world_velocity = {4.0f, -2.0f, 0.0f};
  s.world_accel = {2.0f, 0.0f, 0.0f};
  game::game_mode = 4;
  extrapolate_remote_cars(1000000 + 25000); // 0.25 s, doubled by the time scale
  EXPECT_EQ(car.render_position, (Vec3{12.0f, 19.0f, -1.0f}));
  EXPECT_EQ(car.render_velocity, s.world_velocity);
  game::game_mode = 8;
  extrapolate_remote_cars(1000000 + 25000);
  EXPECT_EQ(car.render_position, (Vec3{12.25f, 19.0f, -1.0f}));
  extrapolate_remote_cars(1000000 + 100001); // just over 2 s
  EXPECT_EQ(car.render_position, (Vec3{18.0f, 16.0f, 200.0f}));
  EXPECT_EQ(car.render_velocity, Vec3{});
}

// Driving, the car packs its own state: the snapshot that contacts read carries its world
// velocity (times the time scale) from the tick it was packed at; a car held in a reset packs no
// motion and a position below the track.
TEST(CarLinkState, DrivingCarPacksTheStateContactsRead) {
  tvl::test::CarPhysicsRig rig(true);
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f}, 0.0f, 30.0f);
  for (int i = 0; i < 50; ++i) {
    car.accelerator = 1.0f;
    rig.tick();
  }
  const game::LinkSnapshot& s = car.link_snapshot;
  const float drift = game::dot(s.world_velocity - car.world_velocity, s.world_velocity - car.world_velocity);
  EXPECT_LE(drift, 0.0625f);
  EXPECT_GT(s.world_velocity.x, 29.0f);
  EXPECT_GT(game::car_send_counters[0].sends, 0u);
  EXPECT_EQ(s.time_scale, 1.0f);

  car.reset_countdown = 0;
  rig.pack(0);
  EXPECT_EQ(s.time, game::tick_stamp(rig.clock_ticks()));
  EXPECT_EQ(s.world_velocity, Vec3{});
  EXPECT_EQ(s.angular_velocity, Vec3{});
  EXPECT_EQ(s.position.z, 200.0f);
  EXPECT_EQ(s.position.x, car.position.x);
}

} // namespace
} // namespace tvl::neov
