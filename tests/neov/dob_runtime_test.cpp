// The dob runtime stepped tick by tick on a fixed clock: spin, follow, flipbook and bounce
// motions, the nine actions, coins, triggers and scene events, and the moving-collision filter.
#include "neov/dob_actions.hpp"
#include "neov/dob_instance.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_sounds.hpp"
#include "neov/dob_triggers.hpp"

#include "audio/neov/sound_emitter.hpp"
#include "game/camera_base.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace tvl::neov {
namespace {

// Single-precision pi, because the box axes, the velocities and `last_angle` are compared as
// floats.
constexpr float pi_f = std::numbers::pi_v<float>;

// Each test gets emptied pools and a clock it moves by hand, so results depend on tick counts and
// not on how fast the test runs.
class DobRuntimeTest : public ::testing::Test {
protected:
  // Static because the clock lambda in `SetUp` captures nothing and so could not reach a member of
  // the fixture object.
  static inline std::int64_t now = 0;

  // The runtime keeps its state in globals, so everything is emptied before the clock is swapped.
  // The clock starts at 1000 rather than 0, so a step that took raw clock time for elapsed time
  // would show up as movement.
  void SetUp() override {
    game::object_tree.reset();
    reset_scene_runtime();
    reset_sound_emitter_pool();
    game::demo_race = 0;
    game::camera_base_position = {};
    now = 1000;
    dob_clock_source = [] { return now; };
  }
  void TearDown() override {
    // `dob_clock_source` outlives the fixture. Without this line, later tests in the same program
    // would go on reading the frozen `now`.
    dob_clock_source = game::clock_ticks;
    // The car records are program-wide: leave them as the other tests expect them.
    game::car_sim_records[0] = game::CarSimRecord{};
    // Race record 1 is the one the coin test gives a velocity; sim record 0 above is the one the
    // collision filter test changes.
    game::car_race_records[1] = game::CarRaceRecord{};
  }

  // Moves the clock only; nothing reacts until the test calls `run_motion` or `run_scene_events`.
  // There are 100000 ticks to a second, so `tick(4000)` is 40 ms.
  static void tick(std::int64_t ticks) { now += ticks; }

  // A running dob with an identity box at `centre` and an object of its own.
  static DobInstance& make_dob(game::Vec3 centre = {}) {
    // The reference points at the acquired instance itself, and the actions later find the same
    // instance through `index()`.
    DobInstance& dob = *DobInstance::acquire();
    dob.box.init(nullptr, BoxVolume::world_convention);
    dob.box.centre = centre;
    dob.running = 1;
    // Parent -1 makes the node a root. The flipbook test hangs its frame nodes below it.
    dob.object = game::object_tree.create_node_identity(no_asset, -1, 0);
    return dob;
  }
  // Zero acceleration selects the constant-speed profile. At 90 degrees a second over 360 degrees
  // one pass lasts 400000 ticks, a figure the spin and reverse tests rely on.
  static void make_spin(DobInstance& dob, std::uint8_t axis, double deg_per_s, double degrees) {
    dob.motion = dob_spin_motion;
    dob.spin_axis = axis;
    const DobMotionUnits u = spin_units();
    dob.profile.build(deg_per_s * u.speed_per_tick, degrees * u.distance, 0.0);
  }
  static void expect_vec(game::Vec3 v, game::Vec3 want, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, want.x, tolerance);
    EXPECT_NEAR(v.y, want.y, tolerance);
    EXPECT_NEAR(v.z, want.z, tolerance);
  }
};

