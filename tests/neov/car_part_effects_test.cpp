// The newer game's car effect slots: the race reset gives each car its root objects and slots, and
// every frame the body, brake lights and wheels follow the car's state.
#include "neov/car_part_effects.hpp"

#include "assets/asset_test_fixture.hpp"
#include "core/app_globals.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/draw_list_registry.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/tick_inputs.hpp"
#include "neov/car_models.hpp"
#include "neov/dob_loader.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_spawn.hpp"
#include "neov/effect_events.hpp"
#include "neov/game_modes.hpp"
#include "neov/race_camera.hpp"
#include "support/dob_rom_writer.hpp"

#include <cmath>
#include <numbers>

namespace tvl::neov {
namespace {

// Builds a small asset group of triangles, sets up race objects for cars 0 and 1 from it, then
// changes the cars' records and reads back the object tree. Control runs one way: a test writes
// flags, speeds, the viewed car or the camera view, calls frame() or update_pre_race_cars(), and
// checks model, visibility, tint and matrix on the nodes listed in car_object_table. The records,
// clock, tree and camera view are globals, so SetUp puts them in a known state before the objects
// are made and TearDown puts several of them back. Nothing moves by itself: a test that needs time
// to pass advances the clock between frames.
class CarPartEffectsTest : public test::AssetFolderTest {
protected:
  void SetUp() override {
    test::AssetFolderTest::SetUp();
    active_game = 2;
    test::RomGroup group;
    group.mode = 2;
    // The close-up body stands four objects after the body.
    for (const char* name : {"CARBODY", "WHEEL", "WBLUR", "BRAKE", "CARBODYC", "HOOD", "HULK1"})
      group.objects.push_back(test::make_triangle_object(name));
    // The two REF_ names are the reflections the body test looks up by name, so they must be in
    // the group before it is written and loaded.
    for (const char* name : {"T0", "REF_BCLOUD", "REF_BTUNNEL"}) {
      test::RomTexture& t = group.textures.emplace_back();
      t.name = name;
      t.texels.assign(64, 0);
    }
    write("CAR", group);
    const std::int32_t bank = load_asset_group("CAR", false);
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a bank index
    // that was never loaded.
    ASSERT_GE(bank, 0);

    game::object_tree.reset();
    game::draw_list_registry.reset();
    reset_scene_runtime();
    game::car_sim_records = {};
    game::car_race_records = {};
    // A countdown of -1 means the car is not being put back on the road; 0 would already count as
    // a reset's first tick.
    for (auto& car : game::car_sim_records) car.reset_countdown = -1;
    game::millisecond_clock = 50000;
    game::viewed_car = 0;
    game::demo_race = 0;
    camera_view = view_chase;
    std::array<std::int32_t, 8> loaders;
    loaders.fill(bank);
    load_car_part_models(loaders, true, true);
    // create_race_car_objects keeps objects a car already has, so ids left from an earlier test's
    // tree have to be dropped before it runs on the freshly reset one.
    clear_car_object_table();
    car_texture_bank.fill(bank);
    car_texture_set_name.fill("CAR");
    car_choices.fill(0);
    // Cars 0 and 1 race; the rest stay inactive, which gives the reset test car 2 as a car that
    // must receive nothing.
    for (std::size_t c = 0; c < 8; ++c) game::car_sim_records[c].active = c < 2 ? 1 : 0;
    create_race_car_objects(store_);
  }
  // The base fixture is torn down last, after the cars are inactive and the models, clocks,
  // time-out flag and view are back to neutral for the next test.
  void TearDown() override {
    for (auto& car : game::car_sim_records) car.active = 0;
    reset_car_models();
    game::reset_clocks();
    game::time_out_coasting = false;
    camera_view = view_chase;
    test::AssetFolderTest::TearDown();
  }

