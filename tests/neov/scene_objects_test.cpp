// The dynamic objects' per-frame update on a fixed clock: the fresh scene's events, the progress
// triggers the leader passes, the player's car in and out of named volumes, use counts, and the
// surface a moving dob gives the cars.
#include "neov/scene_objects.hpp"

#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "neov/dob_actions.hpp"
#include "neov/dob_instance.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/effect_events.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/track_progress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace tvl::neov {
namespace {

// Steps the scene's per-frame update by hand on a clock the tests own. SetUp swaps the dob clock
// for a static counter, resets the object tree and the scene runtime and saves the game globals it
// or a test overwrites; TearDown puts them back. A test makes dobs, registers events, progress
// triggers or named volumes against their indices, places the cars, then alternates tick and
// update and reads the global timer list and the dobs' running flags.
class SceneObjectsTest : public ::testing::Test {
protected:
  // Static because the clock lambda captures nothing and so can read no member of the fixture. It
  // outlives each test, which is why SetUp sets it again.
  static inline std::int64_t now = 0;
  std::mutex simulation_mutex;

  void SetUp() override {
    game::object_tree.reset();
    reset_scene_runtime();
    now = 1000;
    dob_clock_source = [] { return now; };
    saved_mode_ = game::game_mode;
    saved_cars_ = game::car_count;
    saved_track_ = progress_track;
    saved_start_ = start_line_distance_value;
    saved_solo_ = game::solo_race;
    // The announcement test sets this to 0 around its update to look at the bytes meant for linked
    // cabinets.
    game::solo_race = 1;
    // Without this the car is inside no volume, wherever it stands.
    game::car_race_records[0].solid_copy = 1;
    // Far beyond the reach of dobs near the origin, so a first update finds the car outside and a
    // later park_player({}) counts as entering.
    park_player({0.0f, 0.0f, 1000.0f});
  }
  void TearDown() override {
    dob_clock_source = game::clock_ticks;
    game::game_mode = saved_mode_;
    game::car_count = saved_cars_;
    progress_track = saved_track_;
    start_line_distance_value = saved_start_;
    game::solo_race = saved_solo_;
    // Not saved beforehand but cleared, as is the player's record, so no car's place carries over
    // to the next test.
    car_progress = {};
    game::car_race_records[0] = game::CarRaceRecord{};
    reset_scene_runtime();
  }

  void update() { update_scene_objects(simulation_mutex); }
  static void tick(std::int64_t ticks) { now += ticks; }