// 25 steps of 4000 ticks make one second, so at 90 degrees a second the box has made a quarter
// turn when its rows are first checked.
TEST_F(DobRuntimeTest, SpinTurnsTheBoxAndTheObjectTickByTickAndStopsOnceWithItsEndSound) {
  DobInstance& dob = make_dob();
  make_spin(dob, 0, 90.0, 360.0);
  dob.run_motion(); // the first step only notes the time
  for (int i = 0; i < 25; ++i) {
    tick(4000);
    dob.run_motion();
    // Carries the box's orientation over to the scene node. The matrix check below needs it; the
    // second loop leaves it out because only the box is looked at there.
    dob.apply_transform();
  }
  expect_vec(dob.box.axes[1], {0, 0, -1});
  expect_vec(dob.box.axes[2], {0, 1, 0});
  const auto& m = game::object_tree.node(dob.object).matrix;
  // Elements 4 to 6 of the node matrix are the row that matches `axes[1]`.
  expect_vec({m[4], m[5], m[6]}, {0, 0, -1});

  // Set in the middle of a pass, `once` lets the pass finish first: the remaining 270 degrees take
  // 300000 ticks, or 75 steps. The limit of 100 only keeps a dob that fails to stop from hanging
  // the test.
  dob.once = 1;
  dob.end_sound = dob_sound_names[17].call;
  for (int i = 0; i < 100 && dob.running; ++i) {
    tick(4000);
    dob.run_motion();
  }
  EXPECT_EQ(dob.running, 0);
  expect_vec(dob.box.axes[1], {0, 1, 0});
  // The angle rests at the full turn and is not wrapped to 0, although the axes look the same
  // either way.
  EXPECT_NEAR(dob.last_angle, 2 * pi_f, 1e-4f);
  ASSERT_EQ(sound_emitters_in_use(), 1u);
  EXPECT_EQ(sound_emitter(0).call, 17u);
  EXPECT_EQ(sound_emitter(0).mode, std::uint32_t(emitter_fixed));

  // The second and third axes turn the rows their way.
  DobInstance& z = make_dob();
  // A single step of 100000 ticks must give the same quarter turn as the 25 small ones above.
  make_spin(z, 1, 90.0, 360.0);
  z.run_motion();
  tick(100000);
  z.run_motion();
  expect_vec(z.box.axes[0], {0, 0, 1});
  DobInstance& y = make_dob();
  make_spin(y, 2, 90.0, 360.0);
  y.run_motion();
  tick(100000);
  y.run_motion();
  expect_vec(y.box.axes[0], {0, -1, 0});
}

// A speed of 60 comes to 88 units a second, so after 25 steps of 4000 ticks the centres stand at
// 10 + 88 = 98 and 10 - 88 = -78. The distance of 1800 is long enough that no pass ends on the
// way.
TEST_F(DobRuntimeTest, FollowSlidesAlongItsAxisForwardAndBackward) {
  const DobMotionUnits u = follow_units();
  DobInstance& ahead = make_dob({10, 0, 0});
  ahead.motion = dob_follow_motion;
  ahead.follow_axis = 0;
  ahead.profile.build(60.0 * u.speed_per_tick, 1800.0, 0.0);
  DobInstance& back = make_dob({10, 0, 0});
  back.motion = dob_follow_motion;
  back.follow_axis = 0;
  back.profile.build(-60.0 * u.speed_per_tick, 1800.0, 0.0);
  ahead.update(); // a stopped dob's first step: nothing moves
  // The clock has not moved since the dobs were made, so both note the same start tick and both
  // centres still read 10.
  ahead.run_motion();
  back.run_motion();
  expect_vec(ahead.box.centre, {10, 0, 0});
  expect_vec(back.box.centre, {10, 0, 0});
  for (int i = 0; i < 25; ++i) {
    tick(4000);
    ahead.run_motion();
    back.run_motion();
  }
  expect_vec(ahead.box.centre, {98, 0, 0}, 1e-2f);
  expect_vec(back.box.centre, {-78, 0, 0}, 1e-2f);
}

