// The older game's car effect slots: brake lights, damaged panels, wheels and the ghost look after
// a reset follow the car's state each frame.
#include "cgm/car_objects.hpp"
#include "cgm/race_effects.hpp"
#include "cgm/race_models.hpp"
#include "cgm/race_state.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tvl::cgm {
namespace {

// Builds car 1 out of bare object-tree nodes and attaches its effect slots. A test then sets
// flags, speeds, camera or clock in the shared records, calls frame() to run the slot callbacks,
// and reads the outcome from the nodes' model, flags and translucency or from the slot's own
// value.
class CarPartEffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The tree is emptied before any node is made, so the indices stored in car_objects below
    // belong to this test's tree.
    game::object_tree.reset();
    game::car_sim_records = {};
    game::car_race_records = {};
    // The tests use -1 for a car with no reset under way, which the zero fill above does not give.
    for (auto& car : game::car_sim_records) car.reset_countdown = -1;
    for (CarObjects& o : car_objects) o = {};
    game::millisecond_clock = 50000;
    // With car 0 viewed from the chase camera, car 1 starts as another car seen from outside;
    // tests that need it viewed set that themselves.
    game::viewed_car = 0;
    game::camera_mode = game::camera_chase;
    game::game_mode = 8;
    show_damage = 1;
    // Distinct made-up handles for car 1's parts, so a swap shows which part was chosen.
    for (std::size_t p = 0; p < car_part_count; ++p) car_model_handles[car_part_count + p] = 1000 + p;
    // Each node starts visible with model 5000, apart from the handles counted up from 1000, so a
    // hidden node or a changed model shows that a callback acted.
    const auto node = [] {
      const std::int32_t n = game::create_object_at(no_asset, {}, game::identity_matrix3, -1, 0, 0);
      game::object_tree.node(n).model = 5000;
      game::object_tree.node(n).flags &= ~game::node_model_hidden;
      return n;
    };
    CarObjects& o = car_objects[1];
    o.body = node();
    o.brakes = node();
    o.hood = node();
    for (std::int32_t& w : o.wheels) w = node();
    for (std::int32_t& p : o.side_panels) p = node();
    o.top_panel = node();
    // Attached last, when every part already has its node.
    attach_car_part_effects(1);
  }
  // These globals outlive the fixture, so made-up handles or a moved clock would otherwise reach
  // later tests in the same process.
  void TearDown() override {
    for (CarObjects& o : car_objects) o = {};
    car_model_handles.fill(no_asset);
    game::reset_clocks();
    game::time_out_coasting = false;
    game::game_mode = 0;
    game::camera_mode = 0;
  }

  static void frame() { update_car_object_slots(1); }
  // Slots are taken by reference because a callback keeps state in them between frames, such as a
  // wheel's angle in value. A null callback marks an empty slot and is skipped.
  static void update_car_object_slots(std::size_t car) {
    for (game::CarEffectSlot& slot : game::car_race_records[car].effect_slot)
      if (slot.callback != nullptr) slot.callback(slot, 1);
  }
  // Either flag is enough to hide a node. Only the node's own flags are read, not those of its
  // parents.
  static bool shown(std::int32_t node) {
    return (game::object_tree.node(node).flags & (game::node_model_hidden | game::node_branch_hidden)) == 0;
  }
};

TEST_F(CarPartEffectsTest, BrakeLightsShowOnlyWhileBrakingAnIntactCarSeenFromOutside) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    bool time_out;
    std::uint16_t viewed;
    std::uint8_t camera;
    bool lit;
  };
  // The first row is the lit baseline, with brake bit 0x1000 set. Later rows add a reason to stay
  // dark, such as wreck bit 0x10. The sixth keeps the inside camera but views car 0, so the camera
  // alone does not darken car 1, and it also checks that lights come back on after a dark row.
  const Case cases[] = {
      {"braking", 0x1000, false, 0, game::camera_chase, true},
      {"not braking", 0, false, 0, game::camera_chase, false},
      {"wrecked", 0x1010, false, 0, game::camera_chase, false},
      {"time out", 0x1000, true, 0, game::camera_chase, false},
      {"viewed from inside", 0x1000, false, 1, game::camera_sway, false},
      {"another car while inside the viewed one", 0x1000, false, 0, game::camera_sway, true},
      {"a damaged panel", 0x1000 | (1u << 24), false, 0, game::camera_chase, false},
  };
  // Every round writes all four inputs, since nothing resets them between rows.
  for (const Case& c : cases) {
    game::car_race_records[1].flags = c.flags;
    game::time_out_coasting = c.time_out;
    game::viewed_car = c.viewed;
    game::camera_mode = c.camera;
    frame();
    EXPECT_EQ(shown(car_objects[1].brakes), c.lit) << c.what;
  }
}