  // Runs the slots of the two active cars once, without moving the clock, so calling it twice in a
  // row stands for two frames at the same moment.
  static void frame() {
    for (std::size_t c = 0; c < 2; ++c) update_car_effect_slots(c);
  }
  // Either flag on the node itself counts as hidden; the flags of its parents are not looked at.
  static bool shown(std::int32_t node) {
    return (game::object_tree.node(node).flags & (game::node_model_hidden | game::node_branch_hidden)) == 0;
  }
  static std::int32_t object(std::size_t car, std::size_t k) { return car_object_table[car][k]; }
  static AssetHandle texture(const char* name) {
    AssetHandle h = no_asset;
    find_texture_handle(name, &h);
    return h;
  }
};

// The tree hands out rising ids as objects are made, so comparing ids is enough to prove the order
// of creation: first root, body and parts, second root.
TEST_F(CarPartEffectsTest, TheRaceResetPutsEachCarBetweenTwoRootObjectsAndAttachesItsSlots) {
  for (std::size_t c = 0; c < 2; ++c) {
    const auto& roots = car_root_objects[c];
    const std::int32_t body = object(c, car_object_body);
    ASSERT_GE(roots[0], 0);
    ASSERT_GT(roots[1], 0);
    // Made in order: the first root, the car's objects, the second root; none under another.
    EXPECT_LT(roots[0], body);
    EXPECT_GT(roots[1], object(c, car_object_first_effect + 2));
    for (const std::int32_t root : roots) {
      EXPECT_EQ(game::object_tree.find_parent(root), -1) << "car " << c;
      EXPECT_FALSE(asset_handle_valid(game::object_tree.node(root).model));
    }
    // The two roots differ in this flag: the first has it clear and the second has it set.
    EXPECT_EQ(game::object_tree.node(roots[0]).flags & game::node_ordered_by_parent, 0u);
    EXPECT_NE(game::object_tree.node(roots[1]).flags & game::node_ordered_by_parent, 0u);

    const auto& slots = game::car_race_records[c].effect_slot;
    EXPECT_EQ(slots[body_effect_slot].render_object, body);
    EXPECT_EQ(slots[brake_light_effect_slot].render_object, object(c, car_object_part));
    for (std::size_t w = 0; w < 4; ++w)
      EXPECT_EQ(slots[first_wheel_blur_slot + w].render_object, object(c, car_object_first_wheel + w));
    EXPECT_EQ(game::object_tree.node(object(c, car_object_part)).model,
              car_part_models[c][car_part_brake_light]);
  }
  EXPECT_EQ(car_root_objects[2][0], -1) << "a car not in the race gets nothing";
  EXPECT_EQ(game::car_race_records[2].effect_slot[body_effect_slot].callback, nullptr);

  // A second reset keeps the car's objects and roots and only installs the slots anew.
  const auto roots = car_root_objects;
  create_race_car_objects(store_);
  EXPECT_EQ(car_root_objects, roots);
}

// Car 1 is under test throughout, so a row's view matters only when viewed is 1. Flag 0x1000 is
// braking and 0x1010 adds the crash bit 0x10, which must win over it. The rows share one car, so
// going from lit to unlit also shows that the light is set afresh by each frame rather than left
// on.
TEST_F(CarPartEffectsTest, BrakeLightsShowOnlyWhileBrakingAnIntactCarSeenFromOutside) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    bool time_out;
    std::uint16_t viewed;
    std::uint8_t view;
    bool lit;
  };
  const Case cases[] = {
      {"braking", 0x1000, false, 0, view_chase, true},
      {"not braking", 0, false, 0, view_chase, false},
      {"crashed", 0x1010, false, 0, view_chase, false},
      {"time out", 0x1000, true, 0, view_chase, false},
      {"viewed from inside", 0x1000, false, 1, view_in_car, false},
      {"viewed from the car-mounted view", 0x1000, false, 1, view_car_mounted, false},
      {"viewed from the bumper", 0x1000, false, 1, view_bumper, true},
      {"another car while inside the viewed one", 0x1000, false, 0, view_in_car, true},
  };
  for (const Case& c : cases) {
    game::car_race_records[1].flags = c.flags;
    game::time_out_coasting = c.time_out;
    game::viewed_car = c.viewed;
    camera_view = c.view;
    frame();
    EXPECT_EQ(shown(object(1, car_object_part)), c.lit) << c.what;
  }
}