TEST_F(DobRuntimeTest, FlipbookShowsEachFrameInTurnAndStopsOnTheLastWithoutLooping) {
  for (std::uint8_t loop : {0, 1}) {
    SCOPED_TRACE(loop);
    DobInstance& dob = make_dob();
    dob.motion = step_dob_flipbook;
    dob.flipbook.ticks_per_frame = 10000;
    dob.flipbook.loop = loop;
    DobFlipbookFrame* last = nullptr;
    std::int32_t frames[3];
    for (std::int32_t& f : frames) {
      // The frames are children of the dob's node and start with flag 0x100 set, which hides them.
      // The flipbook has to clear it to show one.
      f = game::object_tree.create_node_identity(make_asset_handle(0, 0), dob.object, 0x400100);
      DobFlipbookFrame* frame = take_flipbook_frame();
      frame->object = f;
      (last ? last->next : dob.flipbook.first) = frame;
      // With no previous frame the new one becomes `flipbook.first`; later ones are linked behind
      // `last`, so the list keeps creation order and matches the indices in `frames`.
      last = frame;
    }
    // Gives the index of the one visible frame, or -1 if none or several are visible, so each
    // check also proves that the other frames are hidden.
    const auto shown = [&] {
      int which = -1, count = 0;
      for (int i = 0; i < 3; ++i)
        if (!(game::object_tree.node(frames[i]).flags & 0x100)) which = i, ++count;
      return count == 1 ? which : -1;
    };
    dob.run_motion();
    EXPECT_EQ(shown(), 0);
    tick(10000);
    dob.run_motion();
    EXPECT_EQ(shown(), 0); // the change is due after, not at, the frame time
    tick(1);
    dob.run_motion();
    EXPECT_EQ(shown(), 1);
    // Due times count from the previous due time, not from the step that noticed it. The last
    // change came at 10001 ticks; now, at 20001, the second due time of 20000 has passed, though
    // only 10000 ticks went by since that change.
    tick(10000);
    dob.run_motion();
    EXPECT_EQ(shown(), 2);
    tick(10000);
    dob.run_motion();
    // At 30001 ticks the last frame's time is up: a looping book returns to frame 0, the other
    // keeps frame 2 and clears `running`.
    EXPECT_EQ(shown(), loop ? 0 : 2);
    EXPECT_EQ(dob.running, loop);
  }
}

// Car 1 is not the player, so the coin is knocked away with that car's velocity and the counter
// stays at 0.
TEST_F(DobRuntimeTest, CoinOfAnotherCarFliesAwayWithoutCountingAndFades) {
  DobInstance& coin = make_dob({0, 5, 0});
  coins_collected = 0;
  game::car_race_records[1].velocity = {20.0f, 0.0f, 0.0f};
  const std::int32_t number = 3;
  dob_action_coin(std::uint16_t(coin.index()), 1, &number);
  EXPECT_EQ(coins_collected, 0);
  EXPECT_EQ(coin.motion, step_dob_bounce);
  EXPECT_EQ(coin.running, 1);
  // The bounce works in milliseconds: the car's speed is scaled by 1.5 and divided by 1000. For 20
  // that is 0.03 a millisecond, or 3 units along x after 100 ms.
  const float k = 1.5f / 1000.0f;
  EXPECT_NEAR(coin.bounce.velocity.x, 20.0f * k, 1e-5f);
  // The upward speed is the horizontal speed times the tangent of 10 degrees.
  EXPECT_NEAR(coin.bounce.velocity.y, 20.0f * k * std::tan(10.0f * pi_f / 180.0f), 1e-6f);
  EXPECT_NEAR(tan_fraction(1), 0.17453294f / std::tan(10.0f * pi_f / 180.0f), 1e-5f);

  coin.run_motion(); // notes the start
  tick(10000);       // 100 ms
  coin.run_motion();
  // Gravity is taken off for the whole step before the coin moves: 0.00529 - 0.0032 = 0.00209 a
  // millisecond, which lifts it by about 0.209 in 100 ms.
  const float vy = 20.0f * k * std::tan(10.0f * pi_f / 180.0f) - 3.2e-5f * 100.0f;
  expect_vec(coin.box.centre, {3.0f, 5.0f + vy * 100.0f, 0.0f}, 1e-3f);
  EXPECT_EQ(game::object_tree.node(coin.object).flags & 0x100, 0u);
  tick(100000); // fading: one second into the two
  coin.run_motion();
  // The fade is measured from about the 100 ms step, not from the pickup: half of 255 is gone,
  // where 1.1 seconds would leave about 115. The value falls to 0 as the coin vanishes.
  EXPECT_NEAR(game::object_tree.node(coin.object).translucency, 255 - 127, 1);
  tick(100000);
  coin.run_motion();
  EXPECT_EQ(coin.running, 0);
  EXPECT_EQ(game::object_tree.node(coin.object).translucency, 0);
  EXPECT_NE(game::object_tree.node(coin.object).flags & 0x100, 0u);
}