  // A stopped dob with an identity box of half size 5 at `centre`, reaching 20 around it.
  static DobInstance& make_dob(game::Vec3 centre = {}, const char* name = nullptr) {
    DobInstance& dob = *DobInstance::acquire();
    dob.box.init(nullptr, BoxVolume::world_convention);
    dob.box.centre = centre;
    dob.box.half_extents = {5.0f, 5.0f, 5.0f};
    // Held squared: a car at 19 gives 361 and is within a sphere's reach, one at 21 gives 441 and
    // is not.
    dob.trigger_radius_squared = 400.0f;
    // Named actions find their volume by this name. Targets are reached by index and can go
    // without one.
    if (name != nullptr) std::strcpy(dob.trigger_name, name);
    return dob;
  }
  static std::uint16_t index(const DobInstance& dob) { return std::uint16_t(dob.index()); }
  // The player's car with all four wheels one foot around `centre`.
  static void park_player(game::Vec3 centre) {
    game::CarRaceRecord& car = game::car_race_records[0];
    car.position = centre;
    car.wheel_position = {centre + game::Vec3{1, 0, 1}, centre + game::Vec3{-1, 0, 1},
                          centre + game::Vec3{1, 0, -1}, centre + game::Vec3{-1, 0, -1}};
  }
  // Lists the timers from the head of the global list. The pointers are to the live timers, so
  // read them before the next update, which may run and unlink them.
  static std::vector<const SceneTimer*> pending() {
    std::vector<const SceneTimer*> events;
    for (const SceneTimer* e = scene_timers; e; e = e->next) events.push_back(e);
    return events;
  }

private:
  std::uint16_t saved_mode_ = 0;
  std::uint8_t saved_cars_ = 0;
  std::int32_t saved_track_ = 0;
  float saved_start_ = 0.0f;
  std::uint8_t saved_solo_ = 0;
};

// An event scheduled before the first frame is timed from that frame: 200000 + 5000 = 205000.
// Timed from the moment of scheduling it would be due at 1000 + 5000 = 6000, and the first update
// would run it at once.
TEST_F(SceneObjectsTest, EventsOfAFreshSceneCountFromTheFirstFrame) {
  DobInstance& door = make_dob();
  const std::int32_t p = 0;
  schedule_scene_event(5000, 0, uncounted_scene_event, dob_toggle, index(door), &p);
  now = 200000;
  update();
  EXPECT_EQ(scene_reset_pending, 0);
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(scene_timers->due_tick, 205000);
  tick(5000);
  update();
  EXPECT_EQ(door.running, 0) << "due at now, not before";
  tick(1);
  update();
  EXPECT_EQ(door.running, 1);
  EXPECT_TRUE(pending().empty());
}

TEST_F(SceneObjectsTest, TheLeaderFiresEveryProgressTriggerItPassedInOrderOnce) {
  game::game_mode = mode_race;
  game::car_count = 3;
  // Only racing cars lead the triggers.
  for (std::size_t car = 0; car < 3; ++car) game::car_sim_records[car].active = 1;
  progress_track = 0;
  start_line_distance_value = 100.0f;
  const float lap = lap_length();
  ASSERT_GT(lap, 0.0f);
  // Distances include the start line's own 100, so fraction 0.25 lies a quarter lap past the line.
  // The entry is also stamped with the current frame.
  const auto place = [&](std::size_t car, float fraction) {
    car_progress[car].distance = 100.0f + fraction * lap;
    car_progress[car].last_frame = game::frame_counter.load();
  };
  DobInstance& a = make_dob();
  DobInstance& b = make_dob();
  DobInstance& c = make_dob();
  add_distance_event(0.25f, 0, dob_start, index(a), 0);
  add_distance_event(0.25f, 0, dob_start, index(b), 0);
  add_distance_event(0.5f, 0, dob_start, index(c), 0);
  add_distance_event(0.75f, 0, dob_stop, index(a), 0);
  place(0, 0.1f);
  place(1, 0.2f);
  place(2, 0.6f);
  update();
  // Both of 0.25 and the one of 0.5, with the leader as the car; 0.75 still waits.
  const std::vector<const SceneTimer*> fired = pending();
  ASSERT_EQ(fired.size(), 3u);
  for (const SceneTimer* e : fired) {
    EXPECT_EQ(e->value, 2);
    EXPECT_EQ(e->action_code, dob_start);
  }
  // Passed triggers leave the list, so the one at 0.75 now heads it.
  ASSERT_NE(distance_triggers, nullptr);
  EXPECT_EQ(distance_triggers->fraction, 0.75f);
  // The fired events are due at the current tick and run only once the clock is past it.
  tick(1);
  update();
  EXPECT_EQ(a.running + b.running + c.running, 3);
  EXPECT_TRUE(pending().empty()) << "a passed trigger fires only once";

  // Car 0 moves ahead of car 2, still at 0.6, so the last trigger fires with car 0 as its value.
  place(0, 0.8f);
  update();
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(scene_timers->value, 0);
  EXPECT_EQ(distance_triggers, nullptr);
}

TEST_F(SceneObjectsTest, TheCarIsInsideAVolumeByItsWheelsOrItsCentre) {
  DobInstance& box = make_dob({0, 0, 0});
  // The wheels stand one foot either side of the centre, at z 4.5 and 6.5, against a half size of
  // 5.
  park_player({0, 0, 5.5f}); // the centre outside, two wheels in
  EXPECT_TRUE(car_inside_volume(box));
  box.trigger_shape = dob_trigger_point;
  EXPECT_FALSE(car_inside_volume(box)) << "a point takes the car's centre";
  // The same centre, 5.5 away, is well within the radius of 20.
  box.trigger_shape = dob_trigger_sphere;
  EXPECT_TRUE(car_inside_volume(box));
  park_player({0, 0, 19.0f});
  EXPECT_TRUE(car_inside_volume(box)) << "a sphere is its radius";
  park_player({0, 0, 21.0f});
  EXPECT_FALSE(car_inside_volume(box));
  park_player({});
  game::car_race_records[0].solid_copy = 0;
  EXPECT_FALSE(car_inside_volume(box)) << "a car that is not solid";
}

// Follows volume_state through one visit: 0 outside, 1 on the update that finds the car in, 2
// while it stays, -1 on the update that finds it gone, then 0 again. The enter and exit items are
// scheduled on the 1 and the -1, the inside item on updates at 2.
TEST_F(SceneObjectsTest, AVolumeFiresOnEnteringWhileInsideAndOnLeavingUntilItsItemsAreSpent) {
  make_dob({}, "GATE");
  DobInstance& door = make_dob({100, 0, 0});
  DobInstance& coin = make_dob({200, 0, 0});
  coin.trigger_kind = dob_trigger_progress;
  const std::int32_t p = 0;
  // The third argument is the number of uses, with -1 for no limit.
  add_named_trigger_action("GATE", 0, -1, trigger_on_enter, dob_start, index(door), &p);
  add_named_trigger_action("GATE", 0, 1, trigger_on_exit, dob_stop, index(door), &p);
  add_named_trigger_action("GATE", 0, 1, trigger_while_inside, dob_toggle, index(coin), &p);
  // Ties the named actions to the dob of that name, so it comes after both exist.
  bind_scene_conditions();
  SceneCondition& gate = *scene_conditions;
  ASSERT_NE(gate.instance, nullptr);

  update();
  EXPECT_EQ(gate.volume_state, 0);
  EXPECT_TRUE(pending().empty());

  park_player({});
  update();
  EXPECT_EQ(gate.volume_state, 1);
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_EQ(scene_timers->due_tick, std::int32_t(now) + volume_event_min_delay);
  // One tick beyond the delay, as an event waits until the clock has passed its due tick.
  tick(volume_event_min_delay + 1);
  update();
  EXPECT_EQ(gate.volume_state, 2);
  EXPECT_EQ(door.running, 1);
  ASSERT_EQ(pending().size(), 1u) << "the inside item, on the coin without a wait";
  EXPECT_EQ(scene_timers->due_tick, std::int32_t(now));
  tick(1);
  // A use is counted when the event runs, not when it is scheduled, and volumes are looked at
  // before due timers run. So this update schedules a second toggle and then runs the first, which
  // spends the use. The second still runs on the next update and turns the coin off again.
  update(); // schedules the inside item again: its first has not run yet
  EXPECT_EQ(coin.running, 1);
  tick(1);
  update();
  EXPECT_EQ(coin.running, 0);
  tick(1);
  update();
  EXPECT_TRUE(pending().empty()) << "its one use is spent";

  park_player({0, 0, 1000});
  update();
  EXPECT_EQ(gate.volume_state, -1);
  ASSERT_EQ(pending().size(), 1u);
  tick(volume_event_min_delay + 1);
  update();
  EXPECT_EQ(gate.volume_state, 0);
  EXPECT_EQ(door.running, 0);
  EXPECT_EQ(gate.armed, 1) << "entering is unlimited";

  // With every use spent the volume stops looking.
  event_uses[gate.items->next->next->item_index] = 0;
  // Items stand newest first, so the third is the unlimited enter item, added first; the exit and
  // inside items have used up their single use. This update disarms the gate, and the car parked
  // inside it afterwards no longer changes its state.
  update();
  EXPECT_EQ(gate.armed, 0);
  park_player({});
  update();
  EXPECT_EQ(gate.volume_state, 0);
  EXPECT_TRUE(pending().empty());
}

// A short delay waits 0.1 s for a plain target, its own time for a coin and only the next frame
// for a bounce; all but coins are told to the linked cabinets.
TEST_F(SceneObjectsTest, AShortDelayIsLengthenedByTheTargetsKindAndAnnounced) {
  struct Case {
    std::int32_t kind;
    std::int32_t due_after;
    bool announced;
  };
  for (const Case& c : {Case{dob_trigger_plain, volume_event_min_delay, true},
                        Case{dob_trigger_progress, 500, false}, Case{dob_trigger_bounce, 0, true}}) {
    SCOPED_TRACE(c.kind);
    // Clears the dobs, conditions and timers of the case before, which would otherwise add to the
    // pending count.
    reset_scene_runtime();
    make_dob({}, "PAD");
    DobInstance& target = make_dob({100, 0, 0});
    target.trigger_kind = c.kind;
    const std::int32_t p = 1001500;
    add_named_trigger_action("PAD", 500, -1, trigger_on_enter, dob_start, index(target), &p);
    bind_scene_conditions();
    // No update has seen the car outside yet; finding it inside on the first look still counts as
    // entering.
    park_player({});
    game::solo_race = 0;
    // Starts a new message, so the bytes of the case before are not measured with this one's.
    link_cabinet.begin_link_message();
    const std::size_t before = link_cabinet.outgoing().size();
    update();
    game::solo_race = 1;
    ASSERT_EQ(pending().size(), 1u);
    const SceneTimer& e = *scene_timers;
    EXPECT_EQ(e.due_tick, std::int32_t(now) + c.due_after);
    const std::span<const std::uint8_t> sent = link_cabinet.outgoing();
    if (!c.announced) {
      EXPECT_EQ(sent.size(), before);
      continue;
    }
    // The parameter 1001500 is 0x000F481C, sent lowest byte first.
    const std::array<std::uint8_t, 4> parameter{0x1C, 0x48, 0x0F, 0x00};
    // The announced time is now plus volume_event_min_delay for the bounce too, although its own
    // timer here is due at once.
    const std::vector<std::uint8_t> want =
        scene_event_bytes({std::int32_t(now) + volume_event_min_delay, dob_start, std::int16_t(e.item_index),
                           std::int16_t(index(target))},
                          link_cabinet.cabinet_id, parameter);
    // The event follows the 16 bytes that open the message, and nothing comes after it.
    ASSERT_EQ(sent.size(), 16 + want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), sent.begin() + 16));
  }
}