TEST_F(CarPartEffectsTest, TheBodyWrecksHidesFromInsideAndReflectsTheTunnel) {
  game::CarRaceRecord& race = game::car_race_records[1];
  const std::int32_t body = object(1, car_object_body);
  frame();
  EXPECT_EQ(game::object_tree.node(body).model, car_part_models[1][car_part_body]);
  EXPECT_EQ(game::object_tree.node(body).marker, game::car_body_marker);
  EXPECT_EQ(game::object_tree.node(body).reflection_texture, texture("REF_BCLOUD"));
  EXPECT_FLOAT_EQ(game::object_tree.node(body).reflection_amount, 0.6f);

  // Zone 2 selects the tunnel texture and raises the amount from 0.6 to 1.8, three times as
  // strong; zone 0 must bring the first texture back, so the choice cannot be made once and kept.
  race.road_zone = 2;
  frame();
  EXPECT_EQ(game::object_tree.node(body).reflection_texture, texture("REF_BTUNNEL")) << "inside a tunnel";
  EXPECT_FLOAT_EQ(game::object_tree.node(body).reflection_amount, 1.8f);
  race.road_zone = 0;
  frame();
  EXPECT_EQ(game::object_tree.node(body).reflection_texture, texture("REF_BCLOUD")) << "out again";

  // 0x70 sets bits 4 to 6 together. The body node stays the same and only its model is swapped for
  // the hulk, which is why clearing the flags is enough to get the intact body back.
  race.flags = 0x70;
  frame();
  EXPECT_EQ(game::object_tree.node(body).model, effect_models[0]) << "the wreck wears the hulk";
  EXPECT_EQ(game::object_tree.node(body).marker, -1);
  for (std::size_t w = 0; w < 4; ++w) EXPECT_FALSE(shown(object(1, car_object_first_wheel + w)));
  race.flags = 0;
  frame();
  EXPECT_EQ(game::object_tree.node(body).model, car_part_models[1][car_part_body]);

  // From the in-car view only car 0's body goes; the viewed car's body is its close-up.
  camera_view = view_in_car;
  frame();
  EXPECT_FALSE(shown(object(0, car_object_body)));
  EXPECT_TRUE(shown(body));
  // Handles pair a loader with an object index. CARBODY is object 0 of the group and CARBODYC
  // object 4, so the close-up is the same loader with the index raised by 4; reordering the names
  // in SetUp would break this.
  EXPECT_EQ(game::object_tree.node(object(0, car_object_body)).model,
            make_asset_handle(asset_handle_loader(car_part_models[0][car_part_body]),
                              asset_handle_index(car_part_models[0][car_part_body]) + 4));
  camera_view = view_chase;
  frame();
  EXPECT_TRUE(shown(object(0, car_object_body)));

  // While it blinks after a reset the body is translucent 79, the wheels 95.
  race.flags = 0x8;
  // Flag 0x8 is the blink after a reset. 255 is fully opaque, so 79 and 95 leave the body a little
  // fainter than the wheels.
  frame();
  EXPECT_EQ(game::object_tree.node(body).translucency, 79);
  EXPECT_EQ(game::object_tree.node(object(1, car_object_first_wheel)).translucency, 95);
  race.flags = 0;
  frame();
  EXPECT_EQ(game::object_tree.node(body).translucency, 255);
}