TEST_F(DobRuntimeTest, CoinOfThePlayerCountsAndAddsTheTimedBonus) {
  DobInstance& coin = make_dob();
  coins_collected = 0;
  // The first coin brings `total` to 1000, the gap between 2000 and 3000; the second finds no room
  // left and adds nothing.
  timed_bonus = {1, 2000, 3000, 0};
  const std::int32_t number = 0;
  dob_action_coin(std::uint16_t(coin.index()), 0, &number);
  EXPECT_EQ(coins_collected, 1);
  EXPECT_EQ(timed_bonus.elapsed, 3000u);
  EXPECT_EQ(timed_bonus.total, 1000u);
  dob_action_coin(std::uint16_t(coin.index()), 0, &number);
  EXPECT_EQ(timed_bonus.total, 1000u); // the limit is reached
  // The bonus is a global that `TearDown` does not touch, so the test clears it itself.
  timed_bonus = {};
}

TEST_F(DobRuntimeTest, ToggleStartStopAndReverse) {
  DobInstance& dob = make_dob();
  make_spin(dob, 0, 90.0, 360.0);
  const auto index = std::uint16_t(dob.index());
  dob.running = 0;
  dob_action_toggle(index, 0, nullptr);
  EXPECT_EQ(dob.running, 1);
  // Starting must refresh `last_tick`, or the next step would count the time spent standing still
  // as motion.
  EXPECT_EQ(dob.last_tick, std::uint32_t(now));
  dob_action_toggle(index, 0, nullptr);
  EXPECT_EQ(dob.running, 0);
  // Set beforehand so that the checks show start and stop both clearing it.
  dob.once = 1;
  dob_action_start(index, 0, nullptr);
  EXPECT_EQ(dob.running, 1);
  EXPECT_EQ(dob.once, 0);
  dob.once = 1;
  dob_action_stop(index, 0, nullptr);
  EXPECT_EQ(dob.running, 0);
  EXPECT_EQ(dob.once, 0);
  dob.profile.elapsed = 100000;
  dob_action_reverse(index, 0, nullptr);
  EXPECT_EQ(dob.profile.state, DobMotion::backward);
  // Reversing keeps the position by mirroring the time within the pass: 400000 - 100000 = 300000
  // ticks.
  EXPECT_EQ(dob.profile.elapsed, 300000u);
}

// Out and forward lead to open, back and backward to closed. A dob already at the wanted end stays
// at rest, one already heading there is left alone, and one heading away is turned round. When the
// action starts or turns a dob it also sets `once`, so the dob stops at that end.
TEST_F(DobRuntimeTest, OpenAndCloseFollowTheirTables) {
  struct Case {
    std::uint16_t action;
    std::uint8_t running;
    std::int32_t state;
    bool at_phase_end; // elapsed = the phase length, else 0
    std::int32_t want_state;
    std::uint8_t want_running, want_once;
  };
  const Case cases[] = {
      {dob_open, 0, DobMotion::forward, true, DobMotion::forward, 0, 0},                // already open
      {dob_open, 0, DobMotion::forward, false, DobMotion::forward, 1, 1},               // opens
      {dob_open, 0, DobMotion::backward, true, DobMotion::forward, 1, 1},               // closed: turns round
      {dob_open, 1, DobMotion::accelerate_out, false, DobMotion::accelerate_out, 1, 0}, // opening
      {dob_open, 1, DobMotion::cruise_back, false, DobMotion::cruise_out, 1, 1},
      {dob_open, 0, DobMotion::accelerate_back, false, DobMotion::accelerate_back, 0, 0}, // open at rest
      {dob_close, 0, DobMotion::accelerate_out, false, DobMotion::accelerate_out, 0, 0},  // closed at rest
      {dob_close, 0, DobMotion::accelerate_back, false, DobMotion::accelerate_back, 1, 1},
      {dob_close, 1, DobMotion::cruise_out, false, DobMotion::cruise_back, 1, 1},
      {dob_close, 1, DobMotion::decelerate_back, false, DobMotion::decelerate_back, 1, 0},
      {dob_close, 0, DobMotion::backward, true, DobMotion::backward, 0, 0}, // already closed
      {dob_close, 0, DobMotion::forward, true, DobMotion::backward, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.action << " running " << int(c.running) << " state "
                                    << c.state);
    DobInstance& dob = make_dob();
    dob.motion = dob_follow_motion;
    const DobMotionUnits u = follow_units();
    dob.profile.build(60.0 * u.speed_per_tick, 500.0, 30.0 * u.acceleration_per_tick2);
    dob.profile.state = c.state;
    // `phase_length()` depends on the state, so the state must be set first. Elapsed 0 in an
    // accelerating phase means at rest at the end where that phase begins.
    dob.profile.elapsed = c.at_phase_end ? std::uint32_t(dob.profile.phase_length()) : 0u;
    dob.running = c.running;
    dob.once = 0;
    dob_actions[c.action](std::uint16_t(dob.index()), 0, nullptr);
    EXPECT_EQ(dob.profile.state, c.want_state);
    EXPECT_EQ(dob.running, c.want_running);
    EXPECT_EQ(dob.once, c.want_once);
  }
}