// With one timer left a volume schedules its first event and passes over the rest; with none
// left scheduling gives nothing, and what was scheduled still runs.
TEST_F(SceneObjectsTest, AFullTimerPoolSchedulesNothingMore) {
  make_dob({}, "GATE");
  DobInstance& door = make_dob({100, 0, 0});
  DobInstance& lift = make_dob({200, 0, 0});
  const std::int32_t p = 0;
  add_named_trigger_action("GATE", 0, -1, trigger_on_enter, dob_start, index(door), &p);
  add_named_trigger_action("GATE", 0, -1, trigger_on_enter, dob_start, index(lift), &p);
  bind_scene_conditions();
  // Stops one short of the capacity to leave a single timer free. The far due time keeps these
  // events from running and giving their timers back during the test.
  for (std::size_t k = 0; k + 1 < scene_timer_capacity; ++k)
    ASSERT_NE(schedule_scene_event(50000000, 0, uncounted_scene_event, dob_start, index(door), &p), nullptr);
  park_player({});
  update();
  EXPECT_EQ(pending().size(), scene_timer_capacity);
  EXPECT_EQ(schedule_scene_event(0, 0, uncounted_scene_event, dob_start, index(door), &p), nullptr);
  tick(volume_event_min_delay + 1);
  update();
  EXPECT_EQ(lift.running, 1) << "the event added last stands first";
  EXPECT_EQ(door.running, 0) << "no timer was left for the door";
  // The lift's event has run and freed its timer. The door is not tried again, because the moment
  // of entering has passed.
  EXPECT_EQ(pending().size(), scene_timer_capacity - 1);
}