TEST_F(CarPartEffectsTest, PanelsWearTheirDamageLevelAndHideInTheWreck) {
  game::CarRaceRecord& race = game::car_race_records[1];
  frame();
  EXPECT_EQ(game::object_tree.node(car_objects[1].side_panels[0]).model, 1000u + part_front_right);
  // Front right level 2, rear left 1, top 1.
  race.flags = 2u << 28 | 1u << 26 | 1u << 22;
  frame();
  // Damaged models follow the whole one in handle order: level 2, stored as 2u << 28, picks 1000 +
  // part_front_right + 2.
  EXPECT_EQ(game::object_tree.node(car_objects[1].side_panels[0]).model, 1000u + part_front_right + 2);
  EXPECT_EQ(game::object_tree.node(car_objects[1].side_panels[3]).model, 1000u + part_rear_left + 1);
  EXPECT_EQ(game::object_tree.node(car_objects[1].top_panel).model, 1000u + part_top + 1);
  // The front left level was left at 0, so its neighbours' damage must not spill over to it.
  EXPECT_EQ(game::object_tree.node(car_objects[1].side_panels[1]).model, 1000u + part_front_left);
  // With the damage display off every panel is whole.
  show_damage = 0;
  // The flags still hold level 2 here, so the return to the whole model comes from show_damage
  // alone.
  frame();
  EXPECT_EQ(game::object_tree.node(car_objects[1].side_panels[0]).model, 1000u + part_front_right);
  // The wreck bit is added to the damage bits, and it hides panels and wheels even with the damage
  // display off.
  race.flags |= 0x10;
  frame();
  for (const std::int32_t panel : car_objects[1].side_panels) EXPECT_FALSE(shown(panel));
  for (const std::int32_t wheel : car_objects[1].wheels) EXPECT_FALSE(shown(wheel));
}

TEST_F(CarPartEffectsTest, GhostTranslucencyDependsOnWhoseCarAndItsGlide) {
  struct Case {
    const char* what;
    bool ghost;
    std::uint16_t viewed;
    std::int16_t reset_countdown;
    std::uint8_t body;
  };
  // A solid body has 255. With ghost bit 0x8 set, the result turns on whether car 1 is viewed and
  // whether its countdown is running: the same countdown of 12 gives 0 for another car but 96 for
  // the viewed one.
  const Case cases[] = {
      {"solid", false, 0, -1, 255},
      {"another car blinking after its release", true, 0, -1, 96},
      {"another car gliding back", true, 0, 12, 0},
      {"the viewed car gliding back", true, 1, 12, 96},
  };
  for (const Case& c : cases) {
    game::car_race_records[1].flags = c.ghost ? 0x8u : 0u;
    game::viewed_car = c.viewed;
    game::car_sim_records[1].reset_countdown = c.reset_countdown;
    frame();
    EXPECT_EQ(game::object_tree.node(car_objects[1].body).translucency, c.body) << c.what;
    // Panels get 80 where the body gets 96; at 0 and 255 both match.
    const std::uint8_t panel = c.body == 96 ? std::uint8_t{80} : c.body;
    EXPECT_EQ(game::object_tree.node(car_objects[1].side_panels[2]).translucency, panel) << c.what;
  }
}

TEST_F(CarPartEffectsTest, WheelsSpinWithTheirRateAndBlurWhenFast) {
  game::CarRaceRecord& race = game::car_race_records[1];
  const game::CarEffectSlot& right = race.effect_slot[first_wheel_slot + 1];
  const game::CarEffectSlot& left = race.effect_slot[first_wheel_slot + 0];
  // One speed per case: wheels 0 and 1 turn normally on opposite sides, wheel 2 is too slow to
  // turn, and wheel 3 is fast enough to blur.
  race.wheel_speed = {10.0f, 10.0f, 0.01f, 60.0f};
  // This frame runs before the clock moves, so the next one sees exactly 100 ms pass: 10 x 0.1 =
  // 1.0.
  frame();
  game::millisecond_clock += 100;
  frame();
  EXPECT_NEAR(right.value, 1.0f, 1e-5f) << "10 per second for 100 ms";
  EXPECT_NEAR(left.value, -1.0f, 1e-5f) << "the other side turns the other way";
  EXPECT_EQ(race.effect_slot[first_wheel_slot + 2].value, 0.0f) << "too slow to turn";
  EXPECT_EQ(game::object_tree.node(car_objects[1].wheels[3]).model, 1000u + 2) << "the blurred wheel";
  EXPECT_EQ(game::object_tree.node(car_objects[1].wheels[1]).model, 1000u + part_wheel);
  // At 60 per second each one-second step adds about 9.5 turns, so the angle must be wrapped by
  // whole turns; taking off a single turn per frame would soon break the bound.
  for (int k = 0; k < 20; ++k) {
    game::millisecond_clock += 1000;
    frame();
    EXPECT_LE(std::fabs(race.effect_slot[first_wheel_slot + 3].value), 2.0f * 3.14159275f);
  }
  // Released slots hide their objects and forget them.
  release_car_objects(1);
  EXPECT_FALSE(shown(car_objects[1].wheels[0]));
  // With its callback null the slot counts as empty, so later frames leave the wheel alone.
  EXPECT_EQ(race.effect_slot[first_wheel_slot].callback, nullptr);
}

} // namespace
} // namespace tvl::cgm