// Emitters are handed out in call order, so emitter 0 belongs to the dob without a motion and
// stays fixed, while emitter 1 follows the spinning one.
TEST_F(DobRuntimeTest, SoundActionPlacesAnEmitterThatFollowsAMovingDob) {
  DobInstance& still = make_dob();
  DobInstance& spinning = make_dob();
  make_spin(spinning, 0, 90.0, 360.0);
  const std::int32_t fence = dob_sound_index("fence");
  dob_action_sound(std::uint16_t(still.index()), 1, &fence);
  dob_action_sound(std::uint16_t(spinning.index()), 0, &fence);
  ASSERT_EQ(sound_emitters_in_use(), 2u);
  EXPECT_EQ(sound_emitter(0).mode, std::uint32_t(emitter_fixed));
  EXPECT_EQ(sound_emitter(0).doppler_scale, 0.5f);
  EXPECT_EQ(sound_emitter(1).mode, std::uint32_t(emitter_following));
  EXPECT_EQ(sound_emitter(1).doppler_scale, 0.0f);
  const std::int32_t vexo = dob_sound_index("VEXO"); // started at once, never placed
  dob_action_sound(std::uint16_t(still.index()), 0, &vexo);
  EXPECT_EQ(sound_emitters_in_use(), 2u);
}

