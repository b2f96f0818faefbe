// The controls latched per tick from a real input manager (a stand-in steering device), the
// shifter read and the brake latch of the frame code.
#include "core/config.hpp"
#include "game/race_state.hpp"
#include "game/tick_inputs.hpp"
#include "core/game_action.hpp"
#include "input/input_device.hpp"
#include "input/input_manager.hpp"
#include "support/temp_dir.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace tvl::game {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A steering device that reports whatever value the test sets.
class StandInDevice : public InputDevice {
public:
  // Only the type varies between tests, because the latch derives steering_not_gamepad from it.
  StandInDevice(Config& config, InputDeviceType type) : InputDevice(config, "Stand-in", 1, type, 0) {}
  void open() override {}
  void close(bool) override {}
  void identify() override {}
  void refresh_mapping() override {}
  float read_steering() override { return value; }
  float value = 0.0f;
};

class TickInputsTest : public ::testing::Test {
protected:
  // SDL comes up before the manager is built. If it fails, the fatal assertion skips the test
  // body, but TearDown still runs and copes with the empty pointers.
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    config = std::make_unique<Config>(dir / "tarnvale.toml", false);
    manager = std::make_unique<InputManager>(*config);
    steering_input = 0.0f;
    selected_gear = 0;
  }
  // Runs in reverse order of use: the global pointer is cleared before its manager goes, and the
  // config goes after the manager and devices that were constructed on it.
  void TearDown() override {
    game_input = nullptr;
    manager.reset();
    config.reset();
    SDL_Quit();
  }
  // The manager's list ends up as the device's only owner, so the returned reference is valid only
  // until that list is cleared or the manager is destroyed.
  StandInDevice& add_steering_device(InputDeviceType type) {
    auto device = std::make_shared<StandInDevice>(*config, type);
    manager->devices.push_back(device);
    manager->steering_device = static_cast<std::uint32_t>(manager->devices.size() - 1);
    return *device;
  }

  test::TempDir dir{"tick-inputs"};
  std::unique_ptr<Config> config;
  std::unique_ptr<InputManager> manager;
};

TEST(PedalFixed, RoundsToNearestWithHalvesAwayFromZero) {
  // The scale is 4096 to 1.0. An input of 2.5 / 4096 scales to exactly 2.5 and must give 3, where
  // rounding halves to even would give 2. NaN gives 0, and 1000 x 4096 saturates at 32767 instead
  // of wrapping.
  const std::pair<float, std::int16_t> cases[] = {
      {0.0f, 0},          {0.5f, 2048},     {1.0f, 4096},     {0.25f, 1024},
      {0.5f / 4096, 1},   {1.5f / 4096, 2}, {2.5f / 4096, 3}, {-0.5f / 4096, -1},
      {-2.5f / 4096, -3}, {0.4f / 4096, 0}, {nan, 0},         {1000.0f, 32767},
  };
  for (auto [value, fixed] : cases) EXPECT_EQ(pedal_fixed(value), fixed) << value;
}

// NaN is unequal even to itself, so two NaNs count as a change, while 0.0 and -0.0 compare equal
// and do not.
TEST(SteeringDiffers, ANaNOnEitherSideIsAChange) {
  EXPECT_FALSE(steering_differs(0.25f, 0.25f));
  EXPECT_FALSE(steering_differs(0.0f, -0.0f));
  EXPECT_TRUE(steering_differs(0.25f, 0.5f));
  EXPECT_TRUE(steering_differs(nan, 0.5f));
  EXPECT_TRUE(steering_differs(0.5f, nan));
  EXPECT_TRUE(steering_differs(nan, nan));
}

TEST_F(TickInputsTest, PedalsLatchAsFloatFixedAndPedalCopy) {
  // Three different values, so a pedal latched into another pedal's globals would show.
  manager->accelerator = 1.0f;
  manager->brake = 0.5f;
  manager->clutch = 0.25f;
  latch_tick_inputs(*manager);
  EXPECT_EQ(accelerator_input, 1.0f);
  EXPECT_EQ(accelerator_fixed, 4096);
  EXPECT_EQ(accelerator_pedal, 1.0f);
  EXPECT_EQ(brake_input, 0.5f);
  EXPECT_EQ(brake_fixed, 2048);
  EXPECT_EQ(brake_pedal, 0.5f);
  EXPECT_EQ(clutch_input, 0.25f);
  EXPECT_EQ(clutch_fixed, 1024);
  EXPECT_EQ(clutch_pedal, 0.25f);

  // The frame code's brake latch works from the tick's brake value.
  brake_fixed_latched = 0;
  EXPECT_EQ(latch_brake_fixed(), 2048);
  EXPECT_EQ(brake_fixed_latched, 2048);
  manager->brake = 1.0f;
  latch_tick_inputs(*manager);
  EXPECT_EQ(latch_brake_fixed(), 4096);
}