// Wheels 0 and 2 are on the left (positive y offset), 0 and 1 at the front. The four speeds pick
// out separate cases: 10 turns normally, 0.01 is too slow to turn, and 60 is past the blur
// threshold of 50.
TEST_F(CarPartEffectsTest, WheelsSpinSteerAndBlurWhenFast) {
  game::CarRaceRecord& race = game::car_race_records[1];
  game::CarSimRecord& sim = game::car_sim_records[1];
  race.wheel_offset = {game::Vec3{3.925f, 2.75f, 0.8f}, game::Vec3{3.925f, -2.75f, 0.8f},
                       game::Vec3{-3.925f, 2.75f, 0.75f}, game::Vec3{-3.925f, -2.75f, 0.75f}};
  sim.render_suspension = {0.2f, 0.9f, -0.3f, 0.0f};
  race.wheel_speed = {10.0f, 10.0f, 0.01f, 60.0f};
  sim.steer_angle = 0.3f;
  const auto& slots = race.effect_slot;
  // The first frame only gives the wheels a starting time. The second, 100 ms later, adds 10 x 0.1
  // = 1.0 to the angle.
  frame();
  game::millisecond_clock += 100;
  frame();
  EXPECT_NEAR(slots[first_wheel_blur_slot + 1].value, 1.0f, 1e-5f) << "10 per second for 100 ms";
  EXPECT_NEAR(slots[first_wheel_blur_slot + 0].value, -1.0f, 1e-5f) << "the left side turns the other way";
  EXPECT_EQ(slots[first_wheel_blur_slot + 2].value, 0.0f) << "too slow to turn";
  const auto model = [](std::size_t w) {
    return game::object_tree.node(object(1, car_object_first_wheel + w)).model;
  };
  EXPECT_EQ(model(3), car_part_models[1][car_part_wheel_blur]) << "the blurred wheel from 50";
  EXPECT_EQ(model(1), car_part_models[1][car_part_wheel]);

  // Each hub stands where the car's wheel is, its height the suspension clamped to 0..0.5 (the
  // wheels are on the road, where no bump is added).
  const auto position = [](std::size_t w) {
    const auto& m = game::object_tree.node(object(1, car_object_first_wheel + w)).matrix;
    return game::Vec3{m[12], m[13], m[14]};
  };
  // The car's y offset becomes the node's -x, its z offset plus the suspension becomes y, and its
  // x offset becomes z. Heights: wheel 0 is 0.8 + 0.2 = 1.0, wheel 1 is 0.8 + 0.5 (clamped from
  // 0.9) = 1.3, wheel 2 is 0.75 + 0 (clamped from -0.3).
  EXPECT_FLOAT_EQ(position(0).x, -2.75f);
  EXPECT_FLOAT_EQ(position(0).y, 1.0f);
  EXPECT_FLOAT_EQ(position(1).y, 1.3f);
  EXPECT_FLOAT_EQ(position(2).y, 0.75f);
  EXPECT_FLOAT_EQ(position(3).z, -3.925f);
  // Only the front wheels steer: their axle turns out of the body's cross axis.
  const auto axle = [](std::size_t w) {
    return game::object_tree.node(object(1, car_object_first_wheel + w)).matrix;
  };
  // The absolute value is taken so that the check holds whichever way a side's wheel faces; 0.3 of
  // steer leaves cos 0.3, about 0.955, along the cross axis.
  EXPECT_NEAR(std::fabs(axle(1)[0]), std::cos(0.3f), 1e-5f);
  EXPECT_NEAR(std::fabs(axle(3)[0]), 1.0f, 1e-5f);

  // At speed 60 a one-second frame adds 60 radians, about nine and a half turns, so the angle must
  // be brought back within one turn however many turns a single frame adds.
  for (int k = 0; k < 20; ++k) {
    game::millisecond_clock += 1000;
    frame();
    EXPECT_LE(std::fabs(slots[first_wheel_blur_slot + 3].value), 2.0f * std::numbers::pi_v<float>);
  }

  // The viewed car's wheels go in the close views.
  game::viewed_car = 1;
  camera_view = view_car_mounted;
  frame();
  EXPECT_FALSE(shown(object(1, car_object_first_wheel)));
  camera_view = view_chase;
  frame();
  EXPECT_TRUE(shown(object(1, car_object_first_wheel)));
}