TEST_F(SceneObjectsTest, AnimatedDobsMoveWhileRunningAndMovingSurfacesCarryTheCars) {
  DobInstance& slider = make_dob({10, 0, 0});
  // The update writes the dob's position into this node's matrix, whose element 12 is the x
  // translation.
  slider.object = game::object_tree.create_node_identity(no_asset, -1, 0);
  slider.motion = dob_follow_motion;
  slider.follow_axis = 0;
  const DobMotionUnits u = follow_units();
  slider.profile.build(60.0 * u.speed_per_tick, 1000.0 * u.distance, 0.0);
  // The update steps the dobs on this list.
  animated_dobs.push_front(slider);
  update();
  EXPECT_EQ(slider.last_tick, 0u) << "stopped: no step";
  slider.running = 1;
  // The first update while running only sets the starting time and moves nothing. The next, 100000
  // ticks or one second later, moves the slider 60 x 5280 / 3600 = 88 feet, well short of its
  // 1000.
  update();
  tick(100000);
  update();
  EXPECT_NEAR(slider.box.centre.x, 10.0f + 88.0f, 0.01f) << "60 mph is 88 feet a second";
  EXPECT_NEAR(game::object_tree.node(slider.object).matrix[12], slider.box.centre.x, 1e-4f);

  // The surface under a car moves with the slider, in the collision world's axes (z, x, -y).
  game::Vec3 v{};
  dob_surface_velocity(&slider, {}, v);
  EXPECT_NEAR(v.y, 88.0f, 0.01f);
  EXPECT_NEAR(v.x, 0.0f, 1e-4f);
  slider.running = 0;
  dob_surface_velocity(&slider, {}, v);
  EXPECT_EQ(v.y, 0.0f) << "a stopped dob carries nothing";

  // A turntable a quarter turn a second about its second axis moves a point 10 feet out by
  // 10 x pi/2 feet a second across it.
  DobInstance& table = make_dob({0, 0, 0});
  table.motion = dob_spin_motion;
  table.spin_axis = 1;
  table.running = 1;
  const DobMotionUnits s = spin_units();
  // The table is never listed in animated_dobs or updated: its surface speed comes from the
  // profile and the running flag, not from steps already taken. At 90 degrees, or pi/2 radians, a
  // second, a point 10 feet out moves at about 15.7 feet a second.
  table.profile.build(90.0 * s.speed_per_tick, 360.0 * s.distance, 0.0);
  dob_surface_velocity(&table, {0, 10, 0}, v); // world (10, 0, 0)
  const float speed = 10.0f * std::numbers::pi_v<float> / 2.0f;
  EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), speed, 0.01f);
  EXPECT_NEAR(v.y, 0.0f, 1e-3f) << "across the radius, not along it";
}

} // namespace
} // namespace tvl::neov