TEST_F(DobRuntimeTest, TriggersKeepTheirItemsAndScheduledEventsRunWhenDue) {
  // Set well past 5000, so that a due tick equal to the bare delay already lies behind the clock.
  now = 100000;
  DobInstance& gate = make_dob();
  std::strcpy(gate.trigger_name, "GATE");
  DobInstance& door = make_dob();
  door.running = 0;
  const std::int32_t p = 7;
  add_named_trigger_action("GATE", 200000, 1, trigger_on_enter, dob_toggle, std::uint16_t(door.index()), &p);
  add_named_trigger_action("GATE", 0, -1, trigger_on_exit, dob_stop, std::uint16_t(door.index()), &p);
  add_named_trigger_action("NOBODY", 0, -1, trigger_on_enter, dob_start, 0, &p);
  // Binding pairs conditions with dobs by name, so it comes after the gate is named and the
  // actions are added. Both GATE actions share one condition, though one is for entering and the
  // other for leaving.
  bind_scene_conditions();
  ASSERT_EQ(scene_conditions, find_scene_condition("GATE"));
  EXPECT_EQ(scene_conditions->next, nullptr); // NOBODY has no instance
  EXPECT_EQ(scene_conditions->instance, &gate);
  const SceneEvent* item = scene_conditions->items;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->action_code, dob_stop); // the last added stands first
  ASSERT_NE(item->next, nullptr);
  EXPECT_EQ(item->next->delay, 200000);
  EXPECT_EQ(event_uses[item->next->item_index], 1);

  // While the scene-reset flag is set the delay alone is the due tick.
  const SceneEvent* toggle = item->next;
  schedule_scene_event(5000, 0, toggle->item_index, toggle->action_code, toggle->dob_index,
                       &toggle->parameter);
  EXPECT_EQ(scene_timers->due_tick, 5000);
  scene_reset_pending = 0;
  // With the flag cleared the delay counts from the clock: 100000 + 5000 = 105000. The new timer
  // heads the list although it is due later, so the list is not sorted by due tick.
  schedule_scene_event(5000, 0, uncounted_scene_event, dob_toggle, std::uint16_t(door.index()), &p);
  EXPECT_EQ(scene_timers->due_tick, std::int32_t(now) + 5000);
  run_scene_events(); // the first is due
  EXPECT_EQ(door.running, 1);
  // Running the event used up its single use. The second timer is uncounted and still waits.
  EXPECT_EQ(event_uses[toggle->item_index], 0);
  EXPECT_EQ(pending_scene_timer_count(), 1u);
  tick(5000);
  run_scene_events();
  EXPECT_EQ(pending_scene_timer_count(), 1u); // due at now, not before
  tick(1);
  run_scene_events();
  // The second toggle ran at 105001, one tick past its due tick, and stopped the door that the
  // first had started.
  EXPECT_EQ(door.running, 0);
  EXPECT_EQ(pending_scene_timer_count(), 0u);

  add_scene_event(finish_swap_triggers, 10, dob_start, std::uint16_t(door.index()), 0);
  // Firing turns the finish-swap items into timers, and the flag holds that back entirely. The
  // same call after clearing it shows that the item was kept.
  suppress_finish_swap = 1;
  fire_finish_swap_triggers();
  EXPECT_EQ(pending_scene_timer_count(), 0u);
  suppress_finish_swap = 0;
  fire_finish_swap_triggers();
  EXPECT_EQ(pending_scene_timer_count(), 1u);

  add_distance_event(0.5f, 0, dob_start, 1, 0);
  add_distance_event(0.25f, 0, dob_stop, 1, 0);
  // The same fraction again joins the existing entry instead of making a third one, and its item
  // goes to the front. Entries are sorted by rising fraction, whatever the order of adding.
  add_distance_event(0.5f, 0, dob_toggle, 1, 0);
  ASSERT_NE(distance_triggers, nullptr);
  EXPECT_EQ(distance_triggers->fraction, 0.25f);
  ASSERT_NE(distance_triggers->next, nullptr);
  EXPECT_EQ(distance_triggers->next->items->action_code, dob_toggle);
  EXPECT_EQ(distance_triggers->next->items->item_index, uncounted_scene_event);
  EXPECT_EQ(distance_triggers->next->next, nullptr);
}

TEST_F(DobRuntimeTest, MovingCollisionFilterTakesSolidCarsNearTheDob) {
  DobInstance& lift = make_dob({10, 2, 30});
  lift.collision = 2;
  lift.trigger_radius_squared = 100.0f;
  // Three different extents, so that a wrong axis order in the returned box would show.
  lift.box.half_extents = {1, 2, 3};
  game::CarSimRecord& car = game::car_sim_records[0];
  car.solid = 0;
  // The car's position: first along world z, second along x, third along -y.
  car.position = {30.0f, 10.0f, -2.0f};
  BoxVolume box;
  EXPECT_FALSE(dob_collision_filter(0, &lift, box));
  car.solid = 1;
  // In the car's axis order the dob's centre {10, 2, 30} is {30, 10, -2}, exactly where the car
  // stands. The filter fills `box` with the dob's own box in that order, so the extents {1, 2, 3}
  // come back as {3, 1, 2}, without a sign change.
  ASSERT_TRUE(dob_collision_filter(0, &lift, box));
  EXPECT_EQ(box.tag, BoxVolume::car_convention);
  expect_vec(box.centre, {30, 10, -2});
  expect_vec(box.half_extents, {3, 1, 2});
  // Now 15 units away along world x: 225 is more than the squared radius of 100, so even a solid
  // car is refused.
  car.position = {30.0f, 25.0f, -2.0f};
  EXPECT_FALSE(dob_collision_filter(0, &lift, box));
  // Collision 1 also takes a car that is not solid; the value 2 used above demands a solid one.
  lift.collision = 1;
  car.solid = 0;
  car.position = {30.0f, 10.0f, -2.0f};
  EXPECT_TRUE(dob_collision_filter(0, &lift, box));
}

} // namespace
} // namespace tvl::neov
