// The newer game's car classes and the race keypad codes that switch classes and effects.
#include "neov/car_types.hpp"

#include "game/object_tree.hpp"
#include "neov/car_parts.hpp"

#include "core/cheat_registry.hpp"
#include "core/config.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_model.hpp"
#include "game/car_records.hpp"
#include "game/car_setup.hpp"
#include "neov/force_elements.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_keypad.hpp"
#include "neov/record_globals.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace tvl::neov {
namespace {

// One call of the notice hook, kept for the tests to check. In the effect test below, kind 0 goes
// with an effect being switched off.
struct Notice {
  std::int32_t code;
  std::int32_t kind;
};
// Kept at namespace scope because the hook lambda captures nothing and can reach only such
// storage. SetUp empties it, so each test counts its own notices.
std::vector<Notice> notices;

class CarTypesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Zeroing the whole array drops any class, weight or coefficient an earlier test put in a car,
    // before the set-up below builds on it.
    std::memset(static_cast<void*>(game::car_sim_records.data()), 0, sizeof(game::car_sim_records));
    for (auto& car : game::car_sim_records) {
      car.mass_factor = 1.5f;
      game::init_car_dynamics(car, car_model);
      load_default_force_elements(car);
    }
    notices.clear();
    race_keypad_hooks = {};
    race_keypad_hooks.show_cheat_notice = [](std::int32_t code, std::int32_t kind) {
      notices.push_back({code, kind});
    };
    game::crash_immunity = false;
    game::physics_effect = false;
    game::no_auto_reset = false;
    game::hold_race_timer = false;
    cheat_used = 0;
    cabinet_id = 0;
    // One bit per cabinet: with cabinet_id 0, the value 1 means this cabinet races alone, which is
    // what lets car codes through.
    linked_cabinets = 1;
    game::car_race_records = {};
  }
  // The codes change race globals that other tests read: put them back.
  void TearDown() override {
    race_keypad_hooks = {};
    cheat_used = 0;
    game::crash_immunity = false;
    game::physics_effect = false;
    game::no_auto_reset = false;
    game::hold_race_timer = false;
    cabinet_id = 0;
    linked_cabinets = 1;
  }
};

TEST_F(CarTypesTest, AClassRowGoesIntoTheCarWithItsElementCoefficients) {
  set_car_type(2, 1);
  // A reference, so the checks after the later set_car_type calls see the car as it then stands.
  const game::CarSimRecord& car = game::car_sim_records[2];
  EXPECT_EQ(car.tuning_set, 1);
  EXPECT_EQ(car.car_class, 1);
  EXPECT_EQ(car.gear_ratio_factor, 1.13f);
  EXPECT_EQ(car.torque_factor, 1.4f);
  EXPECT_EQ(car.yaw_assist, 75.0f);
  EXPECT_EQ(car.surface_drag_base, 3.0f);
  // Element 5 goes to 0 for class 1 and back to 20 for class 0, so a class must write its
  // coefficients even where they are zero.
  EXPECT_EQ(car.force_elements[5].coefficient, 0.0f);
  EXPECT_EQ(car.force_elements[1].coefficient, 2.0f);
  EXPECT_EQ(car.force_elements[2].coefficient, 1.0f);
  set_car_type(2, 0);
  EXPECT_EQ(car.force_elements[5].coefficient, 20.0f);
  // Out-of-range classes and cars change nothing.
  set_car_type(2, 10);
  set_car_type(12, 3);
  EXPECT_EQ(car.car_class, 0);
}

TEST_F(CarTypesTest, CheatClassesReweighTheCarAndTheHeaviestKeepTheNormalFactor) {
  struct Case {
    std::int32_t car_class;
    float weight_factor;
  };
  // The weight is mass x factor x 32.2, so class 5 gives mass x 16.1, class 6 mass x 80.5, and
  // classes 7 and 9 mass x 48.3. The same car takes all four in turn, so each weight must come
  // from the mass and not from the previous class's weight. Class 9 has to stay last, because the
  // tyre check below reads the car as the loop leaves it.
  for (const Case c : {Case{5, 0.5f}, Case{6, 2.5f}, Case{7, 1.5f}, Case{9, 1.5f}}) {
    set_car_type(3, c.car_class);
    const game::CarSimRecord& car = game::car_sim_records[3];
    EXPECT_FLOAT_EQ(car.weight, car.mass * c.weight_factor * 32.2f) << c.car_class;
    EXPECT_EQ(car.gravity_force.z, car.weight);
    EXPECT_FLOAT_EQ(car.ffb_gain, car.steering_force_scale * 614.4f / car.steering_ratio);
  }
  // The tyre curves follow the class's mass factor (2 for class 9), unlike the weight.
  game::CarSimRecord expected = game::car_sim_records[3];
  expected.mass_factor = 2.0f;
  game::init_car_tyre_curves(expected, car_model);
  // Both loads come from the same curve set-up with a factor of 2, so they must match exactly; the
  // 1.5 used for the weight is not what the curves take.
  EXPECT_EQ(game::car_sim_records[3].wheel[0].static_load, expected.wheel[0].static_load);
}