TEST_F(TickInputsTest, SteeringChangeCountsNaNOnEitherSide) {
  StandInDevice& wheel = add_steering_device(InputDeviceType::wheel_and_pedals);
  // Each row is judged against the row before it, and the first against the 0 from SetUp. A
  // repeated 0.25 is no change, but a repeated NaN is.
  const struct {
    float value;
    bool changed;
  } ticks[] = {{0.0f, false}, {0.25f, true}, {0.25f, false}, {nan, true}, {nan, true}, {0.25f, true}};
  for (const auto& tick : ticks) {
    wheel.value = tick.value;
    latch_tick_inputs(*manager);
    EXPECT_EQ(steering_changed, tick.changed) << tick.value;
    // An equality check can't pass on NaN, so those rows test for NaN itself.
    if (std::isnan(tick.value))
      EXPECT_TRUE(std::isnan(steering_input));
    else
      EXPECT_EQ(steering_input, tick.value);
  }
}

TEST_F(TickInputsTest, SteeringDeviceKindAndForceGains) {
  // No device at all counts as not a gamepad.
  latch_tick_inputs(*manager);
  EXPECT_TRUE(steering_not_gamepad);

  const std::pair<InputDeviceType, bool> kinds[] = {
      {InputDeviceType::wheel_and_pedals, true},
      {InputDeviceType::kbd_mouse, true},
      {InputDeviceType::joystick_unknown, true},
      // Type 3 is a game controller seen through the joystick interface.
      {InputDeviceType::joystick_gamecontroller, false},
      {InputDeviceType::xbox_one, false},
      {InputDeviceType::gamecontroller_unknown, false},
  };
  for (auto [type, not_gamepad] : kinds) {
    // Drops the previous row's device, so the new one is alone at index 0.
    manager->devices.clear();
    StandInDevice& device = add_steering_device(type);
    device.force_gains = {10.0f, 20.0f, 30.0f};
    latch_tick_inputs(*manager);
    EXPECT_EQ(steering_not_gamepad, not_gamepad) << int(type);
    EXPECT_EQ(wheel_force_gains, (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
  }
}

TEST_F(TickInputsTest, ShifterGearFromHeldButtonsOrSequentialGear) {
  attach_input_manager(*manager);
  ASSERT_EQ(game_input.load(), manager.get());

  // With gear_follows_held_button set, the lowest held gear wins (2 and 3 give 2) and the stored
  // gear 3 is ignored when nothing is held. Without it the stored gear counts and a held gear1 is
  // ignored, but a held reverse overrides gear 2 with 255.
  const struct {
    std::uint8_t follows_held_button;
    std::uint8_t gear;
    std::uint32_t held;
    std::uint8_t selected;
  } cases[] = {
      {1, 0, action_bit(GameAction::gear2) | action_bit(GameAction::gear3), 2},
      {1, 3, 0, 0},
      {1, 0, action_bit(GameAction::gear4), 4},
      {1, 0, action_bit(GameAction::gear1) | action_bit(GameAction::gear4), 1},
      // An H-pattern shifter knows no reverse button among its gears.
      {1, 0, action_bit(GameAction::gear_reverse), 0},
      {0, 3, action_bit(GameAction::gear1), 3},
      {0, 2, action_bit(GameAction::gear_reverse), 255},
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    manager->gear_follows_held_button = c.follows_held_button;
    manager->gear = c.gear;
    manager->actions_held = c.held;
    // No row expects 77, so a call that left the gear unwritten would fail.
    selected_gear = 77;
    update_shifter_gear();
    EXPECT_EQ(selected_gear.load(), c.selected) << int(c.follows_held_button) << " " << c.held;
    // A device whose gear buttons are held for the gear is an H-pattern shifter.
    EXPECT_EQ(shifter_type.load(), c.follows_held_button ? shifter_h_pattern : shifter_buttons);
  }

  // A destroyed manager detaches itself; without one the gear stays as it was.
  manager.reset();
  EXPECT_EQ(game_input.load(), nullptr);
  selected_gear = 3;
  update_shifter_gear();
  EXPECT_EQ(selected_gear.load(), 3);
}

TEST(PlayerModelLatch, ClearsAllEightLatches) {
  // Starts from non-zero entries so that the reset has something to clear.
  car_model_applied.fill(1);
  reset_player_model_latch();
  EXPECT_EQ(car_model_applied, (std::array<std::uint8_t, 8>{}));
}

} // namespace
} // namespace tvl::game