TEST_F(CarPartEffectsTest, LeavingTheRaceReleasesEverySlotAndHidesItsObjects) {
  game::car_race_records[1].flags = 0x1000;
  frame();
  ASSERT_TRUE(shown(object(1, car_object_part)));
  // The brake light was confirmed lit just before, so finding it hidden afterwards is the work of
  // this call and not its earlier state.
  hide_car_effect_objects(1);
  for (const game::CarEffectSlot& slot : game::car_race_records[1].effect_slot)
    EXPECT_EQ(slot.callback, nullptr);
  EXPECT_FALSE(shown(object(1, car_object_body)));
  EXPECT_FALSE(shown(object(1, car_object_part)));
  EXPECT_NE(game::car_race_records[0].effect_slot[body_effect_slot].callback, nullptr) << "only that car";
}

// The car's moving dobs turn with every frame of the grid and the race, and their two chains take
// the part tint: the car-mounted view's own dobs show only there, the others not from inside the
// viewed car, a wreck's not at all and a blinking car's translucent.
TEST_F(CarPartEffectsTest, TheCarsMovingDobsTurnEveryFrameAndTakeTheirChainsTint) {
  // Static, so that the lambda below can read it without a capture and it outlives the test body
  // while the clock source still points at it.
  static std::int64_t dob_clock = 1000;
  dob_clock_source = [] { return dob_clock; };
  // Both dobs use the HOOD model and the same spin; the view2 word alone sends the second to the
  // car-mounted view's chain instead of the ordinary one.
  read_car_dobs(test::DobRomWriter().add("HOOD", "spinz 90").add("HOOD", "view2 spinz 90").bytes(),
                object(1, car_object_body), 1);
  DobInstance* outside = car_dobs[1].head;
  DobInstance* mounted = car_view2_dobs[1].head;
  ASSERT_NE(outside, nullptr);
  ASSERT_NE(mounted, nullptr);
  for (std::size_t c = 0; c < 2; ++c) {
    game::car_race_records[c].snapshot_received = 1;
    game::car_model_applied[c] = 1;
  }
  const auto along = [](const DobInstance* dob) { return game::object_tree.node(dob->object).matrix[0]; };
  update_pre_race_cars();
  const float before = along(outside);
  dob_clock += 100000; // one second: a quarter turn
  update_pre_race_cars();
  // matrix[0] is the cosine of the turn: 1 at the start and 0 after 90 degrees, hence a drop of
  // 1.0.
  EXPECT_NEAR(along(outside), before - 1.0f, 1e-4f) << "turned from along the car to across it";
  EXPECT_NEAR(along(mounted), along(outside), 1e-4f);

  const auto tint = [](const DobInstance* dob) { return game::object_tree.node(dob->object).translucency; };
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint16_t viewed;
    std::uint8_t view;
    std::uint8_t outside, mounted;
  };
  // A tint of 0 means not drawn and 255 opaque. The rows run on the same two dobs, and the last
  // one checks that the tint returns to 255 after the wreck and the blink.
  const Case cases[] = {
      {"seen from the chase view", 0, 1, view_chase, 255, 0},
      {"from the viewed car's mount", 0, 1, view_car_mounted, 0, 255},
      {"from inside the viewed car", 0, 1, view_in_car, 0, 0},
      {"another car seen from inside", 0, 0, view_in_car, 255, 0},
      {"a wreck", bare_car_flag, 0, view_chase, 0, 0},
      {"blinking after a reset", 8, 0, view_chase, 80, 0},
      {"whole again", 0, 0, view_chase, 255, 0},
  };
  for (const Case& c : cases) {
    game::car_race_records[1].flags = c.flags;
    game::viewed_car = c.viewed;
    camera_view = c.view;
    update_pre_race_cars();
    EXPECT_EQ(tint(outside), c.outside) << c.what;
    EXPECT_EQ(tint(mounted), c.mounted) << c.what;
  }
  // The clock source is a global, so the game clock is put back before the next test; otherwise
  // its dobs would run on this test's stopped counter.
  dob_clock_source = game::clock_ticks;
  game::car_model_applied.fill(0);
}

} // namespace
} // namespace tvl::neov