TEST_F(CarTypesTest, ResettingTheClassesGivesEveryCarClassZero) {
  // A high car index with a class other than zero, so a reset that stopped early would be caught.
  set_car_type(11, 8);
  reset_car_types();
  for (const auto& car : game::car_sim_records) EXPECT_EQ(car.car_class, 0);
}

TEST_F(CarTypesTest, AnEffectCodeTogglesItsFlagAndShowsTheNewState) {
  Config* config = Config::instance();
  const std::int32_t code = cheat_table[7].code;
  handle_race_keypad_code(std::uint32_t(code));
  EXPECT_TRUE(game::crash_immunity.load());
  EXPECT_EQ(cheat_used, 1);
  // Fatal on a wrong count, since the next check indexes the vector.
  ASSERT_EQ(notices.size(), 1u);
  // Without a configuration there is no unlocked set to add the code to.
  EXPECT_EQ(notices[0].kind, config && !config->neov_gameplay.is_cheat_unlocked(code) ? 2 : 1);
  handle_race_keypad_code(std::uint32_t(code));
  EXPECT_FALSE(game::crash_immunity.load());
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].kind, 0);
  // The no-reset cheat does not mark the race.
  cheat_used = 0;
  handle_race_keypad_code(std::uint32_t(cheat_table[6].code));
  EXPECT_TRUE(game::no_auto_reset.load());
  EXPECT_EQ(cheat_used, 0);
}

TEST_F(CarTypesTest, ACarCodeSwitchesCarZeroUnderTheSimulationMutexOutsideLinkedRaces) {
  std::mutex simulation;
  handle_race_keypad_code(std::uint32_t(cheat_table[3].code), &simulation);
  EXPECT_EQ(game::car_sim_records[0].car_class, 7);
  EXPECT_EQ(cheat_used, 1);
  // Getting the lock shows that the handler released it before returning. It is unlocked again
  // because the same mutex goes into the next call.
  EXPECT_TRUE(simulation.try_lock());
  simulation.unlock();
  // Another cabinet in the race: only the race codes run.
  linked_cabinets = 0b11;
  handle_race_keypad_code(std::uint32_t(cheat_table[0].code), &simulation);
  EXPECT_EQ(game::car_sim_records[0].car_class, 7);
  EXPECT_FALSE(apply_race_keypad_code(12345));
}

TEST_F(CarTypesTest, ASiblingChainScalesWithTheCarsSpeedometer) {
  game::object_tree.reset();
  // Node 0 is never a chain's first node.
  game::object_tree.create_node_identity(no_asset, -1, 0);
  const std::int32_t first = game::object_tree.create_node_identity(no_asset, -1, 0);
  const std::int32_t second = game::object_tree.create_node_identity(no_asset, -1, 0);
  ASSERT_GE(first, 1);
  struct Case {
    float speed;
    float scale;
  };
  // The scale is 0.25 plus 0.019117648 per unit of speed, capped at 3.5. Speed 100 gives about
  // 2.16; speed 400 would give about 7.9 and is cut to 3.5, the cap being reached near 170.
  for (const Case c : {Case{0.0f, 0.25f}, Case{100.0f, 0.019117648f * 100.0f + 0.25f}, Case{400.0f, 3.5f}}) {
    game::car_race_records[1].speedometer = c.speed;
    // Only the first node is passed in, so the second one's scale shows that the call walks on
    // along the siblings.
    set_chain_scale(first, 1);
    for (std::int32_t node : {first, second}) {
      EXPECT_FLOAT_EQ(game::object_tree.node(node).scale[2], c.scale) << c.speed;
      EXPECT_NE(game::object_tree.node(node).flags & game::node_scaled, 0u);
    }
  }
  game::object_tree.reset();
}

} // namespace
} // namespace tvl::neov
